// The view itself: construction, lane layout, frames and pixels, zoom, scrolling, hit testing and
// snapping. Painting, headers, tooltips, gestures, drops and menus live in timeline_view_*.cpp.

#include "ui/timeline/timeline_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QSettings>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/linked_clips.h"
#include "model/ops/snap_points.h"
#include "model/snap.h"
#include "model/time_base.h"
#include "smart/beat_times.h"
#include "ui/timeline/timeline_adapters.h"
#include "ui/timeline/timeline_sources.h"

namespace kd {

namespace {
const QString kTrackSizeKey = QStringLiteral("timeline/trackSize");
}  // namespace

// One source serves as both thumbnails and waveforms at first; setWaveformCache() can later
// replace the waveform half alone.
TimelineView::TimelineView(ProjectDocument* doc, TimelineTransport* transport, TimelineMediaSource* pictures,
                           QWidget* parent)
    : QAbstractScrollArea(parent), document(doc), playback(transport), thumbnails(pictures), waveforms(pictures) {
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  viewport()->setAttribute(Qt::WA_MouseTracking);
  viewport()->setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setAccessibleName(kd::tr("Timeline"));
  setMinimumHeight(180);
  setObjectName(QStringLiteral("timelineView"));
  // The stored value comes from outside the program, so it is clamped to the four valid steps;
  // without one, step 1 applies.
  trackSize = std::clamp(QSettings().value(kTrackSizeKey, 1).toInt(), 0, 3);

  connect(document, &ProjectDocument::sequenceChanged, this, [this] {
    // Must come before rebuildLanes(), which lays out shownSequence() and would otherwise use the
    // outdated preview.
    previewSequence.reset();
    rebuildLanes();
    updateScrollBars();
    viewport()->update();
  });
  // Selection and media changes leave the lane layout alone, so a repaint is enough.
  connect(document, &ProjectDocument::selectionChanged, viewport(), qOverload<>(&QWidget::update));
  connect(document, &ProjectDocument::mediaChanged, viewport(), qOverload<>(&QWidget::update));
  connect(document, &ProjectDocument::projectReset, this, [this] {
    // Lets resizeEvent() fit an empty timeline again after the user had zoomed in the previous
    // project.
    userZoomed = false;
    zoomToFit();
  });
  if (playback) connect(playback, &TimelineTransport::positionChanged, this, &TimelineView::onPlayheadMoved);
  if (thumbnails) {
    connect(thumbnails, &TimelineMediaSource::picturesChanged, viewport(), qOverload<>(&QWidget::update));
    connect(thumbnails, &TimelineMediaSource::waveformsChanged, viewport(), qOverload<>(&QWidget::update));
  }
  // rebuildLanes() fills contentHeight, which updateScrollBars() needs for the vertical range.
  rebuildLanes();
  updateScrollBars();
}

// The adapters are created before this object's base is constructed, so they can only be given
// their parent in the body. As children they are deleted together with the view.
TimelineView::TimelineView(ProjectDocument* doc, PlaybackController* controller, ThumbnailCache* pictures, QWidget* parent)
    : TimelineView(doc, new PlaybackTransport(controller), new CachedMediaSource(pictures, nullptr), parent) {
  ownTransport = playback;
  // The cast holds because the delegated constructor stored the CachedMediaSource created just
  // above in thumbnails.
  ownMedia = static_cast<CachedMediaSource*>(thumbnails.data());
  ownTransport->setParent(this);
  ownMedia->setParent(this);
}

TimelineView::~TimelineView() = default;

void TimelineView::setWaveformCache(WaveformCache* cache) {
  // ownMedia is set only by the constructor that takes a playback controller; with caller-supplied
  // sources this call does nothing.
  if (ownMedia) ownMedia->setWaveformCache(cache);
}

// Painting geometry follows the preview while there is one. Methods that read document->sequence()
// directly keep working on the committed state.
const Sequence& TimelineView::shownSequence() const {
  return previewSequence ? *previewSequence : document->sequence();
}

qint64 TimelineView::playheadFrame() const { return playback ? playback->position() : 0; }

// --- Settings ---

void TimelineView::setSnapping(bool on) { snapping = on; }

void TimelineView::setTrackSize(int step) {
  step = std::clamp(step, 0, 3);
  if (step == trackSize) return;
  trackSize = step;
  QSettings().setValue(kTrackSizeKey, step);
  rebuildLanes();
  updateScrollBars();
  viewport()->update();
}

int TimelineView::trackHeight() const { return timelineLaneHeight(trackSize, 0); }

void TimelineView::setRenderedRanges(const std::vector<RenderedRange>& ranges) {
  if (ranges == renderedRanges) return;
  renderedRanges = ranges;
  // Repaints the ruler strip alone, so whatever is drawn for these ranges has to stay within the
  // ruler height.
  viewport()->update(QRect(0, 0, viewport()->width(), kTimelineRulerHeight));
}

void TimelineView::setWaveformCache(TimelineMediaSource* source) {
  if (waveforms && waveforms != thumbnails) disconnect(waveforms, nullptr, this, nullptr);
  waveforms = source;
  // The constructor has already connected the thumbnail source; connecting it again would deliver
  // each change twice.
  if (source && source != thumbnails)
    connect(source, &TimelineMediaSource::waveformsChanged, viewport(), qOverload<>(&QWidget::update));
}

// --- Geometry ---

int TimelineView::xForFrame(qint64 frame) const {
  // Rounds down before the scroll offset is taken off, so a frame keeps its content column while
  // scrolling. At scale 1.5, frame 1 is at column 1 and frame 2 at column 3.
  const double x = std::floor(double(frame) * scale) - horizontalScrollBar()->value() + kTimelineHeaderWidth;
  // Converting a double outside the int range is undefined in C++, so such positions get a fixed
  // value instead.
  if (x < double(INT_MIN) || x > double(INT_MAX)) return INT_MIN;
  return int(x);
}

// The inverse of xForFrame(). Points left of frame 0 give negative frames, so callers that need a
// real frame must clamp the result.
qint64 TimelineView::frameAtX(int x) const {
  const int numerator = x + horizontalScrollBar()->value() - kTimelineHeaderWidth;
  // The first frame drawn in x's pixel column (as xForFrame draws it): the plain quotient lands one
  // frame early when frame * scale is a whole number only up to rounding.
  qint64 frame = qint64(std::floor(numerator / scale));
  const auto columnStart = [this](qint64 f) { return std::floor(double(f) * scale); };
  // At scale 1.5, offset 1 divides to frame 0, but frame 1 is drawn from column 1, so the result
  // moves up to 1.
  if (columnStart(frame) < numerator && columnStart(frame + 1) <= numerator) ++frame;
  else if (columnStart(frame) > numerator) --frame;
  return frame;
}

int TimelineView::laneTop(const Lane& lane) const {
  return lane.y - verticalScrollBar()->value() + kTimelineRulerHeight;
}

// Lanes can lag behind the shown sequence until syncLanes() runs. A lane whose track is gone
// therefore counts as no lane, which keeps callers from indexing past the track list.
const TimelineView::Lane* TimelineView::laneAt(int y) const {
  const Sequence& seq = shownSequence();
  for (const Lane& lane : lanes) {
    const int top = laneTop(lane);
    if (y < top || y >= top + lane.height) continue;
    const size_t count = lane.subtitle ? seq.subtitleTracks.size()
                         : lane.kind == 0 ? seq.videoTracks.size()
                                          : seq.audioTracks.size();
    if (lane.index < 0 || size_t(lane.index) >= count) return nullptr;
    return &lane;
  }
  return nullptr;
}

// Tells whether a point lies where a new track of this kind would go: above the topmost video lane
// or below the lowest audio lane.
bool TimelineView::isTrackAreaFor(QPoint p, int kind) const {
  const Sequence& seq = document->sequence();
  const size_t existing = kind == 0 ? seq.videoTracks.size() : seq.audioTracks.size();
  int highest = INT_MAX;
  int lowest = INT_MIN;
  bool any = false;
  for (const Lane& lane : lanes) {
    if (lane.subtitle || lane.kind != kind) continue;
    const int top = laneTop(lane);
    // Lanes beyond the document's track count come from a preview that added a track. Pointing at
    // one still counts as the new-track area, so the answer holds once the preview shows that
    // lane.
    if (size_t(lane.index) >= existing) {
      if (p.y() >= top && p.y() < top + lane.height) return true;
      continue;
    }
    any = true;
    highest = std::min(highest, top);
    lowest = std::max(lowest, top + lane.height);
  }
  if (!any) return false;
  if (kind == 1) return p.y() >= lowest;
  // When the top video lane is scrolled up past y 34, the limit stays at 34, and laneAt() rules
  // out the rows that a lane covers.
  return p.y() < std::max(34, highest) && laneAt(p.y()) == nullptr;
}

QRect TimelineView::clipRect(const Clip& clip, const Lane& lane) const {
  const int left = xForFrame(clip.start);
  // The width is the distance between two rounded edges, not a rounded duration, so touching clips
  // share a border without gap or overlap. The minimum of 1 keeps clips visible when zoomed far
  // out.
  const int width = std::max(1, xForFrame(clip.start + clip.duration) - left);
  return QRect(left, laneTop(lane) + 2, width, lane.height - 5);
}

namespace {
// The lane of a track, found by kind and index.
const TimelineLane* findLane(const std::vector<TimelineLane>& lanes, int kind, int index) {
  for (const TimelineLane& lane : lanes)
    if (!lane.subtitle && lane.kind == kind && lane.index == index) return &lane;
  return nullptr;
}
}  // namespace

// Returns a null point when the clip or its lane cannot be found. The result may lie outside the
// viewport, since scrolling is applied but nothing is clipped.
QPoint TimelineView::clipCenter(const QString& clipId) const {
  const Sequence& seq = document->sequence();
  const Track* track = nullptr;
  const Clip* clip = seq.findClipAndTrack(clipId, &track);
  if (!clip || !track) return {};
  int kind = 0;
  const int index = seq.trackIndexOf(track->id, &kind);
  const Lane* lane = findLane(lanes, kind, index);
  if (!lane) return {};
  return clipRect(*clip, *lane).center();
}

QPoint TimelineView::clipEdgePoint(const QString& clipId, bool atStart) const {
  const Clip* clip = document->sequence().findClip(clipId);
  if (!clip) return {};
  const QPoint c = clipCenter(clipId);
  // Two pixels in from the edge, so a clip drawn at least 3 pixels wide contains the point.
  return QPoint(atStart ? xForFrame(clip->start) + 2 : xForFrame(clip->start + clip->duration) - 2, c.y());
}

QPoint TimelineView::lanePoint(int kind, int index, qint64 frame) const {
  const Lane* lane = findLane(lanes, kind, index);
  if (!lane) return {};
  return QPoint(xForFrame(frame), lane->y + lane->height / 2 - verticalScrollBar()->value() + kTimelineRulerHeight);
}

QRect TimelineView::splitButtonRect() const {
  const int x = xForFrame(playheadFrame());
  // QRect built from two corner points includes both of them, so this is 22 by 22 pixels, from x -
  // 11 to x + 10.
  return QRect(QPoint(x - 11, 34), QPoint(x + 10, 55));
}

bool TimelineView::playheadOverClip() const {
  const int x = xForFrame(playheadFrame());
  if (x < kTimelineHeaderWidth || x > viewport()->width()) return false;
  const qint64 f = playheadFrame();
  const Sequence& seq = document->sequence();
  for (const auto* list : {&seq.videoTracks, &seq.audioTracks})
    for (const Track& track : *list) {
      const Clip* clip = track.clipAt(f);
      // A playhead on a clip's first frame does not count, because cutting there would leave an
      // empty left part.
      if (clip && clip->start < f) return true;
    }
  return false;
}

// Eight screen pixels expressed in frames: 16 at scale 0.5. At scale 20 the quotient truncates to
// 0, so the minimum of 1 applies.
qint64 TimelineView::snapThreshold() const { return std::max<qint64>(1, qint64(8.0 / scale)); }

// Clips in excluded offer no snap points, so a dragged clip does not snap to itself. snapped may
// be null and is also written when snapping is off.
qint64 TimelineView::snapToTargets(qint64 frame, const QSet<QString>& excluded, bool* snapped) const {
  if (!snapping) {
    if (snapped) *snapped = false;
    return frame;
  }
  const Sequence& seq = document->sequence();
  std::vector<qint64> targets = ops::snapPoints(seq, excluded);
  const std::vector<qint64> beats = timelineBeatTimes(document->project(), excluded);
  targets.insert(targets.end(), beats.begin(), beats.end());
  targets.push_back(playheadFrame());
  // Three separate sources were joined, so the list is sorted again before the search.
  std::sort(targets.begin(), targets.end());
  return snapFrame(frame, targets, snapThreshold(), snapped);
}

// --- Hit test ---

TimelineView::HitResult TimelineView::hitTest(QPoint p) const {
  // The first match wins, from the ruler inwards to the clips. Zones set here: 1 ruler, 2 lane
  // header, 3 header button, 4 volume slider, 5 clip, 6 empty lane space, 10 split button. For a
  // clip, edge is 1 at its start, 2 at its end and 0 in between.
  HitResult hit;
  hit.frame = frameAtX(p.x());
  if (p.y() < kTimelineRulerHeight) {
    hit.zone = p.x() >= kTimelineHeaderWidth ? 1 : 0;
    return hit;
  }
  hit.lane = laneAt(p.y());
  if (!hit.lane) return hit;
  const Lane& lane = *hit.lane;
  if (p.x() < kTimelineHeaderWidth) {
    hit.zone = (!lane.subtitle && lane.kind == 1 && volumeSliderRect(lane).contains(p)) ? 4 : 2;
    // Runs after the slider test, so a button overrides the slider where they overlap.
    for (int i = 0; i < headerButtonCount(lane); ++i)
      if (headerButtonRect(lane, i).contains(p)) {
        hit.zone = 3;
        hit.button = i;
      }
    return hit;
  }
  // The split button floats over the lanes, so it is tested before the items and clips beneath it.
  if (playheadOverClip() && splitButtonRect().contains(p)) {
    hit.zone = 10;
    return hit;
  }
  if (hitTestItems(p, hit)) return hit;
  const Sequence& seq = document->sequence();
  const std::vector<Track>& tracks = lane.kind == 0 ? seq.videoTracks : seq.audioTracks;
  // A lane that exists only in a preview has no document track to search and counts as empty
  // space.
  if (lane.index >= int(tracks.size())) {
    hit.zone = 6;
    return hit;
  }
  const Track& track = tracks[size_t(lane.index)];
  if (const Clip* clip = track.clipAt(hit.frame)) {
    const QRect r = clipRect(*clip, lane);
    const int g = clipEdgeBand(r.right() - r.left());
    hit.zone = 5;
    hit.clipId = clip->id;
    // On a clip so narrow that both bands overlap, the start edge wins.
    hit.edge = p.x() - r.left() <= g ? 1 : (r.right() - p.x() <= g ? 2 : 0);
    return hit;
  }
  // Near misses: a few pixels beside a clip's first or last column grab that edge. Only the clips
  // around the frame can be that close, so the search starts from an ordered look-up.
  const auto begin = std::lower_bound(track.clips.begin(), track.clips.end(), hit.frame - std::max<qint64>(2, qint64(8 / scale) + 2),
                                      [](const Clip& c, qint64 f) { return c.start + c.duration < f; });
  for (auto it = begin; it != track.clips.end(); ++it) {
    const QRect r = clipRect(*it, lane);
    // Clips are in start order, so once one begins more than 6 pixels to the right, the later ones
    // cannot match either.
    if (r.left() > p.x() + 6) break;
    const int right = p.x() - r.right();
    // r.right() is the clip's last column, so 1 to 6 are columns outside it. In a 4 pixel gap
    // between two clips, the earlier clip's end is grabbed, as it is visited first.
    if (right >= 1 && right <= 6) {
      hit.zone = 5;
      hit.clipId = it->id;
      hit.edge = 2;
      return hit;
    }
    const int left = r.left() - p.x();
    if (left >= 1 && left <= 6) {
      hit.zone = 5;
      hit.clipId = it->id;
      hit.edge = 1;
      return hit;
    }
  }
  hit.zone = 6;
  return hit;
}

// --- Layout and scrolling ---

void TimelineView::rebuildLanes() { lanes = layoutTimelineLanes(shownSequence(), trackSize, &contentHeight); }

// Compares track counts only. A change that alters heights or order but not the counts needs
// rebuildLanes() directly.
void TimelineView::syncLanes() {
  const Sequence& seq = shownSequence();
  const size_t count = std::count_if(lanes.begin(), lanes.end(), [](const Lane& l) { return !l.subtitle; });
  size_t subtitles = lanes.size() - count;
  if (count != seq.videoTracks.size() + seq.audioTracks.size() || subtitles != seq.subtitleTracks.size()) {
    rebuildLanes();
    updateScrollBars();
  }
}

void TimelineView::updateScrollBars() {
  const int viewW = std::max(1, viewport()->width() - kTimelineHeaderWidth);
  const int viewH = std::max(1, viewport()->height() - kTimelineRulerHeight);
  const double width = std::trunc(double(document->sequence().duration()) * scale);
  // Leaves half a view of empty space after the last frame: content 1000 wide in a view of 600
  // scrolls up to 700.
  const qint64 range = std::max<qint64>(0, qint64(width) + viewW / 2 - viewW);
  // Half of INT_MAX leaves room for frameAtX() to add a pixel position to the scroll value without
  // overflowing.
  horizontalScrollBar()->setRange(0, int(std::min<qint64>(range, INT_MAX / 2)));
  horizontalScrollBar()->setPageStep(viewW);
  horizontalScrollBar()->setSingleStep(24);
  verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewH));
  verticalScrollBar()->setPageStep(viewH);
  verticalScrollBar()->setSingleStep(16);
}

