// The Match Tempo dialog on the offscreen platform: a real analysis of a song and its cover made by
// sox, the texts it shows for each kind of result, the choices it hands to the command and closing
// it while the analysis still runs.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "audio/tempo_media.h"
#include "support/test_support.h"
#include "ui/editors/match_tempo_dialog.h"

namespace kd {
namespace {

// Tests a dialog that compares the beats and key of two clips and offers the choices for matching
// them. One test runs the real analysis on generated audio; another feeds made-up results straight
// into the dialog, so its wording and button state can be checked without waiting. The last covers
// the picture choice and deleting a dialog whose analysis is still running. Times are in
// microseconds, and clip a is the first of the pair, whose tempo is kept unless the user chooses
// otherwise.
constexpr qint64 kSecond = 1000000;

MatchTempoClip tempoClipOf(const QString& id, const QString& name, const QString& path, qint64 lengthUs) {
  MatchTempoClip clip;
  clip.clipId = id;
  clip.clipName = name;
  clip.mediaPath = path;
  clip.sourceLengthUs = lengthUs;
  return clip;
}

QString songA() { return test::chordsWithClicks(64.0); }
// The cover is the same song slowed to 0.8333 of its tempo, so 64 s becomes about 76.8 s, which
// the tests pass as 77. The pitch effect of sox counts in cents: 200 raises it by 2 semitones, the
// number the result text has to name.
QString coverB() {
  return test::soxVariant(songA(), QStringLiteral("cover-64"),
                          {QStringLiteral("tempo"), QStringLiteral("0.8333"), QStringLiteral("pitch"), QStringLiteral("200")});
}

// Builds a result by hand: 12 beats one second apart in the first clip, each 0.1 s later in the
// second. The flag startsPiece marks the beginning of a further piece, so pieces = 3 sets it on
// pairs 1 and 2 while pair 0 begins the first piece unmarked.
TempoMatchResult resultWith(int semitones, double secondBpm, int pieces = 1) {
  TempoMatchResult result;
  result.firstBpm = 120.0;
  result.secondBpm = secondBpm;
  result.semitones = semitones;
  result.alike = 0.9;
  for (int i = 0; i < 12; ++i) {
    result.pairs.push_back({i * kSecond, i * kSecond + kSecond / 10, i > 0 && i < pieces});
  }
  return result;
}

// The label is looked up by object name and used without a null check, so the dialog must keep a
// label of that name.
QString label(const MatchTempoDialog& dialog) {
  return dialog.findChild<QLabel*>(QStringLiteral("tempoResult"))->text();
}

TEST(MatchTempoDialog, AnalysesTheTwoClipsAndHandsOverTheChoices) {
  MatchTempoDialog dialog(tempoClipOf(QStringLiteral("a"), QStringLiteral("A"), songA(), 64 * kSecond),
                          tempoClipOf(QStringLiteral("b"), QStringLiteral("B"), coverB(), 77 * kSecond));
  dialog.show();
  auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("tempoApply"));
  ASSERT_NE(apply, nullptr);
  // Nothing can be applied until a result with usable pairs has arrived.
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_EQ(apply->property("primary").toBool(), true);
  // The wait keeps the event loop running, which the dialog needs to receive its result. The limit
  // of two minutes leaves room for slow machines.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.resultArrived(); }, 120000));
  EXPECT_TRUE(apply->isEnabled()) << dialog.result().error.toStdString();
  EXPECT_TRUE(label(dialog).contains(QStringLiteral("B is played 2 semitones higher."))) << label(dialog).toStdString();
  EXPECT_TRUE(label(dialog).contains(QStringLiteral("Then B plays in the tempo of A.")));
  EXPECT_EQ(dialog.keptClipId(), QStringLiteral("a"));
  EXPECT_EQ(dialog.otherClipId(), QStringLiteral("b"));
  EXPECT_EQ(dialog.followMode(), 0);
  EXPECT_EQ(dialog.pictureLayout(), std::optional<int>(0));
  // A copy taken while A is kept, to compare with the pairs after the choice is turned round.
  const std::vector<TempoMatchPair> kept = dialog.beatPairs();
  // Kept beside the test binary for a look at the dialog with its result.
  const QString shots = qEnvironmentVariableIsEmpty("KD_TEST_BINARY_DIR") ? test::scratchDir()
                                                                         : qEnvironmentVariable("KD_TEST_BINARY_DIR");
  EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/match-tempo-dialog.png")));

