#pragma once

// The timeline: one sequence of the open project drawn as lanes of tracks under a time ruler, with
// clips, transitions, keyframe marks, subtitles, markers and the playhead, and the mouse gestures,
// drops and context menus that edit it. Every change goes through ProjectDocument::edit as one named
// undo step; while a drag is previewed the view paints a private copy of the sequence.
//
// Geometry: the left 168 px of the viewport are the track headers, the top 30 px the ruler;
// x = floor(frame x scale) - hscroll + 168. All positions are viewport coordinates.
//
// Thread: GUI thread. The document, transport and media sources are borrowed and outlive the view.

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "model/keyframes.h"
#include "model/sequence.h"
#include "ui/timeline/timeline_geometry.h"
#include "ui/timeline/timeline_glyphs.h"
#include "ui/timeline/timeline_lane_index.h"
#include "ui/timeline/timeline_preview_window.h"
#include "ui/timeline/timeline_sprites.h"

class QAction;
class QMenu;
class QMimeData;
class QPainterPath;

namespace kd {

class CachedMediaSource;
class PlaybackController;
class ProjectDocument;
class ThumbnailCache;
class TimelineMediaSource;
class TimelineTransport;
class WaveformCache;
struct EffectDefinition;
struct LibraryDragIds;
struct MediaItem;

class TimelineView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using Lane = TimelineLane;

  // A lane, its time range or an object under a point.
  struct HitResult {
    // 0 nothing (corner), 1 ruler, 2 track header, 3 header button, 4 header volume strip, 5 clip,
    // 6 empty lane, 7 transition, 8 subtitle item, 9 keyframe mark, 10 split button.
    int zone = 0;
    const Lane* lane = nullptr;  // null in the ruler
    QString clipId;
    QString itemId;  // transition or subtitle item
    qint64 keyframeFrame = 0;  // clip-local
    int edge = 0;              // 0 body, 1 start edge, 2 end edge
    int button = -1;           // header button
    qint64 frame = 0;          // frame under the point
  };

  // A stretch of the ruler's render-preview bar.
  struct RenderedRange {
    qint64 start = 0;
    qint64 end = 0;  // exclusive
    bool ready = false;
    bool operator==(const RenderedRange&) const = default;
  };

  // One keyframe column as it is drawn: the painter draws exactly these and the hit test grabs only
  // these, so what is seen is what is grabbed.
  struct KeyframeMark {
    qint64 localFrame = 0;     // clip-local frame of the column's keys
    qint64 timelineFrame = 0;  // where the column is shown (repeating animations folded)
    int x = 0;
    int y = 0;  // centre row of the diamond
  };

  enum DragMode : int {
    None = 0,
    RulerScrub = 1,
    RulerZoom = 2,
    Move = 3,
    TrimStart = 4,
    TrimEnd = 5,
    SubtitleMove = 6,
    SubtitleStart = 7,
    SubtitleEnd = 8,
    KeyframeMove = 9,
    TransitionDuration = 10,
    RubberBand = 11,
    TrackVolume = 12,
    Slip = 13,
    Slide = 14,
  };

  // The view over its own interfaces (tests hand it ManualTransport and FixedMediaSource).
  TimelineView(ProjectDocument* document, TimelineTransport* playback, TimelineMediaSource* thumbnails,
               QWidget* parent = nullptr);
  // The view over the program's playback controller and thumbnail cache (the waveform cache follows
  // with setWaveformCache); the view makes and owns the adapters.
  TimelineView(ProjectDocument* document, PlaybackController* playback, ThumbnailCache* thumbnails,
               QWidget* parent = nullptr);
  ~TimelineView() override;

  // --- Settings and state ---

