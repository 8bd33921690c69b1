// The work of the Transcript panel: transcribing the followed media item in the background, and the
// four edits through the text (cut words, shorten pauses, remove retakes, remove filler words), each
// one undo step.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "app/core/translation.h"
#include "ml/speech/cpu_features.h"
#include "ml/speech/speech_models.h"
#include "ml/speech/transcript_cuts.h"
#include "ml/ui/transcript_panel.h"
#include "model/document/project_document.h"
#include "model/ops/cut_range.h"
#include "playback/playback_controller.h"

namespace kd {

namespace {

// Pauses are cut down to this many seconds.
constexpr double kKeptPauseSeconds = 0.3;

// Has to agree with the calculation refresh uses, or the pauses marked in the text and those
// shortened would be measured by different limits.
double framesPerSecond(const FrameRate& rate) {
  return static_cast<double>(rate.num) / static_cast<double>(rate.den);
}

QString lockedTrackText(const QString& name) {
  return tr("Track %1 is locked.").arg(name);
}

}  // namespace

TranscriptPanel::~TranscriptPanel() {
  // The job reads only its own copy and the flag, but its progress calls and the watcher must not
  // outlive the panel: cancel, then wait here on the GUI thread until it has ended.
  if (cancelFlag) cancelFlag->store(true);
  // Disconnected before the wait, so the end of the job cannot call onTranscriptionFinished on a
  // panel being destroyed.
  watcher.disconnect(this);
  watcher.waitForFinished();
  cancelFlag.reset();
}

bool TranscriptPanel::jobRunning() const {
  return watcher.isRunning();
}

// True means that a job has started, not that it succeeded; its outcome arrives in
// onTranscriptionFinished. The processor is checked before the model, so nobody is told to
// download a model this computer cannot run.
bool TranscriptPanel::transcribe() {
  const MediaItem* media = currentMedia();
  if (mediaId.isEmpty() || jobRunning() || !media) return false;
  const QString unsupported = speechRecognitionUnsupportedMessage(cpuHasAvx2());
  if (!unsupported.isEmpty()) {
    setStatus(unsupported);
    return false;
  }
  const QString modelFile = installedSpeechModelFile();
  if (modelFile.isEmpty()) {
    setStatus(tr("Download a speech model first: Timeline > Auto Captions, then come back here."));
    return false;
  }
  SpeechOptions options;
  options.modelPath = modelFile;
  options.language = QStringLiteral("auto");
  options.threads = 0;
  options.beamSize = 5;
  // The filler words must stay in the transcript, or the button that removes them would find none.
  options.keepFillers = true;

  const MediaItem copy = *media;
  // A new flag for each job, so an earlier cancel cannot stop this one.
  cancelFlag = std::make_shared<std::atomic<bool>>(false);
  progressBar->setValue(0);
  setStatus(tr("Transcribing %1... (the first time loads the speech model)").arg(copy.name));
  // Travels with the job because the panel may follow another recording by the time it ends.
  watcher.setProperty("mediaId", copy.id);

  const QPointer<TranscriptPanel> guard(this);
  const SpeechProgress progress = [guard](double fraction) {
    // Progress is reported from the job's thread, so the update is queued to the GUI thread. The
    // guard is tested there, on the thread that also destroys the panel, so the panel cannot
    // vanish between test and use.
    QMetaObject::invokeMethod(
        qApp,
        [guard, fraction] {
          if (guard) guard->progressBar->setValue(static_cast<int>(fraction * 1000.0));
        },
        Qt::QueuedConnection);
  };
  // The job holds a share of its own, which keeps the flag alive behind the raw pointer it passes
  // on, whatever happens to the member.
  const std::shared_ptr<std::atomic<bool>> flag = cancelFlag;
  watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [copy, options, progress, flag] {
    return transcribeMedia(copy, options, progress, flag.get());
  }));
  // Comes after setFuture, since only then does jobRunning report the job and bring up Cancel and
  // the progress bar.
  updateButtons();
  return true;
}

// Only raises the flag. The panel goes on showing a running job until the job ends and
// onTranscriptionFinished is called.
void TranscriptPanel::cancelTranscription() {
  if (cancelFlag) cancelFlag->store(true);
}

// Cancellation is tested before failure, so a stopped job reads as cancelled and not as an error.
// A result without words leaves an earlier transcript in place.
void TranscriptPanel::onTranscriptionFinished() {
  const Transcript result = watcher.future().result();
  const QString jobMediaId = watcher.property("mediaId").toString();
  cancelFlag.reset();
  if (result.cancelled) {
    setStatus(tr("Cancelled."));
  } else if (!result.ok) {
    setStatus(result.error);
  } else if (!result.words.empty()) {
    (void)document->editMedia(tr("Transcribe"), [&](std::vector<MediaItem>& media) {
      for (MediaItem& item : media) {
        if (item.id != jobMediaId) continue;
        // The language is stored with the words because the searches for fillers and retakes take
        // both.
        item.language = result.language;
        item.words = result.words;
        return true;
      }
      return false;  // removed while the job ran: nothing to store it in
    });
    setStatus(QString());
  } else {
    setStatus(tr("No speech was found in this recording."));
  }
  // Runs for every outcome, as the buttons have to leave their running state even when nothing was
  // stored.
  refresh();
}

