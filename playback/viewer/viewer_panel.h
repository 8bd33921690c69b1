#pragma once

// The viewer: the main window's central widget. From top to bottom: the format banner, the canvas
// showing the current frame (taking all spare height), the scrubber, and the control bar with the
// timecode field, the sequence duration, the transport buttons, the level meter, the monitor volume,
// the speed and preview-resolution choices, the guides menu, the snapshot button and the focus
// button. It also makes the on-screen transform tool and a small text badge on the canvas.
//
// The controls talk only to PlaybackController slots and follow its signals; the panel keeps no
// playback state of its own. The monitor volume is process-wide (kd::setMonitorVolume) and kept in
// "playback/monitorVolume" (0..100) and "playback/monitorMuted". When the bar gets too narrow it
// hides controls in a fixed order (Stop first).
//
// Thread: GUI thread only.

#include <QList>
#include <QWidget>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace kd {

class AudioMeter;
class FormatOffer;
class PlaybackController;
class ProjectDocument;
class ViewerCanvas;
class ViewerTransformTool;

class ViewerPanel : public QWidget {
  Q_OBJECT
 public:
  // document and controller: not owned, outlive the panel.
  ViewerPanel(ProjectDocument* document, PlaybackController* controller, QWidget* parent = nullptr);

  // The canvas, for mask drawing, box picking and job progress.
  ViewerCanvas* canvas() const { return canvas_; }
  AudioMeter* meter() const { return meter_; }
  // Sets the focus button without emitting focusRequested.
  void setFocusChecked(bool on);
  // Shows a text badge at the canvas's top left, above its other children.
  void showPreviewBadge(const QString& text);
  void hidePreviewBadge();

  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  // The focus button was toggled: hide (true) or show the other panels.
  void focusRequested(bool on);
  // The snapshot button was clicked: save the frame as an image.
  void snapshotRequested();

 private:
  // The transport buttons of the bar besides Play.
  struct Transport {
    QToolButton* jumpStart;
    QToolButton* previousCut;
    QToolButton* previousFrame;
    QToolButton* nextFrame;
    QToolButton* nextCut;
    QToolButton* jumpEnd;
    QToolButton* stop;
  };

  // The control bar, left to right: the timecode and duration, the transport, the meter and volume,
  // the speed and preview-resolution choices, and the guides, snapshot and focus buttons.
  void buildBar();
  void buildTimecode(QHBoxLayout* row);
  Transport buildTransport(QHBoxLayout* row);
  void buildPreviewChoices(QHBoxLayout* row);
  QToolButton* buildGuidesButton();
  QToolButton* buildSnapshotButton();
  void buildFocusButton();
  void buildVolumeControls(QLayout* layout);
  QToolButton* addTransportButton(QLayout* layout, int iconId, const char* text);
  void refreshPosition();
  void refreshDuration();
  void jumpToTypedTimecode();
  void previousCut();
  void nextCut();
  void showSpeed(double speed);
  void onSequenceChanged();
  void fitBarControls();
  void applyMonitorVolume();

  ProjectDocument* document_;
  PlaybackController* controller_;
  FormatOffer* formatOffer_ = nullptr;
  ViewerCanvas* canvas_ = nullptr;
  QLabel* badge_ = nullptr;
  QSlider* scrubber_ = nullptr;
  QToolButton* focusButton_ = nullptr;
  QLineEdit* timecodeEdit_ = nullptr;
  QLabel* durationLabel_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QComboBox* speedBox_ = nullptr;
  QComboBox* qualityBox_ = nullptr;
  AudioMeter* meter_ = nullptr;
  ViewerTransformTool* transformTool_ = nullptr;
  QToolButton* volumeButton_ = nullptr;
  QSlider* volumeSlider_ = nullptr;
  QFrame* bar_ = nullptr;
  // The bar controls that may be hidden, in hiding order.
  QList<QWidget*> collapsible_;
};

}  // namespace kd
