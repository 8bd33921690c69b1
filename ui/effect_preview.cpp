/*
 * Runs one temporary preview at a time, in one of two modes told apart by whether previewClipId_
 * is empty. With a clip, an edited copy of the project is handed to the controller, whose position
 * and playing signals then drive the loop and the early end. Without one, frameTimer_ pushes
 * generated pictures to the viewer's canvas. Both modes pass through showBanner(), which sets
 * active_, and end in stop(), which puts things back and emits finished(). stopping_ is set during
 * set-up and teardown, so that signals raised by those controller calls are not taken for the
 * user's.
 */
#include "ui/effect_preview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <memory>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/effects/presets/color_grades.h"
#include "ui/library/card_pictures.h"
#include "ui/library/effect_card_pictures.h"

namespace kd {

namespace {

const QSize kPictureSize(960, 540);
// Effects that change over time start a little in, where they already show.
constexpr double kFirstPictureFrame = 8;

}  // namespace

EffectPreview::EffectPreview(ProjectDocument* document, PlaybackController* controller, ViewerPanel* viewer,
                             QObject* parent)
    : QObject(parent), document_(document), controller_(controller), viewer_(viewer) {
  stopTimer_.setSingleShot(true);
  connect(&stopTimer_, &QTimer::timeout, this, &EffectPreview::stopIfActive);
  frameTimer_.setInterval(kFrameMs);
  connect(&frameTimer_, &QTimer::timeout, this, &EffectPreview::onFrameTick);
  connect(controller_, &PlaybackController::positionChanged, this, &EffectPreview::onPosition);
  connect(controller_, &PlaybackController::playingChanged, this, &EffectPreview::onPlaying);
  // Any change to the document makes the copy being played out of date, so it ends the preview.
  // The stopping_ test keeps a signal that arrives during teardown from entering stop() a second
  // time.
  const auto edited = [this]() {
    if (active_ && !stopping_) stop();
  };
  connect(document_, &ProjectDocument::sequenceChanged, this, edited);
  connect(document_, &ProjectDocument::mediaChanged, this, edited);
  connect(document_, &ProjectDocument::projectReset, this, edited);
}

EffectPreview::~EffectPreview() {
  // The shortcut is a child of the viewer's window, not of this object, so it would outlive the
  // preview if it were not deleted here. The QPointer is null if the window has already destroyed
  // it.
  delete escShortcut_.data();
  if (qApp) qApp->removeEventFilter(this);
}

QString EffectPreview::pickClip() const {
  const Sequence& sequence = document_->sequence();
  const QSet<QString>& selection = document_->selection();
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (selection.contains(clip.id)) return clip.id;
  const qint64 playhead = controller_->currentFrame;
  // Walks the tracks backwards because the last one is the highest. The end is exclusive: of two
  // clips that meet at frame 100, the second one is chosen at 100.
  for (auto track = sequence.videoTracks.rbegin(); track != sequence.videoTracks.rend(); ++track)
    for (const Clip& clip : track->clips)
      if (clip.start <= playhead && playhead < clip.end()) return clip.id;
  const Clip* earliest = nullptr;
  for (const Track& track : sequence.videoTracks)
    for (const Clip& clip : track.clips)
      if (!earliest || clip.start < earliest->start) earliest = &clip;
  return earliest ? earliest->id : QString();
}

void EffectPreview::previewEffect(const QString& effectId) {
  const EffectDefinition* definition = findEffect(effectCatalogue(), effectId);
  if (!definition || definition->kind != EffectDefinition::Video) return;
  const QString clipId = pickClip();
  if (!clipId.isEmpty()) {
    const std::map<QString, double> values = defaultEffectValues(effectCatalogue(), effectId);
    previewOnClip(clipId, definition->name, [effectId, values](Clip& clip) { clip.addEffect(effectId, values, false); });
    return;
  }
  // The catalogue lives for the whole run, so the definition may be kept.
  previewPicture(definition->name,
                 [definition](double position) { return effectPreviewFrame(*definition, kPictureSize, position); });
}

void EffectPreview::previewPreset(const EffectStack& grade, const QString& name) {
  const QString clipId = pickClip();
  if (!clipId.isEmpty()) {
    previewOnClip(clipId, name, [grade](Clip& clip) { applyColorGrade(clip, grade); });
    return;
  }
  // A grade does not change over time: one picture, shown at every tick.
  const QImage picture = effectStackCardPicture(grade.effects, kPictureSize);
  previewPicture(name, [picture](double) { return picture; });
}

void EffectPreview::previewOnClip(const QString& clipId, const QString& name, const std::function<void(Clip&)>& edit) {
  // Has to come before savedFrame_ is read: stop() moves the playhead back to the user's frame, so
  // a preview started over another one does not save a position inside the old loop.
  if (active_) stop();
  // Copies the whole project out of the snapshot, so the edit below changes only this copy.
  auto copy = std::make_shared<Project>(*document_->snapshot());
  Clip* clip = copy->sequence.findClip(clipId);
  if (!clip) return;
  edit(*clip);
  previewClipId_ = clipId;
  savedFrame_ = controller_->currentFrame;
  loopEnd_ = clip->end();
  // Loops from the playhead when it is inside the clip, else from the clip's start. For a clip
  // over frames 100 to 200, a playhead at 150 loops 150 to 200 and a playhead at 20 loops 100 to
  // 200.
  loopStart_ = clip->start <= savedFrame_ && savedFrame_ < loopEnd_ ? savedFrame_ : clip->start;
  stopping_ = true;
  controller_->pause();
  controller_->setPreviewProject(std::move(copy));
  controller_->seek(loopStart_);
  stopping_ = false;
  // Sets active_ before play(), so that onPosition() and onPlaying() already react to the first
  // signals of the playback.
  showBanner(name);
  controller_->play();
}

void EffectPreview::previewPicture(const QString& name, std::function<QImage(double)> frame) {
  if (active_) stop();
  // The empty id marks picture mode: the controller's signals are then ignored, and stop() leaves
  // its project and position alone.
  previewClipId_.clear();
  frameFunction_ = std::move(frame);
  framePosition_ = kFirstPictureFrame;
  // Shows the first picture at once, at position 8; the timer's first tick, 33 ms later, shows
  // position 9.
  viewer_->canvas()->setImage(frameFunction_(framePosition_));
  frameTimer_.start();
  showBanner(name);
}

bool EffectPreview::eventFilter(QObject* watched, QEvent* event) {
  if (active_ && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees the events of all windows; this test leaves Esc
    // alone in dialogs and other windows.
    if (widget && widget->window() == viewer_->window()) {
      stopIfActive();
      event->accept();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void EffectPreview::onFrameTick() {
  if (!frameFunction_) return;
  framePosition_ += 1;
  viewer_->canvas()->setImage(frameFunction_(framePosition_));
}

void EffectPreview::onPosition(qlonglong frame) {
  if (!active_ || stopping_ || previewClipId_.isEmpty()) return;
  // loopEnd_ is exclusive, so reaching it already means that the clip's last frame has passed.
  if (frame >= loopEnd_) controller_->seek(loopStart_);
}

// Playback that stops without stop() or the set-up having asked for it ends a clip preview.
void EffectPreview::onPlaying(bool playing) {
  if (!active_ || stopping_ || previewClipId_.isEmpty() || playing) return;
  stop();
}

void EffectPreview::stopIfActive() {
  if (active_) stop();
}

void EffectPreview::stop() {
  stopping_ = true;
  stopTimer_.stop();
  frameTimer_.stop();
  frameFunction_ = nullptr;
  // previewClipId_ is still needed here to tell the modes apart, so it is cleared only after the
  // controller has been restored.
  if (!previewClipId_.isEmpty()) {
    controller_->pause();
    controller_->clearPreviewProject();
    controller_->seek(savedFrame_);
  }
  controller_->refresh();
  viewer_->hidePreviewBadge();
  delete escShortcut_.data();
  qApp->removeEventFilter(this);
  active_ = false;
  stopping_ = false;
  previewClipId_.clear();
  // Emitted last, when the state is fully reset, so a connected slot can start a new preview
  // straight away.
  Q_EMIT finished();
}

void EffectPreview::showBanner(const QString& name) {
  active_ = true;
  viewer_->showPreviewBadge(kd::tr("▶  Preview: %1   ·   Esc to stop").arg(name));
  if (!escShortcut_) {
    escShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), viewer_->window());
    escShortcut_->setContext(Qt::WindowShortcut);
    connect(escShortcut_.data(), &QShortcut::activated, this, &EffectPreview::stopIfActive);
  }
  // The window may have its own Esc (Deselect All): both would be ambiguous and neither would fire,
  // so Esc is also taken before the window's shortcuts see it.
  qApp->installEventFilter(this);
  // Starting a running timer restarts it, so the full duration counts from this banner.
  stopTimer_.start(kDurationMs);
  Q_EMIT started(name);
}

}  // namespace kd

#include "moc_effect_preview.cpp"
