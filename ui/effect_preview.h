#pragma once

// Shows for a few seconds what an effect or a colour grade would do, without touching the project.
// With a video clip in the sequence it applies the effect to that clip in a copy of the project and has
// the playback controller loop the copy over the clip; with none it animates the card's sample picture
// on the viewer's canvas. A banner on the viewer names the preview; Esc, a pause, an edit, the next
// preview or five seconds end it, and the playhead goes back where it was.
//
// Thread: GUI thread only.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class QShortcut;

namespace kd {

class PlaybackController;
class ProjectDocument;
class ViewerPanel;
struct Clip;
struct EffectStack;

class EffectPreview : public QObject {
  Q_OBJECT
 public:
  // The three are not owned and outlive the preview.
  EffectPreview(ProjectDocument* document, PlaybackController* controller, ViewerPanel* viewer, QObject* parent);
  ~EffectPreview() override;

  // A video effect of the catalogue with its default settings; audio effects and unknown ids do nothing.
  void previewEffect(const QString& effectId);
  // A colour grade; the grade is copied.
  void previewPreset(const EffectStack& grade, const QString& name);
  // Ends a running preview (and says so even when idle).
  void stop();

  bool isActive() const { return active_; }
  // The clip a preview would use: the first selected video clip, else the one under the playhead on
  // the highest track, else the earliest; empty without video clips.
  QString pickClip() const;

  static constexpr int kDurationMs = 5000;
  static constexpr int kFrameMs = 33;

  bool eventFilter(QObject* watched, QEvent* event) override;

 Q_SIGNALS:
  void started(const QString& name);
  void finished();

 private:
  void previewOnClip(const QString& clipId, const QString& name, const std::function<void(Clip&)>& edit);
  void previewPicture(const QString& name, std::function<QImage(double)> frame);
  void showBanner(const QString& name);
  void stopIfActive();
  void onFrameTick();
  void onPosition(qlonglong frame);
  void onPlaying(bool playing);

  ProjectDocument* document_;
  PlaybackController* controller_;
  ViewerPanel* viewer_;
  QTimer stopTimer_;
  QTimer frameTimer_;
  std::function<QImage(double)> frameFunction_;
  double framePosition_ = 0;
  QPointer<QShortcut> escShortcut_;
  bool active_ = false;
  bool stopping_ = false;
  QString previewClipId_;
  qint64 savedFrame_ = 0;
  qint64 loopStart_ = 0;
  qint64 loopEnd_ = 0;
};

}  // namespace kd
