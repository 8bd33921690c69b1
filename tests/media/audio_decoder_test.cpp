// The audio decoder: sample-accurate positions, continuity of consecutive reads, resampling, reads past
// the end and errors.

#include <gtest/gtest.h>

#include <QDir>
#include <cmath>
#include <vector>

#include "media/audio_decoder.h"
#include "media/media_fixtures.h"

namespace kd {
namespace {

namespace fx = kd::test::media;

std::vector<float> readBlock(AudioDecoder& decoder, qint64 startUs, int count, bool* ok = nullptr) {
  std::vector<float> samples(size_t(count) * 2, -7.0f);
  const bool result = decoder.read(startUs, count, samples.data());
  if (ok) *ok = result;
  return samples;
}

// The stereo fixture: left 0.5 sin(2 pi 440 t), right 0.25 sin(2 pi 660 t) at 48 kHz.
float expectedLeft(qint64 sample) {
  return float(0.5 * std::sin(2 * M_PI * 440 * double(sample) / 48000));
}
float expectedRight(qint64 sample) {
  return float(0.25 * std::sin(2 * M_PI * 660 * double(sample) / 48000));
}

TEST(AudioDecoder, ReadsLandOnTheirSamples) {
  AudioDecoder decoder;
  QString error;
  ASSERT_TRUE(decoder.open(fx::wavStereo(), 48000, &error)) << error.toStdString();
  EXPECT_EQ(decoder.sourceChannelCount(), 2);
  // Jumps back and forth (seeks) and small steps (decoding on) in one order.
  const qint64 startsUs[] = {0, 1500000, 250000, 1020833, 1900000, 10000, 10000, 700000};
  for (const qint64 startUs : startsUs) {
    bool ok = false;
    const std::vector<float> block = readBlock(decoder, startUs, 480, &ok);
    ASSERT_TRUE(ok) << decoder.errorText().toStdString();
    const qint64 first = (startUs * 48000 + 500000) / 1000000;
    for (int i = 0; i < 480; ++i) {
      ASSERT_NEAR(block[size_t(i) * 2], expectedLeft(first + i), 1e-4) << startUs << " + " << i;
      ASSERT_NEAR(block[size_t(i) * 2 + 1], expectedRight(first + i), 1e-4) << startUs << " + " << i;
    }
  }
}

TEST(AudioDecoder, ConsecutiveBlocksMatchOneLongRead) {
  const QString files[] = {fx::h264Aac(), fx::mp3NoIndex(), fx::opus()};
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    AudioDecoder whole;
    ASSERT_TRUE(whole.open(path, 48000));
    const std::vector<float> expected = readBlock(whole, 0, 1024 * 40);
    AudioDecoder blocks;
    ASSERT_TRUE(blocks.open(path, 48000));
    for (int b = 0; b < 40; ++b) {
      // The start time of sample frame b x 1024, rounded up so that it maps back to that frame.
      const qint64 startUs = (qint64(b) * 1024 * 1000000 + 47999) / 48000;
      bool ok = false;
      const std::vector<float> block = readBlock(blocks, startUs, 1024, &ok);
      ASSERT_TRUE(ok);
      for (size_t i = 0; i < block.size(); ++i)
        ASSERT_FLOAT_EQ(block[i], expected[size_t(b) * 2048 + i]) << "block " << b << " value " << i;
    }
  }
}

TEST(AudioDecoder, MonoIsResampledToBothSides) {
  AudioDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::wavMono44k(), 48000));
  EXPECT_EQ(decoder.sourceChannelCount(), 1);
  const std::vector<float> second = readBlock(decoder, 0, 48000);
  int crossings = 0;
  float peak = 0;
  for (size_t i = 0; i < 48000; ++i) {
    ASSERT_FLOAT_EQ(second[i * 2], second[i * 2 + 1]);
    peak = std::max(peak, std::abs(second[i * 2]));
    if (i > 0 && (second[i * 2] >= 0) != (second[(i - 1) * 2] >= 0)) ++crossings;
  }
  // 1000 Hz for one second crosses zero 2000 times, at the new rate as at the old one; the resampler's
  // default matrix puts a mono signal on both sides at -3 dB.
  EXPECT_NEAR(crossings, 2000, 4);
  EXPECT_NEAR(peak, 0.5f * float(M_SQRT1_2), 0.01f);
}

TEST(AudioDecoder, SilenceBeforeLateSoundAndAfterTheEnd) {
  AudioDecoder late;
  ASSERT_TRUE(late.open(fx::lateAudio(), 48000));
  // The sound (a constant, mono) starts at 0.5 s: a read from 0.45 s has 50 ms of silence first.
  const std::vector<float> start = readBlock(late, 450000, 4800);
  const float level = 0.5f * float(M_SQRT1_2);
  EXPECT_EQ(start[0], 0.0f);
  EXPECT_EQ(start[2 * 2390], 0.0f);
  EXPECT_NEAR(start[2 * 2410], level, 1e-3);
  EXPECT_NEAR(start[2 * 4799 + 1], level, 1e-3);

  AudioDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::wavStereo(), 48000));
  bool ok = false;
  // The file ends at 2 s: the last 0.1 s of this read and everything of the next one is silence.
  std::vector<float> tail = readBlock(decoder, 1800000, 14400, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(tail[0], expectedLeft(86400), 1e-4);
  for (size_t i = 9600 * 2; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0.0f);
  tail = readBlock(decoder, 2100000, 1000, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](float v) { return v == 0.0f; }));
  tail = readBlock(decoder, 60000000, 1000, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::all_of(tail.begin(), tail.end(), [](float v) { return v == 0.0f; }));
  // And the decoder still finds its sound again afterwards.
  const std::vector<float> again = readBlock(decoder, 1000000, 10, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(again[2], expectedLeft(48001), 1e-4);

  float unused[2] = {1, 1};
  EXPECT_FALSE(decoder.read(0, 0, unused));
}

TEST(AudioDecoder, StreamChangingItsChannelsMidway) {
  AudioDecoder decoder;
  ASSERT_TRUE(decoder.open(fx::layoutChange(), 48000));
  bool ok = false;
  const std::vector<float> all = readBlock(decoder, 0, 96000, &ok);
  EXPECT_TRUE(ok);
  // The mono second half arrives on both sides, not as silence or noise.
  float peak = 0;
  for (size_t i = 60000; i < 90000; ++i) {
    ASSERT_FLOAT_EQ(all[i * 2], all[i * 2 + 1]);
    peak = std::max(peak, std::abs(all[i * 2]));
  }
  EXPECT_GT(peak, 0.05f);
}

TEST(AudioDecoder, OpenFailures) {
  AudioDecoder decoder;
  QString error;
  const QString pictureOnly = fx::pngAlpha();
  EXPECT_FALSE(decoder.open(pictureOnly, 48000, &error));
  EXPECT_EQ(error, QDir::toNativeSeparators(pictureOnly) + QStringLiteral(" has no audio stream."));
  EXPECT_FALSE(decoder.open(fx::textAsMp4(), 48000, &error));
  EXPECT_TRUE(error.endsWith(QStringLiteral("or the file is damaged.")));
  std::vector<float> out(20, 3.0f);
  EXPECT_FALSE(decoder.read(0, 10, out.data()));
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.0f; }));
  EXPECT_EQ(decoder.sourceChannelCount(), 0);
}

}  // namespace
}  // namespace kd
