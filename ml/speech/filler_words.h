#pragma once

// Filler words ("umm", "äh", "euh") and retakes (a sentence begun, broken off and said again) found
// from the text of a transcript alone. Pure functions on their arguments; any thread.
//
//   "so I went to the so I went to the store"  ->  retake {words 0..4, restart 5, 5 repeated}

#include <QList>
#include <QString>
#include <vector>

#include "model/transcript_word.h"

namespace kd {

struct Retake {
  QList<int> words;  // the abandoned attempt, in transcript order: the words to cut
  int restartWord = 0;
  int repeatedWords = 0;

  bool operator==(const Retake&) const = default;
};

// Lower-cased letters only (other ASCII dropped; non-ASCII letters kept): "Umm," -> "umm".
QString fillerForm(const QString& text);
// Lower-cased letters and digits: "Go..." -> "go".
QString retakeForm(const QString& text);

// A normalised word that is a filler sound, unless the language (exact code) uses it as a word.
bool isFillerWord(const QString& normalised, const QString& language);
// Indices of the filler words, ascending.
QList<int> findFillerWords(const std::vector<TranscriptWord>& words, const QString& language);

// A filler or a word that says the speaker starts again ("sorry", "nochmal").
bool isRetakeCue(const QString& normalised, const QString& language);
// The abandoned attempts among the words of `order` (valid indices in transcript order); the last
// attempt of each stretch is not listed.
std::vector<Retake> findRetakes(const std::vector<TranscriptWord>& words, const QList<int>& order,
                                const QString& language);

}  // namespace kd
