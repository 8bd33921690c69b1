/*
 * Turns the text into a WAV file on a worker thread and plays it or hands it over. speak() runs on
 * the GUI thread: it makes sure that no job runs and that clip and model are there, takes a path
 * and starts one job through watcher_, whose end leads to showResult(). The natural voice loads on
 * a separate thread, and its job waits for loading_ before speaking. The threads capture copies
 * and shared pointers, so they do not depend on the window's members, and stopFlag_ is the
 * window's way to end a natural voice job early.
 */
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/core/translation.h"
#include "ml/ui/model_download.h"
#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_files.h"
#include "ml/voice/system_voices.h"
#include "ml/voice/ui/voice_from_text_dialog.h"
#include "playback/audio_output.h"
#include "record/recording_files.h"
#include "ui/kit/message_box.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

// A static inside the function exists from the first call on, whatever the order in which files
// are initialised. It stays empty unless a test sets it.
std::function<void()>& loadHook() {
  static std::function<void()> hook;
  return hook;
}

// Writes the natural voice's mono samples as the stereo WAV file at path (its folder made first).
QString writeVoiceFile(const QString& path, const std::vector<float>& samples) {
  // Each sample is written twice, for left and right: {a, b} becomes {a, a, b, b}.
  std::vector<float> stereo(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = samples[i];
  QDir().mkpath(QFileInfo(path).absolutePath());
  QString error;
  if (!writeWavFile(path, stereo, 24000, &error)) return error;
  return {};
}

}  // namespace

void VoiceFromTextDialog::setLoadHookForTesting(std::function<void()> hook) { loadHook() = std::move(hook); }

// The flag must be raised before the wait, or the window would stay until the whole text is
// spoken. The wait does not cover a load still running: that thread is detached and holds its own
// reference to the voice, so the resets below only drop this window's share.
VoiceFromTextDialog::~VoiceFromTextDialog() {
  stopFlag_->exchange(true);
  watcher_.waitForFinished();
  // The Listen file goes with its private folder (listenFolder_).
  stopFlag_.reset();
  loading_ = {};
  voice_.reset();
}

void VoiceFromTextDialog::startLoadingNaturalVoice() {
  // loading_ stays valid after the load has ended, so a window starts at most one load.
  if (!isNaturalVoice() || !naturalVoiceInstalled() || loading_.valid()) return;
  if (!voice_) voice_ = std::make_shared<NaturalVoice>();
  auto promise = std::make_shared<std::promise<QString>>();
  loading_ = promise->get_future().share();
  // The thread captures no pointer to the window, which may be gone before the load ends. The hook
  // is copied here, so setting another one later does not affect this load.
  std::thread([voice = voice_, promise, hook = loadHook()] {
    try {
      if (hook) hook();
      QString error;
      (void)voice->load(&error);
      promise->set_value(error);
    } catch (...) {
      // An exception leaving a thread's function would end the program. Stored in the promise, it
      // also makes loading_ ready, so a waiting job goes on.
      promise->set_exception(std::current_exception());
    }
  }).detach();
}

bool VoiceFromTextDialog::ensureNaturalVoiceDownloaded() {
  if (naturalVoiceInstalled()) return true;
  const QString detail =
      kd::tr("Natural voices need a model of %1 MB, downloaded once from ").arg(naturalVoiceDownloadMegabytes()) +
      naturalVoiceHostName() + kd::tr(". After that they run on this computer, without internet. Download it now?");
  if (!askUser(this, MessageKind::Information, kd::tr("Download the natural voice?"), detail, kd::tr("Download"),
               kd::tr("Not Now")))
    return false;
  const bool downloaded = downloadModelFiles(this, naturalVoiceFiles(), naturalVoiceFolder(), kd::tr("Voice from Text"),
                                             kd::tr("Downloading the natural voice..."));
  // The status line depends on whether the model is installed, so it is renewed after the
  // download, and the load can begin. If the files are still not there, startLoadingNaturalVoice()
  // does nothing.
  refresh();
  startLoadingNaturalVoice();
  return downloaded;
}

// Everything the user can decline comes first, so that a cancelled clip choice or download leaves
// no path taken and no sound stopped.
void VoiceFromTextDialog::speak(bool listen) {
  if (isBusy()) return;
  const bool natural = isNaturalVoice();
  const bool fromClip = currentVoiceId() == QLatin1String("natural-clip");
  if (natural) {
    if (fromClip && clipPath_.isEmpty() && !chooseClip()) return;
    if (!ensureNaturalVoiceDownloaded()) return;
  }
  const QString text = textEdit_->toPlainText();
  QString path;
  if (!takeVoicePath(listen, &path)) return;

  if (natural) {
    speakNaturally(text, fromClip, path, listen);
  } else {
    speakWithThisComputersVoice(text, path, listen);
  }
  // The job is running by now, so this disables the buttons and leaves the message set by the
  // speaking method in place.
  refresh();
}

