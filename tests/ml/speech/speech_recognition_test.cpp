#include <gtest/gtest.h>

#include <QFile>
#include <QThread>
#include <thread>

#include "app/core/shared_settings.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/scripted_runner.h"
#include "ml/speech/speech_prompts.h"
#include "ml/speech/speech_recognition.h"
#include "ml/speech/whisper_runner.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

constexpr int kText = 100;                              // any id below the end-of-text token
constexpr int kSpecial = ScriptedRunner::kEndOfText + 5;  // a timestamp or language token

// A model file whose name selects the tiny alignment heads; the scripted runner never reads it.
QString modelFile(const QString& name = QStringLiteral("ggml-tiny.bin")) {
  const QString path = scratchDir() + QLatin1Char('/') + name;
  QFile file(path);
  if (!file.exists() && file.open(QIODevice::WriteOnly)) file.write("model");
  return path;
}

// Steady sound (no pauses, so the word clean-up keeps every start) with a silent 100 ms at 17.5 s,
// where the first piece ends: pieces [0, 280800) and [280800, 400000).
std::vector<float> twoPieces() {
  // 25 s are over the 20 s limit for one piece, so there must be a cut. It falls in the middle of
  // the silence, at 280000 + 800, and the 119200 samples left fit into one piece.
  std::vector<float> samples(400000, 0.1f);
  std::fill(samples.begin() + 280000, samples.begin() + 281600, 0.f);
  return samples;
}

// Reports every processor feature as present, so the loop gets past its check on any machine. The
// runner's records, the progress list and the cancel flag last for the whole test and add up over
// several recognise() calls.
class SpeechRecognitionLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    setCpuFeaturesForTesting(CpuFeatures{true, true, true, true});
    options.modelPath = modelFile();
    options.threads = 2;
  }
  // The override is process-wide, and nullopt removes it for the tests that follow.
  void TearDown() override { setCpuFeaturesForTesting(std::nullopt); }

  SpeechResult recognise(const std::vector<float>& samples) {
    return recognizeSpeechWith(runner, samples, options, [this](double f) { progress.push_back(f); }, &cancel);
  }

  ScriptedRunner runner;
  SpeechOptions options;
  std::atomic<bool> cancel{false};
  std::vector<double> progress;
};

