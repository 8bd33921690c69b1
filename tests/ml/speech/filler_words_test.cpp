/*
 * Checks the finding of filler words and of retakes, which are attempts at a sentence that the
 * speaker broke off and began again. Plain text is turned into timed words by spoken(), and
 * retakesIn() passes them on with an order that lists every word. Results are indexes into the
 * word list, so the expected values can be counted off in the sentence. The retake tests go from
 * what counts as a restart, through how far away it may lie, to orders with gaps and repeated
 * attempts.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ml/speech/filler_words.h"
#include "support/qstring_printer.h"

namespace kd {

// GoogleTest finds this through the namespace of Retake, so it has to stand in kd itself and not
// in the unnamed namespace below.
void PrintTo(const Retake& r, std::ostream* os) {
  *os << "{words";
  for (const int w : r.words) *os << " " << w;
  *os << ", restart " << r.restartWord << ", repeated " << r.repeatedWords << "}";
}

namespace {

// Words start 400000 apart and last 300000, so the third runs from 800000 to 1100000. Repeated
// blanks add no empty words, and an empty text gives an empty list.
std::vector<TranscriptWord> spoken(const QString& text) {
  std::vector<TranscriptWord> words;
  qint64 t = 0;
  for (const QString& w : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    words.push_back({w, t, t + 300000, 1.0});
    t += 400000;
  }
  return words;
}

QList<int> all(const std::vector<TranscriptWord>& words) {
  QList<int> order;
  for (int i = 0; i < static_cast<int>(words.size()); ++i) order.append(i);
  return order;
}

std::vector<Retake> retakesIn(const QString& text, const QString& language = QStringLiteral("en")) {
  const std::vector<TranscriptWord> words = spoken(text);
  return findRetakes(words, all(words), language);
}

TEST(FillerWords, NormalFormsAndLanguageExceptions) {
  struct Case {
    const char* text;
    const char* language;
    bool filler;
  };
  // An exception belongs to one language and one form: "Um" is an ordinary word in German, yet
  // "Umm," stays a filler there. Language codes are compared with their case, so "DE" does not get
  // the German exception.
  const Case cases[] = {
      {"Umm,", "en", true}, {"Umm,", "de", true}, {"Umm,", "pt", true},
      {"uh-huh", "en", false}, {"2", "en", false}, {"Äh", "de", true}, {"ÄHM!", "en", true},
      {"Um", "en", true}, {"Um", "de", false}, {"Um", "pt", false}, {"Um", "DE", true},
      {"er", "de", false}, {"er", "en", true}, {"Eto...", "ja", true}, {"the", "en", false},
  };
  for (const Case& c : cases) {
    const std::vector<TranscriptWord> words = spoken(QString::fromUtf8(c.text));
    EXPECT_EQ(findFillerWords(words, QString::fromLatin1(c.language)).size() == 1, c.filler)
        << c.text << " in " << c.language;
  }
  EXPECT_EQ(fillerForm(QStringLiteral("Umm,")), QStringLiteral("umm"));
  EXPECT_EQ(fillerForm(QStringLiteral("uh-huh")), QStringLiteral("uhhuh"));
  // Digits vanish from the filler form, which leaves nothing of "2", while the retake form on the
  // next line keeps them.
  EXPECT_EQ(fillerForm(QStringLiteral("2")), QString());
  EXPECT_EQ(retakeForm(QStringLiteral("Go2...")), QStringLiteral("go2"));
  EXPECT_EQ(findFillerWords(spoken(QStringLiteral("so um I uh went")), QStringLiteral("en")), (QList<int>{1, 3}));
}

TEST(Retakes, RestartsFoundAndRefused) {
  EXPECT_TRUE(retakesIn(QStringLiteral("the the")).empty());
  EXPECT_TRUE(retakesIn(QStringLiteral("I think I think")).empty());
  EXPECT_EQ(retakesIn(QStringLiteral("so I went to the so I went to the store")),
            (std::vector<Retake>{{{0, 1, 2, 3, 4}, 5, 5}}));
  // Words 0 to 3 are the abandoned attempt, the restart is word 4, and 3 words come again. The
  // unrepeated "go" belongs to the attempt as well.
  EXPECT_EQ(retakesIn(QStringLiteral("I want to go I want to see")), (std::vector<Retake>{{{0, 1, 2, 3}, 4, 3}}));
  EXPECT_TRUE(retakesIn(QStringLiteral("I want to go. I want to see")).empty());
  EXPECT_EQ(retakesIn(QStringLiteral("I want to go... I want to see")).size(), 1u);
  EXPECT_EQ(retakesIn(QString::fromUtf8("I want to go\u2026 I want to see")).size(), 1u);
  // A full stop before the restart normally rules a retake out, as in the plain sentence above;
  // the cue "sorry" lifts that, and is itself part of the attempt.
  EXPECT_EQ(retakesIn(QStringLiteral("I want to go, sorry. I want to see")),
            (std::vector<Retake>{{{0, 1, 2, 3, 4}, 5, 3}}));
  // A filler among the unrepeated words is a cue too, but "um" is none in German.
  EXPECT_EQ(retakesIn(QStringLiteral("I want to go um. I want to see")).size(), 1u);
  EXPECT_TRUE(retakesIn(QStringLiteral("I want to go um. I want to see"), QStringLiteral("de")).empty());
  // Only two words of a longer attempt come again.
  EXPECT_TRUE(retakesIn(QStringLiteral("I want to go I want a car")).empty());
  EXPECT_TRUE(retakesIn(QStringLiteral("hello")).empty());
  EXPECT_TRUE(retakesIn(QString()).empty());
}

TEST(Retakes, HowFarARestartMayLie) {
  // The words are numbered so that none repeats within one filler text and forms a restart of its
  // own.
  const auto filler = [](int count) {
    QStringList words;
    for (int i = 0; i < count; ++i) words << QStringLiteral("x%1").arg(i);
    return words.join(QLatin1Char(' '));
  };
  // 3 repeated and 8 unrepeated words: found; 9 unrepeated: not.
  EXPECT_EQ(retakesIn(QStringLiteral("we can do %1 we can do it").arg(filler(8))).size(), 1u);
  EXPECT_TRUE(retakesIn(QStringLiteral("we can do %1 we can do it").arg(filler(9))).empty());
  // A whole attempt said again 40 words on is found; 41 words on it is not.
  const QString forty = QStringLiteral("a b c %1").arg(filler(37));
  // The three letters count too: 3 + 37 puts the restart 40 words on, 3 + 38 puts it 41 on.
  const QString fortyOne = QStringLiteral("a b c %1").arg(filler(38));
  EXPECT_EQ(retakesIn(forty + QStringLiteral(" ") + forty).size(), 1u);
  EXPECT_TRUE(retakesIn(fortyOne + QStringLiteral(" ") + fortyOne).empty());
}

TEST(Retakes, OrderSkipsWordsAndChainsAttempts) {
  // Words 2 and 3 are no longer on the timeline: the order passes over them.
  const std::vector<TranscriptWord> words = spoken(QStringLiteral("we went cut cut home we went home now"));
  // The order reads "we went home we went home now". The result still holds indexes into the word
  // list: the restart is word 5, although it is only the fourth entry of the order.
  EXPECT_EQ(findRetakes(words, {0, 1, 4, 5, 6, 7, 8}, QStringLiteral("en")),
            (std::vector<Retake>{{{0, 1, 4}, 5, 3}}));
  // An attempt abandoned twice gives two retakes; the last attempt stays.
  EXPECT_EQ(retakesIn(QStringLiteral("let us go now let us go there let us go home")),
            (std::vector<Retake>{{{0, 1, 2, 3}, 4, 3}, {{4, 5, 6, 7}, 8, 3}}));
}

}  // namespace
}  // namespace kd
