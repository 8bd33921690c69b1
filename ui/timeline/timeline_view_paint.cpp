// Painting of the whole viewport in one pass: lanes and their clips, headers, the ruler, the snap
// line, the rubber band, drop feedback, the playhead with its split button and the empty-timeline
// hint. Clips and lane items are drawn in timeline_view_clips.cpp, headers in timeline_view_headers.cpp.

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/time_base.h"
#include "ui/kit/theme.h"
#include "ui/timeline/timeline_glyphs.h"
#include "ui/timeline/timeline_sources.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// Draws the whole timeline back to front: paintEvent stores the repaint region, then runs lanes,
// headers, ruler, overlays, playhead and hint, so later steps cover earlier ones. paintLanes reads
// that region to narrow each lane to a frame range, which paintThinClips tries first and
// paintLaneClips takes over when refused. Positions come from xForFrame and frameAtX, so the
// layers line up at the current zoom and scroll. Sprites, track runs and clip references outlive a
// paint, and each is dropped when what it was built from changes.
QColor themed(int n, int alpha = 255) {
  QColor c = theme()[size_t(n)];
  c.setAlpha(alpha);
  return c;
}

// Both corners are inside the rectangle, because QRect built from two points counts the second
// one. corners(10, 0, 163, 29) is therefore 154 wide and 30 tall, which is why callers pass w - 1
// for the last column.
QRect corners(int x1, int y1, int x2, int y2) { return QRect(QPoint(x1, y1), QPoint(x2, y2)); }

// A weight of zero or less keeps the weight of the base font.
QFont sizedFont(const QFont& base, int points, int weight = -1) {
  QFont f = base;
  f.setPointSize(points);
  if (weight > 0) f.setWeight(QFont::Weight(weight));
  return f;
}
}  // namespace

void TimelineView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  // Has to be set before any lane is painted, since paintLanes intersects each lane with it to
  // decide which clips to lay out.
  paintRegion = event->region();
  // The stored boxes carry text and theme colours.
  if (spriteFont != font() || spriteTheme != themed(9)) {
    sprites.clear();
    spriteFont = font();
    spriteTheme = themed(9);
  }
  const int w = viewport()->width();
  const int h = viewport()->height();
  p.fillRect(QRect(0, 0, w, h), themed(25));
  paintLanes(p);
  // A repaint that touches only the lanes, such as a playhead strip, leaves the headers alone.
  if (paintRegion.intersects(corners(0, 30, 167, h + 29))) paintHeaders(p);
  paintRuler(p);

  if (snapLineVisible) {
    const int x = xForFrame(snapLineFrame);
    // The clip set for the lanes is gone by now, so a snap frame scrolled behind the headers must
    // be left out here.
    if (x >= kTimelineHeaderWidth) {
      p.setPen(QPen(themed(23), 1, Qt::DashLine));
      p.drawLine(x, 30, x, h);
    }
  }
  if (!rubberBand.isNull()) {
    p.setPen(QPen(themed(9), 1, Qt::DashLine));
    p.setBrush(themed(9, 30));
    // A one pixel outline reaches one pixel past the rectangle's right and bottom, hence the - 1.
    // A band over columns 10 to 19 is passed as 10 to 18 and its outline ends on 19.
    p.drawRect(corners(rubberBand.left(), rubberBand.top(), rubberBand.right() - 1, rubberBand.bottom() - 1));
    p.setBrush(Qt::NoBrush);
  }
  if (!dropTargetRect.isNull()) {
    p.setPen(QPen(themed(9), 2, Qt::DashLine));
    p.setBrush(themed(9, 40));
    p.drawRect(dropTargetRect);
    p.setBrush(Qt::NoBrush);
    if (!dropTargetLabel.isEmpty()) {
      p.setPen(themed(6));
      p.drawText(corners(dropTargetRect.left() + 6, dropTargetRect.top(), dropTargetRect.right(), dropTargetRect.bottom()),
                 Qt::AlignLeft | Qt::AlignVCenter, dropTargetLabel);
    }
  }
  if (importDropActive && dropFrame >= 0) {
    const int x = xForFrame(dropFrame);
    p.setPen(QPen(themed(9), 2));
    p.drawLine(x, 30, x, h);
    p.setPen(themed(6));
    p.drawText(QPoint(x + 6, 46), kd::tr("Drop to import and place here"));
  }
  paintPlayhead(p);
  paintEmptyHint(p);
}

