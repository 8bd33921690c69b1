// The recordings and music tracks the build makes and packs into the resources, read back the way the
// program reads them: through a temporary copy and the audio decoder.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>
#include <cmath>
#include <memory>

#include "audio/loudness.h"
#include "media/audio_decoder.h"
#include "support/test_support.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

// A value left at its defaults, with no samples, means that decoding failed.
struct Decoded {
  // Two floats a frame even when the source is mono; `channels` keeps the count of the source.
  std::vector<float> samples;  // everything the file holds, stereo
  int channels = 0;
  double seconds = 0;
};

// The decoder opens a path, so the resource is first copied to a real file. The copy is declared
// before the decoder and so outlives it: the decoder is gone before the temporary file is removed.
Decoded decodeWhole(const QString& resource) {
  Decoded out;
  QFile file(resource);
  const std::unique_ptr<QTemporaryFile> copy(QTemporaryFile::createNativeFile(file));
  if (!copy) return out;
  AudioDecoder decoder;
  if (!decoder.open(copy->fileName(), 48000)) return out;
  out.channels = decoder.sourceChannelCount();
  const int block = 48000;
  // Reads one second at a time until the decoder reports its end, which stays negative until then.
  // The limit of 200 s keeps a decoder that never reports one from looping forever.
  for (qint64 at = 0; decoder.decodedEndUs() < 0 && at < 200 * 48000; at += block) {
    std::vector<float> part(size_t(block) * 2);
    if (!decoder.read(at * 1'000'000 / 48000, block, part.data())) return {};
    out.samples.insert(out.samples.end(), part.begin(), part.end());
  }
  out.seconds = double(decoder.decodedEndUs()) / 1e6;
  // The last block is a full second however little sound it holds, so the surplus is cut off: an
  // end at 1.03 s keeps 49440 frames, or 98880 floats.
  out.samples.resize(std::min(out.samples.size(), size_t(std::llround(out.seconds * 48000)) * 2));
  return out;
}

// `first` and `last` count floats, not frames. A range beyond the samples is cut short, and an
// empty one gives 0.
float peakOf(const std::vector<float>& samples, size_t first, size_t last) {
  float peak = 0;
  for (size_t i = first; i < std::min(last, samples.size()); ++i) peak = std::max(peak, std::abs(samples[i]));
  return peak;
}

TEST(SoundResources, EveryFileIsThereDecodesToItsLengthAndIsLevelled) {
  int monoRecordings = 0;
  for (const SoundDefinition& sound : soundDefinitions()) {
    // Computed sounds have no resource and are covered by the synthesis tests.
    if (sound.resourcePath.isEmpty()) continue;
    SCOPED_TRACE(sound.id.toStdString());
    ASSERT_TRUE(QFile::exists(sound.resourcePath));
    const Decoded decoded = decodeWhole(sound.resourcePath);
    ASSERT_FALSE(decoded.samples.empty());
    // A file may decode up to 6 ms shorter or 14 ms longer than the catalogue says.
    EXPECT_GE(decoded.seconds, sound.length - 0.006);
    EXPECT_LE(decoded.seconds, sound.length + 0.014);
    const size_t frames = size_t(std::llround(sound.length * 48000));
    const float peak = peakOf(decoded.samples, 0, decoded.samples.size());
    EXPECT_GE(peak, 0.1f);  // nothing is silent
    if (sound.isMusic) {
      EXPECT_EQ(decoded.channels, 2);
      LoudnessMeter meter(48000);
      meter.addSamples(decoded.samples.data(), int(decoded.samples.size() / 2));
      EXPECT_NEAR(meter.integratedLoudness(), -16.0, 1.0);
      // The meter's peak is linear, so it is turned into decibels first; -1 dB is about 0.89.
      EXPECT_LE(20 * std::log10(meter.samplePeak), -1.0);
      QFile wave(QStringLiteral(":/music/%1.wave").arg(sound.id));
      ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
      const QByteArray levels = wave.readAll();
      EXPECT_EQ(levels.size(), 160);
      // At least one level reaches the top of the byte range, so the stored wave uses its full
      // height.
      EXPECT_TRUE(levels.contains(char(255)));
    } else {
      monoRecordings += decoded.channels == 1 ? 1 : 0;
      EXPECT_LE(peak, 0.9f);
      // Decoding adds no fade, so the files start and end quietly: below -40 dBFS for 5 ms.
      EXPECT_LT(peakOf(decoded.samples, 0, 480), 0.01f);
      // 480 floats are 240 stereo frames, or 5 ms. The window is placed by the catalogue length,
      // not by where the decoded samples happen to stop.
      EXPECT_LT(peakOf(decoded.samples, 2 * frames - 480, 2 * frames), 0.01f);
    }
  }
  EXPECT_GE(monoRecordings, 21);
  EXPECT_EQ(decodeWhole(QStringLiteral(":/sounds/whoosh.ogg")).channels, 2);
}

