// Keyframe, transition and subtitle items under the mouse: the item hit test, presses, drags,
// commits and double clicks on them.

#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/snap_points.h"
#include "model/ops/subtitle_ops.h"
#include "model/ops/transitions.h"
#include "model/snap.h"
#include "model/time_base.h"
#include "smart/beat_times.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

// Refines a hit whose lane is already known, and returns true once the zone is settled. Zones are
// 6 for free space in a subtitle lane, 7 for a transition, 8 for a subtitle item and 9 for a
// keyframe mark. Transitions are tested before keyframes and win where both overlap. On false the
// zone is left as the caller set it.
bool TimelineView::hitTestItems(QPoint p, HitResult& hit) const {
  if (!hit.lane) return false;
  const Lane& lane = *hit.lane;
  const Sequence& seq = document->sequence();
  if (lane.subtitle) {
    hit.zone = 6;
    if (lane.index >= int(seq.subtitleTracks.size())) return true;
    const SubtitleTrack& track = seq.subtitleTracks[size_t(lane.index)];
    for (const SubtitleItem& item : track.items) {
      const QRect r = subtitleItemRect(item, lane);
      // Items can be grabbed 3 px outside their box. Where two margins overlap, the item earlier
      // in the list wins. Height is not tested here.
      if (p.x() < r.left() - 3 || p.x() > r.right() + 3) continue;
      const int g = clipEdgeBand(r.right() - r.left());
      hit.zone = 8;
      hit.itemId = item.id;
      // Edge 1 is the start, 2 the end, 0 the body. With a box from x 100 to 150 and a band of 6,
      // x 97 to 106 is the start and 144 to 153 the end. The start is tested first and wins on a
      // box too narrow for both.
      hit.edge = p.x() - r.left() <= g ? 1 : (r.right() - p.x() <= g ? 2 : 0);
      return true;
    }
    return true;
  }
  const std::vector<Track>& tracks = lane.kind == 0 ? seq.videoTracks : seq.audioTracks;
  if (lane.index >= int(tracks.size())) return false;
  const Track& track = tracks[size_t(lane.index)];
  const qint64 f = frameAtX(p.x());
  // Turns 30 px into frames, since scale is pixels per frame: 16 frames at scale 2. The added
  // frame keeps the reach above zero when a frame is wider than 30 px.
  const qint64 reach = qint64(30 / scale) + 1;  // the 18 px minimum box and the 3 px grab margins
  for (const PlacedTransition& placed : transitionsBetween(lane, track, f - reach, f + reach)) {
    const Transition& t = *placed.transition;
    const QRect r = transitionRectAt(t, placed.cut, lane);
    // Unlike subtitle items, a transition must also be hit vertically, so that the rest of the
    // clip below or above its box stays free for other hits.
    if (!r.isValid() || !r.adjusted(-3, 0, 3, 0).contains(p)) continue;
    const int g = transitionEdgeBand(r.right() - r.left());
    hit.zone = 7;
    hit.itemId = t.id;
    hit.edge = p.x() - r.left() <= g ? 1 : (r.right() - p.x() <= g ? 2 : 0);
    return true;
  }
  const QSet<QString>& selection = document->selection();
  // Keyframe marks can be grabbed on selected clips only, so without a selection there is nothing
  // left to test.
  if (selection.isEmpty()) return false;
  // Finds the first clip that ends at or after f - reach, which needs clips ordered by time with
  // ascending ends. With f = 100 and a reach of 16 that is the first one ending at 84 or later,
  // and the loop stops at clips starting after 116.
  auto near = std::lower_bound(track.clips.begin(), track.clips.end(), f - reach,
                               [](const Clip& c, qint64 frame) { return c.start + c.duration < frame; });
  for (auto it = near; it != track.clips.end() && it->start <= f + reach; ++it) {
    const Clip& clip = *it;
    if (!selection.contains(clip.id) || clip.keyframes.empty()) continue;
    const QRect r = clipRect(clip, lane);
    if (std::abs(p.y() - (r.bottom() - 6)) >= 7) continue;
    for (const KeyframeMark& mark : keyframeMarks(clip, lane)) {
      if (std::abs(p.x() - mark.x) > 6) continue;
      hit.zone = 9;
      hit.clipId = clip.id;
      hit.keyframeFrame = mark.localFrame;
      return true;
    }
  }
  return false;
}

