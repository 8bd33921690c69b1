// Clip gestures: press, move and release on the ruler, the headers and the lanes; selection by click
// and rubber band; the drags that move, trim, roll, slip and slide clips, previewed on a copy of the
// sequence and committed on release as one named undo step.

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "model/ops/move_clips.h"
#include "model/ops/roll_slide.h"
#include "model/ops/slip.h"
#include "model/ops/snap_points.h"
#include "model/ops/transitions.h"
#include "model/ops/trim.h"
#include "model/snap.h"
#include "model/time_base.h"
#include "smart/beat_times.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// Turns mouse input into clip edits, selection changes, zooming and scrubbing. A press picks
// dragMode and records the starting point, moves past the drag distance build a preview, and the
// release commits it. Clip previews begin afresh on each move from a window of the document's
// sequence, so small steps do not add up, and the document stays untouched until commitDrag
// repeats the operation through document->edit. Volume, playhead and rubber band selection, by
// contrast, take effect while the mouse moves. endDrag clears the shared drag state, so a commit
// has to come before it; calling endDrag alone abandons the drag.
QPoint rounded(const QPointF& p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

// Start frames of every clip outside the set, video tracks then audio tracks, in track order.
std::vector<qint64> startsOutside(const Sequence& seq, const QSet<QString>& ids) {
  // moveStatus compares two of these lists as a whole, so the order has to be the same on both
  // sides. Leaving out the dragged clips makes a difference mean that other clips had to move.
  std::vector<qint64> starts;
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks})
    for (const Track& track : *list)
      for (const Clip& clip : track.clips)
        if (!ids.contains(clip.id)) starts.push_back(clip.start);
  return starts;
}

// A negative number brings its own minus sign, so 5 shows as "+5", 0 as "+0" and -5 as "-5".
QString signOf(qint64 v) { return v >= 0 ? QStringLiteral("+") : QString(); }
}  // namespace

// --- Press ---

void TimelineView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  // Later distances are measured from this point, not from the previous move.
  pressPos = rounded(event->position());
  const HitResult hit = hitTest(pressPos);
  dragStarted = false;
  clickSelectPending = false;
  // Gets the first chance at the press; the zones below are handled only when it returns false.
  if (pressItem(hit, *event)) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (hit.zone) {
    case 1:
      pressRuler(hit, mods);
      break;
    case 3:
      if (hit.lane) toggleTrackButton(*hit.lane, hit.button);
      break;
    case 4:
      if (!hit.lane) break;
      dragMode = TrackVolume;
      volumeDragTrack = hit.lane->index;
      document->breakMergeChain();  // this drag never merges into an earlier step
      // The volume jumps to the pressed spot at once, without waiting for the drag distance.
      setTrackVolume(volumeDragTrack, volumeAtX(pressPos.x()));
      break;
    case 5:
      pressClip(hit, mods);
      break;
    case 6:
      // With Shift or Ctrl the band adds to what was selected at the press. Without them the base
      // is empty and the selection is cleared, so a plain click on an empty lane deselects.
      rubberBandBaseSelection = (mods & (Qt::ShiftModifier | Qt::ControlModifier)) ? document->selection() : QSet<QString>();
      if (rubberBandBaseSelection.isEmpty()) document->setSelection({});
      dragMode = RubberBand;
      break;
    case 10:
      Q_EMIT splitRequested();
      break;
    default:
      break;
  }
}

// On the ruler: near its top and away from the playhead a drag zooms, elsewhere it scrubs (snapping
// unless Shift is held).
void TimelineView::pressRuler(const HitResult& hit, Qt::KeyboardModifiers mods) {
  const int px = xForFrame(playheadFrame());
  // With the playhead at x = 300, a press at 306 still scrubs, so the playhead can be grabbed near
  // the top too; at 310 it zooms. mouseMoveEvent uses the same limits for the cursor and must
  // agree with them.
  if (pressPos.y() <= 15 && std::abs(pressPos.x() - px) > 7) {
    dragMode = RulerZoom;
    // The zoom is worked out from this value and the whole distance dragged, so going back to the
    // press point restores it.
    zoomDragStartScale = scale;
    return;
  }
  dragMode = RulerScrub;
  // Running playback would move the playhead away from the scrub.
  if (playback && playback->isPlaying()) playback->pause();
  qint64 f = std::max<qint64>(0, hit.frame);
  if (!(mods & Qt::ShiftModifier)) f = snapToTargets(f, {}, nullptr);
  if (playback) playback->seek(std::max<qint64>(0, f));
}