TEST(SoundResources, SamplesOfATrackAreItsFileFromTheStartUnfaded) {
  const std::vector<float> samples = soundSamples(QStringLiteral("lofi-chill-1"));
  // 4656960 frames are 97.02 s.
  ASSERT_EQ(samples.size(), 2u * 4656960);
  const Decoded decoded = decodeWhole(QStringLiteral(":/music/lofi-chill-1.opus"));
  // 288 frames are the 6 ms a file may fall short of its catalogue length. Only the part both have
  // is compared below.
  ASSERT_GE(decoded.samples.size(), samples.size() - 2 * 288);
  for (size_t i = 0; i < samples.size(); ++i) {
    ASSERT_GE(samples[i], -1.0f);
    ASSERT_LE(samples[i], 1.0f);
  }
  const size_t common = std::min(samples.size(), decoded.samples.size());
  // The values must match exactly, so any gain or fade laid over the track would fail here.
  EXPECT_TRUE(std::equal(samples.begin(), samples.begin() + long(common), decoded.samples.begin()));
}

TEST(SoundResources, ARecordingBecomesAWavOnceThatOtherProgramsRead) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("recordings"));
  // A file left by an earlier run would be returned as it is, and nothing would be made.
  QDir(folder).removeRecursively();
  QString error;
  const QString path = materializeSound(QStringLiteral("whoosh"), folder, &error);
  ASSERT_EQ(path, QDir(folder).filePath(QStringLiteral("Whoosh (Kadrelino v3).wav"))) << error.toStdString();
  // 44 + 4 * 49440 bytes; soxi reports the same 49440 frames below.
  EXPECT_EQ(QFileInfo(path).size(), 197804);
  // The result of waiting is not checked: if soxi is absent the output is empty and the
  // comparisons fail.
  const auto soxi = [&path](const char* option) {
    QProcess probe;
    probe.start(QStringLiteral("soxi"), {QString::fromLatin1(option), path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
  };
  EXPECT_EQ(soxi("-c"), QStringLiteral("2"));
  EXPECT_EQ(soxi("-r"), QStringLiteral("48000"));
  EXPECT_EQ(soxi("-b"), QStringLiteral("16"));
  EXPECT_EQ(soxi("-s"), QStringLiteral("49440"));
  const QDateTime made = QFileInfo(path).lastModified();
  // Gives a rewritten file a later time stamp, so that the comparison below can tell it from an
  // untouched one.
  QThread::msleep(20);
  EXPECT_EQ(materializeSound(QStringLiteral("whoosh"), folder), path);
  EXPECT_EQ(QFileInfo(path).lastModified(), made);
}

// The generator depends on nothing but its sources: run again, it makes the same bytes.
TEST(SoundResources, TheGeneratorMakesTheSameBytesAgain) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("generated"));
  QDir(folder).removeRecursively();
  QProcess tool;
  // The build supplies the tool and the folder of its first run as macros. The first argument is
  // the output folder, the others are ids. Three ids give four files, since a music track also
  // gets its `.wave` levels.
  tool.start(QStringLiteral(KD_SOUND_ASSETS_TOOL),
             {folder, QStringLiteral("whoosh"), QStringLiteral("applause"), QStringLiteral("lofi-chill-1")});
  ASSERT_TRUE(tool.waitForFinished(120000));
  ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  EXPECT_TRUE(tool.readAllStandardOutput().contains(" s on "));  // it says how long it took
  const QString built = QStringLiteral(KD_SOUND_ASSETS_FOLDER);
  for (const char* file :
       {"sounds/whoosh.ogg", "sounds/applause.ogg", "music/lofi-chill-1.opus", "music/lofi-chill-1.wave"}) {
    SCOPED_TRACE(file);
    QFile again(QDir(folder).filePath(QString::fromLatin1(file)));
    QFile first(QDir(built).filePath(QString::fromLatin1(file)));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly) && first.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole binary files.
    EXPECT_TRUE(again.readAll() == first.readAll());
  }
}

}  // namespace
}  // namespace kd
