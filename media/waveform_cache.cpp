/*
 * Answers a request for a sound shape from memory, then from the cache file, and failing both
 * starts a pool job that decodes the sound and writes the file. The job works on copies and hands
 * its result back through a queued call to deliver, so it never touches the maps and sets itself.
 * A key stays in pending_ from the start of its job until deliver runs, which stops repeated
 * requests from starting a second one; a failed key is not tried again before clear.
 */
#include "media/waveform_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/audio_decoder.h"
#include "media/cache_folder.h"
#include "media/file_fingerprint.h"

namespace kd {

namespace {

constexpr qint32 kMagic = 0x4B445746;  // "KDWF"
constexpr qint32 kVersion = 1;
// 4 + 4 + 4 + 8 + 8 bytes: the five fields save writes ahead of the peaks. A new field must be
// added here too.
constexpr qint64 kHeaderBytes = 28;
constexpr int kDecodeRate = 16000;
constexpr int kReadFrames = 5120;                                  // 320 ms at 16 kHz
// Exactly 320000 µs, which is 64 whole peaks, so reads laid end to end leave no gap.
constexpr qint64 kReadUs = qint64(kReadFrames) * 1000000 / kDecodeRate;
constexpr int kBlockFloats = 160;                                  // 80 stereo frames = 5 ms
constexpr int kBlocksPerRead = kReadFrames * 2 / kBlockFloats;     // 64

// ceil(us / 5000) for us > 0, without the overflow of 200 x us.
qint64 peaksCovering(qint64 us) {
  if (us <= 0) return 0;
  return us / Waveform::kPeakUs + (us % Waveform::kPeakUs != 0 ? 1 : 0);
}

std::uint8_t peakOf(const float* block) {
  float m = 0.0f;
  for (int i = 0; i < kBlockFloats; ++i) m = std::max(m, std::fabs(block[i]));
  if (!(m < 1.0f)) return 255;  // full scale, beyond it, and NaN
  // A loudest sample of 0.5 gives 127.5, which rounds to 128.
  return std::uint8_t(lroundf(m * 255.0f));
}

}  // namespace

float Waveform::peakBetween(qint64 startUs, qint64 endUs) const {
  const qint64 n = qint64(peaks.size());
  if (n == 0) return 0.0f;
  // From 7000 to 12000 µs first is 1 and last is 3, so peaks 1 and 2 are compared. A start past
  // the end is held at n - 1, and last is at least first + 1, so max_element never gets an empty
  // range.
  const qint64 first = std::clamp<qint64>(startUs / kPeakUs, 0, n - 1);
  const qint64 last = std::max(std::min(n, peaksCovering(endUs)), first + 1);
  const auto top = std::max_element(peaks.begin() + first, peaks.begin() + last);
  return float(*top / 255.0);
}

bool Waveform::save(const QString& path) const {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QDataStream out(&file);
  out.setByteOrder(QDataStream::BigEndian);
  out << kMagic << kVersion << qint32(kPeaksPerSecond) << qint64(coveredUs) << qint64(peaks.size());
  if (!peaks.empty()) out.writeRawData(reinterpret_cast<const char*>(peaks.data()), int(peaks.size()));
  if (out.status() != QDataStream::Ok) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool Waveform::load(const QString& path, Waveform& out) {
  // Regular files only, opened without blocking: a named pipe in the cache folder would otherwise hold
  // the caller (the GUI thread) until something writes to it.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  QFile file;
  // Once this succeeds the QFile owns fd and closes it on every return; the exits before that
  // close it by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return false;
  }
  QDataStream in(&file);
  in.setByteOrder(QDataStream::BigEndian);
  qint32 magic = 0, version = 0, rate = 0;
  qint64 covered = 0, count = 0;
  in >> magic >> version >> rate >> covered >> count;
  if (in.status() != QDataStream::Ok) return false;
  if (magic != kMagic || version != kVersion || rate != kPeaksPerSecond) return false;
  // A count from the file is checked against what follows before anything is allocated for it.
  if (count < 0 || count > INT_MAX || count > file.size() - kHeaderBytes) return false;
  if (covered != count * kPeakUs) return false;
  std::vector<std::uint8_t> peaks(static_cast<size_t>(count));
  if (count > 0 && in.readRawData(reinterpret_cast<char*>(peaks.data()), int(count)) != int(count))
    return false;
  out.peaks = std::move(peaks);
  out.coveredUs = covered;
  return true;
}

bool computeWaveform(const QString& path, qint64 durationUs, Waveform& out, QString* error) {
  AudioDecoder decoder;
  QString reason;
  if (!decoder.open(path, kDecodeRate, &reason)) {
    if (error) *error = reason;
    return false;
  }
  qint64 count = std::min(peaksCovering(durationUs), Waveform::kMaxPeaks);
  std::vector<std::uint8_t> peaks;
  // Room for at most one hour up front; longer sounds grow the vector as they are decoded, so an
  // overstated duration costs little memory.
  peaks.reserve(size_t(std::min<qint64>(count, 720000)));
  std::vector<float> buffer(size_t(kReadFrames) * 2);
  for (qint64 positionUs = 0; qint64(peaks.size()) < count; positionUs += kReadUs) {
    decoder.read(positionUs, kReadFrames, buffer.data());  // a failed stretch stays silent
    for (int b = 0; b < kBlocksPerRead && qint64(peaks.size()) < count; ++b)
      peaks.push_back(peakOf(buffer.data() + b * kBlockFloats));
    // A stated duration longer than the sound ends where the decoder found the end.
    const qint64 endUs = decoder.decodedEndUs();
    if (endUs >= 0 && endUs <= positionUs + kReadUs) {
      // With a stated second (200 peaks) and sound ending at 402000 µs, the second read brings the
      // peaks to 128, then count drops to 81 and the surplus is cut. Sound ending at 0 still
      // leaves one peak.
      count = std::min(count, std::max<qint64>(1, peaksCovering(endUs)));
      if (qint64(peaks.size()) > count) peaks.resize(size_t(count));
      break;
    }
  }
  out.peaks = std::move(peaks);
  out.coveredUs = qint64(out.peaks.size()) * Waveform::kPeakUs;
  return true;
}

WaveformCache::WaveformCache(const QString& cacheRoot, QObject* parent)
    : QObject(parent), folder_(QDir(cacheRoot).filePath(QStringLiteral("waveforms"))) {
  QDir().mkpath(folder_);
  pool_.setMaxThreadCount(cachePoolThreadCount());
}

WaveformCache::~WaveformCache() {
  // Drops jobs that have not started, then waits for running ones, which still use this object as
  // the target of their call.
  pool_.clear();
  pool_.waitForDone();
}

std::shared_ptr<const Waveform> WaveformCache::waveform(const MediaItem& item) {
  const QString& key = item.fingerprint;
  if (key.isEmpty() || !item.info.hasAudio) return nullptr;
  const auto found = waveforms_.constFind(key);
  if (found != waveforms_.constEnd()) return *found;
  // Tested after the memory lookup, so a waveform already loaded is still served when its media
  // file has gone missing.
  if (pending_.contains(key) || failed_.contains(key) || item.missing) return nullptr;

  const QString file = cacheFilePath(key);
  if (QFileInfo::exists(file)) {
    auto stored = std::make_shared<Waveform>();
    if (Waveform::load(file, *stored)) {
      std::shared_ptr<const Waveform> shared = std::move(stored);
      waveforms_.insert(key, shared);
      return shared;
    }
  }

  // Also reached when a cache file exists but does not load; the job's save then replaces it.
  pending_.insert(key);
  Log::user(tr("Generating waveform for %1...").arg(item.name));
  QPointer<WaveformCache> self(this);
  const QString path = item.path;
  const qint64 durationUs = item.info.durationUs;
  pool_.start([self, key, path, durationUs, file] {
    auto computed = std::make_shared<Waveform>();
    QString error;
    const bool ok = computeWaveform(path, durationUs, *computed, &error);
    // A failed save is not a failed job: the waveform is still delivered and lives in memory.
    if (ok) computed->save(file);
    std::shared_ptr<const Waveform> shared = std::move(computed);
    QMetaObject::invokeMethod(
        self.data(), [self, key, ok, shared, error] {
          if (self) self->deliver(key, ok, shared, error);
        },
        Qt::QueuedConnection);
  });
  return nullptr;
}

void WaveformCache::deliver(const QString& key, bool ok, const std::shared_ptr<const Waveform>& waveform,
                            const QString& error) {
  // The key leaves pending_ and the waveform is stored before the signal, so a slot that asks
  // again at once gets it.
  pending_.remove(key);
  if (!ok) {
    failed_.insert(key);
    Log::dev(nullptr, 0, QStringLiteral("waveform failed for %1: %2").arg(key, error));
    return;
  }
  waveforms_.insert(key, waveform);
  Q_EMIT waveformReady(key);
}

void WaveformCache::clear() {
  // Waits first, so that no job writes a file into the folder after it was emptied. pending_ is
  // left alone because the queued deliver calls still to come remove its keys.
  pool_.waitForDone();
  emptyCacheFolder(folder_);
  waveforms_.clear();
  failed_.clear();
}

QString WaveformCache::cacheFilePath(const QString& key) const {
  return QDir(folder_).filePath(sanitizeFileName(key) + QStringLiteral(".kdwf"));
}

qint64 WaveformCache::diskUsage() const {
  return folderFileBytes(folder_);
}

void WaveformCache::waitForDone() {
  pool_.waitForDone();
}

}  // namespace kd

#include "moc_waveform_cache.cpp"
