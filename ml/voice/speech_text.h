#pragma once

// Cutting typed text into the pieces the natural voice speaks one at a time: sentences packed into
// pieces of at most 200 characters (201 once a full stop is added), over-long sentences cut at a
// comma, semicolon or colon, else at a space, and every piece ending like a sentence. Also the step
// budget of one piece's speech tokens.
//
// Thread: any; the boundary pattern is made once (a thread-safe static) and only read.

#include <QString>
#include <QStringList>

namespace kd {

// The pieces of text, in order; empty when the text holds no letter and no digit.
QStringList splitTextForSpeech(const QString& text);
// One packed piece with its trailing commas, dashes and spaces removed and a full stop appended
// unless it already ends like a sentence (also before one closing quote or bracket). Empty stays empty.
QString finishSpeechPiece(const QString& piece);
// The regular expression splitting sentences: white space after a sentence end, also after a sentence
// end and one closing mark.
QString speechSentenceBoundaryPattern();
// The most speech tokens a piece may take: 3 x (length + 3 x decimal digits) + 50.
int speechTokenBudget(const QString& piece);

}  // namespace kd