TEST_F(SpeechRecognitionLoop, PiecesRunInOrderWithTheirTimesProgressAndCertainty) {
  // The tokens with kSpecial or without an aligned time are there to be passed over. " Hello" is
  // aligned at tick 104 although its segment starts at 100, so the two sources of a start can be
  // told apart.
  runner.answers = {
      answer({segment(100, 130, " Hello", {textToken(kText, " Hello", 0.9f, 104), textToken(kSpecial, "", 0.1f, 5)})},
             "en"),
      answer({segment(20, 320, " world,", {textToken(kText, " world", 0.5f), textToken(kText, ",", 0.05f, 25)}),
              segment(320, 330, ".", {textToken(kText, ".", 0.1f, 321)})},
             "en"),
  };
  const SpeechResult result = recognise(twoPieces());
  ASSERT_TRUE(result.ok) << result.error.toStdString();
  EXPECT_TRUE(result.error.isEmpty());
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0].count, 280800u);
  EXPECT_EQ(runner.runs[1].count, 400000u - 280800u);
  EXPECT_EQ(runner.runs[0].language, QByteArray("auto"));
  EXPECT_EQ(runner.runs[1].language, QByteArray("en"));  // the found language from then on
  EXPECT_EQ(runner.runs[0].threads, 2);
  EXPECT_EQ(runner.runs[0].beamSize, 5);
  // The model is loaded once and serves both pieces.
  EXPECT_EQ(runner.loads, 1);
  EXPECT_EQ(runner.loadedHeads, SpeechAlignmentHeads::Tiny);
  EXPECT_EQ(result.language, QStringLiteral("en"));

  // Each word starts at the aligned time of its first text token that has one (the comma's for
  // "world,"); the second piece's times count from its first sample (280800 / 160 = 1755 ticks).
  ASSERT_EQ(result.words.size(), 2u);
  EXPECT_EQ(result.words[0].text, QStringLiteral("Hello"));
  EXPECT_EQ(result.words[0].startUs, 1040000);
  // The second segment's "." has no leading space, so it joins the word before it, across the
  // segment border.
  EXPECT_EQ(result.words[1].text, QStringLiteral("world,."));
  EXPECT_EQ(result.words[1].startUs, (25 + 1755) * 10000);
  // The segment runs for 3 s, from tick 20 to 320, but a word piece is held to 1.2 s.
  EXPECT_LE(result.words[1].endUs - result.words[1].startUs, 1200000);
  // The comma's low probability does not lower the word's certainty but counts for the run's.
  EXPECT_DOUBLE_EQ(result.words[0].certainty, double(0.9f));
  // The probabilities are floats, so the expected value is widened from a float too; 0.9 written
  // as a double would not be equal to 0.9f.
  EXPECT_DOUBLE_EQ(result.words[1].certainty, double(0.5f));
  // The mean of the four text tokens, 1.55 / 4 = 0.3875. The special token's 0.1 is left out.
  EXPECT_NEAR(result.certainty, (0.9 + 0.5 + 0.05 + 0.1) / 4, 1e-6);

  // The first piece is 0.702 of the sound. Each run reports 50 and 100 percent, which gives 0.351,
  // 0.702, 0.851 and 1.0, and a closing 1.0 makes five.
  const double share = 280800.0 / 400000.0;
  ASSERT_EQ(progress.size(), 5u);
  EXPECT_NEAR(progress[0], share / 2, 1e-9);
  EXPECT_NEAR(progress[1], share, 1e-9);
  EXPECT_NEAR(progress[2], share + (1 - share) / 2, 1e-9);
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST(SpeechWordPieces, TimesComeFromAlignedTokensOrSegmentsAndStayWithinOnePointTwoSeconds) {
  double sum = 0;
  qint64 count = 0;
  // One case per segment: 3 s long with an aligned time on its special token alone, aligned on its
  // text, and ending before it starts.
  const std::vector<SpeechSegment> segments{
      segment(100, 400, " long", {textToken(kSpecial, "", 0.2f, 90), textToken(kText, " long", 0.8f)}),
      segment(400, 410, " next", {textToken(kText, " next", 0.6f, 405)}),
      segment(500, 490, " back", {textToken(kText, " back", 0.7f)}),
  };
  // The offset of 1600 samples is 100 ms, the 10 ticks added to the expected times below.
  const std::vector<TranscriptWord> aligned =
      wordPiecesFromSegments(segments, ScriptedRunner::kEndOfText, true, 1600, &sum, &count);
  ASSERT_EQ(aligned.size(), 3u);
  // The special token's aligned time is not used; the next segment's aligned start ends the piece.
  EXPECT_EQ(aligned[0].startUs, (100 + 10) * 10000);
  EXPECT_EQ(aligned[0].endUs, (220 + 10) * 10000);  // 405 is beyond 1.2 s after 100
  EXPECT_EQ(aligned[1].startUs, (405 + 10) * 10000);
  EXPECT_EQ(aligned[1].endUs, (500 + 10) * 10000);  // the next segment's start (its t0: no aligned time)
  EXPECT_EQ(aligned[2].endUs, (501 + 10) * 10000);   // an end before the start becomes start + 10 ms
  // The special token adds neither to the count nor to the sum.
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(sum, 0.8 + 0.6 + 0.7, 1e-6);

  const std::vector<TranscriptWord> plain =
      wordPiecesFromSegments(segments, ScriptedRunner::kEndOfText, false, 0, &sum, &count);
  EXPECT_EQ(plain[0].startUs, 1000000);
  EXPECT_EQ(plain[0].endUs, 2200000);  // a 3 s segment ends 1.2 s after its start
  // With alignment off the start is the segment's 400 ticks, not the token's 405.
  EXPECT_EQ(plain[1].startUs, 4000000);
  EXPECT_EQ(plain[1].endUs, 4100000);
}

