#pragma once

// Setting a subtitle's text by hand with its per-word data carried over: the words that survive keep
// their times and unsure marks, new words get times between their neighbours, replaced words lose
// their marks. The old and new words are paired along a longest common subsequence (words equal as
// the caption check compares them). GUI thread, inside ProjectDocument::edit on the working copy.
//
// Cost: the common start and end of the two word lists are paired directly; only the words between
// them go through a table of (old + 1) x (new + 1) cells. Above kMaxWordPairingCells the middle is
// not paired: the item then keeps no word times and only the marks of the common start and end.

#include <QString>

#include "model/subtitle_track.h"

namespace kd {

inline constexpr qint64 kMaxWordPairingCells = 4000000;

// Sets `text` unaltered and carries `words` and `unsure` over; the other fields stay.
void setSubtitleItemText(SubtitleItem& item, const QString& text);

}  // namespace kd
