#pragma once

// The word-level reading of a caption that word-by-word drawing stands on: its displayed words, when
// each is spoken, the word spoken at a frame and how far it has got, which words are key words, and
// the automatic choice of key words. Pure functions on SubtitleItem values, any thread.
//
// Displayed words: the text with line feeds read as spaces, split at spaces, empty parts dropped.
// Frame offsets count from the item's start.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "model/subtitle_track.h"

namespace kd {

QStringList captionWords(const QString& text);

// Lower case, without the leading and trailing characters that are neither letters nor digits
// ("«Hallo!»" gives "hallo"); empty for a word without a letter or digit.
QString normalizedWord(const QString& word);

// The start frame of every displayed word, non-decreasing, within [0, duration - 1]: the stored
// `words` when there is one per displayed word, else spread by characters over the item.
std::vector<qint64> wordStartFrames(const SubtitleItem& item);

// The index of the word being spoken at frameOffset and the frames since it began; (0, 0) before the
// first word starts or for an item without words.
std::pair<int, qint64> spokenWordAt(const SubtitleItem& item, qint64 frameOffset);
// How much of the spoken word's time has passed, 0 to 1 (1 for an item without words); the last word
// lasts to the item's end.
double spokenWordProgress(const SubtitleItem& item, qint64 frameOffset);

// Per displayed word: its normalized form is among the normalized `key` words.
std::vector<bool> keyWordFlags(const SubtitleItem& item);

// One of the fixed German and English filler words that never become key words (normalized input).
bool isCommonWord(const QString& normalizedWord);

// Replaces every item's `key` with at most one normalized word worth colouring (a number, a word of
// userWords, a capitalised word inside a sentence, a long word), key words at least two seconds
// apart on the timeline. Items are taken in the order given.
void chooseKeyWords(std::vector<SubtitleItem>& items, const QStringList& userWords, double framesPerSecond);

}  // namespace kd