void TimelineView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // An empty timeline keeps fitting the window until the user picks a zoom; one with clips keeps
  // its scale when resized.
  if (!userZoomed && document->sequence().clipCount() == 0) zoomToFit();
  updateScrollBars();
}

// Repaints everything, because the headers stay put sideways and the ruler stays put vertically,
// so shifting the old pixels would not do.
void TimelineView::scrollContentsBy(int, int) { viewport()->update(); }

// --- Zoom ---

void TimelineView::setZoom(int anchorX, double s) {
  // a is the fixed point of the zoom, in pixels from the left of the track area. An anchorX over
  // the headers, or the -1 some callers pass, selects the playhead, held within the view when it
  // is scrolled out.
  int a = 0;
  if (anchorX >= kTimelineHeaderWidth) {
    a = anchorX - kTimelineHeaderWidth;
  } else {
    const int px = xForFrame(playheadFrame());
    a = px < kTimelineHeaderWidth ? 0 : std::min(px, viewport()->width()) - kTimelineHeaderWidth;
  }
  // Taken before scale changes. With scale 2, scroll 100 and a 50, the anchor is frame 75; at
  // scale 4 the scroll becomes 300 - 50 = 250, and frame 75 stays under the same pixel.
  const double anchorFrame = (a + horizontalScrollBar()->value()) / scale;
  scale = std::clamp(s, kMinTimelineScale, kMaxTimelineScale);
  // The range has to grow first, or setValue() would be cut off at the old maximum.
  updateScrollBars();
  horizontalScrollBar()->setValue(int(std::clamp(std::trunc(anchorFrame * scale) - a, double(INT_MIN), double(INT_MAX))));
  viewport()->update();
  // Sends the clamped scale, so listeners show the zoom in effect and not the one requested.
  Q_EMIT zoomChanged(scale);
}

