/*
 * Compares the tempo of two clip ranges on a worker thread and turns the answer into text and
 * choices. The constructor fills the shared Job, starts runJob and polls its progress with a
 * timer; when the job finishes, showResult hands the result to takeResult, which stores it and
 * refreshes the text and the apply button. The two threads meet only in Job: the inputs are set
 * before the start, and progress and cancellation are atomics. Which clip is kept comes from the
 * combo box each time it is needed, so the getters reflect the current choice.
 */
#include "ui/editors/match_tempo_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <atomic>
#include <cmath>

#include "app/core/translation.h"
#include "audio/tempo_match.h"
#include "audio/time_map_measures.h"
#include "smart/layouts/split_screen.h"

namespace kd {

// What the analysis job and the dialog share. The job holds its own reference, so the dialog may go
// away while the job still runs.
struct MatchTempoDialog::Job {
  // Both sources are filled before the job starts and not written afterwards, so the worker can
  // read them without a lock.
  TempoMatchSource first;
  TempoMatchSource second;
  // Set by the GUI thread and read by the worker.
  std::atomic<bool> cancel{false};
  // Written by the worker in thousandths, 0 to 1000, the range of the progress bar.
  std::atomic<int> progress{0};
};

namespace {

QString oneDecimal(double value) { return QLocale().toString(value, 'f', 1); }

// Runs on the worker thread and must not touch widgets. Cancellation reaches the analysis in two
// ways: through the return value of the progress callback and through the flag passed directly.
TempoMatchResult runJob(const std::shared_ptr<MatchTempoDialog::Job>& job) {
  const AnalysisProgress progress = [job](qint64 done, qint64 total) {
    // A total of zero or less would break the division, so it counts as 1. With a real total, 1 of
    // 4 is stored as 250.
    const double t = total > 0 ? double(total) : 1.0;
    job->progress.store(int(double(done) / t * 1000.0));
    return !job->cancel.load();
  };
  return analyseTempoMatchOfRanges(job->first, job->second, progress, &job->cancel);
}

}  // namespace

// The sign picks the direction and the number is shown without it, so -3 reads "3 semitones
// lower". One semitone has its own wording in both directions.
QString keySentence(int semitones, const QString& secondName) {
  if (semitones == 0) return tr("Both are in the same key.");
  if (semitones == 1) return tr("%1 is played a semitone higher.").arg(secondName);
  if (semitones == -1) return tr("%1 is played a semitone lower.").arg(secondName);
  // Both values go into one arg() call, which replaces them in a single pass; a clip name that
  // contains "%1" is therefore not filled in again.
  if (semitones > 1) return tr("%2 is played %1 semitones higher.").arg(QString::number(semitones), secondName);
  return tr("%2 is played %1 semitones lower.").arg(QString::number(-semitones), secondName);
}

QString secondTempoText(double firstBpm, double secondBpm) {
  const QString plain = oneDecimal(secondBpm);
  // The factor 1.5 separates "about the same" from "twice" or "half". If the nearest octave of 70
  // BPM to 140 is 140, that is above 105 and reads as half time; if that of 180 to 90 is 90, it is
  // below 120 and reads as double time.
  const double nearest = nearestTempoOctave(secondBpm, firstBpm);
  if (nearest > 1.5 * secondBpm) return tr("%1 (counted in half time: %2)").arg(plain, oneDecimal(nearest));
  if (nearest < secondBpm / 1.5) return tr("%1 (counted in double time: %2)").arg(plain, oneDecimal(nearest));
  return plain;
}

MatchTempoDialog::MatchTempoDialog(const MatchTempoClip& first, const MatchTempoClip& second, QWidget* parent)
    : QDialog(parent), first_(first), second_(second), job_(std::make_shared<Job>()) {
  setWindowTitle(tr("Match Tempo"));
  setMinimumWidth(460);
  auto* layout = new QVBoxLayout(this);
  // The result text is longer than the waiting text: the window grows with it.
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  resultLabel_ = new QLabel(tr("Listening to both clips for their beats and chords..."), this);
  resultLabel_->setObjectName(QStringLiteral("tempoResult"));
  resultLabel_->setWordWrap(true);
  resultLabel_->setTextFormat(Qt::PlainText);
  layout->addWidget(resultLabel_);
  progressBar_ = new QProgressBar(this);
  progressBar_->setRange(0, 1000);
  progressBar_->setTextVisible(false);
  layout->addWidget(progressBar_);

  auto* form = new QFormLayout;
  keepCombo_ = new QComboBox(this);
  keepCombo_->setObjectName(QStringLiteral("tempoKeep"));
  keepCombo_->setToolTip(tr("This clip plays as it is; the other is sped up or slowed down to it"));
  // The order matters: otherClipId, beatPairs and updateText take index 0 as the first clip and
  // index 1 as the second.
  keepCombo_->addItem(first_.clipName, first_.clipId);
  keepCombo_->addItem(second_.clipName, second_.clipId);
  form->addRow(tr("Keep the tempo of"), keepCombo_);
  followCombo_ = new QComboBox(this);
  followCombo_->setObjectName(QStringLiteral("tempoFollow"));
  followCombo_->addItem(tr("Beat by beat (follows every change of tempo)"), 0);
  followCombo_->addItem(tr("One speed (the same tempo on average)"), 1);
  form->addRow(tr("Follow"), followCombo_);
  layoutCombo_ = new QComboBox(this);
  layoutCombo_->setObjectName(QStringLiteral("tempoLayout"));
  layoutCombo_->addItem(splitLayoutName(SplitLayout::SideBySide), int(SplitLayout::SideBySide));
  layoutCombo_->addItem(splitLayoutName(SplitLayout::TopBottom), int(SplitLayout::TopBottom));
  // The negative value means no layout: pictureLayout turns it into an empty optional, and
  // setPictureChoiceAvailable looks this entry up by it.
  layoutCombo_->addItem(tr("Leave the picture as it is"), -1);
  form->addRow(tr("Picture"), layoutCombo_);
  // Kept so that the row's label can be hidden together with its combo box.
  layoutLabel_ = form->labelForField(layoutCombo_);
  layout->addLayout(form);

  auto* note = new QLabel(tr("The other clip keeps its pitch. It starts with the clip whose tempo is kept and ends "
                             "no later; whichever begins later in the music sets the start."),
                          this);
  note->setWordWrap(true);
  note->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(note);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = new QPushButton(tr("Cancel"), this);
  applyButton_ = new QPushButton(tr("Match Tempo"), this);
  applyButton_->setObjectName(QStringLiteral("tempoApply"));
  applyButton_->setProperty("primary", true);
  applyButton_->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(applyButton_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(applyButton_, &QPushButton::clicked, this, &QDialog::accept);
  // The sentence naming whose tempo stays follows the choice, so it never says the opposite.
  connect(keepCombo_, &QComboBox::currentIndexChanged, this, [this]() { updateText(); });

  // The dialog fetches the progress itself, so the worker never has to call into the GUI.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(100);
  connect(progressTimer_, &QTimer::timeout, this, [this]() { progressBar_->setValue(job_->progress.load()); });
  progressTimer_->start();
  // Connected before setFuture, so that even a job that ends at once is not missed.
  connect(&watcher_, &QFutureWatcher<TempoMatchResult>::finished, this, &MatchTempoDialog::showResult);

  job_->first = {first_.mediaPath, first_.sourceStartUs, first_.sourceLengthUs};
  job_->second = {second_.mediaPath, second_.sourceStartUs, second_.sourceLengthUs};
  // QtConcurrent stores its own copy of the shared pointer, which keeps the Job alive for as long
  // as the worker needs it.
  watcher_.setFuture(QtConcurrent::run(runJob, job_));
  updateApplyButton();
}

MatchTempoDialog::~MatchTempoDialog() {
  // The job owns what it needs; it sees the flag at its next check and its result is dropped.
  job_->cancel.store(true);
  watcher_.disconnect(this);
}

QString MatchTempoDialog::keptClipId() const { return keepCombo_->currentData().toString(); }

QString MatchTempoDialog::otherClipId() const {
  return keepCombo_->currentIndex() == 0 ? second_.clipId : first_.clipId;
}

int MatchTempoDialog::followMode() const { return followCombo_->currentData().toInt(); }

std::optional<int> MatchTempoDialog::pictureLayout() const {
  const int value = layoutCombo_->currentData().toInt();
  if (value < 0) return std::nullopt;
  return value;
}

// Works on a copy, so result_ stays in first/second order and the choice can change any number of
// times. With the second clip kept, a pair of 2000000 and 1500000 comes back as 1500000 and
// 2000000.
std::vector<TempoMatchPair> MatchTempoDialog::beatPairs() const {
  std::vector<TempoMatchPair> pairs = result_.pairs;
  if (keepCombo_->currentIndex() == 1) {
    for (TempoMatchPair& pair : pairs) std::swap(pair.firstUs, pair.secondUs);
  }
  return pairs;
}

// Hiding the row also selects "Leave the picture as it is"; otherwise pictureLayout would still
// report the side-by-side entry selected by default. Showing the row again does not bring back the
// earlier choice.
void MatchTempoDialog::setPictureChoiceAvailable(bool available) {
  layoutCombo_->setVisible(available);
  if (layoutLabel_) layoutLabel_->setVisible(available);
  if (!available) layoutCombo_->setCurrentIndex(layoutCombo_->findData(-1));
}

void MatchTempoDialog::takeResult(const TempoMatchResult& result) {
  // Stops a job that is still running and cuts its signal, so a late real result cannot overwrite
  // the one given here.
  job_->cancel.store(true);
  watcher_.disconnect(this);
  result_ = result;
  // Must be set before updateText, which returns early without it.
  resultArrived_ = true;
  progressBar_->hide();
  updateText();
  updateApplyButton();
}

void MatchTempoDialog::showResult() {
  // A future can finish without holding a result, and result() may only be read when there is one.
  // The dialog then keeps its waiting text and the apply button stays disabled.
  if (watcher_.future().resultCount() < 1) return;
  takeResult(watcher_.future().result());
}

// Called when the result arrives and again whenever the kept clip changes.
void MatchTempoDialog::updateText() {
  if (!resultArrived_) return;
  // The same test that keeps the apply button disabled, so the text and the button agree.
  if (!result_.error.isEmpty() || result_.pairs.size() < 2) {
    resultLabel_->setText(result_.error);
    // Lays out at once, so the window's minimum size follows the new text immediately.
    layout()->activate();
    return;
  }
  const bool secondKept = keepCombo_->currentIndex() == 1;
  QString text = tr("%1: %2 BPM\n%3: %4 BPM\n%5")
                     .arg(first_.clipName, oneDecimal(result_.firstBpm), second_.clipName,
                          secondTempoText(result_.firstBpm, result_.secondBpm),
                          keySentence(result_.semitones, second_.clipName));
  text += QLatin1Char('\n') + tr("Then %1 plays in the tempo of %2.")
                                  .arg(secondKept ? first_.clipName : second_.clipName,
                                       secondKept ? second_.clipName : first_.clipName);
  const int parts = result_.pieceCount();
  if (parts > 1) {
    text += QLatin1Char('\n') +
            tr("They play the same music in %1 parts; in between, the clip that follows waits.").arg(parts);
  }
  resultLabel_->setText(text);
  layout()->activate();
}

void MatchTempoDialog::updateApplyButton() {
  applyButton_->setEnabled(resultArrived_ && result_.error.isEmpty() && result_.pairs.size() >= 2);
}

}  // namespace kd

#include "moc_match_tempo_dialog.cpp"