  void setSnapping(bool on);
  bool isSnapping() const { return snapping; }
  // Kept equal to "timeline/closeGaps" by the main window; passed to clip moves.
  void setCloseGaps(bool on) { closeGaps = on; }
  // Track size step, clamped to 0..3; stored in "timeline/trackSize".
  void setTrackSize(int step);
  int currentTrackSize() const { return trackSize; }
  // Height of a video lane at the current track size (audio lanes: timelineLaneHeight(size, 1)).
  int trackHeight() const;
  void setRenderedRanges(const std::vector<RenderedRange>& ranges);
  // The waveform source, when it is not the picture source given at construction.
  void setWaveformCache(TimelineMediaSource* waveformSource);
  // The waveform cache, for a view built over the program's caches.
  void setWaveformCache(WaveformCache* cache);
  // Actions of the clip context menu, in order (separator actions between groups).
  void setClipMenuActions(const QList<QAction*>& actions) { clipMenuActions = actions; }
  const QList<QAction*>& clipMenu() const { return clipMenuActions; }
  // The main window's paste action, offered in the empty-lane menu.
  void setPasteAction(QAction* action) { menuAction = action; }

  double pixelsPerFrame() const { return scale; }
  void setZoomAroundPlayhead(double pixelsPerFrame);
  bool zoomedByUser() const { return userZoomed; }

  // --- Geometry (viewport coordinates) ---

  int xForFrame(qint64 frame) const;
  qint64 frameAtX(int x) const;
  int laneTop(const Lane& lane) const;
  const Lane* laneAt(int y) const;
  const std::vector<Lane>& laneLayout() const { return lanes; }
  bool isTrackAreaFor(QPoint p, int kind) const;
  QRect clipRect(const Clip& clip, const Lane& lane) const;
  QPoint clipCenter(const QString& clipId) const;
  QPoint clipEdgePoint(const QString& clipId, bool atStart) const;
  QPoint lanePoint(int kind, int index, qint64 frame) const;
  QRect splitButtonRect() const;
  bool playheadOverClip() const;
  HitResult hitTest(QPoint p) const;
  qint64 snapToTargets(qint64 frame, const QSet<QString>& excluded, bool* snapped) const;
  qint64 snapThreshold() const;
  // Header geometry.
  int laneBodyHeight(const Lane& lane) const;
  int headerButtonCount(const Lane& lane) const;
  QRect headerButtonRect(const Lane& lane, int i) const;
  QRect volumeSliderRect(const Lane& lane) const;
  // Item geometry.
  QRect transitionRect(const Transition& transition, const Track& track, const Lane& lane) const;
  // The same for a transition whose cut frame is known.
  QRect transitionRectAt(const Transition& transition, qint64 cut, const Lane& lane) const;
  // A transition of a track with its cut frame.
  struct PlacedTransition {
    qint64 cut = 0;
    const Transition* transition = nullptr;
  };
  // The transitions of the lane's track in the shown sequence that may reach into [from, to], found by
  // an ordered search over the track's transitions sorted by cut (kept until the sequence changes).
  std::vector<PlacedTransition> transitionsBetween(const Lane& lane, const Track& track, qint64 from, qint64 to) const;
  QRect subtitleItemRect(const SubtitleItem& item, const Lane& lane) const;
  // The keyframe columns of a clip that the painter draws on that lane.
  std::vector<KeyframeMark> keyframeMarks(const Clip& clip, const Lane& lane) const;

  // Clips the last paint visited (drawn or skipped by the paint region): follows the visible clips.
  int clipsLaidOutInLastPaint() const { return paintedClips; }

  // The sequence being shown: the drag preview while there is one, else the document's.
  const Sequence& shownSequence() const;
  bool hasPreview() const { return previewSequence.has_value(); }

  // --- Track commands (each one undo step) ---

  void toggleTrackButton(const Lane& lane, int button);
  void setTrackVolume(int audioTrackIndex, double volume);
  // Deletes the empty track of that kind and index and renumbers "V<n>"/"A<n>" names; false when
  // the track holds clips or is the last of its kind.
  bool deleteTrack(int kind, int index);

  // Ends any gesture without committing it.
  void endDrag();

  // Opens the marker editor for the marker at that index of the document's sequence.
  void editMarker(int index);

 public Q_SLOTS:
  void zoomIn();
  void zoomOut();
  void zoomToFit();
  void ensurePlayheadVisible();