namespace {
// The track holding a transition, with the clips on both sides of its cut; false when any is missing.
struct TransitionPlace {
  Transition* transition = nullptr;
  Track* track = nullptr;
  const Clip* from = nullptr;
  const Clip* to = nullptr;
};
// The pointers reach into seq and hold only while its tracks and clips stay in place. An unknown
// transition gives an all-null result; a missing neighbour leaves just its own pointer null, so
// callers must test from and to as well.
TransitionPlace findTransitionPlace(Sequence& seq, const QString& id) {
  TransitionPlace place;
  place.transition = findTransition(seq, id, &place.track);
  if (!place.transition || !place.track) return {};
  for (const Clip& c : place.track->clips) {
    if (c.id == place.transition->from) place.from = &c;
    if (c.id == place.transition->to) place.to = &c;
  }
  return place;
}

// The name of the video or audio track holding the clip, and whether it is locked.
const Track* trackOfClip(const Sequence& seq, const QString& clipId) {
  const Track* track = nullptr;
  seq.findClipAndTrack(clipId, &track);
  return track;
}
}  // namespace

// Selects what was pressed and prepares a drag for dragItem and commitItemDrag; true means the
// press was handled, even if no drag starts. The shared fields change meaning with dragMode:
// itemDragAnchor is the cut for a transition and the start for a subtitle, itemDragOriginal the
// old duration or the old end.
bool TimelineView::pressItem(const HitResult& hit, const QMouseEvent& event) {
  const bool additive = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
  const Sequence& seq = document->sequence();
  switch (hit.zone) {
    case 6:
      if (!hit.lane || !hit.lane->subtitle) return false;
      if (!additive) document->setSelection({});
      return true;
    case 7: {
      // With Shift or Ctrl the item is added; pressing it again that way does not deselect it.
      document->setSelection(additive ? document->selection() + QSet<QString>{hit.itemId} : QSet<QString>{hit.itemId});
      // Cleared first, so that a press on the transition's body or on a locked track selects
      // without starting a drag.
      dragMode = None;
      const Track* track = nullptr;
      const Transition* t = findTransition(seq, hit.itemId, &track);
      if (hit.edge == 0 || !t || !track || track->locked) return true;
      // The cut lies where the outgoing clip ends; dragItem measures the duration from there.
      for (const Clip& c : track->clips)
        if (c.id == t->from) itemDragAnchor = c.start + c.duration;
      itemDragOriginal = t->duration;
      itemDragId = t->id;
      dragMode = TransitionDuration;
      return true;
    }
    case 8: {
      document->setSelection(additive ? document->selection() + QSet<QString>{hit.itemId} : QSet<QString>{hit.itemId});
      const SubtitleTrack* track = nullptr;
      const SubtitleItem* item = findSubtitleItemAndTrack(seq, hit.itemId, &track);
      if (!item || !track || track->locked) return true;
      itemDragId = item->id;
      itemDragAnchor = item->start;
      itemDragOriginal = item->end;
      dragMode = hit.edge == 1 ? SubtitleStart : hit.edge == 2 ? SubtitleEnd : SubtitleMove;
      return true;
    }
    case 9: {
      const Clip* clip = seq.findClip(hit.clipId);
      if (!clip) return true;
      // Keys of a locked track stay where they are, as its clips do.
      if (const Track* track = trackOfClip(seq, clip->id); track && track->locked) {
        Q_EMIT statusMessage(kd::tr("Track %1 is locked.").arg(track->name));
        return true;
      }
      dragClipId = clip->id;
      dragMode = KeyframeMove;
      // Counted from the clip's start, not from the timeline's.
      keyframeDragFrame = hit.keyframeFrame;
      // Seek to the mark as it is drawn (a repeating animation shows the column at its own frame).
      qint64 target = clip->start + hit.keyframeFrame;
      if (hit.lane)
        for (const KeyframeMark& mark : keyframeMarks(*clip, *hit.lane))
          if (mark.localFrame == hit.keyframeFrame) target = mark.timelineFrame;
      if (playback) playback->seek(target);
      return true;
    }
    default:
      return false;
  }
}

