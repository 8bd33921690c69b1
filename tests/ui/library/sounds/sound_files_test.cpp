/*
 * Checks how sounds reach the disk as WAV files and how packed recordings are decoded. Small
 * helpers read a finished file back and pick little-endian numbers out at fixed offsets, so the
 * header and the samples are compared byte by byte. The cases that make a catalogue sound start
 * from a scratch folder that has just been removed, because a file already lying there would be
 * kept and returned. One case hands a finished file to ffprobe, which therefore has to be
 * installed.
 */
#include "ui/library/sounds/sound_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include "support/test_support.h"
#include "ui/library/sounds/sound_catalogue.h"

namespace kd {
namespace {

// A file that cannot be opened reads as empty, so a missing file shows up in the size checks of
// the callers.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// These readers do not check bounds. Callers assert the size of the array first, which is why
// those checks are fatal ones.
uint32_t u32(const QByteArray& bytes, int at) { return qFromLittleEndian<uint32_t>(bytes.constData() + at); }
uint16_t u16(const QByteArray& bytes, int at) { return qFromLittleEndian<uint16_t>(bytes.constData() + at); }
int16_t s16(const QByteArray& bytes, int at) { return qFromLittleEndian<int16_t>(bytes.constData() + at); }

// Only the last folder of the name is removed and nothing is created again: a test that writes
// there itself has to call mkpath first.
QString freshFolder(const char* name) {
  const QString folder = QDir(test::scratchDir()).filePath(QString::fromLatin1(name));
  QDir(folder).removeRecursively();
  return folder;
}

// Opening with WriteOnly cuts off the old content, so 10 bytes written over a long file leave
// exactly 10. A failed assertion ends only this helper, not the test that called it.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(SoundFiles, WavLayoutAndSampleConversion) {
  const QString folder = freshFolder("wav");
  QDir().mkpath(folder);
  struct Case {
    std::vector<float> samples;
    int rate;
    qint64 size;
  };
  // Samples are interleaved stereo, four bytes a frame. Three samples are one and a half frames:
  // only the whole one is written, 44 + 4 = 48 bytes. No samples at all still give a valid header
  // of 44.
  for (const Case& c : {Case{{0.25f, -0.25f}, 48000, 48}, Case{{}, 48000, 44}, Case{{0.1f, 0.2f, 0.3f}, 24000, 48}}) {
    const QString path = QDir(folder).filePath(QStringLiteral("out.wav"));
    QString error;
    ASSERT_TRUE(writeWavFile(path, c.samples, c.rate, &error)) << error.toStdString();
    const QByteArray bytes = readAll(path);
    ASSERT_EQ(bytes.size(), c.size);
    const uint32_t data = uint32_t(c.size - 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    // The RIFF size counts everything after its own first 8 bytes: 44 - 8 = 36 of header, plus the
    // data.
    EXPECT_EQ(u32(bytes, 4), data + 36);
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(bytes, 16), 16u);
    EXPECT_EQ(u16(bytes, 20), 1);
    EXPECT_EQ(u16(bytes, 22), 2);
    EXPECT_EQ(u32(bytes, 24), uint32_t(c.rate));
    // Bytes per second are the rate times 2 channels times 2 bytes: 192000 at 48 kHz, 96000 at 24
    // kHz.
    EXPECT_EQ(u32(bytes, 28), uint32_t(c.rate) * 4);
    EXPECT_EQ(u16(bytes, 32), 4);
    EXPECT_EQ(u16(bytes, 34), 16);
    EXPECT_EQ(bytes.mid(36, 4), "data");
    EXPECT_EQ(u32(bytes, 40), data);
  }