// On a clip: Ctrl+Alt starts a slip (Shift: a slide), an edge a trim, the body a move; the click selects
// the clip's linked group (Alt: the clip alone), Shift or Ctrl add to or take from the selection.
void TimelineView::pressClip(const HitResult& hit, Qt::KeyboardModifiers mods) {
  const Sequence& seq = document->sequence();
  const Clip* clip = seq.findClip(hit.clipId);
  if (!clip) return;
  const int e = hit.edge;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  const bool shift = mods & Qt::ShiftModifier;
  // Only the body of a clip slips or slides. Ctrl+Alt on an edge falls through to the trim below.
  if (e == 0 && ctrl && alt) {
    const QSet<QString> linked = ops::clipsWithIds(seq, {clip->id});
    if (document->selection().isEmpty() || !document->selection().contains(clip->id)) document->setSelection(linked);
    dragClipId = clip->id;
    if (shift) {
      dragMode = Slide;
    } else {
      dragMode = Slip;
      // A slip may move the playhead so that the viewer shows the clip; endDrag brings it back to
      // this frame.
      playheadAtPress = playheadFrame();
      if (playback) {
        playback->pause();
        // The end is exclusive: for a clip covering 100 to 149 a playhead at 150 counts as outside
        // and goes to 100.
        if (playheadAtPress < clip->start || playheadAtPress >= clip->start + clip->duration) playback->seek(clip->start);
      }
    }
    pressLaneKind = hit.lane ? hit.lane->kind : 0;
    pressLaneIndex = hit.lane ? hit.lane->index : 0;
    dragOrigStart = clip->start;
    dragOrigEnd = clip->start + clip->duration;
    return;
  }
  const QSet<QString> group = alt ? QSet<QString>{clip->id} : ops::clipsWithIds(seq, {clip->id});
  // On an edge, Shift and Ctrl have other jobs during the trim (no snapping, rolling the cut), so
  // they do not change the selection there.
  const bool additive = e == 0 && (shift || ctrl);
  QSet<QString> selection = document->selection();
  if (selection.contains(clip->id)) {
    if (additive) {
      // Taking a clip out of the selection starts no drag: dragMode stays None.
      document->setSelection(selection - group);
      return;
    }
    // The press may begin a drag of the whole selection, so narrowing it to this group waits for a
    // release without a drag.
    clickSelectPending = selection != group;
  } else {
    document->setSelection(additive ? selection + group : group);
  }
  dragClipId = clip->id;
  pressLaneKind = hit.lane ? hit.lane->kind : 0;
  pressLaneIndex = hit.lane ? hit.lane->index : 0;
  // The clip's edges before the drag. Deltas and snapping are measured from them.
  dragOrigStart = clip->start;
  dragOrigEnd = clip->start + clip->duration;
  if (e == 1) {
    dragMode = TrimStart;
    // A trim names just the pressed clip; linked partners are brought in by ops::trimClips, unless
    // Alt is held.
    dragClipIds = {clip->id};
  } else if (e == 2) {
    dragMode = TrimEnd;
    dragClipIds = {clip->id};
  } else {
    dragMode = Move;
    // Read after the selection was updated above, so a clip that was just clicked is included.
    dragClipIds = document->selection();
  }
}