// Builds a preview of the running drag; the document stays unchanged until commitItemDrag.
// Positions are worked out from the values stored at the press and the whole distance since then,
// so rounding does not add up over many mouse moves.
void TimelineView::dragItem(QPoint pos, Qt::KeyboardModifiers mods) {
  const qint64 delta = std::lround((pos.x() - pressPos.x()) / scale);
  snapLineVisible = false;
  // The item's surroundings only (see dragPreviewBase): an item edit reaches no further.
  Sequence work = dragPreviewBase(delta);
  const FrameRate rate = work.frameRate;
  bool applied = false;
  if (dragMode == TransitionDuration) {
    TransitionPlace place = findTransitionPlace(work, itemDragId);
    if (!place.transition || !place.from || !place.to) return;
    // From the end computed below: alignment 1 ends at the cut, 2 begins there, and 0 lies across
    // it.
    const int align = transitionAlignment(*place.transition);
    qint64 dist = std::max<qint64>(1, std::abs(frameAtX(pos.x()) - itemDragAnchor));
    // Across the cut, the dragged edge is only half the duration away: 10 frames from the cut mean
    // a duration of 20.
    if (align == 0) dist *= 2;
    const qint64 maximum = maxTransitionDuration(*place.track, *place.from, *place.to, align);
    // The lower bound of 2 frames is applied last, so it holds even if maximum is smaller. A
    // distance of 40 with a maximum of 24 gives 24.
    const qint64 duration = dist == 1 ? 2 : std::max<qint64>(2, std::min(dist, maximum));
    place.transition->duration = duration;
    itemDragDelta = duration - itemDragOriginal;
    // With an odd duration across the cut, the longer part comes after it: 15 frames at cut 100
    // end at 108.
    const qint64 end = align == 1 ? itemDragAnchor : align == 2 ? itemDragAnchor + duration : itemDragAnchor + duration - duration / 2;
    QToolTip::showText(viewport()->mapToGlobal(pos + QPoint(14, 18)),
                       kd::tr("Duration  %1\nEnd  %2").arg(formatTimecode(duration, rate), formatTimecode(end, rate)), this);
    Q_EMIT statusMessage(kd::tr("Transition duration %1").arg(formatTimecode(duration, rate)));
    applied = true;
  } else if (dragMode == KeyframeMove) {
    Clip* clip = work.findClip(dragClipId);
    if (!clip) return;
    const qint64 k = keyframeDragFrame;
    // Keeps the keys on frames 0 to duration - 1 of the clip. For k = 10 in a clip of 50 frames, a
    // delta of -25 becomes -10 and one of 60 becomes 39, which lands on frame 49.
    const qint64 d = delta < -k ? -k : std::min(delta, clip->duration - k - 1);
    // The mark stands for a column: each parameter with a key at this frame moves by the same
    // distance.
    for (auto& [param, track] : clip->keyframes)
      if (track.find(k)) track.moveKey(k, k + d);
    itemDragDelta = d;
    Q_EMIT statusMessage(kd::tr("Move keyframes to %1").arg(formatTimecode(clip->start + k + d, rate)));
    applied = true;
  } else if (dragMode == SubtitleMove || dragMode == SubtitleStart || dragMode == SubtitleEnd) {
    const qint64 s0 = itemDragAnchor;
    const qint64 e0 = itemDragOriginal;
    auto snapped = [&](qint64 f) {
      // Shift suspends snapping for as long as it is held during the drag.
      if ((mods & Qt::ShiftModifier) || !snapping) return f;
      // The targets stay the same while the drag runs: gathered once.
      if (dragSnapTargets.empty()) {
        dragSnapTargets = ops::snapPoints(document->sequence(), {});
        const std::vector<qint64> beats = timelineBeatTimes(document->project(), {});
        dragSnapTargets.insert(dragSnapTargets.end(), beats.begin(), beats.end());
        // The playhead is added even when there are no other targets, so the list is not empty
        // afterwards and the gathering above does not run again.
        dragSnapTargets.push_back(playheadFrame());
        std::sort(dragSnapTargets.begin(), dragSnapTargets.end());
      }
      bool did = false;
      const qint64 g = snapFrame(f, dragSnapTargets, snapThreshold(), &did);
      // The guide line was hidden at the start of this call, so it shows only while the current
      // position snaps.
      if (did) {
        snapLineFrame = g;
        snapLineVisible = true;
      }
      return g;
    };
    qint64 s = s0;
    qint64 e = e0;
    if (dragMode == SubtitleMove) {
      // Only the start snaps; the end follows by the same distance, which keeps the length. An
      // item from 100 to 150 whose start snaps to 125 ends at 175.
      s = snapped(s0 + delta);
      e = e0 + (s - s0);
      itemDragDelta = s - s0;
    } else if (dragMode == SubtitleStart) {
      // Limited after snapping, so that a snap target beyond the end cannot turn the item around;
      // at least one frame remains. The end is limited in the same way below.
      s = std::min(snapped(s0 + delta), e0 - 1);
      itemDragDelta = s - s0;
    } else {
      e = std::max(snapped(e0 + delta), s0 + 1);
      itemDragDelta = e - e0;
    }
    ops::setSubtitleTiming(work, itemDragId, std::max<qint64>(s, 0), e);
    Q_EMIT statusMessage(kd::tr("Subtitle %1 → %2").arg(formatTimecode(s, rate), formatTimecode(e, rate)));
    applied = true;
  }
  if (applied) {
    previewSequence = std::move(work);
    viewport()->update();
  }
}

