#pragma once

// Word-level changes of subtitle items that the caption check stands on: an item's words, the unsure
// words of a sequence in time order, clearing a mark, replacing or deleting one word, and counting and
// replacing a word in every subtitle. Every change keeps the item's word times (`words`, used only
// while it has one entry per word) and its unsure indices in step with the text. Plain functions that
// change only what they are given and report nothing; GUI thread, the changing ones inside
// ProjectDocument::edit on the working copy.
//
// Words: the text split at runs of whitespace. Core of a word: the word without its leading and
// trailing punctuation; two words are equal when their cores compare equal ignoring case.

#include <QString>
#include <QStringList>

#include <vector>

#include "model/sequence.h"

namespace kd {

// One unsure word of a sequence, named by ids so that it outlives a changed copy of the sequence.
struct UnsureWord {
  QString trackId;
  QString itemId;
  int wordIndex = 0;

  bool operator==(const UnsureWord&) const = default;
};

QStringList subtitleWords(const SubtitleItem& item);
QString stripPunctuation(const QString& word);

// Every unsure mark that names an existing word, sorted stably by the item's start (tracks in order,
// then items, then the order in `unsure`).
std::vector<UnsureWord> collectUnsureWords(const Sequence& sequence);
// The item the word lies in; null when its track or item is gone.
SubtitleItem* findUnsureWordItem(Sequence& sequence, const UnsureWord& word);
const SubtitleItem* findUnsureWordItem(const Sequence& sequence, const UnsureWord& word);

// Removes every mark on the word; the text and times stay.
void clearUnsureWord(SubtitleItem& item, int wordIndex);
// Replaces word i by the replacement (simplified; several words take the replaced word's time), or
// deletes it with one run of whitespace beside it when the replacement is blank. The word loses its
// unsure mark; later marks move with their words. An index outside the words changes nothing.
void replaceSubtitleWord(SubtitleItem& item, int wordIndex, const QString& replacement);

// Words equal to `word` in every subtitle item. A word without a core (punctuation only) matches
// nothing: 0, and replaceWordEverywhere changes nothing.
int countWordEverywhere(const Sequence& sequence, const QString& word);
// Replaces the core of every such word by the core of the replacement, keeping each word's own
// surrounding punctuation; returns how many were replaced.
int replaceWordEverywhere(Sequence& sequence, const QString& word, const QString& replacement);

}  // namespace kd
