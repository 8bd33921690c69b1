#include "media/waveform_cache.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFile>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "media/cache_fixtures.h"
#include "media/media_fixtures.h"

namespace kd {
namespace {

using namespace kd::test::media;

void settle(WaveformCache& cache) {
  cache.waitForDone();
  QCoreApplication::processEvents();
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray header(qint32 version, qint64 covered, qint64 count) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << qint32(0x4B445746) << version << qint32(200) << covered << count;
  return bytes;
}

TEST(WaveformCache, OneSecondGivesTheDocumentedFile) {
  QTemporaryDir root;
  const MediaItem item = importItem(wav1sStereo48k());
  WaveformCache cache(root.path());
  QSignalSpy ready(&cache, &WaveformCache::waveformReady);
  EXPECT_EQ(cache.waveform(item), nullptr);
  EXPECT_EQ(cache.waveform(item), nullptr);  // still pending: one job
  settle(cache);
  ASSERT_EQ(ready.count(), 1);
  const auto waveform = cache.waveform(item);
  ASSERT_NE(waveform, nullptr);
  ASSERT_EQ(waveform->peaks.size(), 200u);
  EXPECT_EQ(waveform->coveredUs, 1000000);
  // A half-scale sine peaks at about 128 in every 5 ms block.
  EXPECT_NEAR(waveform->peaks[100], 128, 3);

  const QByteArray file = readAll(cache.cacheFilePath(item.fingerprint));
  ASSERT_EQ(file.size(), 228);
  EXPECT_EQ(file.left(28).toHex(),
            QByteArray("4b44574600000001000000c800000000000f424000000000000000c8"));
}

TEST(WaveformCache, FullScaleAndBeyondGive255) {
  for (const QString& path : {wavFullScale(), wavOverScale()}) {
    ASSERT_FALSE(path.isEmpty());
    Waveform waveform;
    QString error;
    ASSERT_TRUE(computeWaveform(path, 500000, waveform, &error)) << error.toStdString();
    ASSERT_EQ(waveform.peaks.size(), 100u);
    // The resampler's first block rises in; the steady part is at full scale.
    EXPECT_EQ(waveform.peaks[50], 255) << path.toStdString();
  }
}

TEST(WaveformCache, DurationRulesCountsAndTheRealEnd) {
  const QString path = wav1sStereo48k();
  struct Case {
    qint64 durationUs;
    size_t peaks;
  };
  const Case cases[] = {
      {1, 1},                      // one microsecond still gets a peak
      {0, 0},                      // no duration: an empty waveform
      {-5, 0},
      {1000000000000000LL, 200},   // a stated duration far beyond the sound ends where the sound ends
  };
  for (const Case& c : cases) {
    Waveform waveform;
    ASSERT_TRUE(computeWaveform(path, c.durationUs, waveform));
    EXPECT_EQ(waveform.peaks.size(), c.peaks) << c.durationUs;
    EXPECT_EQ(waveform.coveredUs, qint64(c.peaks) * 5000);
  }
  Waveform none;
  QString error;
  EXPECT_FALSE(computeWaveform(colourSegments2s(), 2000000, none, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(WaveformCache, PeakBetween) {
  Waveform waveform;
  waveform.peaks = {0, 51, 255, 102, 204};
  waveform.coveredUs = 25000;
  struct Case {
    qint64 startUs, endUs;
    int expected;  // in 1/255
  };
  const Case cases[] = {
      {0, 5000, 0},           {0, 5001, 51},         {5000, 10000, 51},  {-100000, 1, 0},
      {-5000, 10000, 51},     {6000, 6001, 51},      {10000, 10000, 255}, {15000, 1000000, 204},
      {100000, 200000, 204},  {0, 25000, 255},       {20000, -50, 204},  {-5000000000000000000LL, 5000000000000000000LL, 255},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(waveform.peakBetween(c.startUs, c.endUs), float(c.expected / 255.0))
        << c.startUs << ".." << c.endUs;
  EXPECT_EQ(Waveform().peakBetween(0, 1000000), 0.0f);
}

TEST(WaveformCache, BrokenFilesAreRefusedComputedAgainAndRewritten) {
  const MediaItem item = importItem(wav1sStereo48k());
  const QByteArray peaks(200, '\x10');
  const QByteArray broken[] = {
      header(2, 1000000, 200) + peaks,       // another version
      header(1, 1000000, 201) + peaks,       // a count past the end
      header(1, -5000, -1) + peaks,          // a negative count
      header(1, 999999, 200) + peaks,        // covered time that does not match the count
      header(1, 1000000, 200).left(20),      // cut in the header
  };
  for (const QByteArray& bytes : broken) {
    QTemporaryDir root;
    WaveformCache cache(root.path());
    const QString file = cache.cacheFilePath(item.fingerprint);
    writeAll(file, bytes);
    Waveform untouched;
    untouched.peaks = {7};
    EXPECT_FALSE(Waveform::load(file, untouched));
    EXPECT_EQ(untouched.peaks, std::vector<std::uint8_t>{7});

    EXPECT_EQ(cache.waveform(item), nullptr);
    settle(cache);
    const auto waveform = cache.waveform(item);
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(waveform->peaks.size(), 200u);
    EXPECT_EQ(readAll(file).size(), 228);
    Waveform reread;
    EXPECT_TRUE(Waveform::load(file, reread));
    EXPECT_EQ(reread, *waveform);
  }
}

// A named pipe under the cache name is no cached waveform: the look-up neither waits for a writer nor
// gives up on the sound, and the computed file takes the pipe's place.
TEST(WaveformCache, ANamedPipeUnderTheCacheNameIsPassedOverAtOnce) {
  const MediaItem item = importItem(wav1sStereo48k());
  QTemporaryDir root;
  WaveformCache cache(root.path());
  const QString file = cache.cacheFilePath(item.fingerprint);
  ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
  // Should the look-up block on the pipe, this lets it go after a while, so the test fails on time
  // instead of hanging.
  std::atomic<bool> done{false};
  std::thread release([&] {
    for (int i = 0; !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (i < 30) continue;
      const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });
  QElapsedTimer clock;
  clock.start();
  Waveform untouched;
  EXPECT_FALSE(Waveform::load(file, untouched));
  EXPECT_EQ(cache.waveform(item), nullptr);
  const qint64 elapsed = clock.elapsed();
  done = true;
  release.join();
  EXPECT_LT(elapsed, 1000);
  EXPECT_TRUE(cache.isPending(item.fingerprint));
  settle(cache);
  ASSERT_NE(cache.waveform(item), nullptr);
  EXPECT_TRUE(QFileInfo(file).isFile());
}

TEST(WaveformCache, NothingStartsWithoutFingerprintSoundOrFile) {
  QTemporaryDir root;
  WaveformCache cache(root.path());
  MediaItem unknown = importItem(wav1sStereo48k());
  unknown.fingerprint.clear();
  const MediaItem silent = importItem(colourSegments2s());
  MediaItem missing = importItem(wav1sStereo48k());
  missing.missing = true;
  for (const MediaItem& item : {unknown, silent, missing}) {
    EXPECT_EQ(cache.waveform(item), nullptr);
    EXPECT_FALSE(cache.isPending(item.fingerprint));
  }
  // A video with sound has a waveform too.
  const MediaItem video = importItem(h264Aac());
  EXPECT_EQ(cache.waveform(video), nullptr);
  EXPECT_TRUE(cache.isPending(video.fingerprint));
  settle(cache);
  EXPECT_NE(cache.waveform(video), nullptr);
}

}  // namespace
}  // namespace kd
