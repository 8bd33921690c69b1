// The run of the Record Screen window: Start, the countdown, the sound inputs into the mixer, the
// camera and screen engines, sound fed by the capture clock, pause, mute, the running status, and the
// end: both files finished, the takes listed and recordingFinished emitted.

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>

#include <algorithm>

#include "app/core/translation.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "record/capture_source.h"
#include "record/recording_files.h"
#include "record/screen_geometry.h"
#include "record/ui/recording_overlays.h"
#include "record/ui/screen_record_dialog.h"
#include "record/ui/stop_key.h"
#include "record/ui/teleprompter.h"

namespace kd {

namespace {

// The mixer is created at this rate and the encoder is asked for it, so recorded seconds times
// kMixRate is a position in the sound track. pumpAudio depends on the two agreeing.
constexpr int kMixRate = 48000;
constexpr int kHoldbackFrames = 7200;  // 150 ms for input buffers that arrive late
constexpr int kDropFrames = 24000;     // half a second: sound from before the picture, or of a pause
constexpr int kCameraFps = 30;

// Read afresh on each call, so a screen added or rescaled since the window opened counts. Qt gives
// the geometry in logical pixels; the ratio beside it is what converts to and from the device
// pixels of a capture.
QList<ScreenArea> screenAreas() {
  QList<ScreenArea> areas;
  for (const QScreen* screen : QGuiApplication::screens())
    areas.append({screen->geometry(), screen->devicePixelRatio()});
  return areas;
}

// The day alone, without a time: recordings of one day share this prefix, and createRecordingFile
// has to find the free name.
QString dated(const char* prefix) {
  return QString::fromLatin1(prefix) + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

}  // namespace

// Hardware encoders are told by the end of their name, software ones by the start: "h264_nvenc"
// gives "NVIDIA NVENC", "libx264" loses its first three letters and gives "the processor (x264)".
// A name that fits neither is shown unchanged.
QString captureEncoderLabel(const QString& name) {
  if (name.endsWith(QLatin1String("_nvenc"))) return QStringLiteral("NVIDIA NVENC");
  if (name.endsWith(QLatin1String("_qsv"))) return QStringLiteral("Intel Quick Sync");
  if (name.endsWith(QLatin1String("_amf"))) return QStringLiteral("AMD AMF");
  if (name.endsWith(QLatin1String("_mf"))) return QStringLiteral("Windows Media Foundation");
  if (name.startsWith(QLatin1String("lib"))) return kd::tr("the processor (%1)").arg(name.mid(3));
  return name;
}

QString captureStatusText(const QString& sourceName, const QString& encoderName, int capturedFps, int fps,
                          double recordedSeconds) {
  // A measured second can hold a frame more than asked; 31 captured at 30 is shown as 30 of 30.
  const int shown = std::min(capturedFps, fps);
  QString text = kd::tr("Captured with %1, encoded with %2: %3 of %4 frames a second.")
                     .arg(sourceName, captureEncoderLabel(encoderName))
                     .arg(shown)
                     .arg(fps);
  // At 60 frames a second the limit is 54: 50 warns, 55 does not. The first two seconds are not
  // judged.
  if (recordedSeconds > 2 && fps * 0.9 > shown)
    text += QLatin1Char(' ') +
            kd::tr("The computer does not keep up: a lower frame rate or a smaller area helps.");
  return text;
}

int ScreenRecordDialog::chosenFps() const {
  // An empty selection reads as 0; the floor of 1 matters because stopRecording divides by this
  // value.
  return std::max(1, fpsBox_->currentData().toInt());
}

// One button starts and stops. A countdown counts as running, so a second click cancels it instead
// of starting another.
void ScreenRecordDialog::onStartClicked() {
  if (screenEngine_->isRunning() || countdownLeft_ > 0)
    stopRecording();
  else
    beginRecording();
}

void ScreenRecordDialog::beginRecording() {
  // Playback is paused before the playhead is read, so the frame cannot move on in between.
  // startFrame_ is then kept until recordingFinished, whatever happens to the playhead during the
  // recording.
  playback_->pause();
  startFrame_ = playback_->currentFrame;
  countdownLeft_ = countdownBox_->currentData().toInt();
  // No countdown chosen: start within this call. A failure has already been shown by abandonStart,
  // so the result is not needed.
  if (countdownLeft_ <= 0) {
    countdownLeft_ = 0;
    (void)startRecording();
    return;
  }
  setStatus(kd::tr("Recording starts in %1...").arg(countdownLeft_));
  countdownTimer_.start();
  updateControls();
}

void ScreenRecordDialog::onCountdownTick() {
  // From 3, beginRecording shows 3 and the ticks show 2 and 1. The third tick writes 0, but
  // startRecording replaces that text in the same call.
  setStatus(kd::tr("Recording starts in %1...").arg(countdownLeft_ - 1));
  --countdownLeft_;
  if (countdownLeft_ <= 0) {
    // Cleared before the start, so that a stop from here on acts on the recording and not on a
    // countdown.
    countdownLeft_ = 0;
    countdownTimer_.stop();
    (void)startRecording();
  }
  updateControls();
}

// Starts the sound, then the camera, then the screen; a step that fails undoes the ones before it
// and leaves through abandonStart. The camera goes first so that its file already covers the
// moment the screen begins; stopCamera measures that lead.
bool ScreenRecordDialog::startRecording() {
  CaptureSettings request = captureRequest();
  // A ticked box with no device in the list counts as off.
  const bool useMicrophone = micCheck_->isChecked() && micBox_->count() > 0;
  const bool useSystemSound = systemCheck_->isChecked() && systemBox_->count() > 0;

  // The level meters listen through the same input objects, so they must let go before the inputs
  // are started for the recording.
  stopMonitoring();
  QString error;
  if (!startRecordingSound(useMicrophone, useSystemSound, &error)) return abandonStart(error);
  request.withAudio = useMicrophone || useSystemSound;
  request.sampleRate = kMixRate;

  const QString folder = recordingsFolder(document_);
  (void)QDir().mkpath(folder);
  // Made empty under a free name before the encoder opens it, so nothing is ever overwritten.
  recordingPath_ = createRecordingFile(folder, dated("screen-"), QStringLiteral("mp4"), &error);
  if (recordingPath_.isEmpty()) return abandonStart(error);
  request.outputPath = recordingPath_;

  if (!startCamera(&error)) {
    // createRecordingFile has already put an empty file on disk; without this a failed start would
    // leave it there.
    QFile::remove(recordingPath_);
    return abandonStart(error);
  }
  if (!screenEngine_->start(request, &error)) {
    // The camera is already running and has to be ended too. Its own errors are dropped, since the
    // screen's error is the one to show. An empty name means there was no camera or stopCamera has
    // removed the file itself.
    qint64 skip = 0;
    QString cameraError;
    QString lateError;
    const QString cameraFile = stopCamera(&skip, &cameraError, &lateError);
    if (!cameraFile.isEmpty()) QFile::remove(cameraFile);
    QFile::remove(recordingPath_);
    return abandonStart(error);
  }

  (void)mixer_->take(kDropFrames);
  // The sound gathered while the engines were starting has just been thrown away, so the track
  // begins with the picture and the count starts at zero with it.
  framesPushed_ = 0;
  audioTimer_.start();
  const QSize size = screenEngine_->videoSize();
  statusHeader_ = kd::tr("Recording %1 x %2 to %3")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(QFileInfo(recordingPath_).fileName());
  statusTimer_.start();

  QString notes = showRecordingControls(request, useMicrophone, useSystemSound);
  // A key that cannot be grabbed does not end the recording; it only adds a note.
  if (GlobalStopKey::supported() && !stopKey_->grab())
    notes += QLatin1Char('\n') + kd::tr("%1 is in use by another program, so only Stop ends the recording.")
                                     .arg(screenStopKey().toString(QKeySequence::NativeText));
  // Each note brings its own leading line break. They go into the header because updateStatus
  // rebuilds the text from it on every tick and would otherwise wipe them.
  if (!notes.isEmpty()) statusHeader_ += notes;
  setStatus(statusHeader_);
  if (minimizeCheck_->isChecked() && parentWidget()) parentWidget()->window()->showMinimized();
  updateControls();
  return true;
}

CaptureSettings ScreenRecordDialog::captureRequest() const {
  CaptureSettings request;
  // Each source entry carries two numbers: x is the CaptureSource, y the screen passed to
  // screenCaptureRect.
  const QPoint entry = sourceBox_->currentData().toPoint();
  request.source = CaptureSource(entry.x());
  if (request.source == CaptureSource::Region) {
    // QRect takes both corners as inside the rectangle, hence the minus one: x 100 and width 640
    // give a right edge of 739.
    request.rect =
        QRect(QPoint(regionX_->value(), regionY_->value()),
              QPoint(regionX_->value() + regionW_->value() - 1, regionY_->value() + regionH_->value() - 1));
  } else if (request.source == CaptureSource::Screen) {
    request.rect = screenCaptureRect(screenAreas(), entry.y());
  } else if (request.source == CaptureSource::Window) {
    request.windowId = windowBox_->currentText();
  }
  request.fps = chosenFps();
  request.drawCursor = cursorCheck_->isChecked();
  request.display = display_;
  return request;
}

// The mixer must exist before an input starts, as sound may arrive at once. When the system sound
// fails, the microphone is left running for abandonStart to stop.
bool ScreenRecordDialog::startRecordingSound(bool useMicrophone, bool useSystemSound, QString* error) {
  {
    // Held for the swap only. onSystemSound needs the same mutex, so keeping it across the starts
    // below could block them against each other.
    const std::lock_guard<std::mutex> lock(mixerMutex_);
    mixer_ = std::make_unique<CaptureAudioMixer>(kMixRate, 2);
  }
  bool soundOk = true;
  if (useMicrophone) soundOk = microphone_->start(micBox_->currentData().toByteArray(), error);
  if (soundOk && useSystemSound)
    soundOk = systemSound_->start(
        systemBox_->currentData().toByteArray(),
        [this](const float* frames, int count, int rate) { onSystemSound(frames, count, rate); }, error);
  return soundOk;
}

// Works from any stage of a start, since stopAudio also clears up inputs that were only partly
// started. Files and engines are the caller's to undo beforehand.
bool ScreenRecordDialog::abandonStart(const QString& error) {
  stopAudio();
  setStatus(error);
  updateControls();
  return false;
}

QString ScreenRecordDialog::showRecordingControls(const CaptureSettings& request, bool useMicrophone,
                                                  bool useSystemSound) {
  controlBar_->setPaused(false);
  controlBar_->microphoneButton->setVisible(useMicrophone);
  controlBar_->microphoneButton->setChecked(false);
  // Called directly because setChecked signals nothing when the button was already unchecked. It
  // resets the text and gives the new mixer full gain; source 0 is the microphone, 1 the system
  // sound.
  setSourceMuted(0, false);
  controlBar_->systemSoundButton->setVisible(useSystemSound);
  controlBar_->systemSoundButton->setChecked(false);
  setSourceMuted(1, false);
  const QList<ScreenArea> areas = screenAreas();
  if (request.source == CaptureSource::Region) {
    // The capture rectangle is in device pixels, but windows are placed in logical ones: at a
    // ratio of 2, 800 pixels across become 400.
    lastFrameRect_ = deviceRegionToLogical(areas, request.rect);
    frameOverlay_->showAround(lastFrameRect_);
  }
  // Before the bar appears, or it would open with the time of the previous recording.
  updateElapsed();
  QScreen* screen = targetScreen();
  QString notes;
  if (prompterCheck_->isChecked()) notes = showPrompterWhileRecording(request, areas, screen);
  controlBar_->showOnScreen(screen);
  return notes;
}

QString ScreenRecordDialog::showPrompterWhileRecording(const CaptureSettings& request,
                                                       const QList<ScreenArea>& areas, QScreen* screen) {
  prompterWindow_->setText(prompterText());
  prompterWindow_->setWordsPerMinute(prompterWordsPerMinute());
  prompterWindow_->showOnScreen(screen);
  prompterWindow_->setRunning(true);
  // x11grab records every window in the area, this one too.
  QRect recorded;
  // A request without a rectangle is taken to cover all screens; uniting with the initially null
  // rectangle simply yields the first screen.
  if (request.rect.isNull()) {
    for (const ScreenArea& area : areas) recorded |= area.geometry;
  } else {
    recorded = deviceRegionToLogical(areas, request.rect);
  }
  // Measured after showing, with the window's title bar and borders included; touching the area in
  // part is enough for the note.
  if (prompterWindow_->frameGeometry().intersects(recorded))
    return QLatin1Char('\n') + kd::tr("The teleprompter is inside the recorded area, so it is in the recording.");
  return QString();
}

// True means "go on": either the camera runs or none was wanted. Only in the first case is
// cameraPath_ set.
bool ScreenRecordDialog::startCamera(QString* error) {
  cameraPath_.clear();
  const QString device = cameraBox_->currentData().toString();
  if (!cameraCheck_->isChecked() || device.isEmpty()) return true;
  const QString path =
      createRecordingFile(recordingsFolder(document_), dated("camera-"), QStringLiteral("mp4"), error);
  if (path.isEmpty()) return false;
  CaptureSettings request;
  request.source = CaptureSource::Camera;
  request.cameraDevice = device;
  request.cameraFormat = cameraInputFormat_;
  request.fps = kCameraFps;
  request.drawCursor = false;
  // The sound goes into the screen file alone.
  request.withAudio = false;
  request.outputPath = path;
  if (!cameraEngine_->start(request, error)) {
    QFile::remove(path);
    return false;
  }
  cameraPath_ = path;
  return true;
}

// Returns the finished file, or nothing when no camera ran or its stop failed. Call it before the
// screen engine is stopped, because the lead is worked out from both clocks.
QString ScreenRecordDialog::stopCamera(qint64* skipUs, QString* error, QString* lateError) {
  *skipUs = 0;
  if (!cameraEngine_->isRunning()) return {};
  // With the screen starting at 10350 ms and the camera at 10000 ms, the skip is 350 ms, or 350000
  // microseconds. A camera that started later than the screen gives 0.
  const qint64 screenStart = screenEngine_->clockStartMs();
  const qint64 cameraStart = cameraEngine_->clockStartMs();
  if (!cameraEngine_->stop(error)) {
    const QString last = cameraEngine_->lastError();
    // The engine's own error, where there is one, replaces the message of the failed stop.
    if (!last.isEmpty()) *error = last;
    QFile::remove(cameraPath_);
    return {};
  }
  // A camera that failed after writing frames keeps them: its stop succeeds and the error stays.
  *lateError = cameraEngine_->lastError();
  *skipUs = std::max<qint64>(0, screenStart - cameraStart) * 1000;
  return cameraPath_;
}

// Feeds the encoder as much sound as the picture has time, so the capture clock sets the pace and
// not the sound devices. A flush gives up the holdback and goes right up to the recorded time.
void ScreenRecordDialog::pumpAudio(bool flush) {
  if (!mixer_ || !screenEngine_->isRunning()) return;
  // Sound heard in a pause is drained on each tick; left in the mixer, it would be played at the
  // start of the resumed part.
  if (screenEngine_->isPaused()) {
    (void)mixer_->take(kDropFrames);
    return;
  }
  // At 10 s the target is 480000 - 7200 = 472800 frames; at 10.1 s it is 477600, so 4800 more are
  // taken. In the first 150 ms it is negative and nothing is pushed.
  const qint64 target = qint64(screenEngine_->recordedSeconds() * kMixRate) - (flush ? 0 : kHoldbackFrames);
  if (framesPushed_ >= target) return;
  const std::vector<float> frames = mixer_->take(int(target - framesPushed_));
  // The samples are interleaved stereo, so two floats make one frame.
  screenEngine_->pushAudio(frames.data(), int(frames.size() / 2));
  framesPushed_ = target;
}

// The inputs stop before the mixer goes, and the lock waits for a system-sound push still under
// way.
void ScreenRecordDialog::stopAudio() {
  audioTimer_.stop();
  stopMonitoring();
  const std::lock_guard<std::mutex> lock(mixerMutex_);
  mixer_.reset();
}

void ScreenRecordDialog::onStatusTick() {
  updateElapsed();
  updateStatus();
  const QImage preview = screenEngine_->preview();
  // Without a new picture the last one stays.
  if (!preview.isNull())
    previewLabel_->setPixmap(QPixmap::fromImage(preview.scaled(previewLabel_->size(), Qt::KeepAspectRatio)));
  // An engine error ends the recording from here. It comes last because updateStatus would
  // otherwise overwrite the closing message.
  if (!screenEngine_->lastError().isEmpty()) stopRecording();
}

// Minutes run on past the hour: 75 s is 01:15, 3725 s is 62:05.
QString ScreenRecordDialog::timeText(qint64 s) const {
  return kd::tr("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void ScreenRecordDialog::updateElapsed() {
  const QString text = timeText(qint64(screenEngine_->recordedSeconds()));
  timeLabel_->setText(isPaused() ? kd::tr("%1 paused").arg(text) : text);
  controlBar_->timeLabel->setText(text);
}

void ScreenRecordDialog::updateStatus() {
  if (!screenEngine_->isRunning() || screenEngine_->isPaused()) return;
  setStatus(statusHeader_ + QLatin1Char('\n') +
            captureStatusText(screenEngine_->sourceName(), screenEngine_->encoderName(),
                              screenEngine_->capturedFps(), chosenFps(), screenEngine_->recordedSeconds()));
}

void ScreenRecordDialog::setPaused(bool paused) {
  // Asking for the state already in force does nothing, so the window's button and the floating
  // bar can both call this.
  if (!screenEngine_->isRunning() || screenEngine_->isPaused() == paused) return;
  // Must come before the engine pauses: once it is paused, pumpAudio discards sound, and the
  // held-back 150 ms would be lost.
  if (paused) pumpAudio(true);
  screenEngine_->setPaused(paused);
  // The camera pauses along with the screen, or the two files would drift apart by the length of
  // the pause.
  cameraEngine_->setPaused(paused);
  prompterWindow_->setRunning(!paused);
  controlBar_->setPaused(paused);
  updateElapsed();
  updateControls();
}

void ScreenRecordDialog::togglePause() {
  setPaused(!isPaused());
}

// Muting sets the gain to zero and leaves the device running, so the sound track keeps its timing.
// Without a mixer only the button's text changes.
void ScreenRecordDialog::setSourceMuted(int source, bool muted) {
  if (source == 0)
    controlBar_->microphoneButton->setText(muted ? kd::tr("Microphone off") : kd::tr("Microphone on"));
  else
    controlBar_->systemSoundButton->setText(muted ? kd::tr("System sound off") : kd::tr("System sound on"));
  const std::lock_guard<std::mutex> lock(mixerMutex_);
  if (mixer_) mixer_->setGain(source, muted ? 0.0f : 1.0f);
}

void ScreenRecordDialog::stopRecording() {
  // During a countdown no file, input or engine has been started yet, so stopping the timer is
  // enough.
  if (countdownLeft_ > 0) {
    countdownTimer_.stop();
    countdownLeft_ = 0;
    setStatus(kd::tr("Countdown cancelled."));
    updateControls();
    return;
  }
  if (!screenEngine_->isRunning()) return;
  stopKey_->release();
  statusTimer_.stop();
  controlBar_->hide();
  frameOverlay_->hide();
  audioTimer_.stop();
  stopMonitoring();
  // The inputs are silent by now, and this takes what the mixer still holds. It needs both the
  // mixer and a running screen engine, so it comes before either is ended.
  pumpAudio(true);
  {
    const std::lock_guard<std::mutex> lock(mixerMutex_);
    mixer_.reset();
  }
  prompterWindow_->setRunning(false);
  prompterWindow_->hide();
  qint64 skip = 0;
  QString cameraError;
  QString cameraLateError;
  // Ahead of the screen engine's stop, since stopCamera reads the screen's clock.
  const QString cameraFile = stopCamera(&skip, &cameraError, &cameraLateError);
  // Read before the stop, to keep an error of the recording itself apart from one that stopping
  // causes.
  const QString lastError = screenEngine_->lastError();
  QString stopError;
  const bool ok = screenEngine_->stop(&stopError);
  if (minimizeCheck_->isChecked() && parentWidget()) parentWidget()->window()->showNormal();
  // The meters come back only if the window is still open; closing it also ends up here.
  if (isVisible()) startMonitoring();

  if (ok) {
    const qint64 frames = screenEngine_->framesWritten();
    // Multiplied before dividing to keep fractions of a second: 450 frames at 30 give 15000000
    // microseconds.
    const qint64 lengthUs = frames * 1000000 / chosenFps();
    // An error in mid-recording keeps what was written: the engine finished the file up to there.
    QString text = lastError.isEmpty()
                       ? kd::tr("Saved %1 (%2 frames).").arg(QFileInfo(recordingPath_).fileName()).arg(frames)
                       : kd::tr("Recording stopped early: %1. The part up to %2 was saved.")
                             .arg(lastError, formatDuration(lengthUs));
    if (!cameraFile.isEmpty()) {
      text += QLatin1Char(' ') + kd::tr("The camera is in %1.").arg(QFileInfo(cameraFile).fileName());
      if (!cameraLateError.isEmpty())
        text +=
            QLatin1Char('\n') +
            kd::tr("The camera stopped early: %1. Its recording up to %2 is kept.")
                .arg(cameraLateError, formatDuration(cameraEngine_->framesWritten() * 1000000 / kCameraFps));
    } else if (!cameraError.isEmpty()) {
      text += QLatin1Char('\n') + kd::tr("The camera recording failed: %1").arg(cameraError);
    }
    setStatus(text);
    const auto addTake = [this, lengthUs](const QString& path) {
      auto* item = new QListWidgetItem(
          QStringLiteral("%1  \u00b7  %2").arg(QFileInfo(path).fileName(), formatDuration(lengthUs)));
      // The entry shows only the file name, so the full path goes into the tooltip.
      item->setToolTip(QDir::toNativeSeparators(path));
      takesList_->addItem(item);
    };
    addTake(recordingPath_);
    if (!cameraFile.isEmpty()) addTake(cameraFile);
    // Both files are finished by now, so a receiver can open them. A failed recording is not
    // announced.
    Q_EMIT recordingFinished(recordingPath_, cameraFile, skip, startFrame_, addToTimelineCheck_->isChecked());
  } else {
    // An error from the recording itself came first and likely explains the failed stop, so it is
    // preferred.
    QString text = kd::tr("Recording failed: %1").arg(lastError.isEmpty() ? stopError : lastError);
    // The camera file is kept even when the screen's failed. It is not listed as a take, hence the
    // full path here.
    if (!cameraFile.isEmpty())
      text += QLatin1Char('\n') + kd::tr("The camera is in %1.").arg(QDir::toNativeSeparators(cameraFile));
    setStatus(text);
  }
  updateControls();
}

}  // namespace kd
