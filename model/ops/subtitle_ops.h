#pragma once

// Finding, adding, timing and removing the subtitle items of a sequence, its first subtitle track,
// and the items of an export range. The item invariants of a track (sorted by start, no overlap, at
// least one frame long) hold before and after every operation; SubtitleTrack::setItems and
// SubtitleTrack::itemAt live with the track itself.
//
// Thread: the editing operations run on the GUI thread on the working copy inside
// ProjectDocument::edit; the look-ups on any sequence the caller owns. Failures are reported by the
// result only; the calling command words the message.

#include <QString>
#include <vector>

#include "model/sequence.h"

namespace kd {

// The first item with that id, tracks in order, each track's items in order; null when none.
// Pointers are valid until the sequence changes.
SubtitleItem* findSubtitleItem(Sequence& sequence, const QString& id);
const SubtitleItem* findSubtitleItem(const Sequence& sequence, const QString& id);
// The same; when found and trackOut is given, *trackOut is the holding track (untouched otherwise).
SubtitleItem* findSubtitleItemAndTrack(Sequence& sequence, const QString& id,
                                       SubtitleTrack** trackOut = nullptr);
const SubtitleItem* findSubtitleItemAndTrack(const Sequence& sequence, const QString& id,
                                             const SubtitleTrack** trackOut = nullptr);

// The first subtitle track, appending a default one ("Subtitles", "und", new id) when there is none.
// A hidden or locked first track is returned as it is.
SubtitleTrack& ensureSubtitleTrack(Sequence& sequence);

// Copies of the items of the first shown (not hidden) track that overlap [from, to), cut to the range
// and timed from its start: what the subtitle file beside an export of those frames holds. Only that
// one track is used; empty when every track is hidden.
std::vector<SubtitleItem> subtitleItemsInRange(const Sequence& sequence, qint64 from, qint64 to);

namespace ops {

// Inserts a new item with the text over [max(start, 0), max(end, that + 1)), cutting what it covers:
//
//   before:  [10 ........ old ........ 100)
//   add [40, 50):  [10 old 40)[40 new 50)[50 old' 100)     old' gets a new id
//
// Pieces keep the old item's text, look and key words; their words stay on the frames where they were
// spoken (the right-hand piece's offsets shift back, floored at 0). Ignores the track's lock.
// Returns the new item's id.
QString addSubtitleItem(SubtitleTrack& track, qint64 start, qint64 end, const QString& text);

// Moves or resizes the item, never past a neighbour: its start is pushed to the previous item's end
// (and frame 0), its end cut at the next item's start. A resize keeps the words on the frames where
// they were spoken; a plain move takes them along. False (nothing changed) for an unknown id, a locked
// track, end <= start or no room between the neighbours; true when the timing was stored.
bool setSubtitleTiming(Sequence& sequence, const QString& id, qint64 start, qint64 end);

// Removes every item with the id from the first track that holds it; true when something went.
bool deleteSubtitleItem(Sequence& sequence, const QString& id);

}  // namespace ops

}  // namespace kd
