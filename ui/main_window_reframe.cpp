// Auto Reframe: the project into another picture format, every video following its subject. The
// clips are measured in a background job behind a window-modal progress dialog; the size, the paths
// and the export size change in one undo step. The run guard here keeps every automatic edit single.

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/core/translation.h"
#include "export/ui/film_progress.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "smart/reframe_clips.h"
#include "ui/main_window.h"
#include "ui/settings/project_settings_dialog.h"

namespace kd {
namespace {

// Moves the project into another picture format while keeping the subject of each clip in view.
// showAutoReframeDialog collects the choices and hands them to autoReframe, which measures a
// snapshot of the project on a pool thread and applies the results on the window's own thread as
// one edit. waitForAutoEditJob bridges the two: it spins a local event loop until the job ends and
// turns a cancel or a project reset into false. beginAutoEdit and endAutoEdit must be paired
// around a run; they share the guard, the nesting count and the cancel flag, and let a run inside
// an open chain join the outer one.
constexpr int kAutoEditMessageMs = 8000;

}  // namespace

void MainWindow::addReframeAction() {
  addAction(QStringLiteral("timeline.autoReframe"), kd::tr("Auto &Reframe..."), {}, [this] { showAutoReframeDialog(); },
            kd::tr("Turns the video into another format (like 9:16 for Shorts) and keeps what matters in the frame"));
}

// Claims the single automatic edit slot; false means another run has it and the caller must not
// call endAutoEdit. While a chain is open, as in runMakeShort, an inner run raises the nesting
// count instead and keeps using the outer run's cancel flag, so cancelling the inner job cancels
// the whole chain.
bool MainWindow::beginAutoEdit() {
  if (autoEditRunning_ && autoEditChainOpen_) {
    ++autoEditNesting_;
    return true;
  }
  if (autoEditRunning_) {
    statusBar()->showMessage(kd::tr("Wait until the running analysis has finished."), kAutoEditMessageMs);
    return false;
  }
  autoEditRunning_ = true;
  closeAfterAutoEdit_ = false;
  // A fresh flag for each outer run, so a cancel left over from the last one cannot stop this one.
  // It is shared because the worker's lambda holds it as well.
  autoEditCancel_ = std::make_shared<std::atomic_bool>(false);
  return true;
}

// Undoes one successful beginAutoEdit. An inner run lowers the count and leaves the guard up: with
// the count at 1 the first call brings it to 0, and the next call, from the outer run, frees the
// slot.
void MainWindow::endAutoEdit() {
  if (autoEditNesting_ > 0) {
    --autoEditNesting_;
    return;
  }
  autoEditRunning_ = false;
  // The close is posted to the event loop, so the run that is ending can return through its
  // callers before the window starts to close.
  if (closeAfterAutoEdit_) QTimer::singleShot(0, this, [this] { close(); });
}

// Blocks the caller, but not the window's event handling, until the watcher's job has finished. A
// cancel merely sets the shared flag; the function still waits for the job to notice it and end,
// so the references the caller passed in stay valid throughout.
bool MainWindow::waitForAutoEditJob(QFutureWatcherBase& watcher, const QString& label, const QString& objectName,
                                    const QString& title, const std::atomic<qint64>& progress, qint64 maximum) {
  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  // A new project replaced under the run counts as a cancel: its results belong to the old one.
  bool reset = false;
  // The lambda writes to a local variable by reference, while the connection belongs to two
  // objects that outlive this call. That is why it is disconnected by hand before returning.
  const QMetaObject::Connection resetWatch = connect(document_, &ProjectDocument::projectReset, this, [&reset, cancel] {
    reset = true;
    cancel->exchange(true);
  });
  QProgressDialog dialog(label, kd::tr("Cancel"), 0, int(std::min<qint64>(maximum, INT_MAX)), this);
  dialog.setObjectName(objectName);
  dialog.setWindowTitle(title);
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  useFilmProgressBar(&dialog);
  dialog.setMinimumDuration(300);
  dialog.setValue(0);
  connect(&dialog, &QProgressDialog::canceled, this, [cancel] { cancel->exchange(true); });
  QTimer timer;
  connect(&timer, &QTimer::timeout, this, [&] {
    if (dialog.wasCanceled()) cancel->exchange(true);
    // Held one below the maximum so the bar does not look complete while the job still runs: with
    // a maximum of 500, a progress of 500 shows as 499. A maximum of 0 gives 0.
    dialog.setValue(int(std::min<qint64>(progress.load(), std::max<qint64>(0, maximum - 1))));
  });
  timer.start(100);
  QEventLoop loop;
  connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  // If the finish was already delivered, no further signal would come to quit the loop, so it is
  // not entered.
  if (!watcher.isFinished()) loop.exec();
  timer.stop();
  // Has to be read before the reset below, which clears the dialog's cancelled state.
  if (dialog.wasCanceled()) cancel->exchange(true);
  dialog.reset();
  disconnect(resetWatch);
  return !cancel->load() && !reset;
}

void MainWindow::showAutoReframeDialog() {
  if (warnIfLockedTracksInUse(kd::tr("Auto Reframe"))) return;
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("autoReframeDialog"));
  dialog.setWindowTitle(kd::tr("Auto Reframe"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* intro = new QLabel(kd::tr("Changes the project's format and moves every video so the action, people and faces "
                                  "stay in the frame. The camera follows calmly; you can adjust the position keyframes "
                                  "afterwards. One step to undo."),
                           &dialog);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* aspects = new QButtonGroup(&dialog);
  aspects->setExclusive(true);
  auto* aspectRow = new QHBoxLayout;
  const std::vector<ReframeAspect>& rows = reframeAspects();
  for (int i = 0; i < int(rows.size()); ++i) {
    auto* button = new QToolButton(&dialog);
    button->setObjectName(QStringLiteral("reframeAspect"));
    button->setCheckable(true);
    button->setMinimumSize(120, 56);
    // The button's id is its index in the aspect table, which is how the checked id leads back to
    // a width and a height after the dialog closes.
    button->setText(kd::tr("%1\n%2").arg(QString::fromLatin1(rows[size_t(i)].label), kd::tr(rows[size_t(i)].use)));
    aspects->addButton(button, i);
    aspectRow->addWidget(button);
  }
  aspects->button(0)->setChecked(true);
  layout->addLayout(aspectRow);
  auto* form = new QFormLayout;
  auto* speed = new QComboBox(&dialog);
  speed->setObjectName(QStringLiteral("reframeSpeed"));
  speed->addItem(kd::tr("Slow: calm, few movements"), 0);
  speed->addItem(kd::tr("Normal"), 1);
  speed->addItem(kd::tr("Fast: follows quick action"), 2);
  speed->setCurrentIndex(1);
  form->addRow(kd::tr("Camera"), speed);
  auto* all = new QRadioButton(kd::tr("All video clips"), &dialog);
  all->setObjectName(QStringLiteral("reframeAll"));
  auto* selected = new QRadioButton(kd::tr("Selected clips only"), &dialog);
  selected->setObjectName(QStringLiteral("reframeSelected"));
  auto* scope = new QVBoxLayout;
  scope->addWidget(all);
  scope->addWidget(selected);
  form->addRow(kd::tr("Clips"), scope);
  layout->addLayout(form);
  // Without a video clip in the selection the second choice is disabled and all clips are
  // preselected, so the run cannot be started on an empty selection from here.
  const bool anySelected = !videoClipsToReframe(document_->sequence(), document_->selection(), true).isEmpty();
  selected->setEnabled(anySelected);
  (anySelected ? selected : all)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(kd::tr("Reframe"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  // checkedId gives -1 when no button is checked; the first format is taken then.
  const int row = std::max(0, aspects->checkedId());
  autoReframe(rows[size_t(row)].width, rows[size_t(row)].height, speed->currentData().toInt(), selected->isChecked());
}

// Runs the whole reframe without asking, so runMakeShort can call it too. The outcome tells the
// cases apart: Refused when the guard is taken, Cancelled before any edit was made, Unchanged when
// applying the results altered nothing, and Changed.
AutoEditOutcome MainWindow::autoReframe(int aspectWidth, int aspectHeight, int followSpeed, bool selectedOnly) {
  if (!beginAutoEdit()) return AutoEditOutcome::Refused;
  playback_->pause();
  while (!document_->compoundLevels().empty()) closeCompound();
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const QSize newSize = pictureSizeForAspect(QSize(snapshot->sequence.width, snapshot->sequence.height), aspectWidth,
                                             aspectHeight);
  const QStringList clips = videoClipsToReframe(snapshot->sequence, document_->selection(), selectedOnly);
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  auto skipped = std::make_shared<QStringList>();
  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  QFutureWatcher<std::vector<ReframeClipResult>> watcher;
  // The lambda captures shared pointers by value, so the snapshot, the counters and the skipped
  // list live as long as the job does. The worker reads the snapshot, not the live document.
  watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, clips, newSize, progress, cancel, skipped] {
    return analyzeReframeClips(snapshot, clips, newSize, progress.get(), cancel.get(), skipped.get());
  }));
  const int n = int(clips.size());
  const bool finished = waitForAutoEditJob(
      watcher, kd::trN("Looking for the action in %1 clip...", "Looking for the action in %1 clips...", n).arg(n),
      QStringLiteral("autoReframeProgress"), kd::tr("Auto Reframe"), *progress, reframeProgressMaximum(*snapshot, clips));

  // Each return after the guard was taken goes through here; a return without it would leave the
  // slot occupied and refuse later automatic edits.
  const auto finish = [this](AutoEditOutcome outcome) {
    endAutoEdit();
    return outcome;
  };
  if (!finished) {
    statusBar()->showMessage(kd::tr("Auto Reframe cancelled; nothing was changed."), kAutoEditMessageMs);
    return finish(AutoEditOutcome::Cancelled);
  }
  while (!document_->compoundLevels().empty()) closeCompound();
  const std::vector<ReframeClipResult> results = watcher.result();
  const bool changed = document_->editFollowedByExport(
      kd::tr("Auto Reframe %1:%2").arg(aspectWidth).arg(aspectHeight),
      [&](Sequence& sequence) { return applyReframeResults(sequence, newSize, results, followSpeed); },
      exportFollowingFormat);
  // Returned before the view is refreshed or a message shown. A chained caller may take this as
  // success, as runMakeShort does.
  if (!changed) return finish(AutoEditOutcome::Unchanged);
  updateFormatChip();
  playback_->refresh();
  const qint64 count = qint64(results.size());
  const QString message =
      !skipped->isEmpty()
          ? kd::tr("Reframed to %1 x %2; skipped: %3").arg(newSize.width()).arg(newSize.height()).arg(skipped->join(kd::tr("; ")))
          : kd::trN("Reframed %1 clip to %2 x %3. Its position keyframes can be adjusted like any other.",
                    "Reframed %1 clips to %2 x %3. The position keyframes can be adjusted like any other.", count)
                .arg(count)
                .arg(newSize.width())
                .arg(newSize.height());
  statusBar()->showMessage(message, kAutoEditMessageMs);
  return finish(AutoEditOutcome::Changed);
}

}  // namespace kd