// --- Move ---

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = rounded(event->position());
  // The button is up although the drag still runs, so its release never arrived here. The drag is
  // dropped without a commit, and this move is then treated as hovering.
  if (dragMode != None && !(event->buttons() & Qt::LeftButton)) {
    endDrag();
    QToolTip::hideText();
    Q_EMIT statusMessage(QString());
  }
  if (dragMode == None) {
    const HitResult hit = hitTest(pos);
    const int px = xForFrame(playheadFrame());
    if (((hit.zone == 5 || hit.zone == 7) && hit.edge != 0) ||
        (hit.zone == 1 && pos.y() <= 15 && std::abs(pos.x() - px) > 7))
      viewport()->setCursor(Qt::SizeHorCursor);
    else if (hit.zone == 3 || hit.zone == 10)
      viewport()->setCursor(Qt::PointingHandCursor);
    else
      viewport()->unsetCursor();
    if (playheadOverClip()) {
      const bool hover = splitButtonRect().contains(pos);
      // Repaints on a change only, and just the button with a 2 pixel margin, instead of the whole
      // view at each mouse move.
      if (hover != splitHover) {
        splitHover = hover;
        viewport()->update(splitButtonRect().adjusted(-2, -2, 2, 2));
      }
    }
    return;
  }
  const int dx = pos.x() - pressPos.x();
  const int dy = pos.y() - pressPos.y();
  const Qt::KeyboardModifiers mods = event->modifiers();
  switch (dragMode) {
    case RulerZoom:
      if (!dragStarted && std::abs(dx) < QApplication::startDragDistance()) return;
      dragStarted = true;
      userZoomed = true;
      // Every 120 pixels to the right double the scale and every 120 to the left halve it; 240
      // pixels give four times the starting scale.
      setZoom(pressPos.x(), zoomDragStartScale * std::pow(2.0, dx / 120.0));
      return;
    case RulerScrub: {
      qint64 f = std::max<qint64>(0, frameAtX(pos.x()));
      // Hidden first, so that the line shows only while this very position snaps.
      snapLineVisible = false;
      if (!(mods & Qt::ShiftModifier)) {
        bool snapped = false;
        f = snapToTargets(f, {}, &snapped);
        if (snapped) {
          snapLineFrame = f;
          snapLineVisible = true;
        }
      }
      if (playback) playback->seek(f);
      // Near either side each move event scrolls by 20, so scrolling stops when the mouse rests.
      if (pos.x() >= viewport()->width() - 9)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 20);
      else if (pos.x() <= 177)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - 20);
      viewport()->update();
      return;
    }
    case TrackVolume: {
      const double volume = volumeAtX(pos.x());
      setTrackVolume(volumeDragTrack, volume);
      QToolTip::showText(event->globalPosition().toPoint(), kd::tr("%1 %").arg(qint64(std::round(volume * 100.0))), this, QRect());
      return;
    }
    default:
      break;
  }
  // Small jitters of a click stay below this distance. Once started, the drag goes on even if the
  // pointer returns to the press point.
  if (!dragStarted && std::abs(dx) + std::abs(dy) < QApplication::startDragDistance()) return;
  dragStarted = true;
  clickSelectPending = false;
  // Item drags are recognised by their range in the enum, so the modes from SubtitleMove to
  // TransitionDuration must stay together with no other mode among them.
  if (dragMode == RubberBand)
    updateRubberBand(pos);
  else if (dragMode >= SubtitleMove && dragMode <= TransitionDuration)
    dragItem(pos, mods);
  else if (dragMode == Move || dragMode == TrimStart || dragMode == TrimEnd || dragMode == Slip || dragMode == Slide)
    updateDragPreview(pos, mods);
}

// --- Release ---

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Qt::KeyboardModifiers mods = event->modifiers();
  const bool wasActive = dragMode != None;
  const bool clipDrag = dragMode == Move || dragMode == TrimStart || dragMode == TrimEnd || dragMode == Slip || dragMode == Slide;
  // A press in the zoom strip that never became a drag is a plain click: it moves the playhead to
  // the pressed spot, with snapping unless Shift is held.
  if (dragMode == RulerZoom && !dragStarted) {
    if (playback && playback->isPlaying()) playback->pause();
    const qint64 f = std::max<qint64>(0, frameAtX(pressPos.x()));
    if (playback) playback->seek((mods & Qt::ShiftModifier) ? f : snapToTargets(f, {}, nullptr));
  } else if (dragStarted && clipDrag) {
    // Uses the modifiers held at the release, so letting go of Ctrl or Alt first changes what is
    // committed.
    commitDrag(mods);
  } else if (dragStarted && dragMode >= SubtitleMove && dragMode <= TransitionDuration) {
    commitItemDrag();
  } else if (clickSelectPending && !dragClipId.isEmpty()) {
    // The click on a clip within a larger selection turned out not to be a drag, so the selection
    // now shrinks to its linked group, or with Alt to the clip alone.
    document->setSelection((mods & Qt::AltModifier) ? QSet<QString>{dragClipId}
                                                     : ops::clipsWithIds(document->sequence(), {dragClipId}));
  }
  if (dragMode == TrackVolume) {
    // Closes the undo step of this drag, so that the next volume change starts one of its own.
    document->breakMergeChain();
    QToolTip::hideText();
  }
  if (wasActive) Q_EMIT statusMessage(QString());
  // Comes last because both commits and the checks above read the state it clears.
  endDrag();
}

