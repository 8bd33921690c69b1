/*
 * Runs recognizeSpeech over generated speech, noise and silence, and checks the SpeechResult it
 * returns. The fixture prepares a model path and a thread count in options before a test body
 * starts, and a test replaces the path when it needs a bad model. Since the recognised text is
 * meaningless, the checks look at timing, ranges, flags, messages and the log.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <thread>

#include "app/core/log.h"
#include "ml/speech/speech_fixtures.h"
#include "ml/speech/speech_recognition.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// whisper.cpp with the generated random-weight model: the words are meaningless, but the real
// loader, encoder, decoder and alignment run.
class WhisperRecognition : public ::testing::Test {
 protected:
  // A failed ASSERT here also keeps the test body from running, so no test starts with an empty
  // model path.
  void SetUp() override {
    model = installGeneratedModel();
    ASSERT_FALSE(model.isEmpty()) << "the generated model is missing (ctest fixture speech_model)";
    options.modelPath = model;
    options.threads = 2;
  }
  void TearDown() override { forgetGeneratedModel(); }

  QString model;
  SpeechOptions options;
};

TEST_F(WhisperRecognition, SpeechGivesTimedWordsAndOneLogLine) {
  const std::vector<float> samples = wavSamples(spokenWav());
  ASSERT_GE(samples.size(), 8000u);
  const QString logFolder = scratchDir() + QStringLiteral("/whisper-log");
  Log::install(logFolder);
  double lastProgress = 0;
  const SpeechResult result = recognizeSpeech(samples, options, [&](double f) { lastProgress = f; }, nullptr);
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_DOUBLE_EQ(lastProgress, 1.0);
  EXPECT_FALSE(result.language.isEmpty());
  EXPECT_GE(result.certainty, 0.0);
  EXPECT_LE(result.certainty, 1.0);
  // Durations must be above zero and at most 1.2 s. Starts may be equal but must not go back. An
  // empty word list passes as well, because the random model may produce no words.
  for (size_t i = 0; i < result.words.size(); ++i) {
    const TranscriptWord& word = result.words[i];
    EXPECT_GT(word.endUs - word.startUs, 0) << i;
    EXPECT_LE(word.endUs - word.startUs, 1200000) << i;
    if (i > 0) {
      EXPECT_GE(word.startUs, result.words[i - 1].startUs) << i;
    }
  }

  QFile log(Log::filePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QRegularExpression line(
      QStringLiteral("speech: ggml-tiny\\.bin, language [a-z]+, [0-9]+\\.[0-9] s of sound, certainty [0-9]\\.[0-9]{3}"));
  EXPECT_EQ(QString::fromUtf8(log.readAll()).count(line), 1);
}

TEST_F(WhisperRecognition, ACancelFromAnotherThreadAfterTheFirstPieceStopsIt) {
  // At 16000 samples a second, more than 320000 samples is over 20 s, so firstPiece (240800
  // samples, 15.05 s) stays below about 0.75 and leaves sound to cancel.
  const std::vector<float> samples = wavSamples(longSpokenWav());
  ASSERT_GT(samples.size(), 320000u);
  std::atomic<double> progress{0};
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  // The first piece ends 15.05 s in at the earliest: the second piece's first report is past that.
  const double firstPiece = 240800.0 / double(samples.size());
  // The watcher also leaves its loop on done. Without that, a recognition that returned before
  // reaching firstPiece would leave join() waiting forever.
  std::thread watcher([&] {
    while (!done && progress.load() < firstPiece) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    cancel = true;
  });
  const SpeechResult result = recognizeSpeech(samples, options, [&](double f) { progress = f; }, &cancel);
  done = true;
  watcher.join();
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_TRUE(result.words.empty());
}

TEST_F(WhisperRecognition, ADamagedModelFileIsRefused) {
  const QString damaged = scratchDir() + QStringLiteral("/damaged/ggml-tiny.bin");
  QDir().mkpath(scratchDir() + QStringLiteral("/damaged"));
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  QByteArray noise(1024, '\0');
  // The fixed seed gives the same 256 words of noise in each run, filling the 1024 bytes exactly.
  QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
  file.write(noise);
  file.close();
  options.modelPath = damaged;
  const SpeechResult result = recognizeSpeech(std::vector<float>(16000, 0.f), options, {}, nullptr);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, QStringLiteral("The speech model could not be loaded (damaged download?)."));

  // The good path goes back in so that the damaged file cannot cause the next error. 7999 samples
  // is one short of the 8000 (half a second) that the first test requires of its sound.
  options.modelPath = model;
  const SpeechResult short_ = recognizeSpeech(std::vector<float>(7999, 0.f), options, {}, nullptr);
  EXPECT_EQ(short_.error, QStringLiteral("There is not enough audio to recognise."));
}

}  // namespace
}  // namespace kd::test