TEST_F(SpeechRecognitionLoop, AutoWithFillersRunsTheFirstPieceWithSpeechAgainInItsLanguage) {
  options.keepFillers = true;
  options.words = QStringLiteral("Kadrelino");
  // The piece without speech settles no language, so the second piece still runs as "auto". Its
  // answer names German, and the same piece then runs again with the German fillers in its prompt.
  runner.answers = {
      answer({}, ""),  // the first piece has no speech
      answer({segment(10, 40, " Hello", {textToken(kText, " Hello", 0.2f)})}, "de"),
      answer({segment(10, 40, " Hallo", {textToken(kText, " Hallo", 0.8f)})}, "de"),
  };
  const SpeechResult result = recognise(twoPieces());
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(runner.runs.size(), 3u);
  // Filler prompts depend on the language, so while that is unknown the prompt holds the user's
  // words alone.
  EXPECT_EQ(runner.runs[0].prompt, QStringLiteral("Kadrelino. "));
  // The pieces differ in length, 280800 against 119200 samples, so equal counts mean the same
  // piece.
  EXPECT_EQ(runner.runs[1].count, runner.runs[2].count);
  EXPECT_EQ(runner.runs[1].firstSample, runner.runs[2].firstSample);
  EXPECT_EQ(runner.runs[2].prompt, fillerPrompts(QStringLiteral("de")) + QStringLiteral(" Kadrelino. "));
  EXPECT_EQ(runner.runs[2].language, QByteArray("de"));
  ASSERT_EQ(result.words.size(), 1u);  // only the second run of that piece counts
  EXPECT_EQ(result.words[0].text, QStringLiteral("Hallo"));
  // Had the first run of the piece counted too, the mean of 0.2 and 0.8 would be 0.5.
  EXPECT_NEAR(result.certainty, 0.8, 1e-6);
  EXPECT_EQ(result.language, QStringLiteral("de"));
}

TEST_F(SpeechRecognitionLoop, AGivenLanguageUsesItsFillerPromptFromTheStartAndRunsNothingTwice) {
  options.keepFillers = true;
  options.language = QStringLiteral("de");
  // One answer for two pieces: the runner returns no segments for the second, and the word from
  // the first stays.
  runner.answers = {answer({segment(10, 40, " Hallo", {textToken(kText, " Hallo", 0.8f)})}, "de")};
  const SpeechResult result = recognise(twoPieces());
  ASSERT_TRUE(result.ok);
  ASSERT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(runner.runs[0].prompt, fillerPrompts(QStringLiteral("de")) + QLatin1Char(' '));
  EXPECT_EQ(runner.runs[0].language, QByteArray("de"));
  EXPECT_EQ(result.words.size(), 1u);
}

TEST_F(SpeechRecognitionLoop, NoSegmentsIsOkWithNoWordsAndTheRequestedLanguage) {
  const SpeechResult result = recognise(twoPieces());
  EXPECT_TRUE(result.ok);
  EXPECT_TRUE(result.words.empty());
  // With no tokens there is nothing to average, and the certainty is zero.
  EXPECT_EQ(result.certainty, 0.0);
  EXPECT_EQ(result.language, QStringLiteral("auto"));
  EXPECT_FALSE(runner.runs[0].hasPrompt);  // neither fillers nor words: no prompt at all
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(SpeechRecognitionLoop, ThreadsComeFromTheRequestThenTheEnvironmentThenTheProcessor) {
  struct Case {
    int threads;
    const char* environment;  // null: unset
    int expected;
  };
  const int ideal = std::max(1, QThread::idealThreadCount());
  // A request above zero wins over the environment. "0" and "x" are no usable number and fall
  // through to the processor's count, and a request of -1 is treated like 0.
  const Case cases[] = {{0, "3", 3}, {0, "0", ideal}, {0, "x", ideal}, {-1, nullptr, ideal}, {4, "3", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment ? c.environment : "unset");
    if (c.environment)
      qputenv("KADRELINO_WHISPER_THREADS", c.environment);
    else
      qunsetenv("KADRELINO_WHISPER_THREADS");
    options.threads = c.threads;
    // The runner keeps its records between calls, and the check below expects this call's run
    // alone.
    runner.runs.clear();
    // Half a second, the shortest sound that is accepted, which makes a single piece.
    ASSERT_TRUE(recognise(std::vector<float>(8000, 0.1f)).ok);
    ASSERT_EQ(runner.runs.size(), 1u);
    EXPECT_EQ(runner.runs[0].threads, c.expected);
  }
  qunsetenv("KADRELINO_WHISPER_THREADS");
}

TEST_F(SpeechRecognitionLoop, ACancelFromAnotherThreadDuringTheSecondPieceGivesNoWords) {
  runner.answers = {answer({segment(10, 40, " Hello", {textToken(kText, " Hello", 0.8f)})}, "en")};
  runner.duringRun = [this](int run, const std::atomic<bool>* flag) {
    // The runner must get the caller's own flag; a copy would not see a cancel raised while it
    // runs.
    ASSERT_EQ(flag, &cancel);
    // The join puts the cancel inside the second run, after the first piece has already given a
    // word.
    if (run == 2) std::thread([this] { cancel = true; }).join();
  };
  const SpeechResult result = recognise(twoPieces());
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.error.isEmpty());
  EXPECT_TRUE(result.words.empty());
  EXPECT_EQ(runner.runs.size(), 2u);
}

