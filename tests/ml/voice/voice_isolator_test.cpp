#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <random>

#include "media/media_import_queue.h"
#include "ml/voice/voice_isolation_job.h"
#include "ml/voice/voice_isolator.h"
#include "ml/voice/voice_isolator_files.h"
#include "tests/test_paths.h"

namespace kd {
namespace {

using Complex = std::complex<double>;
namespace vi = VoiceIsolator;

// The build must define the macro as a string literal, because QStringLiteral accepts nothing
// else.
QString isolatorRoot() { return QStringLiteral(KD_VOICE_ISOLATOR_DIR); }

// KADRELINO_MODELS = root with the stand-in network (or a variant) and its tables, their table in place.
bool installIsolatorStandIns(const QString& root, const QString& variant = {}) {
  const QDir target(QDir(root).filePath(QStringLiteral("voice")));
  QDir().mkpath(target.path());
  std::vector<ModelFile> rows;
  // The network comes first, so it is row 0 of the table; a later test relies on that when it
  // edits the row.
  for (const char* name : {"deepfilter.onnx", "deepfilter-auxiliary.bin"}) {
    QString from = QDir(isolatorRoot()).filePath(QStringLiteral("voice/") + QLatin1String(name));
    const QString replaced = QDir(isolatorRoot()).filePath(QStringLiteral("variants/%1/%2").arg(variant, QLatin1String(name)));
    // A variant folder needs to hold just the files that differ. For "wrong-count", a file missing
    // from variants/wrong-count is taken from the normal set.
    if (!variant.isEmpty() && QFileInfo::exists(replaced)) from = replaced;
    const QString to = target.filePath(QLatin1String(name));
    // QFile::copy refuses to overwrite, and some tests install twice into the same root.
    QFile::remove(to);
    if (!QFile::copy(from, to)) return false;
    // Digest and size are taken from the copy, so a variant also passes verification and can fail
    // later, when it is run.
    rows.push_back({QLatin1String(name), QStringLiteral("http://127.0.0.1:9/") + QLatin1String(name),
                    QString::fromLatin1(fileSha256Hex(to)), QFileInfo(to).size()});
  }
  // Environment and table change after both copies have succeeded; a failed copy returns with the
  // two as they were.
  qputenv("KADRELINO_MODELS", QFile::encodeName(root));
  setVoiceModelFilesForTesting(std::move(rows), QStringLiteral("127.0.0.1"));
  return true;
}

VoiceAuxiliary standInTables() {
  VoiceAuxiliary tables;
  // EXPECT is used because ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(vi::readAuxiliary(QDir(isolatorRoot()).filePath(QStringLiteral("voice/deepfilter-auxiliary.bin")), &tables));
  return tables;
}

// The fixed seed gives the same samples in each run, so a failure can be repeated.
std::vector<float> noise(size_t n, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-0.5f, 0.5f);
  std::vector<float> signal(n);
  for (float& v : signal) v = value(random);
  return signal;
}

// A runner that keeps every bin: ERB gains of 1, the current frame's tap 1.
bool identityRunner(const std::vector<float>&, const std::vector<float>&, int frames, std::vector<float>* mask,
                    std::vector<float>* coefficients, QString*) {
  mask->assign(size_t(frames) * 32, 1.0f);
  // 960 values per frame are 5 taps of 96 bins with a real and an imaginary part: 5 * 96 * 2.
  coefficients->assign(size_t(frames) * 960, 0.0f);
  // The layout is tap, then frame, then bin. With 3 frames, frame 1 and bin 5 of tap 2 lie at ((2
  // * 3 + 1) * 96 + 5) * 2 = 1354. The odd slot after it, the imaginary part, stays 0.
  for (int p = 0; p < frames; ++p)
    for (int k = 0; k < 96; ++k) (*coefficients)[((2 * size_t(frames) + size_t(p)) * 96 + size_t(k)) * 2] = 1.0f;
  return true;
}

// Owns the temporary models root; installed copies vanish with it.
class VoiceIsolatorTest : public ::testing::Test {
 protected:
  // Both settings outlive the fixture, and the variable would otherwise point to a folder that has
  // been deleted.
  void TearDown() override {
    qunsetenv("KADRELINO_MODELS");
    setVoiceModelFilesForTesting({});
  }
  QTemporaryDir root_;
};

TEST_F(VoiceIsolatorTest, FilesAndFolder) {
  EXPECT_EQ(voiceModelSizeMb(), 9);
  EXPECT_FALSE(voiceIsolationAvailable());  // this copy carries no pinned addresses and digests
  qputenv("KADRELINO_MODELS", QFile::encodeName(root_.path()));
  EXPECT_EQ(voiceModelFolder(), QDir(root_.path()).filePath(QStringLiteral("voice")));
  // The temporary root starts empty and the test has not created this folder, so asking for its
  // path is what makes it.
  EXPECT_TRUE(QDir(voiceModelFolder()).exists());
  EXPECT_FALSE(voiceModelInstalled());

  ASSERT_TRUE(installIsolatorStandIns(root_.path()));
  EXPECT_TRUE(voiceIsolationAvailable());
  EXPECT_TRUE(voiceModelInstalled());
  // The same size with one byte changed is not the verified network.
  const QString network = QDir(voiceModelFolder()).filePath(QStringLiteral("deepfilter.onnx"));
  {
    QFile file(network);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Reading the byte moves the position past it, so a second seek is needed before writing.
    // Flipping the lowest bit changes the byte whatever its value was.
    file.seek(file.size() - 1);
    char last = 0;
    file.getChar(&last);
    file.seek(file.size() - 1);
    file.putChar(char(last ^ 1));
    file.close();
    // The file is closed and opened again so that the buffered write is on disk before the time is
    // set and cannot move it afterwards.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Five seconds ahead makes the time differ from the one seen by the earlier successful check,
    // even where file times are coarse.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
  }
  EXPECT_FALSE(voiceModelInstalled());

  const QString incomplete = QStringLiteral("The voice model's files are incomplete. Download them again.");
  const QByteArray tables = [] {
    QFile file(QDir(isolatorRoot()).filePath(QStringLiteral("voice/deepfilter-auxiliary.bin")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // One byte less and one byte more than 126976, so a length check that only sets a minimum would
  // fail this.
  for (const qsizetype size : {qsizetype(126975), qsizetype(126977)}) {
    const QString path = root_.filePath(QStringLiteral("aux-%1.bin").arg(size));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray bytes = tables;
    bytes.resize(size);
    file.write(bytes);
    file.close();
    VoiceAuxiliary read;
    QString error;
    EXPECT_FALSE(vi::readAuxiliary(path, &read, &error));
    EXPECT_EQ(error, incomplete);
    // A failed read must not leave half-filled tables behind.
    EXPECT_TRUE(read.window.empty());
  }
  QString error;
  VoiceAuxiliary read;
  // A missing file gives the same message as one of the wrong length.
  EXPECT_FALSE(vi::readAuxiliary(root_.filePath(QStringLiteral("none.bin")), &read, &error));
  EXPECT_EQ(error, incomplete);
}

TEST_F(VoiceIsolatorTest, TransformsAreExactAndInvertible) {
  const std::vector<Complex>& tw = vi::twiddleTable();
  ASSERT_EQ(tw.size(), 960u);
  // Length 1 is the smallest transform and has to return its input unchanged.
  Complex one[1] = {Complex(0.25, -1.5)};
  Complex scratch[960];
  vi::fft(tw, one, scratch, 1, false);
  EXPECT_EQ(one[0], Complex(0.25, -1.5));

  std::vector<Complex> data(480);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> value(-1, 1);
  for (Complex& v : data) v = Complex(value(random), value(random));
  std::vector<Complex> transformed = data;
  vi::fft(tw, transformed.data(), scratch, 480, false);
  // Against the direct sum.
  for (int k : {0, 1, 7, 239, 479}) {
    Complex direct = 0;
    // This is the definition of the forward transform, with a negative exponent and no scaling.
    // The tolerance grows with the 480 terms added up.
    for (int j = 0; j < 480; ++j) direct += data[size_t(j)] * std::polar(1.0, -2 * M_PI * j * k / 480.0);
    EXPECT_LT(std::abs(direct - transformed[size_t(k)]), 1e-9 * 480) << k;
  }
  vi::fft(tw, transformed.data(), scratch, 480, true);
  // The inverse does not scale either, so a round trip returns 480 times the input and the
  // division belongs to the caller.
  for (size_t j = 0; j < data.size(); ++j) EXPECT_LT(std::abs(transformed[j] / 480.0 - data[j]), 1e-9) << j;

  std::vector<Complex> impulse(480, 0.0);
  // A single 1 at the start has a flat spectrum, so each bin must be 1.
  impulse[0] = 1.0;
  vi::fft(tw, impulse.data(), scratch, 480, false);
  for (const Complex& bin : impulse) EXPECT_LT(std::abs(bin - Complex(1.0)), 1e-12);

  // Analysing and synthesising every frame gives the signal back.
  const VoiceAuxiliary tables = standInTables();
  // The extra 123 samples leave the last step of 480 partly filled, which tests the end of the
  // signal.
  const std::vector<float> signal = noise(4800 + 123);
  std::vector<float> output(signal.size(), 0.0f);
  // Starts with a wrong size on purpose: analyseFrame has to resize it to 481 bins, half of a
  // 960-point real transform plus one.
  std::vector<std::complex<float>> spectrum(3);
  // Steps are rounded up and one frame is added for the overlap at the end: 4923 samples give 5402
  // / 480 = 11, plus 1 makes 12 frames.
  const int frames = int((signal.size() + 479) / 480) + 1;
  for (int f = 0; f < frames; ++f) {
    vi::analyseFrame(signal, f, tables.window, &spectrum);
    ASSERT_EQ(spectrum.size(), 481u);
    vi::synthesiseFrame(spectrum, f, tables.window, &output);
  }
  // ASSERT stops at the first wrong sample, which avoids thousands of messages for one mistake.
  for (size_t i = 0; i < signal.size(); ++i) ASSERT_NEAR(output[i], signal[i], 1e-5) << i;
}

TEST_F(VoiceIsolatorTest, ProcessesInChunksWithContext) {
  const VoiceAuxiliary tables = standInTables();
  struct Length {
    size_t samples;
  };
  // These lengths surround a frame border. The same rounding gives 2 frames for 1 and for 480
  // samples, and 3 for 481.
  for (const size_t n : {size_t(1), size_t(480), size_t(481)}) {
    std::vector<int> seen;
    const vi::ModelRunner recording = [&](const std::vector<float>& erb, const std::vector<float>& spec, int frames,
                                          std::vector<float>* mask, std::vector<float>* coefficients, QString* error) {
      seen.push_back(frames);
      // Per frame the runner receives 32 band values and 192 numbers for the spectrum, two for
      // each of 96 bins.
      EXPECT_EQ(erb.size(), size_t(frames) * 32);
      EXPECT_EQ(spec.size(), size_t(frames) * 192);
      return identityRunner(erb, spec, frames, mask, coefficients, error);
    };
    EXPECT_EQ(vi::process(noise(n), tables, recording, {}, nullptr, nullptr).size(), n);
    EXPECT_EQ(seen, std::vector<int>{n == 481 ? 3 : 2}) << n;
  }

  // 6500 frames: three chunks with 200 frames before and 8 after.
  std::vector<int> chunkFrames;
  const vi::ModelRunner counting = [&](const std::vector<float>& erb, const std::vector<float>& spec, int frames,
                                       std::vector<float>* mask, std::vector<float>* coefficients, QString* error) {
    chunkFrames.push_back(frames);
    return identityRunner(erb, spec, frames, mask, coefficients, error);
  };
  std::vector<double> reports;
  // 3119520 is 6499 * 480, which with the extra frame makes 6500.
  const std::vector<float> long_ = noise(3119520);
  const std::vector<float> kept =
      vi::process(long_, tables, counting, [&](double p) { reports.push_back(p); }, nullptr, nullptr);
  // Each chunk yields up to 3000 new frames. The first has none before it: 3000 + 8. The second
  // has both sides: 200 + 3000 + 8. The last has 500 left and none after: 200 + 500.
  EXPECT_EQ(chunkFrames, (std::vector<int>{3008, 3208, 700}));
  ASSERT_EQ(kept.size(), long_.size());
  // A step of 997 samples keeps the check short while it still lands at changing positions within
  // the 480-sample frames.
  for (size_t i = 0; i < kept.size(); i += 997) ASSERT_NEAR(kept[i], long_[i], 1e-5) << i;
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.front(), 0.0);
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);

  std::atomic<uint8_t> cancel{1};
  QString error = QStringLiteral("untouched");
  // Cancelling and failing both return an empty result. The untouched error text is what lets a
  // caller tell them apart.
  EXPECT_TRUE(vi::process(noise(4800), tables, counting, {}, &cancel, &error).empty());
  EXPECT_EQ(error, QStringLiteral("untouched"));
}

TEST_F(VoiceIsolatorTest, RunsTheInstalledNetwork) {
  std::vector<float> signal = noise(48000);
  QString error;
  // No models folder has been set up yet, so this fails before any network is loaded.
  EXPECT_TRUE(vi::isolate(signal, {}, nullptr, &error).empty());
  EXPECT_EQ(error, QStringLiteral("The voice model is not downloaded yet."));

  ASSERT_TRUE(installIsolatorStandIns(root_.path()));
  const std::vector<float> isolated = vi::isolate(signal, {}, nullptr, &error);
  ASSERT_EQ(isolated.size(), signal.size()) << qPrintable(error);
  for (size_t i = 0; i < signal.size(); i += 101) ASSERT_NEAR(isolated[i], signal[i], 1e-5) << i;

  // Replaces the network in the same root; the next call must notice the new file and not go on
  // with the one it ran before.
  ASSERT_TRUE(installIsolatorStandIns(root_.path(), QStringLiteral("wrong-count")));
  EXPECT_TRUE(vi::isolate(signal, {}, nullptr, &error).empty());
  EXPECT_EQ(error, QStringLiteral("The voice model did not run: unexpected output shape"));

  // A network file cut short cannot be loaded.
  ASSERT_TRUE(installIsolatorStandIns(root_.path()));
  const QString network = QDir(voiceModelFolder()).filePath(QStringLiteral("deepfilter.onnx"));
  QFile::resize(network, QFileInfo(network).size() / 2);
  std::vector<ModelFile> rows = voiceModelFiles();
  // The row is updated to match the shortened file. Otherwise verification would reject it first,
  // and the loading error would not be reached.
  rows[0].size = QFileInfo(network).size();
  rows[0].sha256 = QString::fromLatin1(fileSha256Hex(network));
  setVoiceModelFilesForTesting(rows, QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(vi::isolate(signal, {}, nullptr, &error).empty());
  EXPECT_TRUE(error.startsWith(QStringLiteral("The voice model cannot be loaded: "))) << qPrintable(error);
}

// A static list, so that the hook lambda can record into it without capturing anything. It
// outlives a test and must be cleared before use.
std::vector<int>& readBlocks() {
  static std::vector<int> blocks;
  return blocks;
}

TEST_F(VoiceIsolatorTest, TheJobWritesTheVoiceOfTheWholeFile) {
  ASSERT_TRUE(installIsolatorStandIns(root_.path()));
  const QString source = root_.filePath(QStringLiteral("take.wav"));
  // Ten seconds at 48000 Hz in stereo, 480000 frames. A sox that cannot be started gives a
  // non-zero result and stops the test here.
  ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                                      QStringLiteral("-c"), QStringLiteral("2"), source,
                                                      QStringLiteral("synth"), QStringLiteral("10"),
                                                      QStringLiteral("sine"), QStringLiteral("300"),
                                                      QStringLiteral("vol"), QStringLiteral("0.3")}),
            0);
  const ImportOutcome imported = checkImportFile(source);
  ASSERT_TRUE(imported.ok) << qPrintable(imported.error);
  const MediaItem item = imported.item;
  std::atomic<double> progress{0};
  std::atomic<uint8_t> cancel{0};
  QString error;
  readBlocks().clear();
  setIsolationBlockHookForTesting([](int frames) { readBlocks().push_back(frames); });
  const QString output = root_.filePath(QStringLiteral("voice.wav"));
  ASSERT_TRUE(isolateMediaVoice(item, &progress, &cancel, &error, output)) << qPrintable(error);
  // Removed before the short and cancelled runs below, so the list holds the blocks of the full
  // run alone.
  setIsolationBlockHookForTesting(nullptr);
  // The source is read in blocks of at most 192000 frames, four seconds each; the last holds the
  // remaining 96000.
  EXPECT_EQ(readBlocks(), (std::vector<int>{192000, 192000, 96000}));
  EXPECT_DOUBLE_EQ(progress.load(), 1.0);
  QFile wav(output);
  ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
  const QByteArray bytes = wav.readAll();
  // A 44-byte header, then 4 bytes per frame: two channels of 16 bits.
  ASSERT_EQ(bytes.size(), 44 + 480000 * 4);
  EXPECT_EQ(bytes.mid(22, 2), QByteArray("\x02\x00", 2));  // two channels
  EXPECT_EQ(bytes.mid(24, 4), QByteArray("\x80\xBB\x00\x00", 4));  // 48000 Hz
  // Bytes 0 and 1 of a frame are the left sample and bytes 2 and 3 the right, and both must carry
  // the same voice.
  for (int frame = 0; frame < 480000; frame += 1009) ASSERT_EQ(bytes.mid(44 + frame * 4, 2), bytes.mid(46 + frame * 4, 2));