// Returns the view to its idle state, whether the drag was committed, was abandoned or never
// began.
void TimelineView::endDrag() {
  // Must run before dragMode is reset, as the mode tells that a slip was going on. The viewer goes
  // back to the real project first, then to the old playhead position.
  if (dragMode == Slip && playback) {
    playback->clearPreviewProject();
    if (playback->position() != playheadAtPress) playback->seek(playheadAtPress);
  }
  dragStarted = false;
  dragMode = None;
  dragClipIds.clear();
  previewSequence.reset();
  snapLineVisible = false;
  moveToNewTrack = false;
  dragDelta = 0;
  moveTrackDelta = 0;
  rubberBand = QRect();
  clickSelectPending = false;
  dragClipId.clear();
  // Empty means "not gathered yet" to the snapping code, so the next drag collects fresh targets.
  dragSnapTargets.clear();
  dragStartsBefore.clear();
  dragBase = Sequence();
  // A range from 0 to -1 holds nothing, so the first dragPreviewBase of the next drag builds its
  // window.
  dragBaseFrom = 0;
  dragBaseTo = -1;
  dragKeep.reset();
  bandGroups.clear();
  bandGroupsReady = false;
  itemDragId.clear();
  itemDragDelta = 0;
  syncLanes();
  viewport()->update();
}

// --- Rubber band ---

void TimelineView::updateRubberBand(QPoint pos) {
  // Normalised, since the band may be drawn to the left or upwards.
  rubberBand = QRect(pressPos, pos).normalized();
  const Sequence& seq = document->sequence();
  if (!bandGroupsReady) {
    // Linked partners join the band's clips. The sequence does not change while the band is
    // dragged, so the groups are gathered once instead of in a pass over every clip on each move.
    for (const auto* list : {&seq.videoTracks, &seq.audioTracks})
      for (const Track& track : *list)
        for (const Clip& clip : track.clips)
          if (!clip.linkId.isEmpty()) bandGroups[clip.linkId].push_back(clip.id);
    bandGroupsReady = true;
  }
  // Collected anew on each move, so clips drop out again when the band shrinks.
  QSet<QString> ids;
  for (const Lane& lane : lanes) {
    if (lane.subtitle) continue;
    const std::vector<Track>& tracks = ops::tracksOfKind(seq, lane.kind);
    // Skips a lane whose index has no track in the document.
    if (lane.index >= int(tracks.size())) continue;
    const Track& track = tracks[size_t(lane.index)];
    if (track.locked) continue;
    const int top = laneTop(lane);
    if (top > rubberBand.bottom() || top + lane.height < rubberBand.top()) continue;
    const qint64 first = frameAtX(rubberBand.left()) - 1;
    // Binary search for the first clip that ends at or after the band's left side, which relies on
    // clips being in time order without overlap. With clips 0-50, 50-90 and 120-200 and first =
    // 89, it starts at the second. The spare frame taken off above covers pixel rounding.
    auto it = std::lower_bound(track.clips.begin(), track.clips.end(), first,
                               [](const Clip& c, qint64 f) { return c.start + c.duration < f; });
    for (; it != track.clips.end(); ++it) {
      const QRect r = clipRect(*it, lane);
      // Clips further on start even later, so the rest of the track can be skipped.
      if (r.left() > rubberBand.right()) break;
      if (!r.intersects(rubberBand)) continue;
      ids.insert(it->id);
      // Partners join even when they lie outside the band or on another track.
      if (!it->linkId.isEmpty())
        for (const QString& partner : std::as_const(bandGroups[it->linkId])) ids.insert(partner);
    }
  }
  document->setSelection(rubberBandBaseSelection + ids);
  viewport()->update();
}

// --- Previews ---

bool TimelineView::moveNeedsNewTrack(int kind, const QSet<QString>& ids) const {
  // A last track that holds nothing but the dragged clips is emptied by the move itself and can be
  // used again. A locked one, or one with any other clip, calls for a new track.
  const std::vector<Track>& tracks = ops::tracksOfKind(document->sequence(), kind);
  if (tracks.empty()) return false;
  const Track& last = tracks.back();
  if (last.locked) return true;
  for (const Clip& clip : last.clips)
    if (!ids.contains(clip.id)) return true;
  return false;
}

// Names the clips that the current drag may change. dragPreviewBase hands their positions to
// sequenceWindow, so they count even when they are out of view.
QSet<QString> TimelineView::dragEditedClips() const {
  const Sequence& seq = document->sequence();
  switch (dragMode) {
    case Move:
      return dragClipIds;
    case TrimStart:
    case TrimEnd:
    case Slip:
    case Slide: {
      // One clip and, unless Alt keeps it alone, its partners; a roll and a slide also trim the
      // clips touching it, with their partners.
      QSet<QString> ids{dragClipId};
      // Both neighbours are included even for a plain trim: the set is gathered once per drag, and
      // Ctrl can turn the trim into a roll midway.
      for (const bool after : {false, true})
        if (const Clip* next = seq.adjacentClip(dragClipId, after)) ids.insert(next->id);
      return ops::clipsWithIds(seq, ids);
    }
    case KeyframeMove:
      return {dragClipId};
    case TransitionDuration:
      if (const Transition* t = findTransition(seq, itemDragId)) return {t->from, t->to};
      return {};
    default:
      return {};
  }
}

