#pragma once

// The inspector page of one transition: its kind, duration, position at the cut, the kind's own
// settings (direction, softness, motion blur, dip colour, plugin parameters), "Apply to all cuts",
// delete, and a small looping preview. Every change is one named undo step through
// ProjectDocument::edit; dragged settings merge into one step per drag ("trdur:", "trsoft:",
// "trblur:" and "trparam:%1:%2" merge keys). A transition on a locked track is shown with the page
// disabled, and its edits are refused with "Track %1 is locked.".
//
// The preview plays the transition between two sample pictures, 41 frames over a loop of 54 ticks of
// 33 ms. Frames render one at a time on a worker thread and are kept until the settings (kind,
// colour, settings, pixel ratio) change; the duration is not part of that.
//
// Thread: GUI thread (the preview's worker only draws a picture and posts it back).

#include <QPixmap>
#include <QString>
#include <QWidget>
#include <vector>

#include "model/ops/transition_kinds.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QSlider;
class QTimer;
class QVBoxLayout;

namespace kd {

class ProjectDocument;
struct Sequence;
struct Transition;

class TransitionInspector : public QWidget {
  Q_OBJECT
 public:
  TransitionInspector(ProjectDocument* document, const QString& transitionId, QWidget* parent = nullptr);
  ~TransitionInspector() override;

  // A text that changes exactly when the page's structure would differ; empty for an unknown id.
  static QString pageKey(const ProjectDocument* document, const QString& transitionId);
  // Shows the transition's values and the ranges its neighbours allow again, signals blocked.
  void refresh();
  // Runs or stops the looping preview (stopped while the timeline plays); nothing on a hidden preview.
  void setPreviewRunning(bool running);
  bool previewRunning() const;
  // Shows the frame of the current tick, rendering it first when it is not kept yet.
  void updatePreview();

  // The preview's state, for the panel and for tests.
  int previewTick() const { return previewTick_; }
  void setPreviewTick(int tick) { previewTick_ = tick; }
  // The frame on the label (-1 before the first), and whether a frame is being rendered.
  int shownPreviewFrame() const { return shownFrame_; }
  bool previewBusy() const { return pendingFrame_ >= 0; }
  // The refusal of the last edit that could not be made, else empty.
  const QString& lastRefusal() const { return lastRefusal_; }

 private:
  struct ParamSlider {
    QSlider* slider;
    QLabel* value;
    PluginParamInfo info;
  };
  enum class DirectionKind { None, FourWay, Spin, Scroll, Split };

  void build(const Transition& transition, const QString& trackName, bool videoTrack);
  // The parts of build: the header with the locked-track notice, the rows of the section and the
  // buttons under it.
  QWidget* buildHeader(const Transition& transition, const QString& trackName);
  void addTypeRow(QLayout* rowLayout, QWidget* rows, const Transition& transition, bool videoTrack);
  void addDurationRow(QLayout* rowLayout, QWidget* rows);
  void addAlignmentRow(QLayout* rowLayout, QWidget* rows, const Transition& transition);
  void addKindRows(QLayout* rowLayout, QWidget* rows, const Transition& transition);
  void addTrackButtons(QVBoxLayout* bodyLayout, const QString& trackName);
  void addDirectionRow(QWidget* body, const Transition& transition);
  void addPluginParamRows(const PluginTransitionKind& kind, const Transition& transition, QWidget* body);
  bool commit(const QString& label, const std::function<bool(Transition&, Sequence&)>& change,
              const QString& mergeKey = QString());
  void changeDuration(qint64 frames);
  void setAlignment(int buttonId);
  void setDirection(int buttonId);
  void setParam(const QString& key, double value, const QString& label, const QString& mergeKey);
  QString previewKey(const Transition& transition) const;
  void previewRendered(int generation, int frame, const QImage& image);

  ProjectDocument* document_;
  QString transitionId_;
  QLabel* previewLabel_ = nullptr;
  QSlider* durationSlider_ = nullptr;
  QDoubleSpinBox* secondsField_ = nullptr;
  QTimer* previewTimer_ = nullptr;
  int previewTick_ = 0;
  std::vector<QPixmap> previewFrames_;
  QString previewKey_;
  bool refreshing_ = false;

  QWidget* body_ = nullptr;
  QLabel* lockedNotice_ = nullptr;
  QComboBox* typeChooser_ = nullptr;
  QButtonGroup* alignGroup_ = nullptr;
  QButtonGroup* directionGroup_ = nullptr;
  DirectionKind directionKind_ = DirectionKind::None;
  QSlider* softnessSlider_ = nullptr;
  QLabel* softnessValue_ = nullptr;
  QSlider* blurSlider_ = nullptr;
  QWidget* dipColor_ = nullptr;
  QWidget* pluginColor_ = nullptr;
  std::vector<ParamSlider> paramSliders_;
  QString lastRefusal_;
  // The preview's worker: the frame being rendered (-1 none) and the settings generation it belongs
  // to, so that a picture of old settings is dropped.
  int pendingFrame_ = -1;
  int generation_ = 0;
  int shownFrame_ = -1;
};

}  // namespace kd