 Q_SIGNALS:
  void pasteRequested(qint64 frame);
  void filesDropped(const QStringList& paths, qint64 frame, int videoTrack, int audioTrack);
  void fileDroppedOnSlot(const QString& path, const QString& slotId);
  void titleDropped(const QString& presetId, qint64 frame, int videoTrack);
  void elementDropped(const QString& elementId, qint64 frame, int videoTrack);
  void soundDropped(const QString& soundId, qint64 frame, int audioTrack);
  void templateDropped(const QString& templateId, qint64 frame);
  void presetDropped(const QString& presetId);
  // An effect that measures its clip first (stabilize, auto_color) was dropped on a video clip.
  void analysisEffectDropped(const QString& effectId, const QString& clipId);
  void statusMessage(const QString& message);
  void curveEditorRequested(const QString& clipId, qint64 localFrame);
  void compoundOpenRequested(const QString& clipId);
  void zoomChanged(double pixelsPerFrame);
  void splitRequested();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Layout and zoom.
  void setZoom(int anchorX, double pixelsPerFrame);
  void updateScrollBars();
  void rebuildLanes();
  void syncLanes();
  void onPlayheadMoved(qint64 frame);
  bool showPlaceholderTarget(QPoint p);
  QString placeholderClipAt(QPoint p) const;
  qint64 playheadFrame() const;

  // Painting.
  void paintLanes(QPainter& p);
  // Draws a track whose clips are all a pixel or less wide as its runs and the clips that stand out
  // (see timeline_lane_index.h); false when its clips are wider and must be drawn one by one.
  bool paintThinClips(QPainter& p, const Lane& lane, const Track& track, qint64 first, qint64 last);
  // Draws the lane's clips from first to last one by one, gathering those of a pixel or less into spans.
  void paintLaneClips(QPainter& p, const Lane& lane, const Track& track, qint64 first, qint64 last);
  // Darkens the timeline before the In point and after the Out point.
  void paintOutsideInOut(QPainter& p);
  void paintRuler(QPainter& p);
  void paintPlayhead(QPainter& p);
  void paintEmptyHint(QPainter& p);
  void paintHeaders(QPainter& p);
  void paintClip(QPainter& p, const Clip& clip, const Lane& lane, bool highlighted);
  // The parts of paintClip: the rounded body's gradient, the label inside it, the header strip with
  // badges (returning the x left of them), duration and name, and the outline.
  void paintClipBody(QPainter& p, const QRect& r, const QPainterPath& body, const QColor& base);
  void paintClipLabel(QPainter& p, const Clip& clip, const QRect& r, const QRect& content);
  int paintClipBadges(QPainter& p, const Clip& clip, const QRect& r, bool audio, bool offline);
  void paintClipHeader(QPainter& p, const Clip& clip, const QRect& r, bool audio, bool offline);
  void paintClipOutline(QPainter& p, const QRect& r, const QColor& light, bool highlighted);
  void paintFilmstrip(QPainter& p, const Clip& clip, const MediaItem& media, const QRect& content);
  void paintSubtitleLane(QPainter& p, const Lane& lane);
  void paintTransitions(QPainter& p, const Lane& lane, const Track& track);
  void paintKeyframeMarks(QPainter& p, const Clip& clip, const Lane& lane);
  void paintWaveform(QPainter& p, const Clip& clip, const QRect& content);
  void paintBeatMarks(QPainter& p, const Clip& clip, const QRect& content);
  // paintTimelineGlyph through the sprite cache.
  void paintGlyph(QPainter& p, TimelineGlyph glyph, const QRect& rect, const QColor& colour);

  // Tooltips.
  void showToolTipAt(const QPoint& pos, const QPoint& globalPos);

 public:
  // The plain tooltip text for a viewport point (empty: no tooltip).
  QString toolTipText(QPoint pos) const;

 private:

  // Headers.
  void showHeaderMenu(const Lane& lane, const QPoint& globalPos);
  void addTrackActions(QMenu* menu);
  void addLaneActions(QMenu* menu, const Lane& lane);

