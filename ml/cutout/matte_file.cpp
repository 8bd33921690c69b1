/*
 * Keeps compressed grey mattes in one append-only file and finds them through an in-memory map
 * from frame to record offset. Indexing walks the record headers and sets the append point just
 * after the last whole record. Reads go through a long-lived read handle and a small cache, while
 * each write opens its own handle, appends at the append point and only then updates the index.
 * The mutex guards index, cache and handle between threads; the lock file guards appends between
 * processes.
 */
#include "ml/cutout/matte_file.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QtEndian>

#include <algorithm>

#include "app/core/translation.h"

namespace kd {
namespace {

constexpr char kMagic[] = "KDMATTE1";
// The array holds nine bytes with its terminating zero; only these eight go into the file.
constexpr qint64 kMagicSize = 8;
constexpr qint64 kHeaderSize = 16;
constexpr int kMaxSide = 4096;
constexpr size_t kRecentMattes = 12;
constexpr int kLockWaitMs = 10000;

struct RecordHeader {
  qint32 frame = 0;
  qint32 width = 0;
  qint32 height = 0;
  qint32 length = 0;
};

bool readHeader(QFile& file, RecordHeader* header) {
  char bytes[kHeaderSize];
  if (file.read(bytes, kHeaderSize) != kHeaderSize) return false;
  header->frame = qFromLittleEndian<qint32>(bytes);
  header->width = qFromLittleEndian<qint32>(bytes + 4);
  header->height = qFromLittleEndian<qint32>(bytes + 8);
  header->length = qFromLittleEndian<qint32>(bytes + 12);
  return true;
}

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

MatteStore::MatteStore(const QString& path) : path_(path) {
  std::lock_guard<std::mutex> lock(mutex_);
  indexFile();
}

// Defined here because the header only forward-declares QFile, which unique_ptr must see complete
// to delete.
MatteStore::~MatteStore() = default;

void MatteStore::indexFile() {
  index_.clear();
  recent_.clear();
  // Zero stays when the file can't be opened or lacks the magic, and tells write() to start the
  // file afresh.
  appendPoint_ = 0;
  reader_ = std::make_unique<QFile>(path_);
  if (!reader_->open(QIODevice::ReadOnly)) {
    reader_.reset();
    return;
  }
  if (reader_->read(kMagicSize) != QByteArray(kMagic, kMagicSize)) {
    reader_.reset();
    return;
  }
  appendPoint_ = kMagicSize;
  const qint64 size = reader_->size();
  qint64 offset = kMagicSize;
  RecordHeader header;
  while (size - offset >= kHeaderSize && reader_->seek(offset) && readHeader(*reader_, &header)) {
    // A record of no length, or one that would end past the file (a torn tail), ends the index.
    if (header.length <= 0 || offset + kHeaderSize + header.length > size) break;
    // A later record of the same frame replaces the earlier offset, so the newest matte wins. A
    // record at 8 with length 100 puts the next one at 8 + 16 + 100 = 124.
    index_[header.frame] = offset;
    offset += kHeaderSize + header.length;
    appendPoint_ = offset;
  }
}

bool MatteStore::contains(int frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return index_.count(frame) != 0;
}

int MatteStore::missingFrames(int first, int last) const {
  if (last < first) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto from = index_.lower_bound(first);
  const auto to = index_.upper_bound(last);
  const auto stored = std::distance(from, to);
  // With 11 and 13 stored, 10..14 gives 14 - 10 + 1 - 2 = 3. The 64-bit step keeps the subtraction
  // from overflowing.
  return static_cast<int>(static_cast<qint64>(last) - first + 1 - stored);
}

QImage MatteStore::read(int frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto cached = std::find_if(recent_.begin(), recent_.end(), [frame](const auto& e) { return e.first == frame; });
  if (cached != recent_.end()) {
    // Moves the hit to the front and keeps the order of the rest, so the back is always the least
    // recently read.
    std::rotate(recent_.begin(), cached, cached + 1);
    return recent_.front().second;
  }
  const auto it = index_.find(frame);
  if (it == index_.end() || !reader_ || !reader_->seek(it->second)) return {};
  RecordHeader header;
  if (!readHeader(*reader_, &header)) return {};
  if (header.width < 1 || header.width > kMaxSide || header.height < 1 || header.height > kMaxSide) return {};
  // The block must lie inside the file, and its own size field must be exactly the picture's, before
  // anything it claims is allocated.
  const qint64 pixels = static_cast<qint64>(header.width) * header.height;
  // qCompress puts the uncompressed size in the first four bytes, big-endian, so a shorter block
  // can't be checked.
  if (header.length < 4 || it->second + kHeaderSize + header.length > reader_->size()) return {};
  const QByteArray block = reader_->read(header.length);
  if (block.size() != header.length || qFromBigEndian<quint32>(block.constData()) != static_cast<quint64>(pixels))
    return {};
  const QByteArray bytes = qUncompress(block);
  if (bytes.size() != pixels) return {};
  QImage image(header.width, header.height, QImage::Format_Grayscale8);
  // Row by row, because QImage pads its lines to four bytes while the stored pixels are packed: a
  // width of 5 takes 8 bytes in the image.
  for (int y = 0; y < header.height; ++y)
    std::copy_n(bytes.constData() + static_cast<qint64>(y) * header.width, header.width, image.scanLine(y));
  recent_.insert(recent_.begin(), {frame, image});
  if (recent_.size() > kRecentMattes) recent_.pop_back();
  return image;
}

bool MatteStore::write(int frame, const QImage& matte, QString* error) {
  if (matte.width() < 1 || matte.width() > kMaxSide || matte.height() < 1 || matte.height() > kMaxSide) {
    if (error) *error = kd::tr("Cannot write %1: the matte is larger than 4096 pixels.").arg(nativePath(path_));
    return false;
  }
  // Converting and compressing come before the mutex is taken, so other threads can read
  // meanwhile.
  const QImage grey = matte.convertToFormat(QImage::Format_Grayscale8);
  QByteArray raw(static_cast<qsizetype>(grey.width()) * grey.height(), Qt::Uninitialized);
  for (int y = 0; y < grey.height(); ++y)
    std::copy_n(grey.constScanLine(y), grey.width(), raw.data() + static_cast<qsizetype>(y) * grey.width());
  const QByteArray block = qCompress(raw, 6);

  std::lock_guard<std::mutex> lock(mutex_);
  QDir().mkpath(QFileInfo(path_).absolutePath());
  // Another editor may append to the same file: the lock file keeps appends apart, and a file that
  // grew since the last look is indexed again, so its new records are kept rather than cut away.
  QLockFile fileLock(path_ + QStringLiteral(".lock"));
  fileLock.setStaleLockTime(30000);
  // The mutex is held during this wait, so this store's reads can stall for up to ten seconds too.
  if (!fileLock.tryLock(kLockWaitMs)) {
    if (error) *error = kd::tr("Cannot write %1: %2").arg(nativePath(path_), kd::tr("another program is writing it."));
    return false;
  }
  QFile file(path_);
  if (!file.open(QIODevice::ReadWrite)) {
    if (error) *error = kd::tr("Cannot write %1: %2").arg(nativePath(path_), file.errorString());
    return false;
  }
  if (file.size() != appendPoint_) indexFile();
  if (appendPoint_ < kMagicSize) {
    file.resize(0);
    file.seek(0);
    file.write(kMagic, kMagicSize);
    appendPoint_ = kMagicSize;
  }
  // Whatever still lies past the append point is a torn tail. Left in place, it would stop the
  // next indexing before the new record.
  if (file.size() != appendPoint_) file.resize(appendPoint_);
  const qint64 start = appendPoint_;
  file.seek(start);
  QDataStream stream(&file);
  stream.setByteOrder(QDataStream::LittleEndian);
  stream << qint32(frame) << qint32(grey.width()) << qint32(grey.height()) << qint32(block.size());
  stream.writeRawData(block.constData(), static_cast<int>(block.size()));
  if (stream.status() != QDataStream::Ok || !file.flush()) {
    // Cuts off the partial record; index and append point are still untouched, so the frame's
    // earlier matte stays readable.
    file.resize(start);
    file.close();
    if (error) *error = kd::tr("Cannot write %1: the disk may be full.").arg(nativePath(path_));
    return false;
  }
  file.close();
  index_[frame] = start;
  appendPoint_ = start + kHeaderSize + block.size();
  // A cached picture of this frame is now outdated, and read() looks in the cache first.
  recent_.erase(std::remove_if(recent_.begin(), recent_.end(), [frame](const auto& e) { return e.first == frame; }),
                recent_.end());
  // There is no read handle if the file was missing or foreign when indexed; now it exists and can
  // be opened.
  if (!reader_) {
    reader_ = std::make_unique<QFile>(path_);
    if (!reader_->open(QIODevice::ReadOnly)) reader_.reset();
  }
  return true;
}

}  // namespace kd
