/*
 * Look-ups walk the subtitle tracks in order and hand back pointers into the sequence, which the
 * timing edit then writes through. Adding an item instead rebuilds the track's whole list aside
 * and swaps it in at the end. Word offsets count from their item's start, so an edit that moves a
 * start has to decide whether the offsets are recomputed.
 */
#include "model/ops/subtitle_ops.h"

#include <algorithm>
#include <limits>

#include "model/int_math.h"
#include "model/new_id.h"

namespace kd {

namespace {

// One body serves both the const and the mutable look-ups; the caller names the types because
// ItemT appears only in the return type and cannot be deduced.
template <typename Seq, typename TrackT, typename ItemT>
ItemT* findIn(Seq& sequence, const QString& id, TrackT** trackOut) {
  for (auto& track : sequence.subtitleTracks) {
    for (auto& item : track.items) {
      if (item.id == id) {
        if (trackOut) *trackOut = &track;
        return &item;
      }
    }
  }
  return nullptr;
}

}  // namespace

SubtitleItem* findSubtitleItem(Sequence& sequence, const QString& id) {
  return findIn<Sequence, SubtitleTrack, SubtitleItem>(sequence, id, nullptr);
}

const SubtitleItem* findSubtitleItem(const Sequence& sequence, const QString& id) {
  return findIn<const Sequence, const SubtitleTrack, const SubtitleItem>(sequence, id, nullptr);
}

SubtitleItem* findSubtitleItemAndTrack(Sequence& sequence, const QString& id, SubtitleTrack** trackOut) {
  return findIn<Sequence, SubtitleTrack, SubtitleItem>(sequence, id, trackOut);
}

const SubtitleItem* findSubtitleItemAndTrack(const Sequence& sequence, const QString& id,
                                             const SubtitleTrack** trackOut) {
  return findIn<const Sequence, const SubtitleTrack, const SubtitleItem>(sequence, id, trackOut);
}

SubtitleTrack& ensureSubtitleTrack(Sequence& sequence) {
  if (sequence.subtitleTracks.empty()) sequence.subtitleTracks.push_back(SubtitleTrack::makeNew());
  return sequence.subtitleTracks.front();
}

std::vector<SubtitleItem> subtitleItemsInRange(const Sequence& sequence, qint64 from, qint64 to) {
  std::vector<SubtitleItem> result;
  const auto shown = std::find_if(sequence.subtitleTracks.begin(), sequence.subtitleTracks.end(),
                                  [](const SubtitleTrack& t) { return !t.hidden; });
  if (shown == sequence.subtitleTracks.end()) return result;
  for (const SubtitleItem& item : shown->items) {
    const qint64 a = std::max(item.start, from);
    const qint64 b = std::min(item.end, to);
    // Items that merely touch the range are left out. For [100, 200), an item at [90, 120) gives
    // [0, 20), while one at [80, 100) gives nothing.
    if (a >= b) continue;
    SubtitleItem copy = item;
    copy.start = a - from;
    copy.end = b - from;
    result.push_back(std::move(copy));
  }
  return result;
}

namespace ops {

QString addSubtitleItem(SubtitleTrack& track, qint64 start, qint64 end, const QString& text) {
  // One below the largest frame, so that the item's end still fits.
  const qint64 s = std::clamp<qint64>(start, 0, std::numeric_limits<qint64>::max() - 1);
  // An empty or reversed request still yields one frame: start 40 with end 40 becomes [40, 41).
  const qint64 e = std::max(end, s + 1);
  std::vector<SubtitleItem> items;
  // Room for the new item plus one more, as only one item of a track without overlaps can be split
  // into two pieces.
  items.reserve(track.items.size() + 2);
  for (const SubtitleItem& item : track.items) {
    if (item.end <= s || item.start >= e) {
      items.push_back(item);
      continue;
    }
    bool keptBefore = false;
    if (item.start < s) {
      SubtitleItem piece = item;
      piece.end = s;
      items.push_back(std::move(piece));
      keptBefore = true;
    }
    if (e < item.end) {
      SubtitleItem piece = item;
      // With an item at 10 and e at 50, a word at offset 60 was spoken at frame 70 and gets offset
      // 20; one at offset 20 is floored at 0.
      piece.start = e;
      // The piece's words stay on the frames where they were spoken, as a resize keeps them.
      for (qint64& w : piece.words) w = std::max<qint64>(0, detail::saturate(detail::Int128(w) + item.start - e));
      // Only a second piece needs an id of its own. If the new item covers the old one's
      // beginning, the remainder on the right is all that is left and keeps the id.
      if (keptBefore) piece.id = newId();
      items.push_back(std::move(piece));
    }
  }
  SubtitleItem added;
  added.id = newId();
  added.start = s;
  added.end = e;
  added.text = text;
  items.push_back(added);
  // The new item was appended last, so the sort is what puts it in its place.
  std::stable_sort(items.begin(), items.end(),
                   [](const SubtitleItem& a, const SubtitleItem& b) { return a.start < b.start; });
  track.items = std::move(items);
  return added.id;
}

bool setSubtitleTiming(Sequence& sequence, const QString& id, qint64 start, qint64 end) {
  SubtitleTrack* track = nullptr;
  SubtitleItem* item = findSubtitleItemAndTrack(sequence, id, &track);
  // The track pointer is set only when an item was found, so the item has to be tested first.
  if (!item || track->locked) return false;

  const qint64 oldStart = item->start;
  const qint64 oldEnd = item->end;
  qint64 previousEnd = 0;
  qint64 nextStart = std::numeric_limits<qint64>::max();
  // Neighbours are judged from the item's old position, so a far request stops at them and cannot
  // jump over to another gap.
  for (const SubtitleItem& other : track->items) {
    if (&other == item) continue;
    if (other.end <= oldStart) previousEnd = std::max(previousEnd, other.end);
    if (other.start >= oldEnd) nextStart = std::min(nextStart, other.start);
  }

  // end - start in 128 bits: a wild request must not wrap into a valid length.
  const qint64 length = detail::saturate(detail::Int128(end) - start);
  if (length <= 0) return false;
  // A pushed start keeps the requested length, so the end moves too: with the previous item ending
  // at 40 and the next starting at 80, a request for [30, 55) gives [40, 65), and one for [70, 95)
  // gives [70, 80).
  const qint64 newStart = std::max(start, previousEnd);
  const qint64 room = nextStart - newStart;
  // Comparing with the room first means the sum stays below nextStart and cannot overflow.
  const qint64 newEnd = length < room ? newStart + length : nextStart;
  if (newEnd - newStart <= 0) return false;

  // A changed length counts as a resize, including a move cut short by a neighbour. For an item at
  // 50 now starting at 52, a word at offset 5 gets 3 and stays on frame 55.
  if (newEnd - newStart != oldEnd - oldStart) {
    for (qint64& w : item->words) w = std::max<qint64>(0, w + oldStart - newStart);
  }
  item->start = newStart;
  item->end = newEnd;
  return true;
}

bool deleteSubtitleItem(Sequence& sequence, const QString& id) {
  for (SubtitleTrack& track : sequence.subtitleTracks) {
    const auto removed =
        std::erase_if(track.items, [&id](const SubtitleItem& item) { return item.id == id; });
    if (removed > 0) return true;
  }
  return false;
}

}  // namespace ops

}  // namespace kd