void TimelineView::setZoomAroundPlayhead(double s) {
  userZoomed = true;
  setZoom(-1, s);
}

void TimelineView::zoomIn() {
  userZoomed = true;
  setZoom(-1, scale * 1.5);
}

void TimelineView::zoomOut() {
  userZoomed = true;
  setZoom(-1, scale / 1.5);
}

void TimelineView::zoomToFit() {
  const Sequence& seq = document->sequence();
  // Fits at least 30 seconds, 750 frames at 25 fps, which also keeps an empty sequence from
  // dividing by zero.
  const qint64 fitFrames = std::max<qint64>(seq.duration(), 30LL * roundedFps(seq.frameRate));
  // A viewport 958 wide showing 750 frames gives (958 - 208) / 750 = 1 pixel per frame. The floor
  // of 100 keeps the scale positive before the widget has its real size.
  scale = std::clamp(double(std::max(100, viewport()->width() - 208)) / double(fitFrames), kMinTimelineScale,
                     kMaxTimelineScale);
  updateScrollBars();
  horizontalScrollBar()->setValue(0);
  viewport()->update();
  Q_EMIT zoomChanged(scale);
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  const int dx = event->angleDelta().x();
  const int dy = event->angleDelta().y();
  const QPointF pos = event->position();
  const Qt::KeyboardModifiers mods = event->modifiers();
  // Over the ruler a mostly vertical turn zooms without any key held; elsewhere Ctrl or Alt is
  // needed.
  const bool zoom = (pos.y() < kTimelineRulerHeight && pos.x() >= kTimelineHeaderWidth && std::abs(dy) >= std::abs(dx)) ||
                    (mods & (Qt::ControlModifier | Qt::AltModifier));
  if (zoom) {
    // Some platforms report a wheel turn with Alt held as horizontal, so dx stands in when dy is
    // 0.
    const int d = dy != 0 ? dy : dx;
    if (d != 0) {
      userZoomed = true;
      // The exponent makes equal turns up and down cancel out, short of the scale limits. One
      // notch of 120 multiplies the scale by about 1.2.
      setZoom(int(pos.x()), scale * std::pow(1.0015, d));
    }
    event->accept();
    return;
  }
  if ((mods & Qt::ShiftModifier) || std::abs(dx) > std::abs(dy)) {
    // With Shift, a plain vertical wheel scrolls sideways, since dx is then 0 and dy is used.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (dx != 0 ? dx : dy));
  } else {
    verticalScrollBar()->setValue(verticalScrollBar()->value() - dy / 2);
  }
  event->accept();
}