// Writes the result of the drag into the document as one edit. The preview covers only the item's
// surroundings and cannot replace the document's sequence, so values are taken from it and applied
// to the item found again by its id. Without a preview the mouse never moved the item, and nothing
// is done.
void TimelineView::commitItemDrag() {
  if (!previewSequence) return;
  const QString id = itemDragId;
  if (dragMode == TransitionDuration) {
    QToolTip::hideText();
    const Transition* t = findTransition(*previewSequence, id);
    // If the preview has lost the transition, the old duration stands in and the test below skips
    // the edit.
    const qint64 duration = t ? t->duration : itemDragOriginal;
    if (duration != itemDragOriginal)
      (void)document->edit(kd::tr("Change Transition Duration"), [&](Sequence& s) {
        Transition* target = findTransition(s, id);
        if (!target) return false;
        target->duration = duration;
        return true;
      });
  } else if (dragMode == KeyframeMove) {
    // A drag that came back to its starting frame must not leave an undo step.
    if (itemDragDelta == 0) return;
    const QString clipId = dragClipId;
    const qint64 k = keyframeDragFrame;
    const qint64 d = itemDragDelta;
    (void)document->edit(kd::tr("Move Keyframes"), [&](Sequence& s) {
      Clip* clip = s.findClip(clipId);
      if (!clip) return false;
      bool moved = false;
      // Parameters without a key at k are passed over; the edit counts as a change if at least one
      // key moved.
      for (auto& [param, track] : clip->keyframes)
        if (track.find(k) && track.moveKey(k, k + d)) moved = true;
      return moved;
    });
  } else {
    // Reads the timing as the preview stored it, so the document gets what was shown at the end of
    // the drag.
    const SubtitleItem* item = findSubtitleItem(*previewSequence, id);
    if (!item) return;
    const qint64 start = item->start;
    const qint64 end = item->end;
    (void)document->edit(kd::tr("Change Subtitle Timing"), [&](Sequence& s) { return ops::setSubtitleTiming(s, id, start, end); });
  }
  itemDragId.clear();
}

// On a transition or a subtitle item the double click is taken and does nothing more. On free
// space in a subtitle lane it adds an item, and returns true even if that is refused.
bool TimelineView::doubleClickItem(const HitResult& hit) {
  if (hit.zone == 7 || hit.zone == 8) return true;
  if (hit.zone != 6 || !hit.lane || !hit.lane->subtitle) return false;
  const int index = hit.lane->index;
  const qint64 f = std::max<qint64>(0, hit.frame);
  const Sequence& seq = document->sequence();
  // Two seconds in whole frames: at 30000/1001 that is 59.94, rounded to 60. The lower bound on
  // den avoids a division by zero.
  const qint64 n = std::lround(2.0 * seq.frameRate.num / std::max(1, seq.frameRate.den));
  QString id;
  (void)document->edit(kd::tr("Add Subtitle"), [&](Sequence& s) {
    if (index < 0 || index >= int(s.subtitleTracks.size()) || s.subtitleTracks[size_t(index)].locked) return false;
    id = ops::addSubtitleItem(s.subtitleTracks[size_t(index)], f, f + n, kd::tr("New subtitle"));
    // An empty id means no item was added, and the edit then reports no change.
    return !id.isEmpty();
  });
  // The item is selected only once it is found in the document itself; the id alone shows just
  // that the lambda created it.
  if (!id.isEmpty() && findSubtitleItem(document->sequence(), id)) document->setSelection({id});
  return true;
}


}  // namespace kd