// Returns the cached part of the sequence that a preview with this delta needs. Callers copy it
// and edit the copy, so the cache stays as the document is. Working on a window keeps long
// sequences from being copied on every mouse move.
const Sequence& TimelineView::dragPreviewBase(qint64 delta) {
  const Sequence& docSeq = document->sequence();
  // Gathered on the first move and kept until endDrag, as the document does not change during the
  // drag.
  if (!dragKeep) dragKeep = clipPositions(docSeq, dragEditedClips());
  const qint64 viewFrom = frameAtX(kTimelineHeaderWidth) - 1;
  const qint64 viewTo = frameAtX(viewport()->width()) + 1;
  const qint64 d = std::abs(delta);
  // What is seen, widened by how far the edit can shift what it does not move: a move makes room or
  // closes gaps by at most the length of what it moves; the other edits shift nothing else.
  const qint64 reach = d + (dragMode == Move ? dragKeep->length : 0);
  // Moving clips with a length of 100 by 30 frames gives a reach of 130, so a view of 0 to 500
  // needs -130 to 630.
  qint64 from = viewFrom - reach;
  qint64 to = viewTo + reach;
  // What the edit moves, where it was and where it lands.
  if (dragKeep->count > 0) {
    from = std::min(from, dragKeep->first - d);
    to = std::max(to, dragKeep->last + d);
  }
  if (dragMode == SubtitleMove || dragMode == SubtitleStart || dragMode == SubtitleEnd) {
    from = std::min(from, itemDragAnchor - d);
    to = std::max(to, itemDragOriginal + d);
  }
  if (dragMode == Slip) {
    // The viewer shows the frame under the playhead from the preview.
    from = std::min(from, playheadFrame() - 1);
    to = std::max(to, playheadFrame() + 1);
  }
  // Rebuilt only when the needed range leaves the cached one. With a view 1000 frames wide, a need
  // of -100 to 1100 caches -1100 to 2100, and moves needing less reuse it.
  if (from < dragBaseFrom || to > dragBaseTo) {
    // Wider than needed now, so that the next moves of the drag fit in it.
    const qint64 slack = std::max<qint64>(1, viewTo - viewFrom);
    dragBaseFrom = from - slack;
    dragBaseTo = to + slack;
    dragBase = sequenceWindow(docSeq, dragBaseFrom, dragBaseTo, *dragKeep);
    // Taken from the window and not from the document, because moveStatus compares it with a copy
    // of this window. Clips outside it would otherwise look as if they had moved.
    if (dragMode == Move) dragStartsBefore = startsOutside(dragBase, dragClipIds);
  }
  return dragBase;
}

void TimelineView::updateDragPreview(QPoint pos, Qt::KeyboardModifiers mods) {
  // The scale is pixels per frame: at 4, a drag of 10 pixels is 2.5 frames and rounds to 3.
  qint64 delta = std::lround((pos.x() - pressPos.x()) / scale);
  snapLineVisible = false;
  Sequence work;  // a copy of dragPreviewBase(delta) once delta is known
  const MediaLengthLookup lengths = mediaLengthLookup(document->project());
  const bool snapOn = snapping && !(mods & Qt::ShiftModifier);
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  bool keepPreview = true;
  if (dragMode == Move)
    keepPreview = previewMove(pos, snapOn ? snappedMoveDelta(delta) : delta, ctrl, work);
  else if (dragMode == TrimStart || dragMode == TrimEnd)
    previewTrim(delta, snapOn, ctrl, alt, lengths, work);
  else if (dragMode == Slip)
    previewSlip(delta, lengths, work);
  else if (dragMode == Slide)
    previewSlide(delta, lengths, work);
  // When a move is refused, previewMove has already dropped the old preview, and the unfinished
  // copy must not replace it.
  if (keepPreview) previewSequence = std::move(work);
  syncLanes();
  viewport()->update();
}

