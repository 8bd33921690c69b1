// Keyframe, transition and subtitle items under the mouse: the item hit test, presses, drags,
// commits and double clicks on them.

#include <QMouseEvent>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/transitions.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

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
      if (p.x() < r.left() - 3 || p.x() > r.right() + 3) continue;
      const int g = clipEdgeBand(r.right() - r.left());
      hit.zone = 8;
      hit.itemId = item.id;
      hit.edge = p.x() - r.left() <= g ? 1 : (r.right() - p.x() <= g ? 2 : 0);
      return true;
    }
    return true;
  }
  const std::vector<Track>& tracks = lane.kind == 0 ? seq.videoTracks : seq.audioTracks;
  if (lane.index >= int(tracks.size())) return false;
  const Track& track = tracks[size_t(lane.index)];
  for (const Transition& t : track.transitions) {
    const QRect r = transitionRect(t, track, lane);
    if (!r.isValid() || !r.adjusted(-3, 0, 3, 0).contains(p)) continue;
    const int g = transitionEdgeBand(r.right() - r.left());
    hit.zone = 7;
    hit.itemId = t.id;
    hit.edge = p.x() - r.left() <= g ? 1 : (r.right() - p.x() <= g ? 2 : 0);
    return true;
  }
  const QSet<QString>& selection = document->selection();
  if (selection.isEmpty()) return false;
  for (const Clip& clip : track.clips) {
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

bool TimelineView::pressItem(const HitResult&, const QMouseEvent&) { return false; }
void TimelineView::dragItem(QPoint, Qt::KeyboardModifiers) {}
void TimelineView::commitItemDrag() {}
bool TimelineView::doubleClickItem(const HitResult&) { return false; }
bool TimelineView::showItemMenu(const HitResult&, const QPoint&) { return false; }

}  // namespace kd