bool VoiceFromTextDialog::takeVoicePath(bool listen, QString* path) {
  if (listen) {
    if (!listenFolder_) {
      listenFolder_ = std::make_unique<QTemporaryDir>();
      if (!listenFolder_->isValid()) {
        statusLabel_->setText(kd::tr("Cannot make a temporary folder: %1").arg(listenFolder_->errorString()));
        // A folder that could not be made is dropped again, so that the next Listen tries anew
        // instead of using it.
        listenFolder_.reset();
        return false;
      }
      listenPath_ = listenFolder_->filePath(QStringLiteral("listen.wav"));
    }
    *path = listenPath_;
    // The new job writes to the same file, so playback of the previous one ends first.
    if (sound_) sound_->stop();
  } else {
    // The time is written with hyphens because a colon is not allowed in Windows file names.
    const QString base = kd::tr("Voice %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    *path = recordingFileName(recordingsFolder(document_), base, QStringLiteral("wav"));
  }
  return true;
}

void VoiceFromTextDialog::speakNaturally(const QString& text, bool fromClip, const QString& path, bool listen) {
  NaturalVoice::Request request;
  request.text = text;
  request.language = languageBox_->currentData().toString();
  request.referenceClip = fromClip ? clipPath_ : QString();
  // The same formula as speedFactor(), which the speed label shows.
  request.speed = std::pow(3.0, speedSlider_->value() / 10.0);
  startLoadingNaturalVoice();
  // An earlier Stop leaves the flag raised, which would end this job at once. Clearing it cannot
  // revive an older job, as speak() returns while one is running.
  stopFlag_->exchange(false);
  // Waiting for zero seconds only asks for the state, so the GUI thread is not held up. The answer
  // merely chooses the message.
  const bool ready = loading_.valid() &&
                     loading_.wait_for(std::chrono::seconds(0)) == std::future_status::ready && voice_ &&
                     voice_->isLoaded();
  statusLabel_->setText(ready ? kd::tr("Speaking...")
                              : kd::tr("Loading the natural voice. After a start this takes up to two minutes..."));
  if (!voice_) voice_ = std::make_shared<NaturalVoice>();
  QPointer<VoiceFromTextDialog> dialog(this);
  watcher_.setFuture(QtConcurrent::run([voice = voice_, stopFlag = stopFlag_, loading = loading_, dialog, request,
                                        path, listen]() -> VoiceJobResult {
    VoiceJobResult result{path, {}, listen, !request.referenceClip.isEmpty(), false};
    if (loading.valid()) {
      // The wait is cut into steps of 100 ms so that Stop and the destructor take effect while the
      // model is still loading.
      while (loading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (stopFlag->load()) {
          result.stopped = true;
          return result;
        }
      }
    }
    QString error;
    const std::vector<float> samples = voice->speak(
        request,
        [&](int index, int count) {
          // The return value tells the voice whether to go on, so Stop takes effect at the next
          // call and not within a sentence. Index 0 of 3 is shown as "sentence 1 of 3"; a call
          // with index equal to count shows nothing.
          const bool goOn = !stopFlag->load();
          if (index < count && goOn && dialog) {
            // Widgets may be touched only on the GUI thread, so the text is set by a queued call.
            // It checks window and flag again, since Stop may have come in between and its message
            // must stay.
            QMetaObject::invokeMethod(dialog.data(), [dialog, stopFlag, index, count] {
              if (dialog && !stopFlag->load())
                dialog->statusLabel_->setText(kd::tr("Speaking... sentence %1 of %2").arg(index + 1).arg(count));
            }, Qt::QueuedConnection);
          }
          return goOn;
        },
        &error);
    // No samples and no error text is how a stopped job shows; with an error text it counts as
    // failed. No file is written in either case.
    if (samples.empty()) {
      result.stopped = error.isEmpty();
      result.error = error;
      return result;
    }
    result.error = writeVoiceFile(path, samples);
    return result;
  }));
}

void VoiceFromTextDialog::speakWithThisComputersVoice(const QString& text, const QString& path, bool listen) {
  statusLabel_->setText(kd::tr("Speaking..."));
  // The system voice gets the slider position itself, -6 to 6, not the factor the natural voice
  // gets.
  const SystemVoiceRequest request{text, currentVoiceId(), speedSlider_->value()};
  watcher_.setFuture(QtConcurrent::run([request, path, listen]() -> VoiceJobResult {
    VoiceJobResult result{path, {}, listen, false, false};
    QDir().mkpath(QFileInfo(path).absolutePath());
    (void)speakWithSystemVoice(request, path, &result.error);
    return result;
  }));
}

void VoiceFromTextDialog::stop() {
  // This only raises the flag and returns; showResult() replaces the message once the job has
  // ended.
  stopFlag_->exchange(true);
  statusLabel_->setText(kd::tr("Stopping after this sentence..."));
}

void VoiceFromTextDialog::showResult(const VoiceJobResult& result) {
  // refresh() writes the idle status, so it has to come before the messages below, which replace
  // it.
  refresh();
  if (result.stopped) {
    statusLabel_->setText(kd::tr("Stopped. Nothing was added."));
  } else if (!result.error.isEmpty()) {
    statusLabel_->setText(result.error);
  } else if (!result.listen) {
    statusLabel_->setText(kd::tr("Added at the playhead: %1").arg(QFileInfo(result.path).fileName()));
    Q_EMIT voiceMade(result.path, result.fromClip);
  } else {
    if (!sound_) sound_ = new QSoundEffect(this);
    // Each Listen uses the same path, and setting an unchanged source does not load the file
    // again. Clearing it first makes the new recording heard.
    sound_->setSource(QUrl());
    sound_->setSource(QUrl::fromLocalFile(result.path));
    sound_->setVolume(monitorVolume());
    sound_->play();
    statusLabel_->setText(
        kd::tr("Playing. Change the text, voice or speed and listen again, or add it to the timeline."));
  }
}

}  // namespace kd