TEST_F(SpeechRecognitionLoop, FailuresOfTheLibraryDiscardEarlierPieces) {
  // This word is found before the second piece fails, so the empty word list below shows that it
  // was thrown away.
  const SpeechRunAnswer first = answer({segment(10, 40, " Hello", {textToken(kText, " Hello", 0.8f)})}, "en");
  SpeechRunAnswer threw;
  threw.exceptionText = QStringLiteral("out of memory");
  SpeechRunAnswer code;
  code.code = 7;
  struct Case {
    SpeechRunAnswer second;
    QString error;
  };
  // An exception's text and a non-zero return code reach the user as different messages.
  const Case cases[] = {{threw, QStringLiteral("Speech recognition stopped: out of memory")},
                        {code, QStringLiteral("Speech recognition failed (code 7).")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.toStdString());
    // Assigning replaces the whole queue, so nothing from the case before is left in it.
    runner.answers = {first, c.second};
    const SpeechResult result = recognise(twoPieces());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(result.words.empty());
  }
  runner.loadError = QStringLiteral("The speech model could not be loaded: bad file");
  // A load failure is passed on word for word.
  EXPECT_EQ(recognise(twoPieces()).error, runner.loadError);
}

TEST_F(SpeechRecognitionLoop, RefusalsComeBeforeAnyRun) {
  setCpuFeaturesForTesting(CpuFeatures{true, true, true, false});
  SpeechResult result = recognise(twoPieces());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, speechRecognitionUnsupportedMessage(CpuFeatures{true, true, true, false}));
  EXPECT_TRUE(result.error.startsWith(QStringLiteral("Speech recognition needs a processor with AVX2")));
  // Put back so that the next refusal has a single cause.
  setCpuFeaturesForTesting(CpuFeatures{true, true, true, true});

  options.modelPath = scratchDir() + QStringLiteral("/no-such-model.bin");
  result = recognise(twoPieces());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, QStringLiteral("The speech model is not installed."));
  options.modelPath = modelFile();

  // One sample short of the 8000 that make half a second.
  result = recognise(std::vector<float>(7999, 0.1f));
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, QStringLiteral("There is not enough audio to recognise."));
  // None of the three refusals got as far as loading the model. This has to stand before the
  // accepted call below, which does load it.
  EXPECT_EQ(runner.loads, 0);
  EXPECT_TRUE(runner.runs.empty());
  EXPECT_TRUE(recognise(std::vector<float>(8000, 0.1f)).ok);
}

TEST(SpeechProcessor, EveryFeatureIsNeeded) {
  EXPECT_TRUE(speechRecognitionUnsupportedMessage(CpuFeatures{true, true, true, true}).isEmpty());
  for (int missing = 0; missing < 4; ++missing) {
    // Exactly one feature is missing in each round: for 0 the first, for 3 the last.
    CpuFeatures features{missing != 0, missing != 1, missing != 2, missing != 3};
    EXPECT_FALSE(speechRecognitionUnsupportedMessage(features).isEmpty()) << missing;
  }
  EXPECT_TRUE(speechRecognitionBuiltIn());
  // The build machine runs the tests, so it has what the library was built for.
  EXPECT_TRUE(speechRecognitionUnsupportedMessage(cpuHasAvx2()).isEmpty());
}

