/*
 * Moves jobs from Queued through Exporting to an end state. enqueue(), retry() and unpausing lead
 * to startNext(), which picks the first queued job, hands an ExportRun to the pool and lets
 * watcher_ report its end to onFinished(); that stores the result and calls startNext() again.
 * run_ and currentJobId_ are set and cleared together and mark the queue as busy. Cancelling a
 * running job only sets a flag in the shared run; the job's state changes once the task has
 * returned.
 */
#include "export/export_queue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/export_output_check.h"
#include "model/new_id.h"
#include "model/project.h"

namespace kd {

QString exportJobStateName(int state) {
  switch (state) {
    case 0: return QStringLiteral("Queued");
    case 1: return QStringLiteral("Exporting");
    case 2: return QStringLiteral("Done");
    case 3: return QStringLiteral("Failed");
    case 4: return QStringLiteral("Cancelled");
    default: return QString();
  }
}

ExportQueue::ExportQueue(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
  pool_.setObjectName(QStringLiteral("Kadrelino Export"));
  connect(&watcher_, &QFutureWatcher<ExportResult>::finished, this, &ExportQueue::onFinished);
}

ExportQueue::~ExportQueue() {
  // The task holds its own reference to the run and a guarded pointer to this queue, so it never
  // touches the queue once it is gone; blocking here keeps the export from outliving the window.
  watcher_.disconnect(this);
  if (run_) {
    run_->cancelled.exchange(true);
    QFuture<ExportResult> future = watcher_.future();
    future.waitForFinished();
  }
}

void ExportQueue::setRunner(Runner runner) { runner_ = std::move(runner); }

int ExportQueue::indexOf(const QString& id) const {
  for (size_t i = 0; i < jobs_.size(); ++i)
    if (jobs_[i].id == id) return int(i);
  return -1;
}

// The pointer goes into jobs_, so it holds only until a job is added, removed or moved; keep the
// id instead.
ExportJob* ExportQueue::find(const QString& id) {
  const int index = indexOf(id);
  return index < 0 ? nullptr : &jobs_[size_t(index)];
}

const ExportJob* ExportQueue::find(const QString& id) const {
  const int index = indexOf(id);
  return index < 0 ? nullptr : &jobs_[size_t(index)];
}

// A job that would overwrite one of the project's own files is listed as failed at once and never runs.
bool ExportQueue::refuseOwnFile(ExportJob& job) {
  const QString conflict =
      job.project ? exportOutputConflict(*job.project, job.place.projectFolder, job.settings.outputPath) : QString();
  if (conflict.isEmpty()) return false;
  job.state = ExportJobState::Failed;
  job.result.outputPath = job.settings.outputPath;
  job.result.message = conflict;
  Log::user(tr("Export %1: %2").arg(exportJobStateName(job.state), conflict));
  return true;
}

QString ExportQueue::enqueue(std::shared_ptr<const Project> project, const ExportSettings& settings,
                             const QString& name, const ExportPlace& place) {
  ExportJob job;
  job.id = newId();
  job.project = std::move(project);
  job.settings = settings;
  job.place = place;
  job.name = name.isEmpty() ? QFileInfo(settings.outputPath).fileName() : name;
  const QString id = job.id;
  Log::user(tr("Queued export: %1").arg(job.name));
  refuseOwnFile(job);
  jobs_.push_back(std::move(job));
  Q_EMIT changed();
  startNext();
  return id;
}

void ExportQueue::startNext() {
  // run_ is set before changed() goes out, so a slot that calls back into the queue during a run
  // returns here and starts no second export.
  if (run_ || paused_) return;
  ExportJob* next = nullptr;
  for (ExportJob& job : jobs_) {
    if (job.state == ExportJobState::Queued) {
      next = &job;
      break;
    }
  }
  if (!next) {
    Q_EMIT idle();
    return;
  }
  next->state = ExportJobState::Exporting;
  currentJobId_ = next->id;
  run_ = std::make_shared<ExportRun>(next->project, next->settings);
  run_->place = next->place;

  // The task's own reference keeps the run alive after onFinished() drops run_; id and runner are
  // copies, so the worker does not read those members of the queue.
  std::shared_ptr<ExportRun> run = run_;
  QPointer<ExportQueue> guard(this);
  const QString id = next->id;
  Runner runner = runner_ ? runner_ : Runner(&runExport);
  QFuture<ExportResult> future = QtConcurrent::run(&pool_, [run, guard, id, runner]() {
    ExportProgressCallback report = [guard, id](const ExportProgress& progress) {
      if (!guard) return;
      // Runs applyProgress() on the queue's thread, since jobs_ has no lock. The report is
      // captured by value because the worker's own may be gone by then.
      QMetaObject::invokeMethod(
          guard.data(),
          [guard, id, progress]() {
            if (guard) guard->applyProgress(id, progress);
          },
          Qt::AutoConnection);
    };
    return runner(*run, report);
  });
  watcher_.setFuture(future);
  Q_EMIT changed();
}

void ExportQueue::applyProgress(const QString& id, const ExportProgress& report) {
  ExportJob* job = find(id);
  if (!job) return;
  // 30 of 120 frames give 0.25; the lower limit of 1 keeps a total of 0 from dividing by zero.
  job->progress = double(report.framesDone) / double(std::max<qint64>(1, report.framesTotal));
  job->fps = report.fps;
  job->secondsLeft = report.secondsLeft;
  Q_EMIT progressChanged(id);
}

void ExportQueue::onFinished() {
  if (!run_) return;
  ExportResult result = watcher_.future().result();
  const QString id = currentJobId_;
  // Cleared before the signals, so slots see the queue as free. If a slot starts a job, the
  // startNext() at the end returns at once.
  run_.reset();
  currentJobId_.clear();
  if (ExportJob* job = find(id)) {
    job->result = result;
    // ok is tested first, so an export that completed although a cancel was requested still ends
    // as Done.
    if (result.ok) {
      job->state = ExportJobState::Done;
      job->progress = 1.0;
    } else if (result.cancelled) {
      job->state = ExportJobState::Cancelled;
    } else {
      job->state = ExportJobState::Failed;
    }
    Log::user(tr("Export %1: %2").arg(exportJobStateName(job->state), result.message));
  }
  Q_EMIT changed();
  Q_EMIT jobFinished(id);
  startNext();
}

bool ExportQueue::cancel(const QString& id) {
  ExportJob* job = find(id);
  if (!job) return false;
  switch (job->state) {
    case ExportJobState::Queued:
      job->state = ExportJobState::Cancelled;
      job->result.message = tr("Cancelled before it started.");
      Q_EMIT changed();
      return true;
    case ExportJobState::Exporting:
      if (!run_) return false;
      run_->cancelled.exchange(true);
      return true;
    default:
      return false;
  }
}

void ExportQueue::cancelAll() {
  bool any = false;
  // Changing the queued jobs as well leaves startNext() none of them to pick when the running
  // export returns.
  for (ExportJob& job : jobs_) {
    if (job.state != ExportJobState::Queued) continue;
    job.state = ExportJobState::Cancelled;
    job.result.message = tr("Cancelled before it started.");
    any = true;
  }
  if (run_) run_->cancelled.exchange(true);
  if (any) Q_EMIT changed();
}

bool ExportQueue::remove(const QString& id) {
  const int index = indexOf(id);
  // The running job must stay, or onFinished() would find no entry to store its result in.
  if (index < 0 || jobs_[size_t(index)].state == ExportJobState::Exporting) return false;
  jobs_.erase(jobs_.begin() + index);
  Q_EMIT changed();
  return true;
}

void ExportQueue::clearFinished() {
  const size_t before = jobs_.size();
  std::erase_if(jobs_, [](const ExportJob& job) {
    return job.state == ExportJobState::Done || job.state == ExportJobState::Failed ||
           job.state == ExportJobState::Cancelled;
  });
  if (jobs_.size() != before) Q_EMIT changed();
}

bool ExportQueue::retry(const QString& id) {
  const int index = indexOf(id);
  if (index < 0) return false;
  const ExportJobState state = jobs_[size_t(index)].state;
  if (state != ExportJobState::Failed && state != ExportJobState::Cancelled) return false;
  // The job keeps its id, settings and the project snapshot from when it was first queued. It goes
  // to the end: A, B, C with A retried becomes B, C, A.
  ExportJob job = std::move(jobs_[size_t(index)]);
  jobs_.erase(jobs_.begin() + index);
  job.state = ExportJobState::Queued;
  job.progress = 0.0;
  job.fps = 0.0;
  job.secondsLeft = -1.0;
  // Without this, filePath() could go on returning the path of the earlier run.
  job.result = ExportResult();
  refuseOwnFile(job);
  jobs_.push_back(std::move(job));
  Q_EMIT changed();
  startNext();
  return true;
}

bool ExportQueue::move(const QString& id, int delta) {
  const int start = indexOf(id);
  if (start < 0 || delta == 0 || jobs_[size_t(start)].state != ExportJobState::Queued) return false;
  const int step = delta < 0 ? -1 : 1;
  int place = start;
  for (int n = 0; n < std::abs(delta); ++n) {
    int other = place + step;
    // Jobs in other states are skipped and keep their places. With a queued, b done, c and d
    // queued, moving a by 2 gives c, b, a, d and then c, b, d, a.
    while (other >= 0 && other < int(jobs_.size()) && jobs_[size_t(other)].state != ExportJobState::Queued)
      other += step;
    if (other < 0 || other >= int(jobs_.size())) break;
    std::swap(jobs_[size_t(place)], jobs_[size_t(other)]);
    place = other;
  }
  if (place == start) return false;
  Q_EMIT changed();
  return true;
}

void ExportQueue::setPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  Q_EMIT changed();
  // Resuming while nothing runs or is queued makes startNext() emit idle().
  if (!paused_) startNext();
}

int ExportQueue::queuedCount() const {
  int count = 0;
  for (const ExportJob& job : jobs_)
    if (job.state == ExportJobState::Queued) ++count;
  return count;
}

bool ExportQueue::hasPendingWork() const {
  if (!currentJobId_.isEmpty()) return true;
  if (paused_) return false;
  return queuedCount() > 0;
}

bool ExportQueue::waitUntilIdle(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs, Qt::CoarseTimer);
  for (;;) {
    // Tested before the deadline, so a time-out of 0 still returns true when the queue is idle.
    if (!run_ && (paused_ || queuedCount() == 0)) return true;
    if (deadline.hasExpired()) return false;
    // The end of a run reaches onFinished() as an event on this thread; without processing events
    // here run_ would never clear.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

}  // namespace kd

#include "moc_export_queue.cpp"