void TimelineView::paintLanes(QPainter& p) {
  const int w = viewport()->width();
  const int h = viewport()->height();
  const Sequence& seq = shownSequence();
  p.save();
  // Clips that begin left of the visible area, or lanes scrolled partly under the ruler, are cut
  // here instead of running over the headers.
  p.setClipRect(corners(kTimelineHeaderWidth, 30, w - 1, h - 1));
  // One extra frame on each side keeps a clip that just touches the edge from being lost when a
  // pixel is converted to a frame.
  const qint64 firstFrame = frameAtX(kTimelineHeaderWidth) - 1;
  const qint64 lastFrame = frameAtX(w) + 1;
  // INT_MIN means the first audio lane was not seen in this pass. Any ordinary coordinate could be
  // a real lane top.
  int audioTop = INT_MIN;
  paintedClips = 0;
  for (const Lane& lane : lanes) {
    const int t = laneTop(lane);
    if (t > h || t + lane.height <= 29) continue;
    if (lane.subtitle) {
      paintSubtitleLane(p, lane);
      continue;
    }
    const std::vector<Track>& tracks = lane.kind == 0 ? seq.videoTracks : seq.audioTracks;
    // The lanes are a list of their own, so the index is checked against the tracks of the
    // sequence being shown before it is used.
    if (lane.index >= int(tracks.size())) continue;
    const Track& track = tracks[size_t(lane.index)];
    if (lane.kind == 1 && lane.index == 0) audioTop = t;
    p.fillRect(corners(kTimelineHeaderWidth, t, w - 1, t + lane.height - 1), themed(lane.index % 2 == 0 ? 25 : 26));
    if (track.locked) {
      p.setPen(QPen(QColor(255, 255, 255, 12), 6));
      // The hatching leans to the right, so it starts one lane height left of the header edge.
      // With a height of 40 the first line starts 40 pixels early and meets that edge at the top,
      // leaving no bare corner.
      for (int o = kTimelineHeaderWidth - lane.height; o < w; o += 18) p.drawLine(o, t + lane.height, o + lane.height, t);
    }
    p.setPen(themed(4));
    p.drawLine(kTimelineHeaderWidth, t + lane.height - 1, w, t + lane.height - 1);
    // Only the part of the lane being repainted is laid out (a playhead repaint touches two narrow
    // strips); its first clip is found by an ordered search on the clips' ends.
    const QRect part = (paintRegion & QRect(kTimelineHeaderWidth, t, w - kTimelineHeaderWidth, lane.height)).boundingRect();
    if (part.isEmpty()) continue;
    const qint64 partFirst = std::max(firstFrame, frameAtX(part.left()) - 1);
    // part.right() is the last column inside the strip, so the column after it gives the end of
    // the range.
    const qint64 partLast = std::min(lastFrame, frameAtX(part.right() + 1) + 1);
    // A false result means nothing was drawn, so the lane can be painted from scratch clip by clip
    // without doubling anything.
    if (!paintThinClips(p, lane, track, partFirst, partLast)) paintLaneClips(p, lane, track, partFirst, partLast);
    paintTransitions(p, lane, track);
    // Dimming comes after clips and transitions to cover both, and stops one row short so the
    // separator line keeps its colour.
    if (track.hidden || (lane.kind == 1 && track.muted))
      p.fillRect(corners(kTimelineHeaderWidth, t, w - 1, t + lane.height - 2), QColor(0, 0, 0, 110));
  }
  // Filled after the loop, so no lane's background can paint over the gap above the first audio
  // lane.
  if (audioTop != INT_MIN) p.fillRect(corners(kTimelineHeaderWidth, audioTop - 6, w - 1, audioTop - 1), themed(0));
  paintOutsideInOut(p);
  p.restore();
}

