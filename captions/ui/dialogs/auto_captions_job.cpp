// Creating captions: the checks and the snapshot of the choices, the background job that mixes and
// recognises, its progress, and placing its words on the timeline as one undo step.

#include "captions/ui/dialogs/auto_captions_job.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "captions/auto_captions_placing.h"
#include "captions/caption_grouping.h"
#include "captions/caption_looks.h"
#include "captions/caption_word_timing.h"
#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "export/ui/film_progress.h"
#include "ml/speech/speech_audio.h"
#include "ml/speech/speech_models.h"
#include "ml/speech/speech_recognition.h"
#include "model/document/project_document.h"
#include "model/new_id.h"

namespace kd {
namespace {

// Turns speech in a range of the timeline into captions. createCaptions checks the choices on the
// GUI thread, copies them into an input and starts autoCaptionsJob on a pool thread; the watcher's
// finished signal then leads to applyCaptionsResult, which edits the document back on the GUI
// thread. The two threads share the cancel flag and a read-only snapshot, and progress travels
// back as queued calls. Each way out of applyCaptionsResult ends the busy state and emits
// finished, with true only once captions were placed.
constexpr double kMixShare = 0.15;

// Runs on the pool thread, so it must not touch the dialog itself. The call is queued on the
// application object because the dialog may be destroyed before it is delivered, and the lambda
// copies its values because the caller's are gone by then.
void report(const QPointer<AutoCaptionsDialog>& dialog, double fraction, const QString& text) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [dialog, fraction, text]() { reportAutoCaptionsProgress(dialog, fraction, text); },
      Qt::QueuedConnection);
}

}  // namespace

void reportAutoCaptionsProgress(const QPointer<AutoCaptionsDialog>& dialog, double fraction, const QString& text) {
  if (dialog) dialog->showJobProgress(fraction, text);
}

AutoCaptionsResult autoCaptionsJob(const AutoCaptionsJobInput& input) {
  AutoCaptionsResult result;
  // The raw pointer stays valid for the whole job because input shares ownership of the flag, even
  // after the dialog has dropped its own share.
  const std::atomic<bool>* cancel = input.cancel.get();
  const QPointer<AutoCaptionsDialog> dialog = input.dialog;
  QStringList notes;
  // Mixing reports 0 to 1 of its own work, scaled here to the first part of the bar: half mixed
  // gives 0.15 * 0.5 = 0.075. The empty text leaves the status line as it is.
  const std::vector<float> samples = mixSpeechAudio(
      input.project.get(), input.rangeStart, input.rangeEnd,
      [dialog](double f) { report(dialog, kMixShare * f, QString()); }, cancel, &notes);
  if (cancel && cancel->load()) {
    result.cancelled = true;
    return result;
  }
  report(dialog, kMixShare, kd::tr("Recognising speech... (first run loads the model)"));
  SpeechOptions options;
  options.modelPath = input.modelPath;
  options.language = input.language;
  // Recognition continues where mixing stopped: at half of its work the bar shows 0.15 + 0.85 *
  // 0.5 = 0.575, and at its end exactly 1.
  const SpeechResult speech = recognizeSpeech(
      samples, options, [dialog](double f) { report(dialog, kMixShare + (1.0 - kMixShare) * f, QString()); },
      cancel);
  result.words = speech.words;
  result.language = speech.language;
  result.error = speech.error;
  result.cancelled = speech.cancelled;
  return result;
}

void AutoCaptionsDialog::showJobProgress(double fraction, const QString& text) {
  progress_->setProgress(fraction);
  if (!text.isEmpty()) statusLabel_->setText(text);
}

