/*
 * Shows the queue's jobs as rows of widgets and turns button presses into calls on the queue. The
 * buttons leave the rows alone: the queue's changed signal leads to rebuild, which makes new rows
 * through buildRow and fills them through updateRow, while progressChanged refreshes a single row.
 * rows_ maps each job id to the labels inside its row, so it is only valid for the list contents
 * it was built with. The same id is stored in each list item and carries the selection across a
 * rebuild.
 */
#include "export/ui/export_queue_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/translation.h"
#include "export/export_queue.h"
#include "export/export_rules.h"
#include "export/ui/export_file_actions.h"
#include "export/ui/film_progress.h"
#include "model/project.h"
#include "model/time_base.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

const QString kSeparator = QStringLiteral("  \u00b7  ");

QToolButton* makeButton(const QString& text, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

// Queued and cancelled jobs, having no case of their own, take the muted colour.
int stateColour(ExportJobState state) {
  switch (state) {
    case ExportJobState::Exporting:
      return ThemeRole::accent;
    case ExportJobState::Done:
      return ThemeRole::success;
    case ExportJobState::Failed:
      return ThemeRole::error;
    default:
      return ThemeRole::textMuted;
  }
}

QString colourSheet(int role) { return QStringLiteral("color: %1;").arg(theme()[role].name()); }

// Chooses the small text of a row by state. A waiting job shows what it will make and where, a
// failed or cancelled one the message of its result.
QString detailText(const ExportJob& job) {
  switch (job.state) {
    case ExportJobState::Queued:
      return QStringLiteral("%1 \u00d7 %2  \u00b7  %3")
          .arg(job.settings.width)
          .arg(job.settings.height)
          .arg(QDir::toNativeSeparators(QFileInfo(job.settings.outputPath).absolutePath()));
    case ExportJobState::Exporting: {
      // The cast cuts off the fraction, so 0.999 shows as 99 % and 100 % appears only at full
      // progress.
      QString text = QStringLiteral("%1 %").arg(static_cast<int>(job.progress * 100.0));
      if (job.fps > 0.0) text += kSeparator + kd::tr("%1 fps").arg(qRound64(job.fps));
      // A negative time is left out, while zero is shown. Seconds are turned into the microseconds
      // that formatDurationSeconds takes: 90.0 becomes 90000000.
      if (job.secondsLeft >= 0.0)
        text += kSeparator + kd::tr("%1 left").arg(formatDurationSeconds(static_cast<qint64>(job.secondsLeft * 1000000.0)));
      return text;
    }
    case ExportJobState::Done: {
      // The size is read from the disk each time the row is refreshed, so a file deleted since
      // then counts as 0 bytes.
      QString text = QLocale().formattedDataSize(QFileInfo(job.filePath()).size(), 1,
                                                 QLocale::DataSizeTraditionalFormat);
      if (job.project)
        text += kSeparator + kd::tr("%1 long").arg(formatDurationSeconds(exportDurationUs(*job.project, job.settings)));
      return text;
    }
    case ExportJobState::Failed:
    case ExportJobState::Cancelled:
      return job.result.message;
  }
  return {};
}

}  // namespace

