#pragma once

// The last steps of speech recognition, from one word piece per recognition segment to the words that
// captions and transcript edits use: pieces joined into words, start and end times moved onto the
// sound's onsets and pauses, and the subtitle credit lines the recogniser invents for silence dropped.
//
// Times are microseconds; the samples are 16 kHz mono. Thread: any; pure.

#include <vector>

#include "model/transcript_word.h"

namespace kd {

// Bracketed notes ("[Music]", "(laughs)") go, punctuation pieces join the word before them.
std::vector<TranscriptWord> piecesToWords(const std::vector<TranscriptWord>& pieces);
// New start and end times from the loudness of 10 ms frames; text and certainty unchanged.
std::vector<TranscriptWord> refineWordTimes(const std::vector<TranscriptWord>& words, const std::vector<float>& samples);
// Without lines such as "Untertitel im Auftrag des ZDF, 2017".
std::vector<TranscriptWord> dropCreditLines(const std::vector<TranscriptWord>& words);

// True when every character is punctuation (also for an empty text).
bool isPunctuationOnly(const QString& text);

}  // namespace kd