TEST(SpeechModelKind, TheFileNameChoosesTheAlignmentHeads) {
  struct Case {
    const char* name;
    SpeechAlignmentHeads heads;
  };
  // The rows cover what could mislead the match: a folder in front, capital letters, and ".en",
  // which selects its own heads for medium, small and tiny but changes nothing for turbo.
  const Case cases[] = {
      {"ggml-medium.en.bin", SpeechAlignmentHeads::MediumEn},
      {"/models/GGML-MEDIUM.bin", SpeechAlignmentHeads::Medium},
      {"ggml-large-v3-turbo-q8_0.bin", SpeechAlignmentHeads::LargeV3Turbo},
      {"ggml-large-v3-turbo.en.bin", SpeechAlignmentHeads::LargeV3Turbo},
      {"ggml-small.en.bin", SpeechAlignmentHeads::SmallEn},
      {"ggml-base.bin", SpeechAlignmentHeads::Base},
      {"ggml-tiny.bin", SpeechAlignmentHeads::Tiny},
      {"ggml-tiny.en.bin", SpeechAlignmentHeads::TinyEn},
      {"model.bin", SpeechAlignmentHeads::None},
  };
  for (const Case& c : cases) EXPECT_EQ(speechAlignmentHeads(QString::fromLatin1(c.name)), c.heads) << c.name;

  const whisper_context_params defaults = whisper_context_default_params();
  const whisper_context_params none = speechContextParams(SpeechAlignmentHeads::None);
  EXPECT_FALSE(none.use_gpu);
  EXPECT_FALSE(none.dtw_token_timestamps);
  EXPECT_EQ(none.dtw_aheads_preset, WHISPER_AHEADS_NONE);
  // Without alignment heads the library's own default for flash attention is kept.
  EXPECT_EQ(none.flash_attn, defaults.flash_attn);
  const whisper_context_params medium = speechContextParams(SpeechAlignmentHeads::MediumEn);
  EXPECT_FALSE(medium.use_gpu);
  // whisper.cpp cannot compute its aligned token times with flash attention on, so the two
  // settings have to change together.
  EXPECT_FALSE(medium.flash_attn);
  EXPECT_TRUE(medium.dtw_token_timestamps);
  EXPECT_EQ(medium.dtw_aheads_preset, WHISPER_AHEADS_MEDIUM_EN);
  EXPECT_EQ(speechContextParams(SpeechAlignmentHeads::LargeV3Turbo).dtw_aheads_preset, WHISPER_AHEADS_LARGE_V3_TURBO);
}

TEST(SpeechRecogniserHook, AStandInAnswersTheWholeCallWithResolvedOptions) {
  InstalledFake installed;
  installed.fake->words = {{QStringLiteral("hi"), 0, 500000, 0.9}};
  installed.fake->language = QStringLiteral("en");
  // options.words is left empty, so the words have to come from this setting.
  setSpeechWordsSetting(QStringLiteral("Kadrelino, Digga"));
  qputenv("KADRELINO_WHISPER_THREADS", "3");
  SpeechOptions options;
  options.modelPath = QStringLiteral("/m.bin");  // no file needed: the stand-in replaces whisper
  options.language.clear();
  double progress = 0;
  const SpeechResult result =
      recognizeSpeech(std::vector<float>(16000, 0.f), options, [&](double f) { progress = f; }, nullptr);
  // The variable and the setting are cleared before the checks, because a failed ASSERT leaves the
  // test early and would carry them into later tests.
  qunsetenv("KADRELINO_WHISPER_THREADS");
  setSpeechWordsSetting(QString());
  EXPECT_TRUE(result.ok);
  ASSERT_EQ(result.words.size(), 1u);
  EXPECT_DOUBLE_EQ(progress, 1.0);
  EXPECT_EQ(installed.fake->lastOptions.threads, 3);
  EXPECT_EQ(installed.fake->lastOptions.words, QStringLiteral("Kadrelino, Digga"));
  EXPECT_EQ(installed.fake->lastOptions.language, QStringLiteral("auto"));

  EXPECT_EQ(recognizeSpeech(std::vector<float>(7999, 0.f), options, {}, nullptr).error,
            QStringLiteral("There is not enough audio to recognise."));
  setCpuFeaturesForTesting(CpuFeatures{false, false, false, true});
  EXPECT_FALSE(recognizeSpeech(std::vector<float>(16000, 0.f), options, {}, nullptr).error.isEmpty());
  EXPECT_EQ(installed.fake->calls.load(), 1);
}

}  // namespace
}  // namespace kd::test