  // Clip gestures, previews and commits.
  void updateRubberBand(QPoint pos);
  void updateDragPreview(QPoint pos, Qt::KeyboardModifiers mods);
  // The preview of each kind of drag into work (a move returns false when it was refused and there is
  // no preview); a move's delta is snapped first, and its status text says what letting go will do.
  qint64 snappedMoveDelta(qint64 delta);
  bool previewMove(QPoint pos, qint64 delta, bool ctrl, Sequence& work);
  QString moveStatus(qint64 delta, bool ctrl, const Sequence& work) const;
  void previewTrim(qint64 delta, bool snapOn, bool ctrl, bool alt,
                   const std::function<qint64(const QString&)>& lengths, Sequence& work);
  void previewSlip(qint64 delta, const std::function<qint64(const QString&)>& lengths, Sequence& work);
  void previewSlide(qint64 delta, const std::function<qint64(const QString&)>& lengths, Sequence& work);
  bool moveNeedsNewTrack(int kind, const QSet<QString>& ids) const;
  // The part of the document's sequence the clip drag previews on, covering what is seen and what a
  // drag by delta frames can reach; rebuilt only when the drag reaches past it.
  const Sequence& dragPreviewBase(qint64 delta);
  // The clips the drag in progress edits (with the partners the edit takes along).
  QSet<QString> dragEditedClips() const;
  // The one edit of a finished drag, with the keys held at the release.
  void commitDrag(Qt::KeyboardModifiers mods);

  // Keyframe, transition and subtitle gestures.
  bool hitTestItems(QPoint p, HitResult& hit) const;
  bool pressItem(const HitResult& hit, const QMouseEvent& event);
  void pressRuler(const HitResult& hit, Qt::KeyboardModifiers mods);
  void pressClip(const HitResult& hit, Qt::KeyboardModifiers mods);
  void dragItem(QPoint pos, Qt::KeyboardModifiers mods);
  void commitItemDrag();
  bool doubleClickItem(const HitResult& hit);
  bool showItemMenu(const HitResult& hit, const QPoint& globalPos);
  // The item menu's actions for a transition, a subtitle, a keyframe and a subtitle lane.
  void addTransitionItemActions(QMenu& menu, const HitResult& hit);
  void addSubtitleItemActions(QMenu& menu, const HitResult& hit);
  void addKeyframeItemActions(QMenu& menu, const HitResult& hit);
  void addSubtitleLaneActions(QMenu& menu, const HitResult& hit);

  // Drops.
  void updateDropPreview(QPoint pos, const QStringList& mediaIds);
  bool libraryDragMove(QDragMoveEvent* event);
  // The box a drop at the frame fills on the lane, and the width of so many seconds (at least minimum).
  QRect dropLaneBox(const Lane& lane, qint64 frame, int width) const;
  int dropWidth(double seconds, int minimum) const;
  // The drop target of an effect, a transition, a title or an element right of the headers.
  void showEffectOrTitleDragTarget(const LibraryDragIds& ids, QPoint p, qint64 f0, const Lane* lane,
                                   const Lane* topVideo);
  bool libraryDrop(QDropEvent* event);
  // An effect, a transition, a title or an element dropped on a track's lane.
  void dropOnTrack(QDropEvent* event, const LibraryDragIds& ids, const EffectDefinition* effect, const Track& track,
                   const Lane& lane, QPoint p, qint64 f0);
  // One undo step each: the effect added to the clip, the transition put at the cut.
  void addDroppedEffect(const QString& clipId, const QString& effectId, const EffectDefinition& effect);
  void addDroppedTransition(const QString& trackId, qint64 cut, const QString& transitionId);
  void clearLibraryDrag();

  // Adapters made by the constructor over the program's own parts (null for the other one).
  TimelineTransport* ownTransport = nullptr;
  CachedMediaSource* ownMedia = nullptr;