void TimelineView::ensurePlayheadVisible() {
  const int px = xForFrame(playheadFrame());
  // Scrolls only when the playhead leaves the view or comes within 20 pixels of its right end, and
  // then places it 40 pixels into the track area. Playback thus advances page by page.
  if (px > viewport()->width() - 20 || px < kTimelineHeaderWidth) {
    updateScrollBars();
    horizontalScrollBar()->setValue(int(std::clamp(std::trunc(double(playheadFrame()) * scale) - 40, 0.0, double(INT_MAX))));
  }
}

void TimelineView::onPlayheadMoved(qint64) {
  const int before = horizontalScrollBar()->value();
  // Only playback drags the view along; a seek while stopped leaves the scroll position as it is.
  if (playback && playback->isPlaying()) ensurePlayheadVisible();
  // A changed scroll value has already repainted the whole viewport through scrollContentsBy().
  if (horizontalScrollBar()->value() != before) return;
  const int w = viewport()->width();
  const int h = viewport()->height();
  const int x = xForFrame(playheadFrame());
  // Repaints strips around the old and new playhead positions. Their 28 pixels, from x - 14 to x +
  // 13, also cover the split button.
  QRegion region(QRect(lastPlayheadX - 14, 0, 28, h));
  region += QRect(x - 14, 0, 28, h);
  region += QRect(0, 0, kTimelineHeaderWidth, kTimelineRulerHeight);
  region += QRect(kTimelineHeaderWidth, 30, std::max(0, w - kTimelineHeaderWidth), 30);
  viewport()->update(region);
}

