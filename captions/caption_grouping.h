#pragma once

// Recognised words into timed caption items under a caption format: where one caption ends and the
// next begins, its text in one line or two balanced lines, its frames, and for every word of its
// text the frame at which it is spoken and whether recognition was unsure of it. Pure apart from
// newId, any thread (the auto captions job runs it on a worker).

#include <QString>

#include <vector>

#include "captions/caption_looks.h"
#include "model/frame_rate.h"
#include "model/subtitle_track.h"
#include "model/transcript_word.h"

namespace kd {

// Items in time order without overlap, timed in frames from the point the word times count from;
// `words` has one entry per word of `text`, `unsure` the indices of words whose certainty was below
// 0.4, `madeBy` "speech_recognition". The words are taken in the order given. A rate that cannot
// time frames (num or den not positive) gives no items.
std::vector<SubtitleItem> captionItemsFromWords(const std::vector<TranscriptWord>& words, const FrameRate& rate,
                                                const CaptionFormat& format);

// The trimmed texts of words [from, to), empty ones left out, joined by single spaces.
QString joinWords(const std::vector<TranscriptWord>& words, size_t from, size_t to);

// The text simplified, in one line, or in two lines broken where the longer line is shortest when it
// is longer than maxCharsPerLine and maxLines > 1. Lines are never cut inside a word.
QString balanceCaptionLines(const QString& text, int maxCharsPerLine, int maxLines);

}  // namespace kd
