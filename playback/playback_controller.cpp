/*
 * Turns transport commands, clock ticks and document edits into frame requests for a render thread
 * and start or stop orders for an audio thread. A moved playhead leads through
 * requestCurrentFrame, scheduleFrame and requestFrame to a job posted to the worker; its answer
 * returns to onFrameRendered, which passes the image on and then sends the frame that waited
 * meanwhile. During play, onTick derives the playhead from the sound position or the steady clock,
 * so a jump or speed change must call restartClock. The threads see the project through shared_,
 * which storeSnapshot replaces under its mutex.
 */
#include "playback/playback_controller.h"

#include <QMetaObject>
#include <cmath>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "playback/audio_output.h"
#include "playback/render_worker.h"

namespace kd {

namespace {

constexpr int kTickMs = 4;
constexpr int kRefineMs = 250;
constexpr double kMinPreviewScale = 0.4;
// Without a position from a started sound device the picture waits this long before running on the
// wall clock.
constexpr double kAudioWaitSeconds = 3.0;

int roundHalfAway(double value) { return int(std::lround(value)); }

}  // namespace

const std::vector<double>& playbackSpeeds() {
  static const std::vector<double> speeds{0.25, 0.5, 1.0, 1.5, 2.0, 4.0};
  return speeds;
}

PlaybackController::PlaybackController(ProjectDocument* document, QObject* parent)
    : QObject(parent), document_(document), clock_(systemSteadyClock()) {
  // The block is filled before either thread starts, so the worker and the audio output find the
  // document's snapshot in it from their first call.
  storeSnapshot(document_->snapshot(), qint64(document_->revision()));

  worker_ = new RenderWorker(&shared_, &requestSerial_, &useProxies_, &hardwareDecoding_);
  worker_->moveToThread(&previewThread_);
  connect(worker_, &RenderWorker::frameRendered, this, &PlaybackController::onFrameRendered,
          Qt::QueuedConnection);
  connect(
      worker_, &RenderWorker::decodeBackendChanged, this,
      [this](const QString& text) {
        decodeBackends_ = text;
        Q_EMIT decodeBackendChanged(text);
      },
      Qt::QueuedConnection);
  // The worker lives in the preview thread, so it is deleted there when that thread finishes; the
  // destructor does not delete it itself.
  connect(&previewThread_, &QThread::finished, worker_, &QObject::deleteLater);
  previewThread_.setObjectName(QStringLiteral("Kadrelino Preview"));
  previewThread_.start(QThread::InheritPriority);

  audioOutput_ = new AudioOutput(&shared_);
  audioOutput_->moveToThread(&audioThread_);
  connect(audioOutput_, &AudioOutput::levels, this, &PlaybackController::audioLevels, Qt::QueuedConnection);
  connect(audioOutput_, &AudioOutput::status, this, &PlaybackController::audioStatus, Qt::QueuedConnection);
  connect(&audioThread_, &QThread::finished, audioOutput_, &QObject::deleteLater);
  audioThread_.setObjectName(QStringLiteral("Kadrelino Audio"));
  audioThread_.start(QThread::TimeCriticalPriority);
  AudioOutput* output = audioOutput_;
  audioPosition_ = [output] { return output->heardSamples(); };

  // At 25 fps a frame lasts 40 ms, so about nine of ten ticks find the same frame and onTick
  // returns early. The short interval keeps a frame change close to its due time.
  tickTimer_.setInterval(kTickMs);
  tickTimer_.setTimerType(Qt::PreciseTimer);
  refineTimer_.setSingleShot(true);
  refineTimer_.setInterval(kRefineMs);
  connect(&refineTimer_, &QTimer::timeout, this, &PlaybackController::onRefineTimeout);
  connect(&tickTimer_, &QTimer::timeout, this, &PlaybackController::onTick);

  connect(document_, &ProjectDocument::sequenceChanged, this, &PlaybackController::onProjectChanged);
  connect(document_, &ProjectDocument::mediaChanged, this, &PlaybackController::onProjectChanged);
  connect(document_, &ProjectDocument::projectReset, this, &PlaybackController::onProjectReset);
}

PlaybackController::~PlaybackController() {
  tickTimer_.stop();
  // The stop needs the audio thread's event loop, so it must come before quit. Both threads are
  // waited for because the worker and the output hold pointers to members of this object, such as
  // shared_.
  QMetaObject::invokeMethod(audioOutput_, &AudioOutput::stop, Qt::BlockingQueuedConnection);
  audioThread_.quit();
  audioThread_.wait();
  previewThread_.quit();
  previewThread_.wait();
}

// --- Reading ---

double PlaybackController::fps() const {
  const FrameRate& rate = document_->sequence().frameRate;
  if (rate.num <= 0 || rate.den <= 0) return 30.0;
  return double(rate.num) / double(rate.den);
}

// With Auto, a 1920x1080 sequence in a 960x540 viewport gives 960x540, and 768x432 while playing
// at scale 0.8. A viewport larger than the sequence does not enlarge the picture. The fixed
// qualities ignore both viewport and adaptive scale.
QSize PlaybackController::previewSize() const {
  const Sequence& sequence = document_->sequence();
  const int w = std::max(sequence.width, 1);
  const int h = std::max(sequence.height, 1);
  switch (quality_) {
    case PreviewQuality::Full:
      return {w, h};
    case PreviewQuality::Half:
      return {std::max(1, roundHalfAway(w * 0.5)), std::max(1, roundHalfAway(h * 0.5))};
    case PreviewQuality::Quarter:
      return {std::max(1, roundHalfAway(w * 0.25)), std::max(1, roundHalfAway(h * 0.25))};
    case PreviewQuality::Auto:
      break;
  }
  const QSize bound(std::max(viewportSize_.width(), 64), std::max(viewportSize_.height(), 36));
  QSize size = QSize(w, h).scaled(bound, Qt::KeepAspectRatio);
  if (size.width() > w || size.height() > h) size = QSize(w, h);
  size = size.expandedTo(QSize(1, 1));
  if (playing && previewScale_ < 1.0) {
    size = QSize(std::max(64, roundHalfAway(size.width() * previewScale_)),
                 std::max(36, roundHalfAway(size.height() * previewScale_)));
  }
  return size;
}

qint64 PlaybackController::heardSamples() const { return audioPosition_ ? audioPosition_() : -1; }

int PlaybackController::composedFrameCount() const { return worker_->composedFrameCount(); }

void PlaybackController::setClock(SteadyClock clock) {
  clock_ = clock ? std::move(clock) : systemSteadyClock();
  audioOutput_->setClock(clock_);
}

void PlaybackController::setAudioPosition(std::function<qint64()> position) {
  if (position) {
    audioPosition_ = std::move(position);
  } else {
    AudioOutput* output = audioOutput_;
    audioPosition_ = [output] { return output->heardSamples(); };
  }
}

double PlaybackController::clockSeconds() const { return double(clock_() - clockStartNs_) / 1e9; }

// --- Frames ---

void PlaybackController::requestFrame(qint64 frame, bool refine) {
  // Remembered for onFrameRendered, which starts the refine timer only after an answer that was
  // not itself a refinement.
  lastRequestRefine_ = refine;
  // During a project preview the stale mark stays set, since renewing the snapshot would put the
  // document back in place of the previewed project.
  if (snapshotStale_ && !previewActive_) refreshSnapshot();
  requestPending_ = true;
  requestStartNs_ = clock_();
  // fetch_add returns the old value, so adding 1 gives the number now stored: the first request
  // gets serial 1. The worker holds a pointer to this counter.
  const quint64 serial = quint64(requestSerial_.fetch_add(1) + 1);
  const QSize size = previewSize();
  const qint64 lookAhead = std::lround(fps() * 3.0);
  const bool isPlaying = playing;
  RenderWorker* worker = worker_;
  ++requestCount_;
  QMetaObject::invokeMethod(
      worker, [worker, frame, size, serial, isPlaying, lookAhead, refine] {
        worker->render(frame, size, serial, isPlaying, lookAhead, refine);
      },
      Qt::QueuedConnection);
}

void PlaybackController::scheduleFrame(qint64 frame, bool refine) {
  if (refine) {
    if (!requestPending_) requestFrame(frame, true);
    return;
  }
  // A new ordinary request cancels the coming refinement. If frames 10, 11 and 12 are asked for
  // while 10 renders, 12 overwrites 11 in pendingFrame_ and is sent when the answer for 10
  // arrives.
  refineTimer_.stop();
  if (requestPending_) {
    pendingFrame_ = frame;
    return;
  }
  requestFrame(frame, false);
}

void PlaybackController::onFrameRendered(QImage image, qlonglong frame, qulonglong /*serial*/,
                                         QStringList errors) {
  // Cleared before the signals go out, because a directly connected slot may ask for a frame, and
  // scheduleFrame sends one at once only when none is marked as in flight.
  requestPending_ = false;
  const double answerMs = double(clock_() - requestStartNs_) / 1e6;
  answerMsTotal_ += answerMs;
  ++answers_;
  if (playing && quality_ == PreviewQuality::Auto) adaptPreviewScale(answerMs);
  Q_EMIT frameReady(image, frame);
  if (!errors.isEmpty()) {
    // The same first error on successive frames is reported once; an answer without errors clears
    // it, so a later return of the problem is reported again.
    if (errors.first() != lastProblem_) {
      lastProblem_ = errors.first();
      Q_EMIT renderProblem(lastProblem_);
    }
  } else {
    lastProblem_.clear();
  }
  if (pendingFrame_ >= 0) {
    const qint64 pending = pendingFrame_;
    pendingFrame_ = -1;
    refineTimer_.stop();
    if (requestPending_) {
      pendingFrame_ = pending;
    } else {
      requestFrame(pending, false);
    }
    return;
  }
  // A refined answer must not start the timer, or a paused picture would be rendered again every
  // 250 ms. An answer for a frame the playhead has since left is not refined either.
  if (!playing && !lastRequestRefine_ && frame == currentFrame) refineTimer_.start();
}

void PlaybackController::onRefineTimeout() {
  if (playing || requestPending_) return;
  requestFrame(currentFrame, true);
}

// Keeps the smoothed answer time within the time one frame may take. At 25 fps and 1x the budget
// is 40 ms and the threshold 36 ms: a first answer of 45 ms lowers the scale from 1.0 to 0.8 and
// the average to 28.8 ms. Growing again needs average * 1.21 below 30 ms, so 28.8 keeps the scale;
// this gap stops it from swinging back and forth.
void PlaybackController::adaptPreviewScale(double ms) {
  const double rate = fps() * std::abs(speed_);
  double budget = 1000.0;
  double threshold = 900.0;
  if (rate > 1.0) {
    budget = 1000.0 / rate;
    threshold = 0.9 * budget;
  }
  double avg = averageRenderMs_ > 0 ? averageRenderMs_ + 0.25 * (ms - averageRenderMs_) : ms;
  double scale = previewScale_;
  if (avg > threshold && scale > kMinPreviewScale) {
    scale = std::max(kMinPreviewScale, scale * 0.8);
    // Render cost is taken to follow the pixel count, so the average is corrected by the square of
    // the scale step (0.8 * 0.8) instead of waiting for new measurements.
    avg *= 0.64;
  } else if (scale < 1.0 && avg * 1.1 * 1.1 < 0.75 * budget) {
    scale = std::min(1.0, scale * 1.1);
    avg *= 1.21;
  }
  previewScale_ = scale;
  averageRenderMs_ = avg;
}

// --- Clock ---

void PlaybackController::restartClock() {
  // Start frame and start time belong together: resetting them at a speed change keeps the time
  // already played from being counted again at the new speed.
  clockStartFrame_ = currentFrame;
  clockStartNs_ = clock_();
}

void PlaybackController::onTick() {
  if (!playing) return;
  const double rate = fps();
  const double elapsed = clockSeconds();
  // Floor rounds toward earlier frames in both directions: from frame 100 at 25 fps, 0.1 s gives
  // 102 at 1x and 97 at -1x.
  qint64 frame = clockStartFrame_ + qint64(std::floor(rate * elapsed * speed_));
  if (speed_ == 1.0) {
    const qint64 position = heardSamples();
    const int sampleRate = std::max(1, document_->sequence().sampleRate);
    if (position >= 0) {
      // The sound position counts from the start of the timeline, so no start frame is added. At
      // 48000 Hz and 25 fps, position 96000 with a delay of 100 ms is 1.9 s, which is frame 47.
      frame = std::max<qint64>(
          0, qint64(std::floor((double(position) / sampleRate - soundDelayMs_ / 1000.0) * rate)));
      // Until the delayed sound clock passes the start frame, the start frame holds; afterwards the
      // picture never steps back.
      frame = std::max(frame, audioClockSeen_ ? currentFrame : clockStartFrame_);
      audioClockSeen_ = true;
    } else if (audioAvailable_) {
      // Replaces the wall-clock frame while a device exists but reports no position. With no delay
      // set, the start frame holds for 3 s, and after 4 s the picture is 25 frames on at 25 fps.
      frame = clockStartFrame_ +
              qint64(std::floor(rate * std::max(0.0, elapsed - kAudioWaitSeconds - soundDelayMs_ / 1000.0)));
    }
  }
  const qint64 duration = document_->sequence().duration();
  bool edge = false;
  if (frame >= duration) {
    frame = std::max<qint64>(duration - 1, 0);
    // Only the end in the direction of travel stops playback; frame 0 is no edge when playing
    // forward, or play from the start would pause at once.
    edge = speed_ > 0;
  } else if (frame <= 0) {
    frame = 0;
    edge = speed_ < 0;
  } else if (frame == currentFrame) {
    return;
  }
  if (frame != currentFrame) {
    currentFrame = frame;
    Q_EMIT positionChanged(frame);
    requestCurrentFrame();
  }
  // Pausing comes last so that the final position is published before playback ends.
  if (edge) pause();
}

// --- Sound ---

void PlaybackController::startAudio() {
  if (snapshotStale_ && !previewActive_) refreshSnapshot();
  // Delay and device presence are read once per start, so a changed setting takes effect at the
  // next start of the sound.
  soundDelayMs_ = soundDelayMsSetting();
  audioAvailable_ = hasAudioOutput();
  audioClockSeen_ = false;
  const Sequence& sequence = document_->sequence();
  const qint64 startUs = framesToMicroseconds(sequence.frameRate, currentFrame);
  const int sampleRate = std::max(1, sequence.sampleRate);
  // Rounds up to a whole sample: 33367 us at 48000 Hz is 1601.616 samples and starts at 1602.
  const qint64 startSample = (startUs * sampleRate + 999999) / 1000000;
  audioOutput_->noteStartRequested();
  AudioOutput* output = audioOutput_;
  QMetaObject::invokeMethod(
      output, [output, startSample, sampleRate] { output->start(startSample, sampleRate); },
      Qt::QueuedConnection);
}

void PlaybackController::stopAudio() {
  // Queued, so the GUI thread does not wait. Calls posted to the audio thread keep their order, so
  // a stop followed by a start ends with the sound running.
  QMetaObject::invokeMethod(audioOutput_, &AudioOutput::stop, Qt::QueuedConnection);
}

// --- Transport ---

void PlaybackController::play() {
  if (playing) return;
  const qint64 duration = document_->sequence().duration();
  if (duration <= 0) return;
  // Starting forward on the last frame would reach the end after one frame, so play begins again
  // at 0. playOrigin_ is taken afterwards, so stop then returns to 0 too.
  if (speed_ > 0 && currentFrame >= duration - 1) currentFrame = 0;
  playing = true;
  refineTimer_.stop();
  playOrigin_ = currentFrame;
  // Each play begins at full preview size, and an average of 0 makes the first answer the starting
  // value.
  previewScale_ = 1.0;
  averageRenderMs_ = 0.0;
  restartClock();
  if (speed_ == 1.0) startAudio();
  tickTimer_.start();
  Q_EMIT playingChanged(true);
}

void PlaybackController::pause() {
  if (!playing) return;
  // Cleared before the request below, so that previewSize drops the adaptive scale and the answer
  // may lead to a refinement.
  playing = false;
  tickTimer_.stop();
  stopAudio();
  Q_EMIT playingChanged(false);
  requestCurrentFrame();
}

void PlaybackController::togglePlay() {
  if (playing) {
    pause();
    return;
  }
  // After reverse play this command goes forward at 1x; a positive speed such as 2x is kept.
  if (speed_ < 0) {
    speed_ = 1.0;
    Q_EMIT speedChanged(1.0);
  }
  play();
}

void PlaybackController::stop() {
  if (!playing) return;
  pause();
  const qint64 target = std::max<qint64>(playOrigin_, 0);
  if (target != currentFrame) {
    currentFrame = target;
    Q_EMIT positionChanged(target);
  }
  // pause has already asked for the frame where playback halted, so this one usually waits in
  // pendingFrame_ and the origin is shown last.
  requestCurrentFrame();
}

void PlaybackController::seek(FrameIndex frame) {
  const qint64 target = std::max<qint64>(frame, 0);
  const bool moved = target != currentFrame;
  // Set before restartClock and startAudio, since both take their starting point from
  // currentFrame. There is no upper limit here; onTick applies it during play.
  currentFrame = target;
  if (playing) {
    restartClock();
    if (speed_ == 1.0) startAudio();
  }
  if (moved) Q_EMIT positionChanged(target);
  requestCurrentFrame();
}

void PlaybackController::stepFrames(int delta) {
  if (playing) pause();
  const qint64 target = std::max<qint64>(currentFrame + delta, 0);
  if (target != currentFrame) {
    currentFrame = target;
    Q_EMIT positionChanged(target);
  }
  requestCurrentFrame();
}

void PlaybackController::applySpeedChange(double speed) {
  speed_ = speed;
  Q_EMIT speedChanged(speed);
  // Sound runs only at exactly 1x, so a change during play starts it when arriving at that speed
  // and stops it otherwise.
  if (playing) {
    restartClock();
    if (speed == 1.0) {
      startAudio();
    } else {
      stopAudio();
    }
  }
}

void PlaybackController::setSpeed(double speed) {
  // Speed 0 is refused because the clock would run without moving the playhead; negative speeds
  // are accepted and play backwards.
  if (speed == 0.0 || speed == speed_) return;
  applySpeedChange(speed);
}

void PlaybackController::shuttleForward() {
  if (playing) {
    // During play, any speed below 1 (reverse included) goes to 1, 1 and 1.5 go to 2, and 2 goes
    // to 4, where it stays.
    const double next = (speed_ < 1.0) ? 1.0 : (speed_ < 2.0 ? 2.0 : 4.0);
    if (next == speed_) return;
    applySpeedChange(next);
    return;
  }
  if (speed_ != 1.0) applySpeedChange(1.0);
  play();
}

void PlaybackController::shuttleReverse() {
  if (playing) {
    // Mirrors shuttleForward: 1 goes to -1, then -2, then -4.
    const double next = (speed_ > -1.0) ? -1.0 : (speed_ > -2.0 ? -2.0 : -4.0);
    if (next == speed_) return;
    applySpeedChange(next);
    return;
  }
  if (speed_ != -1.0) applySpeedChange(-1.0);
  play();
}

void PlaybackController::setQuality(PreviewQuality q) {
  quality_ = q;
  requestCurrentFrame();
}

void PlaybackController::setUseProxies(bool on) {
  if (useProxies_.load() == on) return;
  useProxies_.exchange(on);
  Q_EMIT useProxiesChanged(on);
  requestCurrentFrame();
}

void PlaybackController::setHardwareDecoding(bool on) {
  if (hardwareDecoding_.load() == on) return;
  hardwareDecoding_.exchange(on);
  requestCurrentFrame();
}

void PlaybackController::releaseDecoders() {
  RenderWorker* worker = worker_;
  // Jobs posted earlier run first, so this also waits for a render in progress. Calling it on the
  // preview thread would deadlock.
  QMetaObject::invokeMethod(worker, [worker] { worker->release(); }, Qt::BlockingQueuedConnection);
}

void PlaybackController::setViewportSize(QSize devicePixels) {
  if (devicePixels == viewportSize_) return;
  viewportSize_ = devicePixels;
  // During play the next frame request picks up the new size by itself, and the fixed qualities do
  // not depend on the viewport.
  if (quality_ == PreviewQuality::Auto && !playing) requestCurrentFrame();
}

void PlaybackController::refresh() { requestCurrentFrame(); }

// --- Snapshots ---

void PlaybackController::storeSnapshot(std::shared_ptr<const Project> project, qint64 version) {
  QMutexLocker lock(&shared_.mutex);
  // Project and version change under one lock, so a reader that takes the mutex gets a matching
  // pair.
  shared_.project.swap(project);
  project.reset();  // the old snapshot goes while the mutex is held
  shared_.version = version;
}

void PlaybackController::refreshSnapshot() {
  snapshotStale_ = false;
  ++snapshotRenewals_;
  const qint64 version = qint64(document_->revision());
  storeSnapshot(document_->snapshot(), version);
}

void PlaybackController::onProjectChanged() {
  // Several edits before the event loop runs again cause one deferred renewal. During a project
  // preview the mark stays set until clearPreviewProject.
  if (snapshotStale_) return;
  snapshotStale_ = true;
  QMetaObject::invokeMethod(this, &PlaybackController::deferredProjectChange, Qt::QueuedConnection);
}

void PlaybackController::deferredProjectChange() {
  if (snapshotStale_ && !previewActive_) refreshSnapshot();
  if (!playing) requestCurrentFrame();
}

void PlaybackController::setPreviewProject(std::shared_ptr<const Project> project) {
  previewActive_ = true;
  // Preview versions count up from 2^62, away from the document's revisions, so that data kept per
  // version, such as the segment list in RenderedSegmentReader, is rebuilt.
  ++previewVersion_;
  storeSnapshot(std::move(project), previewVersion_);
  requestCurrentFrame();
}

void PlaybackController::clearPreviewProject() {
  if (!previewActive_) return;
  snapshotStale_ = false;
  previewActive_ = false;
  // Renewed even if the document did not change, because the block still holds the previewed
  // project.
  refreshSnapshot();
  requestCurrentFrame();
}

void PlaybackController::onProjectReset() {
  if (playing) pause();
  if (currentFrame != 0) {
    currentFrame = 0;
    Q_EMIT positionChanged(0);
  }
  requestCurrentFrame();
}

}  // namespace kd

#include "moc_playback_controller.cpp"