  // Values are limited to -1..1, then scaled by 32767 and rounded: 0.5 gives 16383.5 and so 16384,
  // while -2 ends at -32767, never at -32768.
  const std::vector<float> values{1.5f, -2.0f, 0.5f, -0.5f, float(1.0 / 32767.0), 1.0f, -1.0f, 0.0f};
  const std::vector<int16_t> expected{32767, -32767, 16384, -16384, 1, 32767, -32767, 0};
  const QString path = QDir(folder).filePath(QStringLiteral("values.wav"));
  ASSERT_TRUE(writeWavFile(path, values, 48000));
  const QByteArray bytes = readAll(path);
  ASSERT_EQ(bytes.size(), 44 + 2 * int(values.size()));
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(s16(bytes, 44 + 2 * int(i)), expected[i]) << values[i];
}

TEST(SoundFiles, AFailedWriteSaysWhyAndLeavesTheOldFile) {
  const QString folder = freshFolder("fail");
  QDir().mkpath(folder);
  // The folder "missing" is not created, so opening the file has to fail.
  const QString path = QDir(folder).filePath(QStringLiteral("missing/out.wav"));
  QString error;
  EXPECT_FALSE(writeWavFile(path, {0.1f, 0.1f}, 48000, &error));
  // Only the start of the message is fixed; what follows the colon depends on the system.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write %1: ").arg(path))) << error.toStdString();
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(SoundFiles, MaterializeWritesOnceAndRemakesACutShortFile) {
  const QString folder = freshFolder("made/deeper");
  QString error;
  const QString path = materializeSound(QStringLiteral("riser"), folder, &error);
  // The file is named after the sound's display name, not its id: "tada" below becomes "Ta-da!".
  ASSERT_EQ(path, QDir(folder).filePath(QStringLiteral("Riser (Kadrelino v3).wav"))) << error.toStdString();
  // 120000 frames are 2.5 s at 48 kHz.
  EXPECT_EQ(QFileInfo(path).size(), 44 + 4 * 120000);
  EXPECT_EQ(materializeSound(QStringLiteral("tada"), folder),
            QDir(folder).filePath(QStringLiteral("Ta-da! (Kadrelino v3).wav")));

  // A file of 45 bytes or more is taken as it stands, whatever it holds.
  writeBytes(path, QByteArray(45, 'x'));
  EXPECT_EQ(materializeSound(QStringLiteral("riser"), folder), path);
  EXPECT_EQ(readAll(path), QByteArray(45, 'x'));
  // A bare header, or less, is made again.
  for (int size : {44, 10, 0}) {
    writeBytes(path, QByteArray(size, 'x'));
    EXPECT_EQ(materializeSound(QStringLiteral("riser"), folder), path);
    EXPECT_EQ(QFileInfo(path).size(), 44 + 4 * 120000) << size;
  }
}

TEST(SoundFiles, MaterializeRefusesInWords) {
  QString error;
  // Sounds are looked up by id and case counts, so the display name "Riser" is unknown.
  EXPECT_TRUE(materializeSound(QStringLiteral("Riser"), freshFolder("refuse"), &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Unknown sound \"Riser\"."));
  EXPECT_TRUE(materializeSound(QStringLiteral("Whoosh"), freshFolder("refuse"), &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Unknown sound \"Whoosh\"."));

  // A plain file standing where a parent folder is needed makes creating the folder fail, whatever
  // rights the test runs with.
  const QString blocker = QDir(test::scratchDir()).filePath(QStringLiteral("blocker"));
  writeBytes(blocker, "file");
  const QString folder = QDir(blocker).filePath(QStringLiteral("sounds"));
  EXPECT_TRUE(materializeSound(QStringLiteral("pop"), folder, &error).isEmpty());
  EXPECT_EQ(error, QStringLiteral("Cannot create %1.").arg(QDir::toNativeSeparators(folder)));
}

// The decoder reads only files on disk: a resource goes through a temporary copy, which is gone
// afterwards whatever the outcome.
TEST(SoundFiles, AResourceThatIsMissingOrNoAudioSaysWhy) {
  const QString temp = QDir::tempPath();
  // Compared with the same listing at the end to show that no copy stayed behind. Another program
  // adding files to the temporary folder meanwhile would upset it too.
  const QStringList before = QDir(temp).entryList(QDir::Files);
  SoundDefinition test;
  test.id = QStringLiteral("test");
  test.name = QStringLiteral("Test");
  test.length = 1.0;
  test.fromFile = true;
  test.resourcePath = QStringLiteral(":/kd_test/missing.ogg");
  QString error;
  EXPECT_TRUE(decodeSoundResource(test, &error).empty());
  EXPECT_EQ(error, QStringLiteral("Cannot read the recording of \"Test\": missing"));

  // Without this check a resource that was not packed would fail as missing, and the decoder would
  // never be reached.
  ASSERT_TRUE(QFile::exists(QStringLiteral(":/kd_test/not_audio.ogg")));
  test.resourcePath = QStringLiteral(":/kd_test/not_audio.ogg");
  error.clear();
  EXPECT_TRUE(decodeSoundResource(test, &error).empty());
  const QString prefix = QStringLiteral("Cannot read the recording of \"Test\": ");
  EXPECT_TRUE(error.startsWith(prefix)) << error.toStdString();
  EXPECT_GT(error.size(), prefix.size());  // the decoder's reason follows
  EXPECT_TRUE(decodeSoundResource(test).empty());  // no message asked for, none needed
  EXPECT_EQ(QDir(temp).entryList(QDir::Files), before);

  // A computed sound still makes its file as before.
  const QString click = materializeSound(QStringLiteral("click"), freshFolder("click"), &error);
  // 44 + 4 * 2880 bytes, which is 60 ms of sound.
  EXPECT_EQ(QFileInfo(click).size(), 11564) << error.toStdString();
}

TEST(SoundFiles, TheFileIsAWavOtherProgramsRead) {
  const QString path = materializeSound(QStringLiteral("ding"), freshFolder("probe"));
  ASSERT_FALSE(path.isEmpty());
  QProcess probe;
  probe.start(QStringLiteral("ffprobe"),
              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
               QStringLiteral("stream=codec_name,sample_rate,channels,duration_ts"), QStringLiteral("-of"),
               QStringLiteral("default=noprint_wrappers=1"), path});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const QString out = QString::fromUtf8(probe.readAllStandardOutput());
  EXPECT_TRUE(out.contains(QStringLiteral("codec_name=pcm_s16le"))) << out.toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("sample_rate=48000")));
  EXPECT_TRUE(out.contains(QStringLiteral("channels=2")));
  // The duration is counted in sample frames here: 86400 / 48000 = 1.8 s.
  EXPECT_TRUE(out.contains(QStringLiteral("duration_ts=86400")));
}

TEST(SoundFiles, SoundsFolderIsUnderTheAppDataFolder) {
  EXPECT_EQ(soundsFolder(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("sounds")));
  EXPECT_TRUE(soundsFolder().endsWith(QStringLiteral("/sounds")));
}

}  // namespace
}  // namespace kd