  // Keeping B's tempo swaps the times of every pair and the sentence that says whose tempo stays.
  auto* keep = dialog.findChild<QComboBox*>(QStringLiteral("tempoKeep"));
  // Changing the index emits the combo box's signal directly, so the ids, pairs and text can be
  // checked on the next lines without waiting.
  keep->setCurrentIndex(1);
  EXPECT_EQ(dialog.keptClipId(), QStringLiteral("b"));
  EXPECT_EQ(dialog.otherClipId(), QStringLiteral("a"));
  const std::vector<TempoMatchPair> swapped = dialog.beatPairs();
  // The sizes must match before the loop, which indexes both lists with the same i.
  ASSERT_EQ(swapped.size(), kept.size());
  for (size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(swapped[i].firstUs, kept[i].secondUs);
    EXPECT_EQ(swapped[i].secondUs, kept[i].firstUs);
    // Swapping exchanges the two times but leaves the piece borders on the same pairs.
    EXPECT_EQ(swapped[i].startsPiece, kept[i].startsPiece);
  }
  EXPECT_TRUE(label(dialog).contains(QStringLiteral("Then A plays in the tempo of B."))) << label(dialog).toStdString();
  EXPECT_FALSE(label(dialog).contains(QStringLiteral("Then B plays")));
}

TEST(MatchTempoDialog, TextsForEachKindOfResult) {
  // The sign gives the direction and the size gives the wording: 1 reads as "a semitone", 2 and
  // more as a number, and 0 drops the clip name altogether.
  EXPECT_EQ(keySentence(0, QStringLiteral("B")), QStringLiteral("Both are in the same key."));
  EXPECT_EQ(keySentence(1, QStringLiteral("B")), QStringLiteral("B is played a semitone higher."));
  EXPECT_EQ(keySentence(-1, QStringLiteral("B")), QStringLiteral("B is played a semitone lower."));
  EXPECT_EQ(keySentence(2, QStringLiteral("B")), QStringLiteral("B is played 2 semitones higher."));
  EXPECT_EQ(keySentence(-3, QStringLiteral("B")), QStringLiteral("B is played 3 semitones lower."));
  // A second tempo near half or double the first is also given in the first one's count: 61 x 2 =
  // 122 is close to 120, and 240 / 2 is exactly 120. At 119 the two already agree, so nothing is
  // added.
  EXPECT_EQ(secondTempoText(120, 61), QStringLiteral("61.0 (counted in half time: 122.0)"));
  EXPECT_EQ(secondTempoText(120, 240), QStringLiteral("240.0 (counted in double time: 120.0)"));
  EXPECT_EQ(secondTempoText(120, 119), QStringLiteral("119.0"));

  // A clip name holding a placeholder is not filled again.
  MatchTempoDialog dialog(tempoClipOf(QStringLiteral("a"), QStringLiteral("Song %2"), QStringLiteral("/no/a.wav"), kSecond),
                          tempoClipOf(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("/no/b.wav"), kSecond));
  auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("tempoApply"));
  // The result goes in directly, so no audio is read for these texts. It gives -3 semitones, 61
  // BPM against 120 and 3 pieces, and each of those values has its own sentence below.
  dialog.takeResult(resultWith(-3, 61, 3));
  EXPECT_TRUE(apply->isEnabled());
  EXPECT_EQ(label(dialog), QStringLiteral("Song %2: 120.0 BPM\nB: 61.0 (counted in half time: 122.0) BPM\n"
                                          "B is played 3 semitones lower.\nThen B plays in the tempo of Song %2.\n"
                                          "They play the same music in 3 parts; in between, the clip that follows waits."));

  TempoMatchResult failed = resultWith(0, 120);
  failed.pairs.clear();
  failed.error = QStringLiteral("The two recordings do not seem to play the same music: their chords do not match.");
  dialog.takeResult(failed);
  EXPECT_FALSE(apply->isEnabled());
  // With an error the label holds the error text alone, without tempo or key sentences.
  EXPECT_EQ(label(dialog), failed.error);
  TempoMatchResult onePair = resultWith(0, 120);
  // One pair gives a point in time but no distance between beats, so there is no tempo to follow:
  // Apply stays off, and without an error text the label is empty.
  onePair.pairs.resize(1);
  dialog.takeResult(onePair);
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_TRUE(label(dialog).isEmpty());
}

TEST(MatchTempoDialog, PictureRowAndClosingWhileReading) {
  MatchTempoDialog dialog(tempoClipOf(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("/no/a.wav"), kSecond),
                          tempoClipOf(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("/no/b.wav"), kSecond));
  // The dialog has to be shown, since isVisible is false for a child of a hidden window whatever
  // the row's own state.
  dialog.show();
  EXPECT_EQ(dialog.pictureLayout(), std::optional<int>(0));
  dialog.setPictureChoiceAvailable(false);
  EXPECT_FALSE(dialog.findChild<QComboBox*>(QStringLiteral("tempoLayout"))->isVisible());
  // Without the picture row the answer is no value at all, which a caller can tell from layout 0.
  EXPECT_FALSE(dialog.pictureLayout().has_value());
  dialog.setPictureChoiceAvailable(true);
  EXPECT_TRUE(dialog.findChild<QComboBox*>(QStringLiteral("tempoLayout"))->isVisible());

  // Closed at once while the long song is read: the dialog does not wait for the analysis.
  auto* reading = new MatchTempoDialog(tempoClipOf(QStringLiteral("a"), QStringLiteral("A"), songA(), 64 * kSecond),
                                       tempoClipOf(QStringLiteral("b"), QStringLiteral("B"), coverB(), 77 * kSecond));
  // The event loop runs for 30 ms so the analysis can get under way. The audio files were already
  // made as constructor arguments, so making them is not part of the time measured below.
  QTest::qWait(30);
  QElapsedTimer timer;
  timer.start();
  delete reading;
  EXPECT_LT(timer.elapsed(), 50);
}

}  // namespace
}  // namespace kd
