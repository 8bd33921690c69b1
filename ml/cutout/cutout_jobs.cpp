/*
 * Runs cut-out requests one after another: enqueue adds or merges a job, startNext moves the front
 * one into current_ and onto the global pool, and jobFinished reports it and starts the next. The
 * worker gets copies of the job and the run function and shares only the atomics in progress_,
 * through which it reports counts and learns of a cancel. Cancelling just sets a flag, so current_
 * stays filled until the worker returns and the watcher's finished signal is handled.
 */
#include "ml/cutout/cutout_jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <new>

#include "app/core/log.h"
#include "app/core/translation.h"

namespace kd {
namespace {

// The job body on a pool thread: an empty text on success or when stopped, else why it failed.
QString runJob(const CutoutJobs::RunFunction& run, const CutoutJob& job, const std::shared_ptr<CutoutProgress>& progress) {
  // Must come back empty only for success or a cancel, because jobFinished reads any text as a
  // failure. That is why a failure without a reason gets a general message below.
  QString error;
  bool ok = false;
  try {
    const CutoutProgressFunction report = [progress](int done, int total) {
      progress->done.exchange(done);
      progress->total.exchange(total);
    };
    ok = run ? run(job.media, job.settings, job.firstFrame, job.lastFrame, report, &progress->cancel, &error)
             : runCutout(job.media, job.settings, job.firstFrame, job.lastFrame, report, &progress->cancel, &error);
  } catch (const std::bad_alloc&) {
    error = kd::tr("There is not enough memory for this. Try a shorter clip or close other programs.");
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (ok || progress->cancel.load()) return {};
  return error.isEmpty() ? kd::tr("Background removal failed.") : error;
}

}  // namespace

CutoutJobs::CutoutJobs(QObject* parent) : QObject(parent) {
  ticker_.setInterval(250);
  // The worker emits nothing itself; this timer tells listeners to fetch the counts with
  // progressOf.
  connect(&ticker_, &QTimer::timeout, this, [this] {
    if (current_) Q_EMIT progressChanged(current_->media.id);
  });
  connect(&watcher_, &QFutureWatcher<QString>::finished, this, &CutoutJobs::jobFinished);
}

CutoutJobs::~CutoutJobs() {
  queue_.clear();
  if (progress_) progress_->cancel = true;
  // Cut before waiting, so that jobFinished cannot run and emit signals or start a job during
  // destruction.
  watcher_.disconnect(this);
  watcher_.waitForFinished();
}

void CutoutJobs::enqueue(const MediaItem& media, const CutoutSettings& settings, int firstFrame, int lastFrame) {
  // The frame the object was clicked in counts as part of the range here, so a request is dropped
  // only when that matte is stored as well.
  const auto [first, last] = includeObjectFrame(media, settings, {firstFrame, lastFrame});
  if (matteFilePath(media, settings)->missingFrames(first, last) == 0) return;
  for (CutoutJob& job : queue_) {
    if (job.media.id == media.id && job.settings == settings) {
      // The merged range also takes in any gap: 10 to 20 and 30 to 40 become 10 to 40.
      job.firstFrame = std::min(job.firstFrame, firstFrame);
      job.lastFrame = std::max(job.lastFrame, lastFrame);
      return;
    }
  }
  // A cancelled job does not count as covering the range, since it may stop before reaching it. A
  // range it covers only in part is queued whole.
  if (current_ && current_->media.id == media.id && current_->settings == settings &&
      current_->firstFrame <= firstFrame && current_->lastFrame >= lastFrame && progress_ && !progress_->cancel)
    return;
  queue_.push_back({media, settings, firstFrame, lastFrame});
  startNext();
}

bool CutoutJobs::isBusyWith(const MediaItem& media) const {
  if (current_ && current_->media.id == media.id) return true;
  return std::any_of(queue_.begin(), queue_.end(), [&](const CutoutJob& job) { return job.media.id == media.id; });
}

bool CutoutJobs::objectModelReady() const { return objectModelInstalled(); }

void CutoutJobs::cancelAll() {
  queue_.clear();
  if (progress_) progress_->cancel = true;
}

void CutoutJobs::cancel(const MediaItem& media) {
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [&](const CutoutJob& job) { return job.media.id == media.id; }),
               queue_.end());
  if (current_ && current_->media.id == media.id && progress_) progress_->cancel = true;
}

std::pair<int, int> CutoutJobs::progressOf(const MediaItem& media) const {
  if (!current_ || current_->media.id != media.id || !progress_) return {0, 0};
  return {progress_->done.load(), progress_->total.load()};
}

bool CutoutJobs::waitUntilIdle(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (current_ || !queue_.empty()) {
    if (deadline.hasExpired()) return false;
    // Events must be processed here, because current_ is cleared by jobFinished, which the
    // watcher's signal reaches through this thread's event loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

void CutoutJobs::startNext() {
  if (current_ || queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();
  // Fresh for each job, so a cancel meant for the last one cannot stop this one.
  progress_ = std::make_shared<CutoutProgress>();
  watcher_.setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [run = run_, job = *current_, progress = progress_] {
    return runJob(run, job, progress);
  }));
  ticker_.start();
}

void CutoutJobs::jobFinished() {
  ticker_.stop();
  const QString result = watcher_.future().resultCount() > 0 ? watcher_.result() : QString();
  // Read before any signal goes out: a slot may call enqueue, and startNext would then replace
  // progress_.
  const bool wasCancelled = progress_ && progress_->cancel.load();
  ended_ = std::move(current_);
  // A moved-from optional still holds a value, so it is reset by hand. With current_ empty,
  // isBusyWith no longer counts the ended job and a slot can start a new one, in which case the
  // startNext at the end does nothing.
  current_.reset();
  if (ended_) {
    const QString mediaId = ended_->media.id;
    Q_EMIT progressChanged(mediaId);
    const QString name = ended_->media.name;
    // The log says how each run ended: a short run's progress may never be painted.
    Log::dev(nullptr, 0,
             QStringLiteral("cutout: %1 %2").arg(name, wasCancelled       ? QStringLiteral("cancelled")
                                                        : result.isEmpty() ? QStringLiteral("finished")
                                                                           : QStringLiteral("failed: ") + result));
    if (!wasCancelled) {
      if (result.isEmpty()) {
        Q_EMIT finished(mediaId, true,
                        ended_->settings.subject == CutoutSubject::Object
                            ? kd::tr("The object in %1 is cut out.").arg(name)
                            : kd::tr("The background of %1 is removed.").arg(name));
      } else {
        Q_EMIT finished(mediaId, false, result);
      }
    }
  }
  ended_.reset();
  startNext();
}

}  // namespace kd

#include "moc_cutout_jobs.cpp"