void TimelineView::paintLaneClips(QPainter& p, const Lane& lane, const Track& track, qint64 first, qint64 last) {
  const QSet<QString>& selection = document->selection();
  const int t = laneTop(lane);
  // Needs clips in order with ascending ends. A clip ending exactly at first is kept: with first =
  // 100, one that starts at 80 and lasts 20 still counts.
  auto it = std::lower_bound(track.clips.begin(), track.clips.end(), first,
                             [](const Clip& c, qint64 f) { return c.start + c.duration < f; });
  // Zoomed far out, clips of a pixel or less are gathered into one span per run of touching
  // columns instead of being drawn one by one.
  int spanLeft = 0;
  // INT_MIN marks that no span is open yet.
  int spanRight = INT_MIN;
  const QColor spanColour = themed(lane.kind == 0 ? 12 : 14);
  for (; it != track.clips.end() && it->start <= last; ++it) {
    ++paintedClips;
    const bool highlighted = selection.contains(it->id) || dragClipIds.contains(it->id);
    const int left = xForFrame(it->start);
    const int right = xForFrame(it->start + it->duration) - 1;
    // right is the clip's last column, so left 200 and right 201 still passes. A clip whose start
    // and end share column 200 gets right = 199, which is why the span code takes the larger of
    // the two. Highlighted and keyed clips are drawn in full at any width.
    if (right - left <= 1 && !highlighted && it->keyframes.empty()) {
      // Touching columns count as one run: after a span ending at 201, a clip at 202 extends it
      // and one at 203 starts a new span.
      if (spanRight != INT_MIN && left <= spanRight + 1) {
        spanRight = std::max(spanRight, std::max(left, right));
        continue;
      }
      if (spanRight != INT_MIN) p.fillRect(corners(spanLeft, t + 2, spanRight, t + lane.height - 4), spanColour);
      spanLeft = left;
      spanRight = std::max(left, right);
      continue;
    }
    paintClip(p, *it, lane, highlighted);
    if (selection.contains(it->id) && !it->keyframes.empty()) paintKeyframeMarks(p, *it, lane);
  }
  // The last span has no following clip to close it, so it is painted here.
  if (spanRight != INT_MIN) p.fillRect(corners(spanLeft, t + 2, spanRight, t + lane.height - 4), spanColour);
}

void TimelineView::paintOutsideInOut(QPainter& p) {
  const int w = viewport()->width();
  const int h = viewport()->height();
  const Sequence& docSeq = document->sequence();
  // An in point of 0 has nothing before it to shade, while an out point of 0 is valid and only a
  // negative one means unset.
  if (docSeq.inPoint > 0)
    p.fillRect(corners(kTimelineHeaderWidth, 30, xForFrame(docSeq.inPoint) - 1, h + 29), QColor(0, 0, 0, 60));
  if (docSeq.outPoint >= 0) {
    const int x = xForFrame(docSeq.outPoint);
    // The width of a whole viewport is more than enough to reach the right edge; the clip set by
    // paintLanes cuts off the rest.
    p.fillRect(corners(x, 30, x + w - 1, h + 29), QColor(0, 0, 0, 60));
  }
}

