// Levels, names, the WAV writer and the recorder on real files.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/core/shared_settings.h"
#include "model/document/project_document.h"
#include "record/recording_files.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

// Reads one header field of a WAV file; the caller must supply at least at + 4 bytes. In the
// 44-byte header used here, offset 4 holds the RIFF size, 24 the sample rate and 40 the size of
// the sound data.
quint32 u32At(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }

TEST(PeakLevels, ClipsFromMinusPointOneDecibel) {
  // -0.1 dB is 10^(-0.1 / 20), about 0.98855, so 0.9886 lies just above the limit and 0.9885 just
  // below. The sign plays no part.
  EXPECT_TRUE(peakLevels({0.9886f, 0.0f}).clipped);
  EXPECT_TRUE(peakLevels({0.0f, -0.9886f}).clipped);
  // Samples alternate left and right: left is the larger of 0.9885 and 0.1, right the larger of
  // 0.5 and 0.25, by magnitude.
  const PeakLevels quiet = peakLevels({0.9885f, -0.5f, 0.1f, 0.25f});
  EXPECT_FALSE(quiet.clipped);
  EXPECT_FLOAT_EQ(quiet.left, 0.9885f);
  EXPECT_FLOAT_EQ(quiet.right, 0.5f);
  EXPECT_FLOAT_EQ(peakLevels({0.7f}).left, 0.0f);  // not one whole frame
}

TEST(RecordingFileName, TakesTheFirstFreeNumber) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  EXPECT_EQ(recordingFileName(folder, "voice", "wav"), QDir(folder).filePath("voice-001.wav"));
  // Leaves a gap at 002, which has to be filled before counting goes on past 003.
  for (const char* name : {"voice-001.wav", "voice-003.wav"}) {
    QFile file(QDir(folder).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(recordingFileName(folder, "voice", "wav"), QDir(folder).filePath("voice-002.wav"));
  // The exclusive creation takes that free name and leaves it empty for its writer.
  QString error;
  const QString made = createRecordingFile(folder, "voice", "wav", &error);
  EXPECT_EQ(made, QDir(folder).filePath("voice-002.wav"));
  EXPECT_EQ(QFileInfo(made).size(), 0);
  EXPECT_EQ(recordingFileName(folder, "voice", "wav"), QDir(folder).filePath("voice-004.wav"));
}

TEST(RecordingsFolder, ProjectFolderOrTheSetting) {
  // Without a save the project has no folder of its own, so it gets the same answer as no project
  // at all. Saving it switches the answer to a folder inside the project.
  ProjectDocument unsaved;
  setFolderSetting(FolderKind::Recordings, "/tmp/kd-recordings-setting");
  EXPECT_EQ(recordingsFolder(&unsaved), "/tmp/kd-recordings-setting");
  EXPECT_EQ(recordingsFolder(nullptr), "/tmp/kd-recordings-setting");
  QTemporaryDir dir;
  ASSERT_TRUE(unsaved.save(dir.path()));
  EXPECT_EQ(recordingsFolder(&unsaved), QDir(dir.path()).filePath("Recordings"));
}

TEST(WavFile, HeaderFollowsEverySecondAndTheClose) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sub/one.wav");  // the folder is made
  WavFile wav;
  ASSERT_TRUE(wav.open(path, 48000));
  std::vector<float> second(48000 * 2, 0.25f);
  // One frame short of a second at 48000 Hz, so the next single frame crosses the mark at which
  // the header is rewritten.
  ASSERT_TRUE(wav.writeFrames(second.data(), 47999));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(u32At(file.read(44), 40), 0u);  // not yet a second: the header still says empty
  }
  ASSERT_TRUE(wav.writeFrames(second.data(), 1));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // A stereo float frame takes 8 bytes: 48000 * 8 = 384000, plus the 44-byte header. The writer is
  // still open, so these bytes must already have reached the file.
  EXPECT_EQ(bytes.size(), 384044);
  EXPECT_EQ(u32At(bytes, 40), 384000u);
  // The RIFF size leaves out its own first 8 bytes: 384044 - 8.
  EXPECT_EQ(u32At(bytes, 4), 384036u);
  EXPECT_EQ(u32At(bytes, 24), 48000u);
  EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 20), 3);  // IEEE float

  // A second open finishes the first file with a correct header.
  ASSERT_TRUE(wav.writeFrames(second.data(), 100));
  ASSERT_TRUE(wav.open(dir.filePath("two.wav"), 48000));
  QFile first(path);
  ASSERT_TRUE(first.open(QIODevice::ReadOnly));
  EXPECT_EQ(u32At(first.read(44), 40), 384800u);
  EXPECT_EQ(first.size(), 44 + 384800);
}

