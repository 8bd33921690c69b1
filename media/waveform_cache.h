#pragma once

// The sound shape of media files: one peak level per 5 ms of source time, from which the timeline draws
// the sound of audio and video clips (peakBetween once per pixel column). Waveforms stay in memory and
// in ".kdwf" files in the "waveforms" folder of the cache root; one that is not there yet is computed
// by a background job, and waveformReady(fingerprint) tells the caller to ask again.
//
// The ".kdwf" format, big-endian: int32 magic "KDWF", int32 version 1, int32 peaks per second 200,
// int64 covered microseconds (= count x 5000), int64 peak count, then the count peak bytes; 28 + count
// bytes in all.
//
// Threads: the cache belongs to the GUI thread (no locks); jobs run on its own pool and report by
// queued calls dropped once the cache is gone. A Waveform handed out is never changed again, so it may
// be read on any thread without a lock. Failures: a null pointer and a developer log line.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/media_item.h"

namespace kd {

struct Waveform {
  static constexpr int kPeaksPerSecond = 200;
  static constexpr qint64 kPeakUs = 5000;
  // The longest waveform computed: 24 hours.
  static constexpr qint64 kMaxPeaks = 24LL * 3600 * kPeaksPerSecond;

  // peaks[i] covers source time i x 5000 .. (i + 1) x 5000 µs; 0 silence, 255 full scale.
  std::vector<std::uint8_t> peaks;
  qint64 coveredUs = 0;  // peaks.size() x 5000

  // The highest peak between two source times as 0..1 (0 for an empty waveform). A start before 0
  // begins at the first peak, a range shorter than 5 ms reads one peak, a range past the end reads
  // the last. Any thread.
  float peakBetween(qint64 startUs, qint64 endUs) const;

  // Writes the file atomically; false when it cannot be written.
  bool save(const QString& path) const;
  // Reads a file; false (out untouched) when it cannot be read or is not a valid version-1 file.
  static bool load(const QString& path, Waveform& out);

  bool operator==(const Waveform&) const = default;
};

// Decodes the sound of path at 16 kHz into out, for at most durationUs (capped at 24 h) and ending at
// the real end of the sound when that comes first. False with the reason in *error when the file has
// no sound that can be opened. Any thread (a worker's).
bool computeWaveform(const QString& path, qint64 durationUs, Waveform& out,
                     QString* error = nullptr);

class WaveformCache : public QObject {
  Q_OBJECT
 public:
  // Creates <cacheRoot>/waveforms with all missing parents.
  explicit WaveformCache(const QString& cacheRoot, QObject* parent = nullptr);
  ~WaveformCache() override;

  // The waveform of the item's sound, or null when there is none yet (a job may have started) or none
  // can be made: no fingerprint, no sound stream, the file missing or failed before. Video files with
  // sound have waveforms too.
  std::shared_ptr<const Waveform> waveform(const MediaItem& item);

  bool isPending(const QString& fingerprint) const { return pending_.contains(fingerprint); }

  // As ThumbnailCache::clear, for the waveforms folder. Waveforms handed out stay valid.
  void clear();
  QString folder() const { return folder_; }
  // <folder>/<sanitizeFileName(key)>.kdwf
  QString cacheFilePath(const QString& key) const;
  qint64 diskUsage() const;
  void waitForDone();

 Q_SIGNALS:
  void waveformReady(const QString& fingerprint);

 private:
  void deliver(const QString& key, bool ok, const std::shared_ptr<const Waveform>& waveform,
               const QString& error);

  QString folder_;
  QHash<QString, std::shared_ptr<const Waveform>> waveforms_;
  QSet<QString> pending_;
  QSet<QString> failed_;
  QThreadPool pool_;
};

}  // namespace kd
