#pragma once

// The export queue: export jobs run in the background one at a time, in list order, while the user
// goes on editing. Each job holds the project snapshot and a copy of the settings taken when it was
// queued, so later edits never reach it. Finished jobs stay in the list with their outcome until they
// are removed.
//
// Threads: a QObject of the GUI thread; every member is called there and all its data lives there,
// without a lock. The running export works on the queue's own thread, never on the global pool: the
// picture code it waits for runs there, so a run holding one of its threads could wait forever. Its
// progress reports come back as queued calls guarded by a QPointer, its result through the watcher's future.
// Operations on an unknown id return false or null; the queue itself never fails.

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "export/export_run.h"
#include "model/export_settings.h"

namespace kd {

struct Project;

enum class ExportJobState : int { Queued = 0, Exporting = 1, Done = 2, Failed = 3, Cancelled = 4 };

// "Queued", "Exporting", "Done", "Failed", "Cancelled" for 0..4 (never translated); empty otherwise.
QString exportJobStateName(int state);
inline QString exportJobStateName(ExportJobState state) { return exportJobStateName(static_cast<int>(state)); }

struct ExportJob {
  QString id;    // newId when queued; the key of every operation
  QString name;  // the name given when queued, else the output file's name
  std::shared_ptr<const Project> project;
  ExportSettings settings;
  ExportPlace place;  // the project folder whose files it never replaces; whether it keeps existing files
  ExportJobState state = ExportJobState::Queued;
  double progress = 0.0;      // fraction of frames done, 0..1; 1 once Done
  double fps = 0.0;           // encoding speed; 0 until reported
  double secondsLeft = -1.0;  // -1 = not known
  ExportResult result;        // copied whole when the job ends

  // The file the job wrote (which may carry a number its settings did not), or will write.
  QString filePath() const { return result.outputPath.isEmpty() ? settings.outputPath : result.outputPath; }
};

class ExportQueue : public QObject {
  Q_OBJECT
 public:
  // What runs one job on the worker thread; runExport unless a test replaces it.
  using Runner = std::function<ExportResult(ExportRun&, const ExportProgressCallback&)>;

  explicit ExportQueue(QObject* parent = nullptr);
  // Cancels a running export and blocks until its task has finished; emits nothing.
  ~ExportQueue() override;

  // Appends a job and starts it when the queue is free and not paused; returns its id. A job whose
  // output is one of the project's own files (exportOutputConflict) is appended as Failed with the
  // refusal as its message.
  QString enqueue(std::shared_ptr<const Project> project, const ExportSettings& settings,
                  const QString& name = QString(), const ExportPlace& place = ExportPlace());

  ExportJob* find(const QString& id);
  const ExportJob* find(const QString& id) const;
  const std::vector<ExportJob>& jobs() const { return jobs_; }
  bool isPaused() const { return paused_; }

  // Queued: Cancelled at once. Exporting: asks the export to stop (it keeps its state until the
  // export returns). Otherwise false.
  bool cancel(const QString& id);
  void cancelAll();
  // Takes a job that is not running out of the list.
  bool remove(const QString& id);
  // Takes every Done, Failed and Cancelled job out.
  void clearFinished();
  // Queues a Failed or Cancelled job again at the end of the list, same id; one whose output has
  // become one of the project's own files fails again at once.
  bool retry(const QString& id);
  // Moves a queued job among the queued jobs: delta < 0 earlier, > 0 later, |delta| steps.
  bool move(const QString& id, int delta);
  // Stops or allows the start of further jobs; never stops the running export.
  void setPaused(bool paused);
  // A job runs, or (when not paused) one is queued.
  bool hasPendingWork() const;
  int queuedCount() const;
  int waitingCount() const { return queuedCount(); }
  // Processes events until nothing runs or can start; false when the time-out passes first.
  bool waitUntilIdle(int timeoutMs);

  // Replaces what runs a job (tests); an empty runner restores runExport. Set it while nothing runs.
  void setRunner(Runner runner);

 Q_SIGNALS:
  // The list or a job's state changed; not for progress.
  void changed();
  // A running job's progress, fps and secondsLeft were updated.
  void progressChanged(const QString& id);
  // The running job's export returned, after its state was set.
  void jobFinished(const QString& id);
  // The queue looked for the next job while free to start one and found none queued.
  void idle();

 private:
  void startNext();
  // Marks the job Failed with the refusal when its output is one of the project's own files.
  bool refuseOwnFile(ExportJob& job);
  void onFinished();
  void applyProgress(const QString& id, const ExportProgress& report);
  int indexOf(const QString& id) const;

  std::vector<ExportJob> jobs_;
  std::shared_ptr<ExportRun> run_;  // the running export; null when none runs
  QString currentJobId_;
  QThreadPool pool_;  // one thread for the running export
  QFutureWatcher<ExportResult> watcher_;
  bool paused_ = false;
  Runner runner_;
};

}  // namespace kd
