// Recording into the project: the voice-over recorder behind File > Record Voice-over, the Record
// Screen window behind File > Record Screen, and what the window does with their recordings.

#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>

#include "media/media_import_queue.h"
#include "model/sequence.h"
#include "model/time_base.h"
#include "record/take_placement.h"
#include "record/ui/screen_record_dialog.h"
#include "record/ui/voice_recorder_dialog.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "ui/main_window.h"
#include "ui/pending_import.h"

namespace kd {

// Applies what was chosen for a take to the clips made from it. Ids that are no longer in the
// sequence are passed over. The skip and the gain are added to the clip's present values, so this
// must run once per clip.
void applyTakeAdjustments(Sequence& sequence, const QStringList& clipIds, const PendingImport& pending) {
  for (const QString& id : clipIds) {
    Clip* clip = sequence.findClip(id);
    if (!clip) continue;
    // The source start is in microseconds, the duration in frames. At 30 frames per second a skip
    // of 500000 moves the start by half a second and takes 15 frames off, so 100 frames become 85.
    // At least one frame always remains.
    if (pending.skipUs > 0) {
      clip->sourceInUs += pending.skipUs;
      const qint64 frames = microsecondsToFrames(sequence.frameRate, pending.skipUs);
      clip->duration = std::max<qint64>(1, clip->duration - frames);
    }
    // Applied after the skip, so it limits what is left: 85 frames with a limit of 60 become 60.
    // Zero means no limit.
    if (pending.maxFrames > 0) clip->duration = std::max<qint64>(1, std::min(clip->duration, pending.maxFrames));
    if (pending.removeNoise)
      (void)clip->addEffect(QStringLiteral("audio.denoise"),
                            defaultEffectValues(effectCatalogue(), QStringLiteral("audio.denoise")), true);
    clip->audio.gainDb += pending.gainDb;
  }
}

void MainWindow::showVoiceRecorder() {
  // Created on first use and then shown again. The connection is made along with it, so that a
  // take is not handed over once for every time the window was opened.
  if (!voiceRecorder_) {
    voiceRecorder_ = new VoiceRecorderDialog(document_, playback_, this);
    voiceRecorder_->setObjectName(QStringLiteral("voiceRecorder"));
    connect(voiceRecorder_, &VoiceRecorderDialog::takeRecorded, this, &MainWindow::onTakeRecorded);
  }
  voiceRecorder_->show();
  voiceRecorder_->raise();
  voiceRecorder_->activateWindow();
}

void MainWindow::onTakeRecorded(const QString& path, const TakePlacement& placement) {
  // The import runs by batch, so the placement is stored under the batch number, to be matched
  // with the imported file later.
  const int batch = importQueue()->enqueue({path});
  PendingImport pending;
  pending.placement = placement.addToTimeline;
  // A negative position is moved to the start of the timeline.
  pending.frame = std::max<qint64>(0, placement.frame);
  pending.chooseTracks = true;
  pending.skipUs = placement.skipUs;
  pending.maxFrames = placement.maxFrames;
  pending.removeNoise = placement.removeNoise;
  pending.gainDb = placement.gainDb;
  pendingImports_.insert(batch, pending);
}

void MainWindow::showScreenRecorder() {
  if (!screenRecorder_) {
    screenRecorder_ = new ScreenRecordDialog(document_, playback_, this);
    screenRecorder_->setObjectName(QStringLiteral("screenRecorder"));
    // Closing only hides it: the same window with its takes comes back.
    screenRecorder_->setAttribute(Qt::WA_DeleteOnClose, false);
    connect(screenRecorder_, &ScreenRecordDialog::recordingFinished, this, &MainWindow::onScreenRecordingFinished);
  }
  screenRecorder_->show();
  screenRecorder_->raise();
  screenRecorder_->activateWindow();
}

void MainWindow::onScreenRecordingFinished(const QString& path, const QString& cameraPath, qint64 cameraSkipUs,
                                           qint64 frame, bool addToTimeline) {
  // Both recordings go into one batch, so a single pending entry covers them. The camera file is
  // optional; without one the companion path stays empty.
  QStringList files{path};
  if (!cameraPath.isEmpty()) files.append(cameraPath);
  const int batch = importQueue()->enqueue(files);
  PendingImport pending;
  pending.placement = addToTimeline;
  pending.frame = std::max<qint64>(0, frame);
  pending.chooseTracks = true;
  pending.companionPath = cameraPath;
  // The camera has a skip of its own, kept apart from the skip of the main recording. A negative
  // value becomes zero, so it cannot move the start backwards.
  pending.companionSkipUs = std::max<qint64>(0, cameraSkipUs);
  pendingImports_.insert(batch, pending);
}

void MainWindow::closeRecorders() {
  // The recorders are created on first use, so either may still be null. An idle one is left
  // alone. The screen recorder is also closed during its countdown, before any recording has
  // begun.
  if (voiceRecorder_ && voiceRecorder_->isRecording()) voiceRecorder_->close();
  // Closing the window stops the recording and hands it over like Stop, unasked.
  if (screenRecorder_ && (screenRecorder_->isRecording() || screenRecorder_->isCountingDown()))
    screenRecorder_->close();
}

}  // namespace kd