TEST(WavFile, NeverOverwritesAndReportsAFolderItCannotWrite) {
  QTemporaryDir dir;
  const QString existing = dir.filePath("taken.wav");
  {
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Known content, so that the read below proves the refused open neither emptied nor changed
    // the file.
    file.write("keep me");
  }
  WavFile wav;
  QString error;
  EXPECT_FALSE(wav.open(existing, 48000, &error));
  EXPECT_TRUE(error.startsWith("Cannot create " + QDir::toNativeSeparators(existing) + ": ")) << error.toStdString();
  QFile kept(existing);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), QByteArray("keep me"));

  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  // Without write permission the folder can be entered but no file can be created in it.
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  if (::geteuid() != 0) {  // root writes anywhere
    error.clear();
    EXPECT_FALSE(wav.open(QDir(locked).filePath("voice-001.wav"), 48000, &error));
    EXPECT_TRUE(error.startsWith("Cannot create ")) << error.toStdString();
  }
  QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(WavFile, TheLargestSizeEndsTheTakeOnAWholeFrame) {
  QTemporaryDir dir;
  // 8005 bytes hold 1000 whole frames of 8 bytes; the 5 left over must not be used. The limit is
  // static and applies to every WavFile in the process.
  WavFile::setMaxDataBytesForTesting(8 * 1000 + 5);  // rounded down to whole frames
  WavRecorder recorder;
  ASSERT_TRUE(recorder.open(dir.filePath("cap.wav"), PcmFormat{48000, 2, PcmSampleFormat::Float}));
  // The first 600 frames take 4800 bytes and fit. Of the second 600 only 400 still fit, so the
  // limit is reached in the middle of a buffer.
  std::vector<float> frames(2 * 600, 0.1f);
  recorder.addPcm(reinterpret_cast<const char*>(frames.data()), qint64(frames.size() * 4));
  EXPECT_EQ(recorder.stopReason(), WavStop::None);
  recorder.addPcm(reinterpret_cast<const char*>(frames.data()), qint64(frames.size() * 4));
  EXPECT_EQ(recorder.stopReason(), WavStop::SizeLimit);
  EXPECT_TRUE(recorder.isOpen());  // the take is complete but still to be finished by its owner
  const RecordedTake take = recorder.finish();
  // Zero brings back the normal limit, which the last check of this test reads.
  WavFile::setMaxDataBytesForTesting(0);
  // 1000 frames at 48 kHz last 20833 microseconds, the fraction cut off.
  EXPECT_EQ(take.durationUs, 1000 * 1000000LL / 48000);
  QFile file(take.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.size(), 44 + 8000);
  EXPECT_EQ(u32At(bytes, 40), 8000u);
  // A multiple of the 8-byte frame, and small enough that the RIFF size, 36 bytes more, still fits
  // its 32-bit field.
  EXPECT_EQ(WavFile::maxDataBytes(), 4294967224LL);
}

// A full disk: the file stops at its last whole frame with a header that says so. Run in a child
// process whose file size is limited, so the write really comes back short.
TEST(WavFile, AFullDiskKeepsTheTakeUpToTheLastWholeFrame) {
  QTemporaryDir dir;
  const QString path = dir.filePath("full.wav");
  // The size limit holds for a whole process, and an ordinary user cannot raise a lowered hard
  // limit again, so only a child may take it on.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process when it writes past the limit. Ignored, the write
    // fails instead and the recorder gets to handle it.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    WavRecorder recorder;
    // _exit skips destructors and exit handlers. A normal exit path could let the child's copy of
    // dir delete the folder the parent is about to read. Code 2 means the file could not be
    // opened, 3 that the take did not stop for a full disk.
    if (!recorder.open(path, PcmFormat{48000, 2, PcmSampleFormat::Int16})) ::_exit(2);
    // Odd-sized buffers, so a short write can end in the middle of a frame.
    const QByteArray chunk(4 * 1001 + 3, '\x10');
    // Each buffer brings about 1001 frames, stored as some 8 kB of floats, so the limit is met
    // after about 25 rounds; 200 only keeps the loop finite.
    for (int i = 0; i < 200 && recorder.stopReason() == WavStop::None; ++i) recorder.addPcm(chunk.constData(), chunk.size());
    const bool full = recorder.stopReason() == WavStop::DiskFull;
    recorder.finish();
    ::_exit(full ? 0 : 3);
  }
  int status = 0;
  // The child must have ended before the file is read, and its exit code carries its result, since
  // its memory is not shared with the parent.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_LE(bytes.size(), 200000);
  // The largest whole-frame size under the limit is 44 + 24994 * 8 = 199996, so a much smaller
  // file would mean that sound already recorded was lost.
  EXPECT_GT(bytes.size(), 190000);
  EXPECT_EQ((bytes.size() - 44) % 8, 0);
  EXPECT_EQ(u32At(bytes, 40), quint32(bytes.size() - 44));
  EXPECT_EQ(u32At(bytes, 4), quint32(bytes.size() - 8));
}

TEST(WavRecorder, WholeFramesOnlyAndTheTakesPeak) {
  QTemporaryDir dir;
  WavRecorder recorder;
  EXPECT_FLOAT_EQ(recorder.addPcm("abcd", 4).left, 0.0f);  // closed: nothing stored
  ASSERT_TRUE(recorder.open(dir.filePath("t.wav"), PcmFormat{48000, 2, PcmSampleFormat::Int16}));
  const qint16 frame[2] = {16384, -32768};
  const char* bytes = reinterpret_cast<const char*>(frame);
  // Three of the frame's four bytes: no level and no duration yet, but they must be remembered.
  // The fourth byte, sent next, completes the frame.
  const PeakLevels none = recorder.addPcm(bytes, 3);
  EXPECT_FLOAT_EQ(none.left, 0.0f);
  EXPECT_EQ(recorder.durationUs(), 0);
  const PeakLevels one = recorder.addPcm(bytes + 3, 1);
  // 16384 / 32768 is 0.5, and -32768 reaches the full 1.0, which also counts as clipped.
  EXPECT_FLOAT_EQ(one.left, 0.5f);
  EXPECT_FLOAT_EQ(one.right, 1.0f);
  EXPECT_TRUE(one.clipped);
  const RecordedTake take = recorder.finish();
  EXPECT_EQ(take.durationUs, 20);  // one frame at 48 kHz, truncated
  EXPECT_TRUE(take.clipped);
  EXPECT_FLOAT_EQ(take.peak, 1.0f);
  // The 4-byte Int16 frame is stored as two floats, 8 bytes.
  EXPECT_EQ(QFileInfo(take.path).size(), 44 + 8);
  // The take is handed over once; finishing again gives one without a path.
  EXPECT_TRUE(recorder.finish().path.isEmpty());
}

}  // namespace
}  // namespace kd
