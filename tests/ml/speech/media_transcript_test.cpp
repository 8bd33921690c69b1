/*
 * Runs transcribeMedia on real files and checks what reaches the caller: refusals, words,
 * language, progress, errors and cancels. The files come from fileItem, which has ffmpeg make them
 * in the scratch folder, and decoding them is real. Recognition is answered by the fake that each
 * test installs first, so a test sets the fake's words or error, runs an item through, and
 * compares the transcript with what the fake was given and gave back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "ml/speech/fake_recogniser.h"
#include "ml/speech/media_transcript.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

// ffmpeg is skipped when there are no arguments or the file is already there, so several tests can
// share one tone. The sound flag and the 3 s duration are written into the item, not read from the
// file, which lets a test describe a file wrongly.
MediaItem fileItem(const QString& name, const QStringList& ffmpegArguments, bool hasAudio) {
  MediaItem item;
  item.id = name;
  item.name = name;
  item.path = scratchDir() + QLatin1Char('/') + name;
  if (!ffmpegArguments.isEmpty() && !QFile::exists(item.path)) {
    EXPECT_TRUE(runFfmpeg(ffmpegArguments + QStringList{item.path}));
  }
  item.info.hasAudio = hasAudio;
  item.info.durationUs = 3000000;
  return item;
}

MediaItem toneItem() {
  return fileItem(QStringLiteral("tone.wav"),
                  {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=440:sample_rate=48000"), QStringLiteral("-t"), QStringLiteral("3")},
                  true);
}

TEST(TranscribeMedia, ItemsWithoutSoundAreRefusedWithoutOpeningTheFile) {
  InstalledFake installed;
  MediaItem silent = fileItem(QStringLiteral("nowhere/clip.mp4"), {}, false);
  // With no arguments nothing was created, so a refusal that had opened the file would have to
  // report something else.
  ASSERT_FALSE(QFile::exists(silent.path));
  Transcript transcript = transcribeMedia(silent, {}, {}, nullptr);
  EXPECT_FALSE(transcript.ok);
  EXPECT_EQ(transcript.error, QStringLiteral("nowhere/clip.mp4 has no sound to transcribe."));
  // Sound with a duration of zero is refused with the same message as no sound at all.
  silent.info.hasAudio = true;
  silent.info.durationUs = 0;
  EXPECT_EQ(transcribeMedia(silent, {}, {}, nullptr).error, QStringLiteral("nowhere/clip.mp4 has no sound to transcribe."));

  // A file without an audio stream though its item says it has one: the decoder's message.
  const MediaItem video = fileItem(QStringLiteral("picture.mp4"),
                                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc2=size=64x64:rate=10"), QStringLiteral("-t"),
                                    QStringLiteral("1"), QStringLiteral("-an"), QStringLiteral("-c:v"),
                                    QStringLiteral("libx264")},
                                   true);
  transcript = transcribeMedia(video, {}, {}, nullptr);
  EXPECT_FALSE(transcript.ok);
  EXPECT_TRUE(transcript.error.endsWith(QStringLiteral("has no audio stream."))) << transcript.error.toStdString();
  // The count stays at zero over all three refusals, the decoder's included.
  EXPECT_EQ(installed.fake->calls.load(), 0);
}

TEST(TranscribeMedia, DecodingTakesTheFirstFifthOfTheProgressAndRecognitionTheRest) {
  InstalledFake installed;
  installed.fake->words = {{QStringLiteral("hi"), 0, 400000, 1.0}};
  installed.fake->language = QStringLiteral("en");
  std::vector<double> progress;
  SpeechOptions options;
  options.keepFillers = true;
  const Transcript transcript = transcribeMedia(toneItem(), options, [&](double f) { progress.push_back(f); }, nullptr);
  ASSERT_TRUE(transcript.ok) << transcript.error.toStdString();
  EXPECT_EQ(transcript.language, QStringLiteral("en"));
  EXPECT_EQ(transcript.words, installed.fake->words);
  // 3 s at 16 kHz are 48000 samples; the file itself holds 144000 at 48 kHz, so the count shows
  // that the sound was resampled.
  EXPECT_EQ(installed.fake->lastSampleCount, 48000u);
  EXPECT_TRUE(installed.fake->lastOptions.keepFillers);
  // 4 s blocks: the 3 s file is one, then the fake's two reports.
  ASSERT_EQ(progress.size(), 3u);
  // Decoding ends at 0.2 of the whole. A recogniser report of one half then lands at 0.2 + 0.8 *
  // 0.5 = 0.6.
  EXPECT_DOUBLE_EQ(progress[0], 0.2);
  EXPECT_DOUBLE_EQ(progress[1], 0.6);
  EXPECT_DOUBLE_EQ(progress[2], 1.0);
}

TEST(TranscribeMedia, NoSpeechIsOkAndFailuresAndCancelsCarryOver) {
  InstalledFake installed;
  Transcript transcript = transcribeMedia(toneItem(), {}, {}, nullptr);
  EXPECT_TRUE(transcript.ok);
  EXPECT_TRUE(transcript.words.empty());

  installed.fake->error = QStringLiteral("The speech model is not installed.");
  transcript = transcribeMedia(toneItem(), {}, {}, nullptr);
  EXPECT_FALSE(transcript.ok);
  EXPECT_EQ(transcript.error, installed.fake->error);
  installed.fake->error.clear();

  // Raised from another thread while the file is decoded: cancelled, no error, recognition never runs.
  std::atomic<bool> cancel{false};
  // The runs above have already raised the counter, so the test compares with its value here, not
  // with zero.
  const int callsBefore = installed.fake->calls.load();
  // The one decoding report is 0.2, and the 1e-9 allows for rounding. Joining the thread inside
  // the callback makes sure the flag is up before decoding goes on.
  transcript = transcribeMedia(
      toneItem(), {}, [&](double f) { if (f < 0.2 + 1e-9) std::thread([&cancel] { cancel = true; }).join(); }, &cancel);
  EXPECT_FALSE(transcript.ok);
  EXPECT_TRUE(transcript.cancelled);
  EXPECT_TRUE(transcript.error.isEmpty());
  EXPECT_EQ(installed.fake->calls.load(), callsBefore);

  // A cancel during recognition carries over too.
  installed.fake->waitForCancel = true;
  // The flag is still up from the case above and would end this run before recognition.
  cancel = false;
  std::thread raiser([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
  });
  transcript = transcribeMedia(toneItem(), {}, {}, &cancel);
  // A std::thread must be joined before it is destroyed, and the flag it writes to lives on this
  // stack.
  raiser.join();
  EXPECT_TRUE(transcript.cancelled);
  EXPECT_FALSE(transcript.ok);
  EXPECT_TRUE(transcript.error.isEmpty());
}

}  // namespace
}  // namespace kd::test