bool TranscriptPanel::waitForTranscription(int milliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (jobRunning() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  // The job can count as ended before its finished signal is delivered; this last pass lets the
  // waiting signal through, so the result is stored when the caller goes on.
  QCoreApplication::processEvents();
  return !jobRunning();
}

// Returns the number of cuts, 0 when nothing changed. Words and ids are copied first because the
// edit sets off refresh, which can change the members while they are in use.
int TranscriptPanel::cutWords(const QList<int>& indices) {
  const MediaItem* media = currentMedia();
  if (mediaId.isEmpty() || !media || indices.isEmpty()) return 0;
  const std::vector<TranscriptWord> words = media->words;
  const QString track = trackId;
  const QString mediaOfCut = mediaId;
  if (playback) playback->pause();
  int cuts = 0;
  QString lockedTrack;
  (void)document->edit(tr("Cut Words"), [&](Sequence& sequence) {
    // A locked track would keep its part of the stretch and leave the gap open: refuse it whole.
    const QSet<QString> clips = clipsCutByWords(sequence, track, mediaOfCut, words, indices);
    // Returning false leaves cuts at 0, so the message below has to test for the locked track
    // first.
    if (const Track* locked = ops::lockedTrackOfCut(sequence, clips)) {
      lockedTrack = locked->name;
      return false;
    }
    // The kd:: is needed: inside the class the plain name would find this method instead of the
    // free function.
    cuts = kd::cutWords(sequence, track, mediaOfCut, words, indices);
    return cuts > 0;
  });
  if (!lockedTrack.isEmpty()) {
    setStatus(lockedTrackText(lockedTrack));
  } else if (cuts > 0) {
    setStepNote(trN("%1 cut made. Ctrl+Z brings the words back.", "%1 cuts made. Ctrl+Z brings the words back.", cuts)
                  .arg(cuts));
  } else {
    setStatus(tr("Those words are not on the timeline any more."));
  }
  return cuts;
}

int TranscriptPanel::cutSelectedWords() {
  return cutWords(selectedWords());
}

int TranscriptPanel::shortenPauses() {
  const MediaItem* media = currentMedia();
  if (mediaId.isEmpty() || !media) return 0;
  const std::vector<TranscriptWord> words = media->words;
  const QString track = trackId;
  const QString mediaOfCut = mediaId;
  const double seconds = pauseLengthBox->value();
  if (playback) playback->pause();
  int shortened = 0;
  QString lockedTrack;
  (void)document->edit(tr("Shorten Pauses"), [&](Sequence& sequence) {
    const double fps = framesPerSecond(sequence.frameRate);
    // At 25 fps 0.3 s is 7.5 frames, rounded to 8.
    const qint64 kept = std::llround(fps * kKeptPauseSeconds);
    // Rounded as in refresh, so the pauses shortened are the ones marked in the text.
    const qint64 shortest = std::llround(fps * seconds);
    const QSet<QString> clips = clipsCutByPauses(sequence, track, mediaOfCut, words, shortest, kept);
    if (const Track* locked = ops::lockedTrackOfCut(sequence, clips)) {
      lockedTrack = locked->name;
      return false;
    }
    shortened = kd::shortenPauses(sequence, track, mediaOfCut, words, shortest, kept);
    return shortened > 0;
  });
  if (!lockedTrack.isEmpty()) {
    setStatus(lockedTrackText(lockedTrack));
  } else if (shortened > 0) {
    setStepNote(trN("%1 pause shortened. Ctrl+Z brings it back.", "%1 pauses shortened. Ctrl+Z brings them back.",
                  shortened)
                  .arg(shortened));
  } else {
    setStatus(tr("There is no pause of that length on the timeline."));
  }
  return shortened;
}

// Searches the whole transcript, then keeps the words that still play according to the last
// refresh. The size test covers words that changed since then.
QList<int> TranscriptPanel::fillerWordsOnTimeline() const {
  QList<int> onTimeline;
  const MediaItem* media = currentMedia();
  if (!media) return onTimeline;
  for (const int i : findFillerWords(media->words, media->language)) {
    if (i < static_cast<int>(wordOnTimeline.size()) && wordOnTimeline[static_cast<std::size_t>(i)]) onTimeline.append(i);
  }
  return onTimeline;
}

int TranscriptPanel::removeFillerWords() {
  return cutWords(fillerWordsOnTimeline());
}

// Passes on only the words that still play, under their transcript indices: with word 2 of six
// cut, the order is 0, 1, 3, 4, 5. An attempt already removed is thus not found again.
std::vector<Retake> TranscriptPanel::retakes() const {
  const MediaItem* media = currentMedia();
  if (!media) return {};
  QList<int> order;
  const int count = std::min(static_cast<int>(wordOnTimeline.size()), static_cast<int>(media->words.size()));
  for (int i = 0; i < count; ++i) {
    if (wordOnTimeline[static_cast<std::size_t>(i)]) order.append(i);
  }
  return findRetakes(media->words, order, media->language);
}

QList<int> TranscriptPanel::retakeWords() const {
  QList<int> words;
  for (const Retake& retake : retakes()) words.append(retake.words);
  return words;
}

int TranscriptPanel::removeRetakes() {
  // Collected before the cut, since the same search afterwards would no longer find them.
  const std::vector<Retake> found = retakes();
  const int count = static_cast<int>(found.size());
  QList<int> words;
  for (const Retake& retake : found) words.append(retake.words);
  const int cuts = cutWords(words);
  // Replaces the note cutWords has just set, which counts cuts and not retakes. When nothing was
  // cut, its message about a locked track stays.
  if (cuts > 0) {
    setStepNote(trN("%1 retake removed, the last attempt stays. Ctrl+Z brings it back.",
                  "%1 retakes removed, the last attempt of each stays. Ctrl+Z brings them back.", count)
                  .arg(count));
  }
  return cuts;
}

}  // namespace kd