bool TimelineView::paintThinClips(QPainter& p, const Lane& lane, const Track& track, qint64 first, qint64 last) {
  // Previews change on every move and are small: drawn clip by clip.
  if (previewSequence || track.clips.empty()) return false;
  const Sequence& seq = document->sequence();
  // Both caches hold positions within the document's tracks, so a new revision discards them
  // together.
  if (runsRevision != qint64(document->revision())) {
    runIndex.clear();
    clipRefs.clear();
    runsRevision = qint64(document->revision());
  }
  TrackRuns& runs = runIndex[{lane.kind, lane.index}];
  // Storage address and clip count are compared as well, so runs are rebuilt for a fresh entry or
  // when the track's clip storage has changed.
  if (runs.data != track.clips.data() || runs.size != track.clips.size()) runs = trackRuns(track);
  // The longest clip decides for the whole track. At 0.02 pixels per frame, 50 frames make exactly
  // 1.0 and pass; at 0.03 they make 1.5 and the track goes back to the caller undrawn.
  if (double(runs.longest) * scale > 1.0) return false;

  // The runs, gathered where they meet on screen as clips of a pixel or less are.
  const int t = laneTop(lane);
  const QColor spanColour = themed(lane.kind == 0 ? 12 : 14);
  auto run = std::lower_bound(runs.runs.begin(), runs.runs.end(), first, [](const TrackRuns::Run& r, qint64 f) { return r.end < f; });
  int spanLeft = 0;
  int spanRight = INT_MIN;
  for (; run != runs.runs.end() && run->start <= last; ++run) {
    ++paintedClips;
    const int left = xForFrame(run->start);
    // The last clip of a run may be narrower than a pixel. If its start and end both fall in
    // column 340, the end alone gives 339, so the column of its start keeps it visible.
    const int right = std::max(xForFrame(run->end) - 1, xForFrame(run->lastStart));
    if (spanRight != INT_MIN && left <= spanRight + 1) {
      spanRight = std::max(spanRight, right);
      continue;
    }
    if (spanRight != INT_MIN) p.fillRect(corners(spanLeft, t + 2, spanRight, t + lane.height - 4), spanColour);
    spanLeft = left;
    spanRight = std::max(left, right);
  }
  if (spanRight != INT_MIN) p.fillRect(corners(spanLeft, t + 2, spanRight, t + lane.height - 4), spanColour);

  // Over them the clips that stand out: keyed ones and those selected or dragged.
  const QSet<QString>& selection = document->selection();
  std::vector<int> standouts;
  const ClipList& clips = track.clips;
  // The keyed entries are indices in clip order, so the same search on ends applies to them.
  auto keyed = std::lower_bound(runs.keyed.begin(), runs.keyed.end(), first,
                                [&](int i, qint64 f) { return clips[size_t(i)].end() < f; });
  for (; keyed != runs.keyed.end() && clips[size_t(*keyed)].start <= last; ++keyed) standouts.push_back(*keyed);
  if (!selection.isEmpty() || !dragClipIds.isEmpty()) {
    // Filled on the first paint that has a selection or a drag, in one pass over all video and
    // audio tracks, then reused until the revision changes. Looking up ids this way avoids
    // scanning a long track for each selected clip.
    if (clipRefs.isEmpty()) {
      for (int kind = 0; kind < 2; ++kind) {
        const std::vector<Track>& tracks = kind == 0 ? seq.videoTracks : seq.audioTracks;
        for (size_t k = 0; k < tracks.size(); ++k)
          for (size_t i = 0; i < tracks[k].clips.size(); ++i) clipRefs.insert(tracks[k].clips[i].id, {kind, int(k), int(i)});
      }
    }
    // The cast gives both pointers the same type, which the braced list needs to be deduced.
    for (const QSet<QString>* ids : {&selection, static_cast<const QSet<QString>*>(&dragClipIds)})
      for (const QString& id : *ids) {
        const auto ref = clipRefs.constFind(id);
        // Selected and dragged ids may belong to another lane or be absent from these tracks, so
        // only those that resolve to this lane go on.
        if (ref == clipRefs.constEnd() || ref->kind != lane.kind || ref->track != lane.index || ref->index >= int(clips.size())) continue;
        const Clip& c = clips[size_t(ref->index)];
        if (c.end() >= first && c.start <= last) standouts.push_back(ref->index);
      }
  }
  // A clip can be keyed, selected and dragged at once and so be listed several times. Sorting
  // restores track order and makes duplicates neighbours for unique: 4, 9, 9, 2 becomes 2, 4, 9.
  std::sort(standouts.begin(), standouts.end());
  standouts.erase(std::unique(standouts.begin(), standouts.end()), standouts.end());
  for (int i : standouts) {
    const Clip& c = clips[size_t(i)];
    ++paintedClips;
    const bool selected = selection.contains(c.id);
    paintClip(p, c, lane, selected || dragClipIds.contains(c.id));
    if (selected && !c.keyframes.empty()) paintKeyframeMarks(p, c, lane);
  }
  return true;
}