  // Durations too short for one sample, and a cancel while reading.
  MediaItem tiny = item;
  // 20 microseconds at 48000 Hz are 0.96 samples, which rounds down to none. 21 microseconds are
  // 1.008, which gives one sample and a file of 48 bytes.
  tiny.info.durationUs = 20;
  EXPECT_FALSE(isolateMediaVoice(tiny, &progress, &cancel, &error, output));
  EXPECT_EQ(error, item.name + QStringLiteral(" has no sound to read."));
  tiny.info.durationUs = 21;
  const QString one = root_.filePath(QStringLiteral("one.wav"));
  EXPECT_TRUE(isolateMediaVoice(tiny, &progress, &cancel, &error, one)) << qPrintable(error);
  EXPECT_EQ(QFileInfo(one).size(), 44 + 4);

  const QString cancelled = root_.filePath(QStringLiteral("cancelled.wav"));
  cancel = 1;
  // The text from the 20-microsecond case is still in here and would hide whether the cancelled
  // run wrote one.
  error.clear();
  EXPECT_FALSE(isolateMediaVoice(item, &progress, &cancel, &error, cancelled));
  EXPECT_TRUE(error.isEmpty());
  // A cancelled job must not leave a partial file at the output path.
  EXPECT_FALSE(QFileInfo::exists(cancelled));
}

}  // namespace
}  // namespace kd