void AutoCaptionsDialog::createCaptions() {
  if (busy_) return;
  const QString modelPath = speechModelFile(modelBox_->currentData().toString());
  if (modelPath.isEmpty()) {
    statusLabel_->setText(kd::tr("Download the speech model first."));
    return;
  }
  qint64 rangeStart = 0;
  qint64 rangeEnd = 0;
  if (!captionRange(rangeStart, rangeEnd)) {
    statusLabel_->setText(kd::tr("There is nothing on the timeline to caption."));
    return;
  }
  // Stored only after the checks have passed, so a refused start leaves the setting unchanged.
  setSpeechWordsSetting(wordsEdit_->text().trimmed());

  AutoCaptionsJobInput input;
  // The worker reads this snapshot, so edits made while it runs do not reach the sound being
  // mixed.
  input.project = document_->snapshot();
  input.rangeStart = rangeStart;
  input.rangeEnd = rangeEnd;
  input.modelPath = modelPath;
  input.language = languageBox_->currentData().toString();
  // The format, look and key-word choices are read now and carried by the lambda to
  // applyCaptionsResult, so changing the widgets during the run does not alter its outcome.
  const int formatId = formatGroup_->checkedId();
  const QString lookId = lookBox_->currentData().toString();
  const bool keyWords = keyWordsCheck_->isChecked();
  // Not trimmed: the key-word choice gets the parts as typed.
  const QStringList keyWordList = wordsEdit_->text().split(QLatin1Char(','), Qt::SkipEmptyParts);
  // Each run gets a new flag; reusing one that had been set would cancel the next run at once.
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  input.cancel = cancel_;
  input.dialog = this;

  setBusy(true, kd::tr("Preparing the audio..."));
  progress_->setProgress(0);
  auto* watcher = new QFutureWatcher<AutoCaptionsResult>(this);
  // Connected before setFuture, so that a job which ends very quickly cannot finish unnoticed.
  connect(watcher, &QFutureWatcher<AutoCaptionsResult>::finished, this,
          [this, watcher, rangeStart, rangeEnd, formatId, lookId, keyWords, keyWordList]() {
            applyCaptionsResult(watcher, rangeStart, rangeEnd, formatId, lookId, keyWords, keyWordList);
          });
  watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), autoCaptionsJob, input));
}

void AutoCaptionsDialog::applyCaptionsResult(QFutureWatcher<AutoCaptionsResult>* watcher, qint64 rangeStart,
                                             qint64 rangeEnd, int formatId, const QString& lookId, bool keyWords,
                                             const QStringList& keyWordList) {
  const AutoCaptionsResult result = watcher->result();
  watcher->deleteLater();
  cancel_.reset();
  // Cancellation is tested before the error, so a run that carries both is reported as cancelled
  // and not as a failure.
  if (result.cancelled) {
    setBusy(false, kd::tr("Cancelled."));
    Q_EMIT finished(false);
    return;
  }
  if (!result.error.isEmpty()) {
    setBusy(false, result.error);
    Q_EMIT finished(false);
    return;
  }
  const QString noSpeech = kd::tr("No speech was found in this range.");
  if (result.words.empty()) {
    setBusy(false, noSpeech);
    Q_EMIT finished(false);
    return;
  }
  const Sequence& sequence = document_->sequence();
  // Word times count from the start of the range, not of the timeline, which is why the placing
  // below is also given rangeStart.
  std::vector<SubtitleItem> items = captionItemsFromWords(result.words, sequence.frameRate, captionFormat(formatId));
  if (keyWords) {
    const double fps = double(sequence.frameRate.num) / double(sequence.frameRate.den);
    chooseKeyWords(items, keyWordList, fps);
  }
  // The edit captures this by reference, so the id it holds after placing is the one compared with
  // emptyTrackId_ to choose the message.
  QString trackId = newId();
  const QString emptyTrackId = emptyTrackId_;
  const QString language = result.language;
  // An edit that places nothing (every word blank, every item past the range) adds no track: saying
  // "Done" then would name a track that does not exist.
  const bool placed = document_->edit(
      kd::tr("Auto Captions"),
      [&](Sequence& copy) {
        return ops::placeAutoCaptions(copy, emptyTrackId, trackId, language, lookId, formatId, items, rangeStart,
                                      rangeEnd);
      },
      QString());
  if (!placed) {
    setBusy(false, noSpeech);
    Q_EMIT finished(false);
    return;
  }
  createdTrackId_ = trackId;
  const qint64 count = qint64(items.size());
  const QString message =
      createdTrackId_ == emptyTrackId_
          ? kd::tr("Done: %1 captions added to the empty subtitle track. Edit them on the timeline.").arg(count)
          : kd::tr("Done: %1 captions added as a new subtitle track. Edit them on the timeline.").arg(count);
  setBusy(false, message);
  progress_->setProgress(1);
  Q_EMIT finished(true);
}

}  // namespace kd