void TimelineView::paintRuler(QPainter& p) {
  const int w = viewport()->width();
  const Sequence& seq = document->sequence();
  p.fillRect(corners(0, 0, w - 1, 29), themed(24));
  p.setPen(themed(4));
  p.drawLine(0, 29, w, 29);
  p.setFont(sizedFont(font(), 10));
  p.setPen(themed(9));
  p.drawText(corners(10, 0, 163, 29), Qt::AlignLeft | Qt::AlignVCenter, formatTimecode(playheadFrame(), seq.frameRate));
  p.setPen(themed(4));
  p.drawLine(167, 0, 167, 30);

  p.save();
  // Keeps ticks, range bars and marker flags out of the timecode box on the left.
  p.setClipRect(corners(kTimelineHeaderWidth, 0, w - 1, 29));
  for (const RenderedRange& range : renderedRanges) {
    const int x1 = xForFrame(range.start);
    const int x2 = xForFrame(range.end);
    // A range is at least one pixel wide, so short ones stay visible when zoomed out: x1 = x2 =
    // 500 fills column 500.
    p.fillRect(corners(x1, 0, x1 + std::max(1, x2 - x1) - 1, 2), range.ready ? QColor(0x3f, 0xbf, 0x6a) : QColor(0xe0, 0x5a, 0x3a));
  }
  // With only one end set, the bar runs from frame 0 or up to the sequence's end.
  if (seq.inPoint >= 0 || seq.outPoint >= 0) {
    const int xIn = xForFrame(std::max<qint64>(seq.inPoint, 0));
    const int xOut = xForFrame(seq.outPoint >= 0 ? seq.outPoint : seq.duration());
    p.fillRect(corners(xIn, 24, xIn + std::max(1, xOut - xIn) - 1, 28), themed(9, 110));
  }
  const RulerSteps steps = rulerSteps(roundedFps(seq.frameRate), scale);
  const qint64 from = std::max<qint64>(0, frameAtX(kTimelineHeaderWidth));
  const qint64 to = frameAtX(w) + 1;
  p.setFont(sizedFont(font(), 8));
  // Starts at the multiple of the minor step at or before the first visible frame, so ticks stay
  // on the same frames while scrolling. From 103 with a step of 25 it begins at 100.
  for (qint64 f = from - from % steps.minor; f <= to; f += steps.minor) {
    const int x = xForFrame(f);
    if (f % steps.major == 0) {
      p.setPen(themed(7));
      p.drawLine(x, 28, x, 10);
      p.drawText(QPoint(x + 4, 12), rulerLabel(f, seq.frameRate));
    } else {
      p.setPen(themed(4));
      p.drawLine(x, 28, x, 20);
    }
  }
  const qreal ratio = p.device()->devicePixelRatioF();
  for (const Marker& marker : seq.markers) {
    const int x = xForFrame(marker.frame);
    // The flag reaches 6 pixels to each side of its frame, so a marker just outside the edge can
    // still show half of it.
    if (x < kTimelineHeaderWidth - 6 || x > w + 6) continue;
    // Flags of one colour look alike: drawn once, then copied (zoomed out there are hundreds).
    const QImage& image = sprites.sprite(QStringLiteral("m") + marker.color, QSize(12, 14), ratio, [&](QPainter& sp) {
      sp.setRenderHint(QPainter::Antialiasing, true);
      QPainterPath flag;
      flag.moveTo(1, 1);
      flag.lineTo(11, 1);
      flag.lineTo(11, 8);
      flag.lineTo(6, 13);
      flag.lineTo(1, 8);
      flag.closeSubpath();
      sp.fillPath(flag, QColor(marker.color));
    });
    // The flag's point is at (6, 13) in the image, so this offset puts it on column x at row 26.
    p.drawImage(QPoint(x - 6, 13), image);
  }
  p.restore();
}

