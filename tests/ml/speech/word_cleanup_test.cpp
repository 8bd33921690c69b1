/*
 * Checks three steps on recognised words with hand-made input: piecesToWords joins raw pieces into
 * words, refineWordTimes moves word times to fit the loudness of the samples, and dropCreditLines
 * removes subtitle credits. The helpers build words from milliseconds or from bare texts, and make
 * noise with exact silent gaps. No model is involved, so the expected times can be worked out by
 * hand.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <cmath>
#include <random>

#include "ml/speech/word_cleanup.h"

namespace kd::test {
namespace {

// Times are given in milliseconds and stored in microseconds, so 450 becomes 450000. Certainty is
// 1.0 unless a case sets it.
TranscriptWord piece(const char* text, qint64 startMs, qint64 endMs, double certainty = 1.0) {
  return {QString::fromUtf8(text), startMs * 1000, endMs * 1000, certainty};
}

QStringList texts(const std::vector<TranscriptWord>& words) {
  QStringList list;
  for (const TranscriptWord& word : words) list.append(word.text);
  return list;
}

// The comma extends Hello to its own end, 450 ms, but leaves the certainty at 0.8 although the
// comma's own is 1.0. The bracketed notes and the blank piece vanish without lengthening a
// neighbour: world still starts at 1000 ms, and its full stop moves the end to 1380 ms.
TEST(PiecesToWords, PunctuationJoinsTheWordBeforeAndNotesGo) {
  const std::vector<TranscriptWord> words = piecesToWords({piece(" Hello", 0, 400, 0.8), piece(",", 400, 450),
                                                          piece(" [Music]", 500, 900), piece("(laughs)", 900, 1000),
                                                          piece(" world", 1000, 1300, 0.6), piece(".", 1300, 1380),
                                                          piece("   ", 1400, 1500)});
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], (TranscriptWord{QStringLiteral("Hello,"), 0, 450000, 0.8}));
  EXPECT_EQ(words[1], (TranscriptWord{QStringLiteral("world."), 1000000, 1380000, 0.6}));
}

// The dots have no earlier word to join, so they stand alone. The second piece runs from 900 back
// to 700 ms, and its end is raised to 900 ms, giving a length of zero rather than a negative one.
TEST(PiecesToWords, AFirstPunctuationPieceIsAWordAndAnEndBeforeTheStartEndsThere) {
  const std::vector<TranscriptWord> words = piecesToWords({piece("...", 0, 100), piece(" late", 900, 700)});
  EXPECT_EQ(texts(words), (QStringList{QStringLiteral("..."), QStringLiteral("late")}));
  EXPECT_EQ(words[1].startUs, 900000);
  EXPECT_EQ(words[1].endUs, 900000);
}

// Loud noise everywhere except the given silent stretches (seconds).
std::vector<float> noiseWithPauses(double seconds, const std::vector<std::pair<double, double>>& pauses) {
  // A fixed seed keeps the noise repeatable from run to run.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> samples(size_t(seconds * 16000));
  for (size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i) / 16000.0;
    bool silent = false;
    // A pause includes its first sample and excludes its last moment: with 1.70 to 1.95, the
    // sample at 1.95 s is noise again, which makes that the onset.
    for (const auto& [from, to] : pauses) silent = silent || (t >= from && t < to);
    samples[i] = silent ? 0.f : noise(random);
  }
  return samples;
}

TEST(RefineWordTimes, FewerThanOneFrameOrNoSilenceChangesLittle) {
  const std::vector<TranscriptWord> words{piece("a", 500, 900), piece("b", 1000, 1400)};
  // 159 samples are one short of a 10 ms frame at 16000 a second, so there is no loudness to
  // measure and the words come back unchanged.
  EXPECT_EQ(refineWordTimes(words, std::vector<float>(159, 0.f)), words);
  EXPECT_TRUE(refineWordTimes({}, std::vector<float>(16000, 0.f)).empty());

  // Steady noise has a loudness spread under 15 dB: the threshold stays at -100 dB and nothing is a
  // pause, so the starts stay and each word ends where the next begins.
  const std::vector<TranscriptWord> refined = refineWordTimes(words, noiseWithPauses(3.0, {}));
  EXPECT_EQ(refined[0].startUs, 500000);
  EXPECT_EQ(refined[0].endUs, 1000000);
  EXPECT_EQ(refined[1].startUs, 1000000);
  EXPECT_EQ(refined[1].endUs, 1400000);
  EXPECT_EQ(refined[1].text, QStringLiteral("b"));
}

// Each case has one pause, and the expected ends follow from the earliest limit. In the first case
// the first word starts at 450 ms, so the 1.2 s cap gives 1650 ms, before the pause at 1700. In
// the second the pause at 1000 ms comes first. In the third the next word's start at 1050 ms, from
// (1600 + 500) / 2, comes first.
TEST(RefineWordTimes, StartsMoveOntoOnsetsStayDeepInPausesOrGoBeforeThem) {
  struct Case {
    const char* name;
    double pauseFrom, pauseTo;
    qint64 firstStartMs, firstEndMs, secondStartMs;
  };
  // The second word is recognised at 2.00 s, the first at 0.50 s (no pause before it).
  const Case cases[] = {
      // The second word snaps onto the onset 50 ms earlier, a lead the first word then follows.
      {"onset after a pause", 1.70, 1.95, 450, 1650, 1950},
      // No word snaps, so there is no lead.
      {"deep inside a long pause", 1.00, 2.15, 500, 1000, 2000},
      {"shortly into a pause", 1.60, 2.15, 500, 1050, 1050},  // halfway between 1.60 s and 0.50 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> samples = noiseWithPauses(4.0, {{c.pauseFrom, c.pauseTo}});
    const std::vector<TranscriptWord> refined =
        refineWordTimes({piece("first", 500, 800), piece("second", 2000, 2400)}, samples);
    EXPECT_EQ(refined[0].startUs, c.firstStartMs * 1000);
    EXPECT_EQ(refined[0].endUs, c.firstEndMs * 1000);
    EXPECT_EQ(refined[1].startUs, c.secondStartMs * 1000);
  }
}

TEST(RefineWordTimes, ABackwardsMoveNeverPassesThePreviousStart) {
  // Halfway between the pause (1.60 s) and a previous start at 1.58 s would be before 1.58 s + 10 ms.
  const std::vector<float> samples = noiseWithPauses(4.0, {{1.60, 2.15}});
  const std::vector<TranscriptWord> refined =
      refineWordTimes({piece("first", 1580, 1600), piece("second", 2000, 2400)}, samples);
  EXPECT_EQ(refined[0].startUs, 1580000);
  EXPECT_EQ(refined[1].startUs, 1590000);
}

// Without a pause the end is 500 + 1200 = 1700 ms, far before the recognised 4000. A pause
// starting at 1200 ms comes sooner and wins.
TEST(RefineWordTimes, TheLastWordEndsWithinOnePointTwoSecondsOrAtAPause) {
  const std::vector<TranscriptWord> far = refineWordTimes({piece("long", 500, 4000)}, noiseWithPauses(5.0, {}));
  EXPECT_EQ(far[0].endUs, 1700000);
  const std::vector<TranscriptWord> paused =
      refineWordTimes({piece("long", 500, 4000)}, noiseWithPauses(5.0, {{1.2, 1.6}}));
  EXPECT_EQ(paused[0].endUs, 1200000);
}

// Words start 100 ms apart and last 90 ms, so the third runs from 200 to 290 ms. The times only
// keep the words in order, as the test compares texts.
std::vector<TranscriptWord> line(const QStringList& words) {
  std::vector<TranscriptWord> result;
  for (int i = 0; i < words.size(); ++i) result.push_back({words[i], i * 100000, i * 100000 + 90000, 1.0});
  return result;
}

// A credit runs from its opening word through a known name and, where one follows, the year. Words
// outside that stretch survive, so Community. stays after Amara.org is matched. The name must
// match as a whole word apart from punctuation: ZDF, counts, while Amara.org-Community does not.
// In the long case SWR is the ninth word after the opening one, just out of reach.
TEST(DropCreditLines, CreditLinesGoAndOrdinaryWordsStay) {
  struct Case {
    const char* name;
    QStringList words;
    QStringList kept;
  };
  const Case cases[] = {
      {"broadcaster and year", {"Hallo", "Untertitel", "im", "Auftrag", "des", "ZDF,", "2017", "Danke"}, {"Hallo", "Danke"}},
      {"no broadcaster", {"Untertitel", "im", "Auftrag", "des", "Senders,", "2017"}, {"Untertitel", "im", "Auftrag", "des", "Senders,", "2017"}},
      {"community name with more attached", {"Untertitel", "der", "Amara.org-Community"}, {"Untertitel", "der", "Amara.org-Community"}},
      {"community name", {"Untertitel", "der", "Amara.org", "Community."}, {"Community."}},
      {"a year with no name before it", {"Untertitel:", "2017", "weiter"}, {"Untertitel:", "2017", "weiter"}},
      {"punctuation after the first word", {"Untertitel:", "funk", "2019.", "weiter"}, {"weiter"}},
      {"a name past eight words is not looked at", {"Untertitel", "1", "2", "3", "4", "5", "6", "7", "8", "SWR"}, {"Untertitel", "1", "2", "3", "4", "5", "6", "7", "8", "SWR"}},
      {"nothing follows", {"Untertitel"}, {"Untertitel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(dropCreditLines(line(c.words))), c.kept);
  }
}

}  // namespace
}  // namespace kd::test
