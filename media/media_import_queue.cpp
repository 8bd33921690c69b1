/*
 * Turns picked paths into a list of files, imports one file through checks, probe and fingerprint,
 * and runs batches of such imports on a small thread pool. Jobs may finish in any order, but each
 * posts its outcome to the queue's thread, where it is stored at its list position and reported
 * once all earlier files have been. After enqueue has sized a batch, only deliver reads or writes
 * its contents, so it needs no lock.
 */
#include "media/media_import_queue.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/file_fingerprint.h"
#include "media/image_sequence.h"
#include "media/media_probe.h"
#include "model/new_id.h"

namespace kd {

namespace {

constexpr int kMaxImportThreads = 4;

ImportOutcome failure(ImportOutcome outcome, const QString& error) {
  outcome.ok = false;
  outcome.error = error;
  return outcome;
}

}  // namespace

QStringList expandImportPaths(const QStringList& paths) {
  const QStringList extensions = mediaFileExtensions();
  QStringList files;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    if (!info.isDir()) {
      files.append(info.absoluteFilePath());
      continue;
    }
    QStringList found;
    QDirIterator walk(info.absoluteFilePath(), QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
      const QString file = walk.next();
      if (extensions.contains(QFileInfo(file).suffix().toLower())) found.append(file);
    }
    // The directory walk promises no order, so the finds of each folder are sorted before they
    // join the list; the order of the picked paths is kept.
    found.sort(Qt::CaseInsensitive);
    files += found;
  }
  files.removeDuplicates();
  return files;
}

ImportOutcome checkImportFile(const QString& path, const FrameRate* sequenceRate) {
  ImportOutcome outcome;
  const QFileInfo info(path);
  // Filled in before the first check, because failure() passes this same outcome on and a failed
  // file must still name its path.
  outcome.path = info.absoluteFilePath();
  const QString native = QDir::toNativeSeparators(outcome.path);
  if (!info.isFile()) return failure(std::move(outcome), tr("File not found: %1").arg(native));
  if (!info.isReadable())
    return failure(std::move(outcome), tr("Kadrelino does not have permission to read %1").arg(native));
  if (info.size() == 0) return failure(std::move(outcome), tr("%1 is empty (0 bytes).").arg(native));

  std::optional<ImageSequence> sequence;
  if (sequenceRate) {
    // Settled before the probe because openMediaInput falls back to a plain open when no sequence
    // starts here, and an ordinary video would then pass the type check below.
    sequence = detectImageSequence(outcome.path);
    if (!sequence)
      return failure(
          std::move(outcome),
          tr("%1 is not the first picture of a sequence. A sequence is pictures numbered in a row in "
             "one folder, such as shot_0001.png, shot_0002.png, shot_0003.png.")
              .arg(native));
  }
  ProbeResult probe = probeMedia(outcome.path, sequenceRate);
  if (!probe.ok) return failure(std::move(outcome), probe.error);
  // The probe types a single-frame input as Image, so a sequence has to come out as Video to count
  // as read.
  if (sequenceRate && probe.type != MediaType::Video)
    return failure(std::move(outcome),
                   tr("The pictures after %1 could not be read as a sequence. They must all "
                      "have the same size and file type.")
                       .arg(native));

  MediaItem& item = outcome.item;
  item.id = newId();
  item.name = info.fileName();
  item.path = outcome.path;
  item.fileSize = info.size();
  item.info = probe.info;
  item.info.type = probe.type;
  if (sequence) {
    qint64 total = 0;
    // QFileInfo on the path covers the first picture only, so the sizes of all frames are added
    // up: three frames of 2 MB give 6 MB.
    for (const QString& frame : imageSequenceFrames(*sequence)) total += QFileInfo(frame).size();
    item.fileSize = total;
  }
  // For a sequence this fingerprints the first picture alone.
  item.fingerprint = fileFingerprint(outcome.path);
  item.imageSequence = sequenceRate != nullptr;
  outcome.ok = true;
  return outcome;
}

MediaImportQueue::MediaImportQueue(QObject* parent) : QObject(parent) {
  qRegisterMetaType<kd::ImportOutcome>("kd::ImportOutcome");
  const int processors = QThread::idealThreadCount();
  // For example, 16 processors give 4 threads and 2 give 2.
  pool_.setMaxThreadCount(std::clamp(processors, 1, kMaxImportThreads));
}

MediaImportQueue::~MediaImportQueue() {
  // Clearing comes first, since waitForDone alone would sit through every job still queued.
  pool_.clear();
  pool_.waitForDone();
}

int MediaImportQueue::maxThreadCount() const {
  return pool_.maxThreadCount();
}

int MediaImportQueue::enqueue(const QStringList& paths) {
  const int batchNumber = nextBatch_++;
  if (paths.isEmpty()) {
    // Posted rather than emitted here, so that the caller has the returned number before a signal
    // mentions it.
    QMetaObject::invokeMethod(
        this, [this, batchNumber] { Q_EMIT batchFinished(batchNumber, 0, 0); }, Qt::QueuedConnection);
    return batchNumber;
  }
  QString note = trN("Importing 1 file...", "Importing %1 files...", paths.size());
  // The singular text has no placeholder, and QString::arg prints a warning when it finds none to
  // fill.
  if (note.contains(QLatin1String("%1"))) note = note.arg(paths.size());
  Log::user(note);

  auto batch = std::make_shared<ImportBatch>();
  batch->results.resize(size_t(paths.size()));
  for (qsizetype i = 0; i < paths.size(); ++i) {
    const QString path = paths.at(i);
    const size_t slot = size_t(i);
    const QPointer<MediaImportQueue> guard(this);
    // The destructor waits for running jobs, so the queue outlives every job that posts to it; the
    // guard catches deliveries that arrive after it is gone.
    pool_.start(
        [this, guard, batch, slot, batchNumber, path] {
          auto outcome = std::make_shared<ImportOutcome>(checkImportFile(path));
          QMetaObject::invokeMethod(
              this,
              [guard, batch, slot, batchNumber, outcome] {
                if (guard) guard->deliver(batch, slot, batchNumber, std::move(*outcome));
              },
              Qt::QueuedConnection);
        },
        0);
  }
  return batchNumber;
}

// If three files finish in the order 3, 1, 2, the first call emits nothing, the second reports
// file 1, and the third reports files 2 and 3 and then the end of the batch.
void MediaImportQueue::deliver(const std::shared_ptr<ImportBatch>& batch, size_t slot, int batchNumber,
                               ImportOutcome outcome) {
  batch->results[slot] = std::move(outcome);
  const size_t slots = batch->results.size();
  while (batch->nextToReport < slots && batch->results[batch->nextToReport]) {
    // The reference stays valid during the emit: results is not resized after enqueue, and the
    // caller's shared pointer keeps the batch alive.
    const ImportOutcome& ready = *batch->results[batch->nextToReport];
    if (ready.ok)
      ++batch->succeeded;
    else
      ++batch->failed;
    // Advanced before emitting, so that a receiver that spins the event loop cannot report a file twice.
    ++batch->nextToReport;
    Q_EMIT fileImported(batchNumber, ready);
  }
  if (batch->nextToReport == slots) {
    // One past the end marks the batch as finished. If a receiver spins the event loop and a
    // nested call reports the last files, the outer call finds slots + 1 here and does not emit
    // batchFinished again.
    batch->nextToReport = slots + 1;
    Q_EMIT batchFinished(batchNumber, batch->succeeded, batch->failed);
  }
}

}  // namespace kd

#include "moc_media_import_queue.cpp"
