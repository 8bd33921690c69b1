#pragma once

// Importing files into media items: expanding what the user picked into files, importing one file
// (checks, probe, id, fingerprint), and the queue that imports batches on a small pool of its own and
// reports every file, in the order of its batch, on the queue's thread. The queue never touches the
// project: its owner (the main window) adds the items it reports.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <vector>

#include "model/frame_rate.h"
#include "model/media_item.h"

namespace kd {

// The result of importing one file.
struct ImportOutcome {
  QString path;  // absolute path of the file asked for; always set
  bool ok = false;
  MediaItem item;  // meaningful only when ok
  QString error;   // translated reason; empty when ok
};

// Picked files and folders into a flat list of files without duplicates (first occurrence kept). Folders
// are walked at all levels (hidden files and links to folders left out), keeping files with one of the
// media extensions, sorted case-insensitively and placed where the folder stood; a file named directly
// is kept whatever its extension.
QStringList expandImportPaths(const QStringList& paths);

// Imports one file synchronously (blocks while probing and fingerprinting; any thread). With sequenceRate
// the file must be the first picture of a numbered sequence, which becomes one video item.
ImportOutcome checkImportFile(const QString& path, const FrameRate* sequenceRate = nullptr);

// Shared by the jobs and delivery steps of one batch; touched only on the queue's thread, except for
// the reference count.
struct ImportBatch {
  std::vector<std::optional<ImportOutcome>> results;  // one slot per file, in list order
  size_t nextToReport = 0;
  int succeeded = 0;
  int failed = 0;
};

// Lives on the GUI thread (as long as the main window). At most four files import at a time.
class MediaImportQueue : public QObject {
  Q_OBJECT
 public:
  explicit MediaImportQueue(QObject* parent = nullptr);
  // Drops the jobs not yet started and waits for the running ones; their outcomes are discarded, so
  // neither signal comes for the rest of such a batch.
  ~MediaImportQueue() override;

  // Starts a batch of files (as given, no expansion) and returns its number (1, 2, 3 ... in call order,
  // empty batches included) at once. An empty list finishes on a later pass of the event loop. Must be
  // called on the queue's thread.
  int enqueue(const QStringList& paths);

  // The thread count of the pool: the processor count clamped to 1..4.
  int maxThreadCount() const;

 Q_SIGNALS:
  // One per file of a batch, in the order of the list, on the queue's thread.
  void fileImported(int batch, const kd::ImportOutcome& outcome);
  // Once per batch, after its last fileImported.
  void batchFinished(int batch, int succeeded, int failed);

 private:
  void deliver(const std::shared_ptr<ImportBatch>& batch, size_t slot, int batchNumber,
               ImportOutcome outcome);

  QThreadPool pool_;
  int nextBatch_ = 1;
};

}  // namespace kd

Q_DECLARE_METATYPE(kd::ImportOutcome)
