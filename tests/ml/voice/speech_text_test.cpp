/*
 * Checks the text half of the natural voice: cutting text into pieces, sizing the token budget of
 * a piece and turning a piece into token ids. The splitter and the budget are plain functions
 * compared with fixed results. For the ids, a test writes a small tokenizer file, loads it into a
 * NaturalVoice and calls encode(), without loading the speech models. The vocabulary is tiny and
 * its ids distinct, so an expected list shows which merge or fallback produced an entry.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "ml/voice/natural_voice.h"
#include "ml/voice/speech_text.h"

namespace kd {
namespace {

// The result has exactly the asked length, end mark included. Trimming a space left by the cut
// would shorten it, so the space becomes a w: for 121, the 120 characters before the mark would
// otherwise end in a space.
QString sentenceOf(int length, QChar end = QLatin1Char('.')) {
  QString sentence = QStringLiteral("Word");
  while (sentence.size() < length - 1) sentence += QStringLiteral(" word");
  sentence.truncate(length - 1);
  if (sentence.endsWith(QLatin1Char(' '))) sentence[sentence.size() - 1] = QLatin1Char('w');
  return sentence + end;
}

TEST(SpeechTextTest, SplitsIntoFinishedPieces) {
  const QString three120 = sentenceOf(120) + QLatin1Char(' ') + sentenceOf(120) + QLatin1Char(' ') + sentenceOf(120);
  // These 300 characters hold no space, so the comma is the only natural place to break; in the
  // pieces a full stop takes its place.
  QString commaAt150 = QString(150, QLatin1Char('b')) + QLatin1Char(',') + QString(149, QLatin1Char('c'));
  struct Case {
    QString text;
    QStringList pieces;
  };
  // Pieces come out with single spaces and an end mark. A mark already there is kept, even in
  // front of a closing quote, while a trailing dash is dropped and a closing bracket gets a full
  // stop after it. The run of 450 letters is cut by length into 200, 200 and 50, and the added
  // stop makes a full piece 201 characters long. Text of marks or spaces alone gives no piece.
  const std::vector<Case> cases = {
      {QStringLiteral("Hi   you"), {QStringLiteral("Hi you.")}},
      {QStringLiteral("Wait \u2014"), {QStringLiteral("Wait.")}},
      {QStringLiteral("Really?!"), {QStringLiteral("Really?!")}},
      {QStringLiteral("He said \"go.\""), {QStringLiteral("He said \"go.\"")}},
      {QStringLiteral("(like this)"), {QStringLiteral("(like this).")}},
      {QStringLiteral("One. Two! Three?"), {QStringLiteral("One. Two! Three?")}},
      {three120, {sentenceOf(120), sentenceOf(120), sentenceOf(120)}},
      {QString(450, QLatin1Char('a')),
       {QString(200, QLatin1Char('a')) + QLatin1Char('.'), QString(200, QLatin1Char('a')) + QLatin1Char('.'),
        QString(50, QLatin1Char('a')) + QLatin1Char('.')}},
      {commaAt150, {QString(150, QLatin1Char('b')) + QLatin1Char('.'), QString(149, QLatin1Char('c')) + QLatin1Char('.')}},
      {QStringLiteral(". ! ."), {}},
      {QStringLiteral("   "), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitTextForSpeech(c.text), c.pieces) << qPrintable(c.text.left(40));
  EXPECT_EQ(speechSentenceBoundaryPattern().size(), 38);
}

TEST(SpeechTextTest, TokenBudgetCountsDigitsFourTimes) {
  // The three results fit 50 plus 3 for each character, with a digit counting as four: 10 letters
  // give 80, 6 letters and 4 digits count as 22 and give 116, 8 letters and 2 digits count as 16
  // and give 98.
  EXPECT_EQ(speechTokenBudget(QStringLiteral("abcdefghij")), 80);
  EXPECT_EQ(speechTokenBudget(QStringLiteral("ab12cd34ef")), 116);
  EXPECT_EQ(speechTokenBudget(QStringLiteral("ab\u0661\u0662cdefgh")), 98);  // Arabic-Indic digits count too
}

class TokenizerTest : public ::testing::Test {
 protected:
  // The counter gives each call a file of its own, so one test can use several tokenizers.
  QString write(const QJsonObject& root) {
    const QString path = dir_.filePath(QStringLiteral("tokenizer-%1.json").arg(++count_));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(root).toJson());
    return path;
  }
  // There is no entry for a space or for a language tag other than [en]; ids for those come from
  // the encoder's own rules. Both "yo" and "ou" are present, so a wrong merge order would show in
  // the ids.
  static QJsonObject vocab() {
    QJsonObject v;
    const std::pair<const char*, int> entries[] = {{"[en]", 7}, {"H", 10}, {"i", 11}, {"Hi", 12}, {",", 13},
                                                   {"y", 14},   {"o", 15}, {"u", 16}, {"yo", 17}, {"you", 18},
                                                   {".", 19},   {"ou", 20}};
    for (const auto& [key, id] : entries) v.insert(QLatin1String(key), id);
    return v;
  }
  QString bpe(const QJsonArray& merges, const QJsonArray& added = {}) {
    return write(QJsonObject{{QStringLiteral("added_tokens"), added},
                             {QStringLiteral("model"), QJsonObject{{QStringLiteral("type"), QStringLiteral("BPE")},
                                                                   {QStringLiteral("vocab"), vocab()},
                                                                   {QStringLiteral("merges"), merges}}}});
  }

  QTemporaryDir dir_;
  int count_ = 0;
};

TEST_F(TokenizerTest, EncodesAPieceWithItsLanguageTag) {
  NaturalVoice voice;
  // "o u" ranks below "yo u" but "y o" merges first, so "you" is one piece.
  ASSERT_TRUE(voice.loadTokenizer(bpe(QJsonArray{QStringLiteral("H i"), QStringLiteral("y o"), QStringLiteral("yo u"),
                                                 QStringLiteral("o u")})));
  // After two fixed leading ids come 7 for [en], 12 for "Hi", 13 for the comma, 2 for the space,
  // 18 for "you" and 19 for the full stop, then the fixed ending. Had "o u" merged first, "you"
  // would have stayed as 14 and 20.
  const std::vector<int64_t> expected{6563, 255, 7, 12, 13, 2, 18, 19, 0, 6561, 6561};
  EXPECT_EQ(voice.encode(QStringLiteral("Hi, you."), QStringLiteral("en")), expected);
  const std::vector<int64_t> ids = voice.encode(QStringLiteral("Hi, you."), QStringLiteral("xx"));
  // The vocabulary has no [xx], so the tag's place holds the id for unknown text.
  EXPECT_EQ(ids[2], 1);
  // Unknown characters become 1; a tab ends a word without an id of its own.
  const std::vector<int64_t> other{6563, 255, 7, 12, 1, 18, 0, 6561, 6561};
  EXPECT_EQ(voice.encode(QStringLiteral("Hi\u00E9\tyou"), QStringLiteral("en")), other);
}

TEST_F(TokenizerTest, BothMergeFormsAndAddedTokens) {
  NaturalVoice strings;
  NaturalVoice pairs;
  ASSERT_TRUE(strings.loadTokenizer(bpe(QJsonArray{QStringLiteral("H i"), QStringLiteral("y o"), QStringLiteral("yo u")})));
  ASSERT_TRUE(pairs.loadTokenizer(bpe(QJsonArray{QJsonArray{QStringLiteral("H"), QStringLiteral("i")},
                                                 QJsonArray{QStringLiteral("y"), QStringLiteral("o")},
                                                 QJsonArray{QStringLiteral("yo"), QStringLiteral("u")}})));
  // The same three merges, written once as strings with a space and once as pairs, have to give
  // the same ids.
  EXPECT_EQ(strings.encode(QStringLiteral("Hi you"), QStringLiteral("en")),
            pairs.encode(QStringLiteral("Hi you"), QStringLiteral("en")));

  NaturalVoice added;
  ASSERT_TRUE(added.loadTokenizer(bpe(QJsonArray{QStringLiteral("y o"), QStringLiteral("yo u")},
                                      QJsonArray{QJsonObject{{QStringLiteral("content"), QStringLiteral("you")},
                                                             {QStringLiteral("id"), 99}}})));
  // The added token wins over the 18 that the vocabulary and merges would give. Index 3 is the
  // first id after the two leading ones and the language tag.
  EXPECT_EQ(added.encode(QStringLiteral("you"), QStringLiteral("en"))[3], 99);
}

TEST_F(TokenizerTest, RefusesFilesThatAreNoBytePairTokenizer) {
  const QString incomplete = QStringLiteral("The natural voice's files are incomplete. Download them again.");
  NaturalVoice voice;
  // A good file goes first, so the last check can tell whether the refused ones disturbed it: 12
  // needs both the vocabulary and this merge, without which "Hi" would start with 10.
  ASSERT_TRUE(voice.loadTokenizer(bpe(QJsonArray{QStringLiteral("H i")})));
  // This file has a full vocabulary but the wrong type; the next has the right type but an empty
  // vocabulary.
  const QString unigram = write(QJsonObject{{QStringLiteral("model"), QJsonObject{{QStringLiteral("type"), QStringLiteral("Unigram")},
                                                                                  {QStringLiteral("vocab"), vocab()}}}});
  const QString empty = write(QJsonObject{{QStringLiteral("model"), QJsonObject{{QStringLiteral("type"), QStringLiteral("BPE")},
                                                                                {QStringLiteral("vocab"), QJsonObject{}}}}});
  for (const QString& path : {unigram, empty, dir_.filePath(QStringLiteral("missing.json"))}) {
    QString error;
    EXPECT_FALSE(voice.loadTokenizer(path, &error));
    EXPECT_EQ(error, incomplete);
  }
  // The tables read before stay.
  EXPECT_EQ(voice.encode(QStringLiteral("Hi"), QStringLiteral("en"))[3], 12);
}

}  // namespace
}  // namespace kd