// Snaps either end of the pressed clip and returns the corrected delta; without a target in reach
// delta comes back unchanged. The other dragged clips follow with the same delta and are not
// snapped themselves.
qint64 TimelineView::snappedMoveDelta(qint64 delta) {
  const Sequence& docSeq = document->sequence();
  // The targets stay the same while the drag runs: gather them once.
  if (dragSnapTargets.empty()) {
    // The dragged clips are left out, otherwise the selection would snap to its own old position.
    dragSnapTargets = ops::snapPoints(docSeq, dragClipIds);
    const std::vector<qint64> beats = timelineBeatTimes(document->project(), dragClipIds);
    dragSnapTargets.insert(dragSnapTargets.end(), beats.begin(), beats.end());
    dragSnapTargets.push_back(playheadFrame());
    std::sort(dragSnapTargets.begin(), dragSnapTargets.end());
  }
  const std::vector<qint64>& targets = dragSnapTargets;
  bool startSnapped = false;
  bool endSnapped = false;
  const qint64 s = snapFrame(dragOrigStart + delta, targets, snapThreshold(), &startSnapped);
  const qint64 e = snapFrame(dragOrigEnd + delta, targets, snapThreshold(), &endSnapped);
  // The nearer end wins and a tie goes to the start. Clip 100-150 with delta 28 lands on 128-178;
  // with targets 130 and 177 in reach, the end is off by 1 and the start by 2, so delta becomes
  // 27.
  const bool useEnd = endSnapped && (!startSnapped ||
                                     std::abs(e - dragOrigEnd - delta) < std::abs(s - dragOrigStart - delta));
  if (useEnd) {
    delta = e - dragOrigEnd;
    snapLineFrame = e;
    snapLineVisible = true;
  } else if (startSnapped) {
    delta = s - dragOrigStart;
    snapLineFrame = s;
    snapLineVisible = true;
  }
  return delta;
}

// Fills work with the moved clips and returns true, or reports the error and returns false. Sets
// the members that commitDrag later reads to repeat the move.
bool TimelineView::previewMove(QPoint pos, qint64 delta, bool ctrl, Sequence& work) {
  const Sequence& docSeq = document->sequence();
  const int k = pressLaneKind;
  const int last = int(ops::tracksOfKind(docSeq, k).size()) - 1;
  moveToNewTrack = false;
  int trackDelta = 0;
  // Starts from a clean copy each time, so the result depends on the total delta and not on
  // earlier moves.
  work = dragPreviewBase(delta);
  if (isTrackAreaFor(pos, k)) {
    moveToNewTrack = moveNeedsNewTrack(k, dragClipIds);
    // Added before moveClips runs, because the target track has to exist by then.
    if (moveToNewTrack) work.addTrack(k);
    // Counts from the pressed track to the last one, or to the new one behind it. With two tracks,
    // a press on index 0 and a new track, this is 1 + 1 - 0 = 2.
    trackDelta = (moveToNewTrack ? 1 : 0) + last - pressLaneIndex;
  } else if (const Lane* lane = laneAt(pos.y()); lane && !lane->subtitle && lane->kind == k) {
    // The min keeps the target within the document's tracks. Over a lane of another kind the delta
    // stays 0 and the clips keep their track.
    trackDelta = std::min(lane->index, last) - pressLaneIndex;
  }
  const auto result = ops::moveClips(work, dragClipIds, delta, trackDelta, k, ctrl, closeGaps);
  // The requested delta is kept beside the achieved one, since commitDrag repeats the request.
  moveRequestedDelta = delta;
  if (!result.ok) {
    Q_EMIT statusMessage(result.error);
    previewSequence.reset();
    moveToNewTrack = false;
    return false;
  }
  dragDelta = result.frameDelta;
  moveTrackDelta = result.trackDelta;
  Q_EMIT statusMessage(moveStatus(delta, ctrl, work));
  return true;
}

QString TimelineView::moveStatus(qint64 delta, bool ctrl, const Sequence& work) const {
  const Sequence& docSeq = document->sequence();
  const std::vector<qint64>& before = dragStartsBefore;
  QString text;
  // The move went less far left than asked although the pressed clip had room, so another dragged
  // clip hit the start. With the pressed clip at 50, its partner at 20 and a delta of -40, the
  // pressed clip could go to 10, but the move stops at -20.
  if (dragDelta > delta && dragOrigStart + delta >= 0 && dragClipIds.size() > 1) {
    text = kd::tr(
        "Its linked audio/video is already at the start. Hold Alt while dragging to move this clip on its "
        "own.");
  } else {
    const QString base = kd::tr("Move %1%2 frames  (start %3)")
                             .arg(signOf(dragDelta))
                             .arg(dragDelta)
                             .arg(formatTimecode(dragOrigStart + dragDelta, docSeq.frameRate));
    // The order sets the priority: a new track hides the other hints, and Ctrl rules out making
    // room. Only then are the starts of the clips left behind compared with those before the move.
    if (moveToNewTrack)
      text = kd::tr("Let go to put it on a new track");
    else if (ctrl)
      text = base + kd::tr("  -  overwrites what lies there");
    else if (startsOutside(work, dragClipIds) != before)
      text = base + kd::tr("  -  the clips after it make room. Hold Ctrl to overwrite them instead.");
    else
      text = base;
  }
  return text;
}

