#include <gtest/gtest.h>

#include "app/core/shared_settings.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/speech_recognition.h"

namespace kd::test {
namespace {

TEST(SpeechRecognition, WithoutARecogniserItRefusesPlainly) {
  installBuiltInSpeechRecognition();
  const QString refusal =
      QStringLiteral("Automatic captions need speech recognition, which this version of Kadrelino does not have yet.");
  EXPECT_EQ(speechRecognitionUnsupportedMessage(), refusal);
  const SpeechResult result = recognizeSpeech(std::vector<float>(32000, 0.f), {}, {}, nullptr);
  EXPECT_EQ(result.error, refusal);
  EXPECT_TRUE(result.words.empty());
}

TEST(SpeechRecognition, TheProcessorCheckOnlySpeaksWithARecogniser) {
  InstalledFake installed;
  EXPECT_TRUE(speechRecognitionUnsupportedMessage().isEmpty());
  setProcessorHasAvx2ForTesting(false);
  EXPECT_TRUE(speechRecognitionUnsupportedMessage().startsWith(QStringLiteral("Speech recognition needs a processor with AVX2")));
  EXPECT_TRUE(recognizeSpeech(std::vector<float>(32000, 0.f), {}, {}, nullptr).error.contains(QStringLiteral("AVX2")));
  EXPECT_EQ(installed.fake->calls.load(), 0);
}

TEST(SpeechRecognition, OptionsAreResolvedAndTooLittleAudioIsRefused) {
  InstalledFake installed;
  installed.fake->words = {{QStringLiteral(" hi"), 0, 500000, 0.9}};
  installed.fake->language = QStringLiteral("en");
  setSpeechWordsSetting(QStringLiteral("Kadrelino, Digga"));
  qputenv("KADRELINO_WHISPER_THREADS", "3");
  SpeechOptions options;
  options.modelPath = QStringLiteral("/m.bin");
  double progress = 0;
  const SpeechResult result = recognizeSpeech(std::vector<float>(16000, 0.f), options, [&](double f) { progress = f; }, nullptr);
  qunsetenv("KADRELINO_WHISPER_THREADS");
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_EQ(result.language, QStringLiteral("en"));
  ASSERT_EQ(result.words.size(), 1u);
  EXPECT_DOUBLE_EQ(progress, 1.0);
  EXPECT_EQ(installed.fake->lastOptions.threads, 3);
  EXPECT_EQ(installed.fake->lastOptions.words, QStringLiteral("Kadrelino, Digga"));
  EXPECT_EQ(installed.fake->lastOptions.beamWidth, 5);
  EXPECT_EQ(installed.fake->lastOptions.language, QStringLiteral("auto"));
  EXPECT_EQ(installed.fake->lastOptions.modelPath, QStringLiteral("/m.bin"));

  EXPECT_EQ(recognizeSpeech(std::vector<float>(100, 0.f), options, {}, nullptr).error,
            QStringLiteral("There is not enough audio to recognise."));
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(recognizeSpeech(std::vector<float>(16000, 0.f), options, {}, &cancel).cancelled);
  EXPECT_EQ(installed.fake->calls.load(), 1);
  setSpeechWordsSetting(QString());
}

}  // namespace
}  // namespace kd::test
