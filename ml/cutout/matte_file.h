#pragma once

// One matte file: an append-only file of compressed grey mattes, one record per written frame (the
// last record of a frame counts), and its store with an in-memory index and the 12 most recently read
// mattes. The file starts with "KDMATTE1"; a record is frame, width, height and length (int32,
// little-endian) followed by a qCompress block of width x height grey bytes.
//
// Another editor process may append to the same file: writes hold a lock file beside it, and a store
// whose file grew behind its back indexes it again before it appends, so neither cuts away the
// other's records. A damaged record reads as a null image; nothing it claims is trusted before it is
// checked against the file and the picture size.
//
// Thread: any; every operation holds the store's mutex for its work on the index, cache and file.

#include <QImage>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QFile;

namespace kd {

class MatteStore {
 public:
  // Opens and indexes the file; a missing, short or foreign file gives an empty store.
  explicit MatteStore(const QString& path);
  ~MatteStore();
  MatteStore(const MatteStore&) = delete;
  MatteStore& operator=(const MatteStore&) = delete;

  QString path() const { return path_; }
  bool contains(int frame) const;
  // How many of first..last (inclusive) have no matte; 0 when last < first.
  int missingFrames(int first, int last) const;
  // The frame's matte (Format_Grayscale8), or null when there is none or its record is unusable.
  QImage read(int frame) const;
  // Appends the frame's matte. False with "Cannot write %1: %2", "Cannot write %1: the disk may be
  // full." or "Cannot write %1: the matte is larger than 4096 pixels." (sides outside 1..4096).
  bool write(int frame, const QImage& matte, QString* error);

 private:
  void indexFile();  // with the mutex held

  const QString path_;
  mutable std::mutex mutex_;
  std::map<int, qint64> index_;
  qint64 appendPoint_ = 0;
  std::unique_ptr<QFile> reader_;
  mutable std::vector<std::pair<int, QImage>> recent_;
};

}  // namespace kd