ExportQueuePanel::ExportQueuePanel(ExportQueue* queue, QWidget* parent) : QWidget(parent), queue_(queue) {
  setObjectName(QStringLiteral("exportQueuePanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(4);

  auto* first = new QHBoxLayout;
  first->setSpacing(2);
  earlier_ = makeButton(QStringLiteral("\u25b2"), kd::tr("Move the selected queued export earlier"), "queueEarlier", this);
  later_ = makeButton(QStringLiteral("\u25bc"), kd::tr("Move the selected queued export later"), "queueLater", this);
  cancel_ = makeButton(kd::tr("Cancel"), kd::tr("Cancel the selected export"), "queueCancel", this);
  cancelAll_ = makeButton(kd::tr("Cancel All"), kd::tr("Cancel the running export and everything queued"), "queueCancelAll", this);
  retry_ = makeButton(kd::tr("Retry"), kd::tr("Queue a failed or cancelled export again"), "queueRetry", this);
  for (QToolButton* button : {earlier_, later_, cancel_, cancelAll_, retry_}) first->addWidget(button);
  first->addStretch(1);
  layout->addLayout(first);

  auto* second = new QHBoxLayout;
  second->setSpacing(2);
  remove_ = makeButton(kd::tr("Remove"), kd::tr("Remove the selected entry from the list"), "queueRemove", this);
  clearFinished_ = makeButton(kd::tr("Clear Finished"), kd::tr("Remove all finished, failed and cancelled entries"),
                              "queueClearFinished", this);
  pause_ = makeButton(kd::tr("Pause"), kd::tr("Do not start further exports (the running one continues)"), "queuePause", this);
  pause_->setCheckable(true);
  second->addWidget(remove_);
  second->addWidget(clearFinished_);
  second->addStretch(1);
  second->addWidget(pause_);
  layout->addLayout(second);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("exportJobs"));
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAccessibleName(kd::tr("Export queue"));
  layout->addWidget(list_, 1);

  emptyNote_ = new QLabel(kd::tr("No exports queued. Use \"Add to Queue\" in the Export dialog to export in the background."), this);
  emptyNote_->setObjectName(QStringLiteral("exportQueueEmpty"));
  emptyNote_->setWordWrap(true);
  emptyNote_->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(emptyNote_);

  // Wraps an action so that it looks up the selected job at the click, not when connected, since
  // rebuild replaces the rows in between. With nothing selected the click does nothing.
  auto withJob = [this](const std::function<void(const QString&)>& act) {
    return [this, act]() {
      const QString id = selectedJob();
      if (!id.isEmpty()) act(id);
    };
  };
  connect(earlier_, &QToolButton::clicked, this, withJob([this](const QString& id) { queue_->move(id, -1); }));
  connect(later_, &QToolButton::clicked, this, withJob([this](const QString& id) { queue_->move(id, 1); }));
  connect(cancel_, &QToolButton::clicked, this, withJob([this](const QString& id) { queue_->cancel(id); }));
  connect(retry_, &QToolButton::clicked, this, withJob([this](const QString& id) { queue_->retry(id); }));
  connect(remove_, &QToolButton::clicked, this, withJob([this](const QString& id) { queue_->remove(id); }));
  connect(cancelAll_, &QToolButton::clicked, this, [this]() { queue_->cancelAll(); });
  connect(clearFinished_, &QToolButton::clicked, this, [this]() { queue_->clearFinished(); });
  connect(pause_, &QToolButton::toggled, this, [this](bool on) { queue_->setPaused(on); });
  connect(list_, &QListWidget::currentRowChanged, this, &ExportQueuePanel::updateButtons);
  connect(queue_, &ExportQueue::changed, this, &ExportQueuePanel::rebuild);
  connect(queue_, &ExportQueue::progressChanged, this, &ExportQueuePanel::updateRow);
  // The queue may already hold jobs, and changed reports only later changes.
  rebuild();
}

ExportQueuePanel::~ExportQueuePanel() = default;

QSize ExportQueuePanel::sizeHint() const { return {340, 300}; }

QString ExportQueuePanel::selectedJob() const {
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->data(Qt::UserRole).toString() : QString();
}

// Makes the widgets of one row and stores their pointers in row; the texts that depend on the
// job's state are left to updateRow. The returned widget has no parent, so the caller must hand it
// on, as rebuild does with setItemWidget. An unknown job id gives a row with an empty title
// instead of failing.
QWidget* ExportQueuePanel::buildRow(const QString& jobId, Row& row) {
  const ExportJob* job = queue_->find(jobId);
  auto* widget = new QWidget;
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(8, 7, 8, 8);
  layout->setSpacing(5);

  const QString output = job ? job->filePath() : QString();
  auto* top = new QHBoxLayout;
  row.title = new QLabel(widget);
  row.title->setObjectName(QStringLiteral("jobTitle"));
  // File names may contain markup characters; plain text shows them as they are. The tool tip has
  // no such setting, so its text is escaped instead.
  row.title->setTextFormat(Qt::PlainText);
  row.title->setText(QFileInfo(output).fileName());
  row.title->setStyleSheet(QStringLiteral("font-weight: 600;"));
  row.title->setToolTip(Qt::convertFromPlainText((job ? job->name : QString()) + QLatin1Char('\n') + QDir::toNativeSeparators(output)));
  top->addWidget(row.title, 1);
  row.state = new QLabel(widget);
  row.state->setObjectName(QStringLiteral("jobState"));
  top->addWidget(row.state, 0);
  layout->addLayout(top);

  row.strip = new FilmProgress(28, widget);
  row.strip->setObjectName(QStringLiteral("jobProgress"));
  if (job) row.strip->setProgress(job->progress);
  layout->addWidget(row.strip);

  row.detail = new QLabel(widget);
  row.detail->setObjectName(QStringLiteral("jobDetail"));
  row.detail->setTextFormat(Qt::PlainText);
  row.detail->setProperty("role", QStringLiteral("muted"));
  row.detail->setWordWrap(true);
  layout->addWidget(row.detail);

  row.actions = new QWidget(widget);
  auto* actions = new QHBoxLayout(row.actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(4);
  // Decided once, by the file's suffix; a MOV export gets no Play button. The whole actions row
  // stays hidden until updateRow finds the job done.
  if (canPlayExport(output)) {
    auto* play = makeButton(kd::tr("Play"), kd::tr("Open the video in your video player"), "jobPlay", row.actions);
    connect(play, &QToolButton::clicked, this, [output]() { playExport(output); });
    actions->addWidget(play);
  }
  auto* folder = makeButton(kd::tr("Show in Folder"), kd::tr("Show the exported file's folder"), "jobFolder", row.actions);
  connect(folder, &QToolButton::clicked, this, [output]() { showExportFolder(output); });
  actions->addWidget(folder);
  actions->addStretch(1);
  layout->addWidget(row.actions);
  return widget;
}

void ExportQueuePanel::rebuild() {
  // Taken first, because clear() drops the current item.
  const QString selected = selectedJob();
  {
    // Keeps currentRowChanged from running updateButtons while the list is being emptied.
    const QSignalBlocker block(list_);
    list_->clear();
  }
  // The pointers in rows_ belong to widgets that go away with the cleared list.
  rows_.clear();
  for (const ExportJob& job : queue_->jobs()) {
    Row row;
    QWidget* widget = buildRow(job.id, row);
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, job.id);
    list_->setItemWidget(item, widget);
    rows_.insert(job.id, row);
    // Must follow the insert, since updateRow finds the labels through rows_, and come before the
    // size hint, which depends on the texts set and the parts hidden there.
    updateRow(job.id);
    item->setSizeHint(widget->sizeHint());
  }
  emptyNote_->setVisible(queue_->jobs().empty());
  {
    // Without the blocker setChecked would emit toggled and send the queue's own state back to it
    // through setPaused.
    const QSignalBlocker block(pause_);
    pause_->setChecked(queue_->isPaused());
  }
  if (!selected.isEmpty()) selectJob(selected);
  // Needed even after selectJob: when no row gets selected, no signal has updated the buttons.
  updateButtons();
}

// Fills the parts of a row that change with the job. A job missing from the queue or without a row
// is ignored, so a progress signal for either has no effect.
void ExportQueuePanel::updateRow(const QString& jobId) {
  const ExportJob* job = queue_->find(jobId);
  const auto it = rows_.constFind(jobId);
  if (!job || it == rows_.constEnd()) return;
  const Row& row = it.value();
  row.state->setText(exportJobStateName(job->state));
  row.state->setStyleSheet(colourSheet(stateColour(job->state)));
  row.strip->setVisible(job->state == ExportJobState::Exporting);
  row.strip->setProgress(job->progress);
  row.actions->setVisible(job->state == ExportJobState::Done);
  // An empty sheet takes the error colour off again and lets the label's usual style show.
  row.detail->setStyleSheet(job->state == ExportJobState::Failed ? colourSheet(ThemeRole::error) : QString());
  row.detail->setText(detailText(*job));
}

void ExportQueuePanel::updateButtons() {
  const ExportJob* job = queue_->find(selectedJob());
  // Queued is only a filler for a missing job; each test below checks job first.
  const auto state = job ? job->state : ExportJobState::Queued;
  earlier_->setEnabled(job && state == ExportJobState::Queued);
  later_->setEnabled(job && state == ExportJobState::Queued);
  cancel_->setEnabled(job && (state == ExportJobState::Queued || state == ExportJobState::Exporting));
  retry_->setEnabled(job && (state == ExportJobState::Failed || state == ExportJobState::Cancelled));
  // A running export has to be cancelled before its entry can be removed.
  remove_->setEnabled(job && state != ExportJobState::Exporting);
  cancelAll_->setEnabled(queue_->hasPendingWork());
  // Looks at the whole queue, not at the selection, because Clear Finished acts on every ended
  // job.
  bool finished = false;
  for (const ExportJob& each : queue_->jobs()) {
    if (each.state == ExportJobState::Done || each.state == ExportJobState::Failed ||
        each.state == ExportJobState::Cancelled)
      finished = true;
  }
  clearFinished_->setEnabled(finished);
}

// An id that matches no row leaves the selection as it is.
void ExportQueuePanel::selectJob(const QString& jobId) {
  for (int i = 0; i < list_->count(); ++i) {
    if (list_->item(i)->data(Qt::UserRole).toString() == jobId) list_->setCurrentRow(i);
  }
}

}  // namespace kd

#include "moc_export_queue_panel.cpp"