void TimelineView::previewTrim(qint64 delta, bool snapOn, bool ctrl, bool alt,
                               const MediaLengthLookup& lengths, Sequence& work) {
  const Sequence& docSeq = document->sequence();
  const bool atEnd = dragMode == TrimEnd;
  // The clip touching the trimmed edge, if any. Without one there is no cut to roll, and Ctrl has
  // no effect.
  const Clip* neighbour = docSeq.adjacentClip(dragClipId, atEnd);
  const bool roll = neighbour && ctrl;
  const qint64 origin = atEnd ? dragOrigEnd : dragOrigStart;
  qint64 edge = origin + delta;
  if (snapOn) {
    // The targets stay the same while the drag runs (they change only between trim and roll).
    if (dragSnapTargets.empty() || dragSnapRoll != roll) {
      QSet<QString> excluded{dragClipId};
      // In a roll the neighbour's edge moves with the cut, so it cannot serve as a target. In a
      // plain trim it stays where it is and can.
      if (roll) excluded.insert(neighbour->id);
      dragSnapTargets = ops::snapPoints(docSeq, excluded);
      const std::vector<qint64> beats = timelineBeatTimes(document->project(), excluded);
      dragSnapTargets.insert(dragSnapTargets.end(), beats.begin(), beats.end());
      dragSnapTargets.push_back(playheadFrame());
      std::sort(dragSnapTargets.begin(), dragSnapTargets.end());
      dragSnapRoll = roll;
    }
    bool snapped = false;
    edge = snapping ? snapFrame(edge, dragSnapTargets, snapThreshold(), &snapped) : edge;
    if (snapped) {
      snapLineFrame = edge;
      snapLineVisible = true;
    }
    // Turns the snapped edge back into a distance; without a snap the value is the same as before.
    delta = edge - origin;
  }
  // Copied only now, because the window depends on the delta after snapping.
  work = dragPreviewBase(delta);
  if (roll) {
    // The operation returns what it could really do. A difference from delta means that it ran
    // into a limit, which the message then mentions.
    dragDelta = ops::rollCut(work, dragClipId, atEnd, delta, lengths);
    Q_EMIT statusMessage(kd::tr("Roll the cut: %1%2 frames%3")
                             .arg(signOf(dragDelta))
                             .arg(dragDelta)
                             .arg(dragDelta != delta
                                      ? kd::tr("  - limited by the recording of one of the two clips")
                                      : QString()));
  } else {
    dragDelta = ops::trimClips(work, dragClipId, atEnd, delta, lengths, !alt);
    // Looked up in the edited copy, so the message shows the duration after the trim.
    const Clip* trimmed = work.findClip(dragClipId);
    QString suffix;
    if (dragDelta != delta)
      suffix = kd::tr("  - limited by source media or neighbouring clip");
    else if (neighbour)
      suffix = kd::tr("  - hold Ctrl to move the cut for both clips");
    Q_EMIT statusMessage(kd::tr("Trim %1: %2%3 frames  (duration %4)%5")
                             .arg(atEnd ? QStringLiteral("out") : QStringLiteral("in"))
                             .arg(signOf(dragDelta))
                             .arg(dragDelta)
                             .arg(trimmed ? formatTimecode(trimmed->duration, docSeq.frameRate) : QString())
                             .arg(suffix));
  }
}

