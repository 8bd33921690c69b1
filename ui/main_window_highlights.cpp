// Auto Highlights: the best moments of the timeline's video clips put together at its end as one
// compound clip "Highlights", optionally over music and cut to its beats. The clips are measured in a
// background job behind a window-modal progress dialog under the run guard of main_window_reframe.cpp;
// the assembly is one undo step.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QtConcurrent>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "smart/highlight_clips.h"
#include "ui/main_window.h"

namespace kd {
namespace {

// The dialog turns its widgets into a HighlightsOptions, and autoHighlights() takes that through
// three stages: measuring the clips, choosing moments, assembling the compound clip. Measuring
// runs on the global thread pool against a snapshot, while choosing and assembling happen in the
// calling thread. A successful beginAutoEdit() must be matched by endAutoEdit(), which the finish
// lambda takes care of on every later return. The method returns the new clip's id, or an empty
// string when no clip was made.
constexpr int kHighlightsMessageMs = 8000;

}  // namespace

void MainWindow::addHighlightsAction() {
  addAction(QStringLiteral("timeline.autoHighlights"), kd::tr("Auto &Highlights..."), {},
            [this] { showAutoHighlightsDialog(); },
            kd::tr("Finds the best moments of your clips and puts them together into a short montage"));
}

void MainWindow::showAutoHighlightsDialog() {
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("autoHighlightsDialog"));
  dialog.setWindowTitle(kd::tr("Auto Highlights"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* intro = new QLabel(kd::tr("Finds the most exciting moments - loud, sudden, full of movement - and puts them "
                                  "together at the end of the timeline as one compound clip. Double-click it to "
                                  "fine-tune; one step to undo."),
                           &dialog);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  auto* form = new QFormLayout;
  auto* length = new QComboBox(&dialog);
  length->setObjectName(QStringLiteral("highlightLength"));
  // The seconds travel as item data, so the translated text is never parsed. Index 1 below
  // preselects 30 seconds.
  for (const int seconds : {15, 30, 45, 60, 90}) length->addItem(kd::tr("%1 seconds").arg(seconds), seconds);
  length->setCurrentIndex(1);
  form->addRow(kd::tr("Length"), length);
  auto* music = new QComboBox(&dialog);
  music->setObjectName(QStringLiteral("highlightMusic"));
  // The empty id stands for no music; autoHighlights() turns it into a null music pointer.
  music->addItem(kd::tr("No music"), QString());
  for (const MediaItem& item : document_->project().media)
    if (item.info.type == MediaType::Audio && !item.missing) music->addItem(item.name, item.id);
  form->addRow(kd::tr("Music"), music);
  auto* ownSound = new QCheckBox(kd::tr("Keep the clips' own sound (quieter under music)"), &dialog);
  ownSound->setObjectName(QStringLiteral("highlightOwnSound"));
  ownSound->setChecked(true);
  form->addRow(QString(), ownSound);
  // Both radio buttons have the dialog as parent, which is enough for Qt to keep them exclusive
  // without a button group.
  auto* all = new QRadioButton(kd::tr("All video clips"), &dialog);
  all->setObjectName(QStringLiteral("highlightAll"));
  auto* selected = new QRadioButton(kd::tr("Selected clips only"), &dialog);
  selected->setObjectName(QStringLiteral("highlightSelected"));
  auto* scope = new QVBoxLayout;
  scope->addWidget(all);
  scope->addWidget(selected);
  form->addRow(kd::tr("From"), scope);
  layout->addLayout(form);
  // Uses the same function that later gathers the clips, so "Selected clips only" can be picked
  // just when the selection holds at least one usable clip.
  const bool anySelected = !highlightCandidateClips(document_->sequence(), document_->selection(), true).isEmpty();
  selected->setEnabled(anySelected);
  (anySelected ? selected : all)->setChecked(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(kd::tr("Make Highlights"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  // The widgets are children of the dialog on the stack, so their values can still be read after
  // exec() has returned.
  HighlightsOptions options;
  options.lengthSeconds = length->currentData().toInt();
  options.musicMediaId = music->currentData().toString();
  options.keepOwnSound = ownSound->isChecked();
  options.selectedOnly = selected->isChecked();
  autoHighlights(options);
}

QString MainWindow::autoHighlights(const HighlightsOptions& options) {
  // Returns before finish exists: a refused start must not call endAutoEdit() for a run it did not
  // begin.
  if (!beginAutoEdit()) return {};
  // Leaving out the id gives the empty result of a failed or cancelled run.
  const auto finish = [this](const QString& message, const QString& id = {}) {
    statusBar()->showMessage(message, kHighlightsMessageMs);
    endAutoEdit();
    return id;
  };
  playback_->pause();
  while (!document_->compoundLevels().empty()) closeCompound();
  // Taken once the compound clips are closed, so that its sequence is the main timeline.
  const std::shared_ptr<const Project> snapshot = document_->snapshot();
  const QStringList clips = highlightCandidateClips(snapshot->sequence, document_->selection(), options.selectedOnly);
  if (clips.isEmpty()) return finish(kd::tr("Put the video clips to look at on the timeline first."));
  // Points into the snapshot. The job captures the snapshot's shared pointer along with this raw
  // one, which keeps the item alive while the job runs.
  const MediaItem* music = options.musicMediaId.isEmpty() ? nullptr : snapshot->findMedia(options.musicMediaId);

  // Shared between this method and the job, so the counter stays valid for the job even if the
  // method should return first.
  auto progress = std::make_shared<std::atomic<qint64>>(0);
  const std::shared_ptr<std::atomic_bool> cancel = autoEditCancel_;
  QFutureWatcher<HighlightsAnalysis> watcher;
  watcher.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [snapshot, clips, music, progress, cancel] {
    return analyzeHighlightClips(snapshot, clips, music, progress.get(), cancel.get());
  }));
  if (!waitForAutoEditJob(watcher, kd::tr("Looking for the best moments..."), QStringLiteral("autoHighlightsProgress"),
                          kd::tr("Auto Highlights"), *progress, highlightProgressMaximum(*snapshot, clips)))
    return finish(kd::tr("Auto Highlights cancelled; nothing was changed."));

  // result() blocks until a result is there, so it is read only after the wait has succeeded.
  const HighlightsAnalysis analysis = watcher.result();
  const std::vector<Moment> moments = chooseHighlights(*snapshot, analysis, options, music);
  if (moments.empty()) return finish(kd::tr("No highlights found: the clips are too short or too even."));
  while (!document_->compoundLevels().empty()) closeCompound();
  QString resultId;
  // Compound levels are closed a second time just before this, so the clip lands in the main
  // timeline even if one was opened during the analysis. The lambda changes the live sequence,
  // while the moments refer to the snapshot they were measured on.
  const bool made = document_->edit(kd::tr("Auto Highlights"), [&](Sequence& sequence) {
    return assembleHighlights(sequence, *snapshot, analysis, moments, options, music, &resultId);
  });
  if (!made || resultId.isEmpty()) return finish(kd::tr("The highlights could not be put together."));
  document_->setSelection({resultId});
  if (const Clip* clip = document_->sequence().findClip(resultId)) playback_->seek(clip->start);
  // The seconds are the length asked for, not a measured one: 8 moments at the 30 second setting
  // read "8 highlights, 30 s". Without music the third placeholder becomes empty.
  return finish(kd::tr("%1 highlights, %2 s, at the end of the timeline%3. Double-click to fine-tune.")
                    .arg(qint64(moments.size()))
                    .arg(options.lengthSeconds)
                    .arg(music ? kd::tr(" (cut to the music)") : QString()),
                resultId);
}

}  // namespace kd
