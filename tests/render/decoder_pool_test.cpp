// The decoder pool: most-recently-used caps, decoders that outlive their eviction while in use,
// slots, remembered failures and when they are forgotten, and hardware switches.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <thread>
#include <vector>

#include "compositor_fixtures.h"
#include "media/audio_decoder.h"
#include "media/video_decoder.h"
#include "render/decoder_pool.h"
#include "support/test_support.h"

namespace kd {
namespace {

// A stereo WAV of one second (sound, no picture), made once.
QString soundFile() {
  static const QString path = [] {
    const QString p = QDir(test::scratchDir()).filePath(QStringLiteral("tone.wav"));
    return test::runFfmpeg(
               {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=1", "-ac", "2", p})
               ? p
               : QString();
  }();
  return path;
}

MediaItem soundItem() {
  MediaItem item;
  item.id = "tone";
  item.path = soundFile();
  item.info.type = MediaType::Audio;
  return item;
}

TEST(DecoderPool, CapsKeepTheMostRecentlyUsedDecoders) {
  DecoderPool pool(12, 16);
  const MediaItem still = test::solidStill("pool-still", Qt::red, QSize(8, 8));
  std::vector<std::weak_ptr<VideoDecoder>> opened;
  for (int slot = 0; slot < 12; ++slot) opened.push_back(pool.videoDecoder(still, slot));
  EXPECT_EQ(pool.videoDecoderCount(), 12);
  EXPECT_EQ(pool.videoDecoder(still, 0), opened[0].lock()) << "asking again moves slot 0 to the front";

  pool.videoDecoder(still, 12);
  EXPECT_EQ(pool.videoDecoderCount(), 12);
  EXPECT_TRUE(opened[1].expired()) << "the least recently used one went";
  EXPECT_FALSE(opened[0].expired());

  // Slots of one path are separate decoders; so is the same file reached through another path.
  const auto a = pool.videoDecoder(still, 5);
  const auto b = pool.videoDecoder(still, 6);
  EXPECT_NE(a, b);
  MediaItem viaProxy = still;
  viaProxy.path = QDir(test::scratchDir()).filePath("pool-still-link.png");
  QFile::copy(still.path, viaProxy.path);
  EXPECT_NE(pool.videoDecoder(viaProxy, 5), a);
}

// Many threads asking at once: one decoder per key (a caller of a key being opened waits for that
// open), every key kept, and a failure given to everyone who asked for it.
TEST(DecoderPool, CallersAtOnceShareEachOpen) {
  DecoderPool pool(12, 16);
  const MediaItem still = test::solidStill("pool-crowd", Qt::blue, QSize(8, 8));
  MediaItem missing = still;
  missing.path = QDir(test::scratchDir()).filePath(QStringLiteral("pool-missing.png"));
  constexpr int kThreads = 12;
  std::vector<std::shared_ptr<VideoDecoder>> got(kThreads);
  std::vector<QString> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      if (i % 4 == 3)
        got[i] = pool.videoDecoder(missing, 0, &errors[i]);
      else
        got[i] = pool.videoDecoder(still, i % 2);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.videoDecoderCount(), 2);
  for (int i = 0; i < kThreads; ++i) {
    if (i % 4 == 3) {
      EXPECT_EQ(got[i], nullptr);
      EXPECT_TRUE(errors[i].startsWith(QStringLiteral("File not found: "))) << errors[i].toStdString();
    } else {
      ASSERT_NE(got[i], nullptr);
      EXPECT_EQ(got[i], got[i % 2]);
    }
  }
  EXPECT_EQ(pool.videoDecoder(still, 0), got[0]);
}

TEST(DecoderPool, AnEvictedDecoderLivesUntilItsUserLetsGo) {
  DecoderPool pool(2, 2);
  const MediaItem still = test::solidStill("pool-held", Qt::blue, QSize(8, 8));
  std::shared_ptr<VideoDecoder> held = pool.videoDecoder(still, 0);
  ASSERT_TRUE(held);
  const std::weak_ptr<VideoDecoder> watch = held;
  pool.videoDecoder(still, 1);
  pool.videoDecoder(still, 2);  // pushes slot 0 out of the pool
  pool.clear();
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(held->frameAtTime(0, QSize(8, 8)).pixel(4, 4), qRgb(0, 0, 255)) << "still decodes after eviction";
  held.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_NE(pool.videoDecoder(still, 0), nullptr) << "the key opens afresh";

  // Destroying the pool itself leaves a held decoder alive too.
  auto ownPool = std::make_unique<DecoderPool>();
  held = ownPool->videoDecoder(still, 0);
  ownPool.reset();
  EXPECT_FALSE(held->frameAtTime(0, QSize(8, 8)).isNull());
}

TEST(DecoderPool, FailuresAreRememberedPerKindUntilForgotten) {
  DecoderPool pool;
  MediaItem absent;
  absent.id = "absent";
  absent.path = QDir(test::scratchDir()).filePath("arrives-later.png");
  QString error;
  EXPECT_EQ(pool.videoDecoder(absent, 0, &error), nullptr);
  ASSERT_FALSE(error.isEmpty());
  QString again;
  EXPECT_EQ(pool.videoDecoder(absent, 1, &again), nullptr) << "another slot is not tried either";
  EXPECT_EQ(again, error);

  // The file appears at the path: still remembered until the failures are forgotten.
  QImage(8, 8, QImage::Format_RGB32).save(absent.path);
  EXPECT_EQ(pool.videoDecoder(absent, 0), nullptr);
  pool.forgetFailedOpens();
  EXPECT_NE(pool.videoDecoder(absent, 0), nullptr);

  // A picture has no sound and a sound file no picture; each failure blocks only its own kind.
  ASSERT_FALSE(soundFile().isEmpty());
  const MediaItem tone = soundItem();
  EXPECT_EQ(pool.videoDecoder(tone, 0, &error), nullptr);
  EXPECT_NE(pool.audioDecoder(tone, 0, 48000), nullptr);
  EXPECT_EQ(pool.audioDecoder(absent, 0, 48000, &error), nullptr);
  EXPECT_NE(pool.videoDecoder(absent, 3), nullptr);

  // clear drops the failures as well.
  MediaItem late = absent;
  late.path = QDir(test::scratchDir()).filePath("arrives-after-clear.png");
  EXPECT_EQ(pool.videoDecoder(late, 0), nullptr);
  QImage(8, 8, QImage::Format_RGB32).save(late.path);
  pool.clear();
  EXPECT_EQ(pool.videoDecoderCount(), 0);
  EXPECT_EQ(pool.audioDecoderCount(), 0);
  EXPECT_NE(pool.videoDecoder(late, 0), nullptr);
}

TEST(DecoderPool, AudioKeysCarryTheRateAndHardwareSwitchesDropOnlyVideo) {
  ASSERT_FALSE(soundFile().isEmpty());
  DecoderPool pool;
  const MediaItem tone = soundItem();
  const auto at48 = pool.audioDecoder(tone, 0, 48000);
  const auto at44 = pool.audioDecoder(tone, 0, 44100);
  ASSERT_TRUE(at48 && at44);
  EXPECT_NE(at48, at44);
  EXPECT_EQ(pool.audioDecoder(tone, 0, 48000), at48);

  const MediaItem still = test::solidStill("pool-hw", Qt::green, QSize(8, 8));
  const std::weak_ptr<VideoDecoder> before = pool.videoDecoder(still, 0);
  pool.setHardwareDecoding(true);
  EXPECT_TRUE(pool.hardwareDecoding());
  EXPECT_TRUE(before.expired());
  EXPECT_EQ(pool.audioDecoderCount(), 2) << "sound decoders survive a hardware switch";
  const auto after = pool.videoDecoder(still, 0);  // falls back to software for a picture
  ASSERT_TRUE(after);
  pool.setHardwareDecoding(true);  // the same value again changes nothing
  EXPECT_EQ(pool.videoDecoder(still, 0), after);
  EXPECT_TRUE(pool.hardwareStatusTexts().isEmpty()) << "software decoders report no hardware";
}

TEST(DecoderPool, ImageSequencesOpenAtTheirRateUnlessReplacedByAProxy) {
  const QString folder = QDir(test::scratchDir()).filePath("pool-sequence");
  QDir().mkpath(folder);
  for (int i = 1; i <= 3; ++i) {
    QImage(8, 8, QImage::Format_RGB32)
        .save(QDir(folder).filePath(QStringLiteral("shot_%1.png").arg(i, 4, 10, QLatin1Char('0'))));
  }
  MediaItem sequence;
  sequence.id = "shots";
  sequence.path = QDir(folder).filePath("shot_0001.png");
  sequence.imageSequence = true;
  sequence.info.frameRate = FrameRate{10, 1};
  DecoderPool pool;
  const auto asSequence = pool.videoDecoder(sequence, 0);
  ASSERT_TRUE(asSequence);
  EXPECT_FALSE(asSequence->isStill());
  EXPECT_NEAR(double(asSequence->durationUs()), 300000.0, 1000.0);

  MediaItem proxy = sequence;
  proxy.proxyPath = proxy.path;  // the copy for decoding names its proxy: an ordinary file
  const auto single = pool.videoDecoder(proxy, 1);
  ASSERT_TRUE(single);
  EXPECT_TRUE(single->isStill());
}

TEST(DecoderSlots, KeysStayDistinctAcrossTracksNestingAndPartners) {
  // Every slot a project with 40 tracks, two nesting levels and slow-motion partners can use.
  QSet<QString> keys;
  int count = 0;
  const auto add = [&](const DecoderSlot& slot) {
    keys.insert(DecoderPool::videoKey(QStringLiteral("/media/a.mp4"), slot));
    ++count;
  };
  for (int top = 0; top < 80; ++top) {
    const DecoderSlot outer = DecoderSlot().child(top);
    add(outer);
    add(outer.partner());
    for (int inner = 0; inner < 80; inner += 7) {
      const DecoderSlot nested = outer.child(inner);
      add(nested);
      add(nested.partner());
      add(nested.child(inner));
    }
  }
  EXPECT_EQ(keys.size(), count);
  // The collisions numbers used to bring: track 16 against the slow-motion partner of slot 0, and
  // track 32 against the first clip nested under slot 0.
  EXPECT_NE(DecoderSlot(32).text(), DecoderSlot(0).partner().text());
  EXPECT_NE(DecoderSlot(64).text(), DecoderSlot(0).child(0).text());
  EXPECT_EQ(DecoderPool::videoKey("/m.mp4", DecoderSlot(3)), "/m.mp4|3");
  EXPECT_EQ(DecoderPool::audioKey("/m.mp4", DecoderSlot(1).child(2), 48000), "/m.mp4|1/2|48000");
}

}  // namespace
}  // namespace kd