void TimelineView::previewSlip(qint64 delta, const MediaLengthLookup& lengths, Sequence& work) {
  work = dragPreviewBase(delta);
  // The sign is turned round: dragging 10 frames to the right pulls the recording along and shows
  // a part 10 frames earlier, so dragDelta becomes -10.
  dragDelta = ops::slipClips(work, dragClipId, -delta, lengths);
  if (playback) {
    // The document's project around the preview window, without a copy of its whole sequence.
    const Project& current = document->project();
    auto project = std::make_shared<Project>();
    project->name = current.name;
    project->media = current.media;
    project->exportSettings = current.exportSettings;
    // A copy and not a move, since updateDragPreview still needs work for the timeline's own
    // preview.
    project->sequence = work;
    // Lets the viewer show the slipped picture during the drag; endDrag takes it away again.
    playback->setPreviewProject(std::move(project));
  }
  if (dragDelta > 0)
    Q_EMIT statusMessage(
        kd::trN("Slip: shows a part %1 frame later", "Slip: shows a part %1 frames later", dragDelta)
            .arg(dragDelta));
  else if (dragDelta == 0 && delta != 0)
    Q_EMIT statusMessage(kd::tr("Slip: the recording ends here (a photo or a title has nothing to slip)"));
  else
    Q_EMIT statusMessage(
        kd::trN("Slip: shows a part %1 frame earlier", "Slip: shows a part %1 frames earlier", -dragDelta)
            .arg(-dragDelta));
}

void TimelineView::previewSlide(qint64 delta, const MediaLengthLookup& lengths, Sequence& work) {
  work = dragPreviewBase(delta);
  dragDelta = ops::slideClips(work, dragClipId, delta, lengths);
  // A result of zero for a real request means that the slide was refused. A delta of zero is just
  // the pointer back at its start.
  if (delta != 0 && dragDelta == 0)
    Q_EMIT statusMessage(kd::tr(
        "No room to slide: the clip needs a clip touching it on both sides, and they need recording left."));
  else
    Q_EMIT statusMessage(kd::tr("Slide: %1%2 frames").arg(signOf(dragDelta)).arg(dragDelta));
}

// --- Commit ---

void TimelineView::commitDrag(Qt::KeyboardModifiers mods) {
  const MediaLengthLookup lengths = mediaLengthLookup(document->project());
  const bool ctrl = mods & Qt::ControlModifier;
  const bool alt = mods & Qt::AltModifier;
  // Copied to locals so that the [=] lambdas hold plain values. Naming the members there would
  // capture this and read whatever the drag state is by then.
  const QString anchor = dragClipId;
  const qint64 applied = dragDelta;
  switch (dragMode) {
    case Move: {
      // Back where it began, so no undo step is made.
      if (dragDelta == 0 && moveTrackDelta == 0) return;
      const QSet<QString> ids = dragClipIds;
      const bool newTrack = moveToNewTrack;
      const int kind = pressLaneKind;
      // The move repeats the requested delta and lets moveClips apply its limits on the full
      // sequence. The other drags repeat the delta that the preview achieved.
      const qint64 requested = moveRequestedDelta;
      const int tracks = moveTrackDelta;
      const bool gaps = closeGaps;
      (void)document->edit(ids.size() > 1 ? kd::tr("Move Clips") : kd::tr("Move Clip"), [=](Sequence& s) {
        // Adding the track within the same edit puts it in the same undo step as the move, in the
        // order the preview used.
        if (newTrack) s.addTrack(kind);
        return ops::moveClips(s, ids, requested, tracks, kind, ctrl, gaps).ok;
      });
      return;
    }
    case TrimStart:
    case TrimEnd: {
      if (dragDelta == 0) return;
      const bool atEnd = dragMode == TrimEnd;
      // The same choice as in previewTrim, made again from the modifiers at the release: with Ctrl
      // let go by then, the cut is trimmed and not rolled.
      if (ctrl && document->sequence().adjacentClip(anchor, atEnd)) {
        (void)document->edit(kd::tr("Roll Cut"), [=](Sequence& s) { return ops::rollCut(s, anchor, atEnd, applied, lengths) != 0; });
      } else {
        (void)document->edit(kd::tr("Trim Clip"),
                       [=](Sequence& s) { return ops::trimClips(s, anchor, atEnd, applied, lengths, !alt) != 0; });
      }
      return;
    }
    case Slip:
      // The sign was already turned round in previewSlip, so applied is passed on as it is.
      if (dragDelta == 0) return;
      (void)document->edit(kd::tr("Slip Clip"), [=](Sequence& s) { return ops::slipClips(s, anchor, applied, lengths) != 0; });
      return;
    case Slide:
      // Nothing to commit when there was no room to slide.
      if (dragDelta == 0) return;
      (void)document->edit(kd::tr("Slide Clip"), [=](Sequence& s) { return ops::slideClips(s, anchor, applied, lengths) != 0; });
      return;
    default:
      return;
  }
}

}  // namespace kd
