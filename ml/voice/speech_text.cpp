/*
 * Text is reduced to single spaces, split at sentence boundaries, and cut further where one
 * sentence exceeds a piece. The resulting chunks are then joined greedily, each piece is finished,
 * and pieces with nothing to pronounce are dropped. Limits count UTF-16 units, as QString does.
 */
#include "ml/voice/speech_text.h"

#include <QRegularExpression>

namespace kd {
namespace {

constexpr int kPieceLength = 200;
const QString& sentenceEnds() {
  static const QString ends = QStringLiteral(".!?\u2026");
  return ends;
}
const QString& closingMarks() {
  static const QString marks = QStringLiteral("\"')]\u00BB\u201C\u201D\u2019");
  return marks;
}
const QString& trailingMarks() {
  static const QString marks = QStringLiteral(",;:-\u2013\u2014 ");
  return marks;
}

const QRegularExpression& sentenceBoundary() {
  static const QRegularExpression pattern(speechSentenceBoundaryPattern());
  return pattern;
}

// Cuts an over-long sentence: after the last comma, semicolon or colon among characters 100..199,
// else at the last space after 99, else after 200 characters (199 when a surrogate pair would split).
void cutLongSentence(QString rest, QStringList* chunks) {
  // Each cut lies between 100 and 200, so rest shrinks on every pass and the loop ends. With no
  // mark or space, 450 characters become 200, 200 and 50.
  while (rest.size() > kPieceLength) {
    qsizetype cut = -1;
    for (qsizetype i = kPieceLength - 1; i >= 100; --i) {
      const QChar c = rest.at(i);
      if (c == QLatin1Char(',') || c == QLatin1Char(';') || c == QLatin1Char(':')) {
        cut = i + 1;
        break;
      }
    }
    if (cut < 0) {
      // The search starts at index 200, one past the piece, so a space there leaves a full 200
      // characters in front.
      const qsizetype space = rest.lastIndexOf(QLatin1Char(' '), kPieceLength);
      if (space > 99) cut = space;
    }
    if (cut < 0) cut = rest.at(kPieceLength - 1).isHighSurrogate() ? kPieceLength - 1 : kPieceLength;
    chunks->append(rest.left(cut).trimmed());
    rest = rest.mid(cut).trimmed();
  }
  if (!rest.isEmpty()) chunks->append(rest);
}

// Works on whole code points, so a letter stored as a surrogate pair is recognised.
bool hasLetterOrDigit(const QString& piece) {
  for (const char32_t c : piece.toUcs4()) {
    if (c < 0x80) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    } else if (QChar::isLetterOrNumber(c)) {
      return true;
    }
  }
  return false;
}

}  // namespace

QString speechSentenceBoundaryPattern() {
  // The marks sit in lookbehinds, so only the white space is consumed and each sentence keeps its
  // punctuation.
  return QStringLiteral("(?<=[.!?\u2026])\\s|(?<=[.!?\u2026][\"')\\]\u00BB\u201C\u201D\u2019])\\s");
}

QString finishSpeechPiece(const QString& piece) {
  // Stripping comes before the checks: "Hello, -" becomes "Hello" and then "Hello."
  QString finished = piece;
  while (!finished.isEmpty() && trailingMarks().contains(finished.back())) finished.chop(1);
  if (finished.isEmpty()) return finished;
  if (sentenceEnds().contains(finished.back())) return finished;
  // A closing mark counts only directly after a sentence end: (Hi!) stays as it is, while (Hi)
  // becomes (Hi).
  if (finished.size() >= 2 && closingMarks().contains(finished.back()) &&
      sentenceEnds().contains(finished.at(finished.size() - 2)))
    return finished;
  return finished + QLatin1Char('.');
}

QStringList splitTextForSpeech(const QString& text) {
  const QStringList parts = text.simplified().split(sentenceBoundary(), Qt::SkipEmptyParts);
  QStringList chunks;
  for (const QString& part : parts) cutLongSentence(part, &chunks);

  QStringList pieces;
  QString current;
  for (const QString& chunk : chunks) {
    if (current.isEmpty()) {
      current = chunk;
    } else if (current.size() + 1 + chunk.size() <= kPieceLength) {
      current += QLatin1Char(' ') + chunk;
    } else {
      pieces.append(finishSpeechPiece(current));
      current = chunk;
    }
  }
  if (!current.isEmpty()) pieces.append(finishSpeechPiece(current));
  // Filtering after packing lets a lone "?" stay when it was joined to words.
  pieces.removeIf([](const QString& piece) { return !hasLetterOrDigit(piece); });
  return pieces;
}

int speechTokenBudget(const QString& piece) {
  qsizetype digits = 0;
  for (const QChar c : piece) {
    const char16_t u = c.unicode();
    if ((u >= u'0' && u <= u'9') || (u >= 128 && c.category() == QChar::Number_DecimalDigit)) ++digits;
  }
  // "Room 42" has 7 characters and 2 digits: 3 x (7 + 6) + 50 = 89.
  return static_cast<int>(3 * (piece.size() + 3 * digits) + 50);
}

}  // namespace kd