  QString placeholderTargetId;
  ProjectDocument* document = nullptr;
  TimelineTransport* playback = nullptr;
  QPointer<TimelineMediaSource> thumbnails;
  std::vector<Lane> lanes;
  int contentHeight = 0;
  double zoomDragStartScale = 1.0;
  double scale = 2.0;
  bool snapping = true;
  bool closeGaps = true;
  bool userZoomed = false;
  int dragMode = None;
  QPoint pressPos;
  bool dragStarted = false;
  QString dragClipId;
  int pressLaneKind = 0;
  int pressLaneIndex = 0;
  qint64 dragOrigStart = 0;
  qint64 dragOrigEnd = 0;
  QSet<QString> dragClipIds;
  QRect rubberBand;
  QSet<QString> rubberBandBaseSelection;
  qint64 dragDelta = 0;
  qint64 playheadAtPress = 0;
  qint64 moveRequestedDelta = 0;
  int moveTrackDelta = 0;
  bool moveToNewTrack = false;
  std::optional<Sequence> previewSequence;
  qint64 snapLineFrame = 0;
  bool snapLineVisible = false;
  QRegion paintRegion;
  int lastPlayheadX = 0;
  bool clickSelectPending = false;
  QStringList dragMediaIds;
  qint64 dropFrame = -1;
  int dropVideoTrack = 0;
  int dropAudioTrack = 0;
  bool importDropActive = false;
  QList<QAction*> clipMenuActions;
  int trackSize = 1;
  int volumeDragTrack = -1;
  QAction* menuAction = nullptr;
  QPointer<TimelineMediaSource> waveforms;
  QString itemDragId;
  qint64 itemDragAnchor = 0;
  qint64 itemDragOriginal = 0;
  qint64 keyframeDragFrame = 0;
  qint64 itemDragDelta = 0;
  std::map<QString, KeyframeTrack> keyframeClipboard;
  QString dropTargetLabel;
  QRect dropTargetRect;
  std::vector<RenderedRange> renderedRanges;
  // Library drag in progress: its MIME type and card id (empty when none).
  QString libraryDragType;
  QString libraryDragId;
  bool splitHover = false;
  int paintedClips = 0;
  // Transitions of each track of the document's sequence sorted by cut, with the longest duration,
  // for ordered searches; valid for cachedCutsRevision (-1: not built).
  struct TrackCuts {
    std::vector<PlacedTransition> cuts;
    qint64 longest = 0;
  };
  mutable std::map<std::pair<int, int>, TrackCuts> cutIndex;
  mutable qint64 cachedCutsRevision = -1;
  // Runs of each track of the document's sequence and where its clips lie by id, for drawing far
  // zoomed out; valid for runsRevision (-1: not built).
  struct ClipRef {
    int kind = 0;
    int track = 0;
    int index = 0;
  };
  std::map<std::pair<int, int>, TrackRuns> runIndex;
  QHash<QString, ClipRef> clipRefs;
  qint64 runsRevision = -1;
  // Waveform swings per pixel column of a clip (see paintWaveform); valid for waveRevision.
  struct WaveKey {
    QString clipId;
    qint64 start = 0;
    qint64 duration = 0;
    qint64 sourceInUs = 0;
    double scale = 0;
    int height = 0;
    const void* peaks = nullptr;
    bool operator==(const WaveKey&) const = default;
    friend size_t qHash(const WaveKey& k, size_t seed = 0) noexcept {
      return qHashMulti(seed, k.clipId, k.start, k.scale, k.height, quintptr(k.peaks));
    }
  };
  QHash<WaveKey, std::vector<qint16>> waveColumns;
  qint64 waveRevision = -1;
  // Snap targets of the clip drag in progress (they do not change while it runs); empty when none.
  std::vector<qint64> dragSnapTargets;
  bool dragSnapRoll = false;  // the trim targets above leave out the rolled neighbour
  std::vector<qint64> dragStartsBefore;  // of dragBase
  // The clip drag's preview window (see dragPreviewBase) over [dragBaseFrom, dragBaseTo), the clips it
  // edits and their linked partners; built on the first move.
  Sequence dragBase;
  qint64 dragBaseFrom = 0;
  qint64 dragBaseTo = -1;
  std::optional<ClipPositions> dragKeep;
  // Clip ids by link id, gathered once per rubber-band drag.
  QHash<QString, QStringList> bandGroups;
  bool bandGroupsReady = false;
  // Boxes drawn once and copied; valid for spriteFont and spriteTheme.
  TimelineSprites sprites;
  QFont spriteFont;
  QColor spriteTheme;
};

// The label inside a compound clip on the timeline: "▣ name · camera" for a multicam piece (camera
// "Every camera" for angle -1), "▣ nested name · n clips" for another compound clip, "▣ name" when its
// sequence is missing.
QString compoundClipLabel(const Clip& clip, const Sequence& sequence);

}  // namespace kd
