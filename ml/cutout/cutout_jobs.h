#pragma once

// The one job queue of the main window for both kinds of cut-out: one job at a time on the global
// thread pool runs kd::runCutout for a media item, its cut-out settings and a range of source frames,
// and its mattes go straight into the matte file where the compositor finds them. Jobs are known by
// media item and settings: equal waiting jobs merge, a range the running job covers queues nothing,
// and a range already stored queues nothing at all. A job changes nothing in the project.
//
// Thread: GUI thread (the job itself runs on a pool thread and shares only its atomic progress).

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ml/cutout/cutout_keys.h"  // clipSourceFrameRange, cutoutSupported
#include "ml/cutout/cutout_runs.h"
#include "ml/cutout/object_model_files.h"  // objectModelSizeMb
#include "model/clip_parts.h"
#include "model/media_item.h"

namespace kd {

struct CutoutJob {
  MediaItem media;
  CutoutSettings settings;
  int firstFrame = 0;
  int lastFrame = 0;
};

// What a running job shares with the queue.
struct CutoutProgress {
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
};

class CutoutJobs : public QObject {
  Q_OBJECT
 public:
  explicit CutoutJobs(QObject* parent = nullptr);
  // Drops the waiting jobs, stops the running one and waits for it; no signal follows.
  ~CutoutJobs() override;

  void enqueue(const MediaItem& media, const CutoutSettings& settings, int firstFrame, int lastFrame);
  // True when the running job or a waiting one works on that media item (by media id).
  virtual bool isBusyWith(const MediaItem& media) const;
  // True when the object model files are installed and verified.
  virtual bool objectModelReady() const;
  // Drops every waiting job and stops the running one after its current frame.
  void cancelAll();
  // Drops that media item's waiting jobs and stops its running one.
  void cancel(const MediaItem& media);
  // (done, total) of the running job when it works on that media item, else (0, 0).
  std::pair<int, int> progressOf(const MediaItem& media) const;
  // Processes events until no job runs or waits (true) or the time-out passed (false).
  bool waitUntilIdle(int timeoutMs);
  // The job that is ending, readable while finished() is emitted (and the running one otherwise).
  const std::optional<CutoutJob>& endedJob() const { return ended_; }

  // Test hook: this queue runs the function in place of kd::runCutout (same arguments).
  using RunFunction = std::function<bool(const MediaItem&, const CutoutSettings&, int, int,
                                         const CutoutProgressFunction&, const std::atomic<bool>*, QString*)>;
  void setRunForTests(RunFunction run) { run_ = std::move(run); }

 Q_SIGNALS:
  // Every 250 ms while a job runs, and once when it ends.
  void progressChanged(const QString& mediaId);
  // Once when a job ends without having been cancelled.
  void finished(const QString& mediaId, bool ok, const QString& message);

 private:
  void startNext();
  void jobFinished();

  std::deque<CutoutJob> queue_;
  std::optional<CutoutJob> current_;
  std::optional<CutoutJob> ended_;
  std::shared_ptr<CutoutProgress> progress_;
  QFutureWatcher<QString> watcher_;
  QTimer ticker_;
  RunFunction run_;
};

}  // namespace kd