void TimelineView::paintPlayhead(QPainter& p) {
  const int w = viewport()->width();
  const int h = viewport()->height();
  const int x = xForFrame(playheadFrame());
  // Recorded before the visibility test, so it is current even when the playhead is scrolled out
  // of view.
  lastPlayheadX = x;
  if (x < kTimelineHeaderWidth || x > w) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // Half a pixel wider on each side than the line drawn over it, which leaves a soft dark rim
  // against bright clips.
  p.fillRect(QRectF(x - 1.5, 30, 3, h - 30), QColor(0, 0, 0, 70));
  p.fillRect(QRectF(x - 1, 26, 2, h - 26), themed(9));
  QPainterPath head;
  head.addRoundedRect(QRectF(x - 6, 3, 12, 18), 4, 4);
  QPainterPath tip;
  tip.moveTo(x - 4, 20);
  tip.lineTo(x + 4, 20);
  tip.lineTo(x, 26);
  tip.closeSubpath();
  // Body and tip overlap between rows 20 and 21; uniting them fills one outline with no seam.
  p.fillPath(head.united(tip), themed(9));
  if (playheadOverClip()) {
    const QRect r = splitButtonRect();
    p.setPen(QPen(QColor(0, 0, 0, 90), 1));
    p.setBrush(splitHover ? themed(9).lighter(115) : themed(9));
    p.drawEllipse(r);
    paintGlyph(p, TimelineGlyph::Scissors, r.adjusted(5, 5, -5, -5), themed(10));
  }
  p.restore();
}

void TimelineView::paintGlyph(QPainter& p, TimelineGlyph glyph, const QRect& rect, const QColor& colour) {
  // Glyphs repeat on every header and many clips: drawn once per look and size, then copied. The
  // margin holds the antialiased edge of strokes that reach the square's border.
  constexpr int m = 2;
  // The glyph takes the upper 32 bits and the colour the lower 32, so no two combinations share a
  // key. The size is passed separately.
  const quint64 key = (quint64(glyph) << 32) | colour.rgba();
  const QImage& image = sprites.sprite(QStringLiteral("g"), key, rect.size() + QSize(2 * m, 2 * m), p.device()->devicePixelRatioF(),
                                       [&](QPainter& sp) { paintTimelineGlyph(sp, glyph, QRect(QPoint(m, m), rect.size()), colour); });
  // Shifted back by the margin so the glyph itself lands on rect: for a rect at (100, 50) the
  // image goes to (98, 48).
  p.drawImage(rect.topLeft() - QPoint(m, m), image);
}

void TimelineView::paintEmptyHint(QPainter& p) {
  // The hint needs media in the project but no clips in the sequence, and gives way while
  // something is being dragged in.
  if (document->sequence().clipCount() != 0 || document->project().media.empty() || !dragMediaIds.isEmpty() ||
      importDropActive)
    return;
  const int w = viewport()->width();
  const int h = viewport()->height();
  // Centred on the area right of the headers and below the ruler, not on the whole viewport.
  const int cx = (w - 1 + kTimelineHeaderWidth) / 2;
  const int cy = (h - 1 + kTimelineRulerHeight) / 2;
  paintTimelineGlyph(p, TimelineGlyph::Video, corners(cx - 14, cy - 36, cx + 13, cy - 9), themed(6));
  QFont big = font();
  big.setPointSizeF(big.pointSizeF() * 1.15);
  big.setWeight(QFont::Bold);
  p.setFont(big);
  p.setPen(themed(6));
  p.drawText(corners(kTimelineHeaderWidth, cy - 4, w - 1, cy + 15), Qt::AlignCenter, kd::tr("Drop clips here"));
  // Returns to the normal font for the second line. The painter's state is not saved here, which
  // works because this is the last step of the paint.
  p.setFont(font());
  p.setPen(themed(7));
  p.drawText(corners(kTimelineHeaderWidth, cy + 16, w - 1, cy + 33), Qt::AlignCenter,
             kd::tr("Drag from the Media library or your file manager"));
}

}  // namespace kd