// --- Template placeholders ---

QString TimelineView::placeholderClipAt(QPoint p) const {
  const Lane* lane = laneAt(p.y());
  if (!lane || lane->subtitle || lane->kind != 0 || p.x() < kTimelineHeaderWidth) return {};
  const Sequence& seq = document->sequence();
  // laneAt() checks the index against the shown sequence, while the track is read from the
  // document, which may have fewer tracks during a preview.
  if (lane->index >= int(seq.videoTracks.size())) return {};
  const Track& track = seq.videoTracks[size_t(lane->index)];
  const Clip* clip = track.clipAt(std::max<qint64>(0, frameAtX(p.x())));
  if (!clip || clip->kind != ClipKind::Element || clip->element.id != QLatin1String("slot") || track.locked)
    return {};
  return clip->id;
}

bool TimelineView::showPlaceholderTarget(QPoint p) {
  // Stored before the test, so moving off a placeholder clears the previous target even though the
  // method returns false.
  placeholderTargetId = placeholderClipAt(p);
  if (placeholderTargetId.isEmpty()) return false;
  // Removes what an ordinary drop would show, the preview and the snap line, before the rectangle
  // is set to the placeholder's own clip.
  previewSequence.reset();
  snapLineVisible = false;
  dropTargetRect = QRect();
  const Lane* lane = laneAt(p.y());
  if (const Clip* clip = document->sequence().findClip(placeholderTargetId); clip && lane)
    dropTargetRect = clipRect(*clip, *lane);
  dropTargetLabel = kd::tr("Replace the placeholder");
  viewport()->update();
  return true;
}

}  // namespace kd

#include "moc_timeline_view.cpp"
