// Drops on the timeline: media items from the media bin (placed as a live preview while dragged,
// then as one undo step), files from the desktop (handed to the main window for import and
// placement), template placeholders, and the cards of the library: effects, presets, transitions,
// titles, elements, sounds and templates.

#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_clips.h"
#include "model/ops/linked_clips.h"
#include "model/ops/place_media.h"
#include "model/ops/template_placeholders.h"
#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "ui/library/sounds/sound_catalogue.h"
#include "ui/timeline/timeline_drops.h"
#include "ui/timeline/timeline_view.h"

namespace kd {

namespace {
// Formats a drag can carry. The media payload is a list of ids, one per line; the others are read
// whole as a single id. All are decoded as UTF-8.
const char* const kMediaIdsType = "application/x-kadrelino-media-ids";
const char* const kTemplateType = "application/x-kadrelino-template";
const char* const kSoundType = "application/x-kadrelino-sound";
const char* const kPresetType = "application/x-kadrelino-preset";
const char* const kEffectType = "application/x-kadrelino-effect";
const char* const kTransitionType = "application/x-kadrelino-transition";
const char* const kElementType = "application/x-kadrelino-element";
const char* const kTitleType = "application/x-kadrelino-title";

// A template previews as long as a title until the template catalogue is part of the program.
constexpr double kUnknownItemSeconds = 5.0;

// Halves round away from zero, so x = 10.5 becomes 11.
QPoint rounded(const QPointF& p) { return QPoint(int(std::lround(p.x())), int(std::lround(p.y()))); }

// Keeps the order of the payload, which later decides the order of the clips on the track. Blank
// lines are dropped, and a drag without the format gives an empty list, which callers read as "not
// a media drag".
QStringList mediaIdsOf(const QMimeData* data) {
  if (!data->hasFormat(QLatin1String(kMediaIdsType))) return {};
  const QString text = QString::fromUtf8(data->data(QLatin1String(kMediaIdsType)));
  return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A rate of 30000/1001 gives about 29.97. A zero denominator counts as 1, so there is no division
// by zero.
double fpsOf(const Sequence& seq) { return double(seq.frameRate.num) / double(std::max(1, seq.frameRate.den)); }

// The effects that analyse the picture under them: they go on clips, never into effect clips.
bool isAnalysisEffect(const QString& id) { return id == QLatin1String("stabilize") || id == QLatin1String("auto_color"); }

// The nearest cut between touching clips of a track within 25 px of x; -1 when none.
qint64 nearestCut(const Track& track, int x, const std::function<int(qint64)>& xForFrame) {
  qint64 best = -1;
  // The limit is in pixels, so zooming in makes it cover fewer frames. The comparison below is
  // strict: a cut 24 px away counts, one at 25 px does not, and of two equally near cuts the
  // earlier one wins.
  int bestDistance = 25;
  for (size_t i = 1; i < track.clips.size(); ++i) {
    const Clip& before = track.clips[i - 1];
    // Relies on neighbours in the list being neighbours in time. A clip covering frames 0 to 49
    // and a next one starting at 50 make a cut at 50; a start at 51 leaves a gap and is skipped.
    if (track.clips[i].start != before.start + before.duration) continue;
    const qint64 cut = before.start + before.duration;
    const int d = std::abs(xForFrame(cut) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = cut;
    }
  }
  return best;
}
}  // namespace

// What a library card carries: at most one kind of id is set (an element's id hides a title's).
struct LibraryDragIds {
  QString templateId;
  QString soundId;
  QString presetId;
  QString effectId;
  QString transitionId;
  QString elementId;
  QString titleId;
  // True means the drag is no library card, and the event handlers go on to try media items and
  // files.
  bool none() const {
    return templateId.isEmpty() && soundId.isEmpty() && presetId.isEmpty() && effectId.isEmpty() &&
           transitionId.isEmpty() && elementId.isEmpty() && titleId.isEmpty();
  }
};

namespace {

LibraryDragIds libraryDragIds(const QMimeData* data) {
  LibraryDragIds ids;
  ids.templateId = mimeText(data, kTemplateType);
  ids.soundId = mimeText(data, kSoundType);
  ids.presetId = mimeText(data, kPresetType);
  ids.effectId = mimeText(data, kEffectType);
  ids.transitionId = mimeText(data, kTransitionType);
  ids.elementId = mimeText(data, kElementType);
  // The title format is read only when there is no element id, so a card that carries both is
  // treated as an element everywhere below.
  ids.titleId = ids.elementId.isEmpty() ? mimeText(data, kTitleType) : QString();
  return ids;
}

}  // namespace

// An empty result stands for a null payload, a format that is not there and a format with no text
// alike; callers only test for empty.
QString mimeText(const QMimeData* data, const char* format) {
  if (!data || !data->hasFormat(QLatin1String(format))) return {};
  return QString::fromUtf8(data->data(QLatin1String(format)));
}

// The element id is looked up first and the title id only without one. An id that the catalogue
// does not know gives an empty name, not the raw id.
QString titleOrElementName(const QString& elementId, const QString& titleId) {
  if (!elementId.isEmpty()) {
    const ElementDefinition* def = findElement(elementId);
    return def ? kd::translate(def->name) : QString();
  }
  const TitleTemplate* style = titleId.isEmpty() ? nullptr : findTitleStyle(titleId);
  return style ? kd::translate(style->name) : QString();
}

// Returns the id of the new clip, or an empty string when nothing was added. The effect is checked
// before the edit starts, so an unknown or audio effect never reaches the undo history. With
// newTrack set, trackIndex is ignored.
QString addEffectClipAt(ProjectDocument* document, const QString& effectId, qint64 frame, int trackIndex, bool newTrack) {
  const EffectDefinition* def = findEffect(effectCatalogue(), effectId);
  if (!def || def->kind != EffectDefinition::Video) return {};
  const Sequence& seq = document->sequence();
  // Seconds become whole frames: a default of 3 s at 25 fps would give 75.
  const qint64 n = std::lround(editingDefaultSeconds(EditingDefault::EffectClip) * fpsOf(seq));
  const std::map<QString, double> values = defaultEffectValues(effectCatalogue(), effectId);
  const QString name = def->name;
  QString id;
  (void)document->edit(kd::tr("Add %1 Effect Clip").arg(name), [&](Sequence& s) {
    int track = trackIndex;
    if (newTrack) {
      s.addTrack(0);
      // The index is taken after the track is added: with two video tracks before, the new one is
      // index 2. Reading the size earlier would point at the old top track.
      track = int(s.videoTracks.size()) - 1;
    }
    id = ops::addEffectClip(s, track, frame, n, effectId, name, values);
    return !id.isEmpty();
  });
  // The id set inside the edit does not prove that the clip stayed, so it is looked up again in
  // the document's own sequence.
  return document->sequence().findClip(id) ? id : QString();
}

// --- Media and file drags ---

void TimelineView::dragEnterEvent(QDragEnterEvent* event) {
  // Library cards go first. QDragEnterEvent derives from QDragMoveEvent, so entering and moving
  // share one handler.
  if (libraryDragMove(event)) return;
  const QPoint pos = rounded(event->position());
  const QStringList ids = mediaIdsOf(event->mimeData());
  // Media ids win over URLs when a drag has both. Clearing importDropActive keeps the two kinds of
  // drag apart for the move and drop events that follow.
  if (!ids.isEmpty()) {
    dragMediaIds = ids;
    importDropActive = false;
    event->acceptProposedAction();
    // A placeholder under the pointer takes precedence: clips are previewed only when there is
    // none.
    if (!showPlaceholderTarget(pos)) updateDropPreview(pos, dragMediaIds);
    return;
  }
  if (event->mimeData()->hasUrls()) {
    importDropActive = true;
    event->acceptProposedAction();
    // Files are not imported yet, so there are no clips to show; the empty list makes the preview
    // work out only the frame, the tracks and the snap line.
    if (!showPlaceholderTarget(pos)) updateDropPreview(pos, {});
    return;
  }
  event->ignore();
}

void TimelineView::dragMoveEvent(QDragMoveEvent* event) {
  if (libraryDragMove(event)) return;
  // Moves rely on what dragEnterEvent stored and do not read the media or file payload again.
  if (dragMediaIds.isEmpty() && !importDropActive) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  const QPoint pos = rounded(event->position());
  if (showPlaceholderTarget(pos)) return;
  // Removes the label and box left from a placeholder that the pointer has just moved off.
  dropTargetLabel.clear();
  dropTargetRect = QRect();
  updateDropPreview(pos, dragMediaIds);
}

// Works out where a drop at pos would land and keeps it in dropFrame, dropVideoTrack and
// dropAudioTrack, which dropEvent reads right after calling this. For media it also builds the
// live preview; the document itself is not changed.
void TimelineView::updateDropPreview(QPoint pos, const QStringList& mediaIds) {
  const Sequence& seq = document->sequence();
  int videoTrack = 0;
  int audioTrack = 0;
  if (const Lane* lane = laneAt(pos.y()); lane && !lane->subtitle) {
    if (lane->kind == 0) {
      videoTrack = lane->index;
      // The other kind of track gets the same index, held to what exists. Over video track 2 with
      // two audio tracks, audio goes to min(2, 1) = 1. With no audio tracks the inner result is -1
      // and is raised to 0. Outside the lanes or over subtitles both stay 0.
      audioTrack = std::max(0, std::min(lane->index, int(seq.audioTracks.size()) - 1));
    } else {
      audioTrack = lane->index;
      videoTrack = std::max(0, std::min(lane->index, int(seq.videoTracks.size()) - 1));
    }
  }
  bool snapped = false;
  const qint64 frame = snapToTargets(std::max<qint64>(0, frameAtX(pos.x())), {}, &snapped);
  snapLineVisible = snapped;
  snapLineFrame = frame;
  dropFrame = frame;
  dropVideoTrack = videoTrack;
  dropAudioTrack = audioTrack;
  if (mediaIds.isEmpty()) {
    previewSequence.reset();
    viewport()->update();
    return;
  }
  // Each call places the clips on a fresh copy of the document's sequence, so clips from earlier
  // mouse moves do not pile up.
  Sequence work = seq;
  QSet<QString> placed;
  qint64 f = frame;
  for (const QString& id : mediaIds) {
    const MediaItem* media = document->project().findMedia(id);
    // An unknown id is skipped and takes up no time.
    if (!media) continue;
    const QStringList added = ops::placeMedia(work, *media, f, videoTrack, audioTrack, nullptr);
    for (const QString& clipId : added) placed.insert(clipId);
    const Clip* first = added.isEmpty() ? nullptr : work.findClip(added.first());
    // Items follow one another. The end is read from the clip as placed: a first clip at 100
    // lasting 50 frames puts the next item at 150. If nothing was placed, the default length is
    // left free instead.
    f = first ? first->start + first->duration : f + media->defaultClipLength(seq.frameRate);
  }
  dragClipIds = placed;
  previewSequence = std::move(work);
  syncLanes();
  viewport()->update();
}

// Ends a drag and forgets its state. dropEvent also calls it with a null event as its last step,
// so the argument must stay unused, and whatever a drop needs from these fields must be read
// before the call.
void TimelineView::dragLeaveEvent(QDragLeaveEvent*) {
  dragMediaIds.clear();
  placeholderTargetId.clear();
  importDropActive = false;
  dropFrame = -1;
  dropTargetLabel.clear();
  dropTargetRect = QRect();
  dragClipIds.clear();
  previewSequence.reset();
  snapLineVisible = false;
  syncLanes();
  viewport()->update();
}

// Tries the targets in a fixed order: library card, media on a placeholder, file on a placeholder,
// media on tracks, files on tracks. Each way out goes through dragLeaveEvent, so no preview stays
// behind.
void TimelineView::dropEvent(QDropEvent* event) {
  if (libraryDrop(event)) {
    dragLeaveEvent(nullptr);
    return;
  }
  const QPoint pos = rounded(event->position());
  const QMimeData* data = event->mimeData();
  if (dragMediaIds.isEmpty() && !importDropActive) {
    // A drop without a drag-enter before it (some platforms): read the payload now.
    dragMediaIds = mediaIdsOf(data);
    importDropActive = dragMediaIds.isEmpty() && data->hasUrls();
  }
  // The placeholder is looked for again at the drop position before placeholderTargetId is used.
  // Only the first media id fills it; further items in the same drag are not placed.
  if (!dragMediaIds.isEmpty() && showPlaceholderTarget(pos)) {
    if (const MediaItem* found = document->project().findMedia(dragMediaIds.first())) {
      // The item and the target id are copied, so the edit does not depend on a pointer into the
      // project it is changing.
      const MediaItem media = *found;
      const QString target = placeholderTargetId;
      QString id;
      QString error;
      (void)document->edit(kd::tr("Replace Placeholder"), [&](Sequence& s) {
        id = fillTemplatePlaceholder(s, target, media, &error);
        return !id.isEmpty();
      });
      if (!error.isEmpty()) Q_EMIT statusMessage(error);
      if (!id.isEmpty()) document->setSelection(ops::clipsWithIds(document->sequence(), {id}));
    }
    event->acceptProposedAction();
    dragLeaveEvent(nullptr);
    return;
  }
  if (importDropActive && showPlaceholderTarget(pos)) {
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) {
        // A slot takes one file, so the loop stops at the first local one. The signal must come
        // before dragLeaveEvent, which clears placeholderTargetId.
        Q_EMIT fileDroppedOnSlot(url.toLocalFile(), placeholderTargetId);
        break;
      }
    event->acceptProposedAction();
    dragLeaveEvent(nullptr);
    return;
  }
  if (!dragMediaIds.isEmpty()) {
    // Computed afresh for the drop position, which may differ from the last move. It is also the
    // only source of the frame and tracks when no drag-enter came first.
    updateDropPreview(pos, dragMediaIds);
    const QStringList ids = dragMediaIds;
    const qint64 start = dropFrame;
    const int videoTrack = dropVideoTrack;
    const int audioTrack = dropAudioTrack;
    QSet<QString> placed;
    QString error;
    (void)document->edit(ids.size() == 1 ? kd::tr("Add Clip") : kd::tr("Add Clips"), [&](Sequence& s) {
      // Starting from an empty set keeps the ids right even if the edit runs this function more
      // than once.
      placed.clear();
      // The same walk as in updateDropPreview. Change both together, or the clips will land
      // somewhere other than the preview showed.
      qint64 f = start;
      for (const QString& id : ids) {
        const MediaItem* media = document->project().findMedia(id);
        if (!media) continue;
        QString message;
        const QStringList added = ops::placeMedia(s, *media, f, videoTrack, audioTrack, &message);
        // Only the first message is kept, so a drop of many items reports at most one problem.
        if (!message.isEmpty() && error.isEmpty()) error = message;
        for (const QString& clipId : added) placed.insert(clipId);
        const Clip* first = added.isEmpty() ? nullptr : s.findClip(added.first());
        f = first ? first->start + first->duration : f + media->defaultClipLength(s.frameRate);
      }
      // One placed clip is enough for the edit to count; items that could not be placed do not
      // undo the others.
      return !placed.isEmpty();
    });
    if (!error.isEmpty()) Q_EMIT statusMessage(error);
    document->setSelection(placed);
    event->acceptProposedAction();
  } else if (importDropActive) {
    updateDropPreview(pos, {});
    QStringList paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    // Only local files are in the list; other URLs are left out. The signal has to go out before
    // dragLeaveEvent sets dropFrame back to -1.
    Q_EMIT filesDropped(paths, dropFrame, dropVideoTrack, dropAudioTrack);
  } else {
    event->ignore();
  }
  dragLeaveEvent(nullptr);
}

// --- Library cards ---

bool TimelineView::libraryDragMove(QDragMoveEvent* event) {
  // Returns true for any library card, even where it cannot be dropped, so that the caller does
  // not go on to treat it as media or files. An empty dropTargetRect at the end means there is no
  // target here.
  const LibraryDragIds ids = libraryDragIds(event->mimeData());
  if (ids.none()) return false;

  dropTargetRect = QRect();
  dropTargetLabel.clear();
  const QPoint p = rounded(event->position());
  // Cards use the plain frame under the pointer, held at 0 or above; unlike media drags they do
  // not snap.
  const qint64 f0 = std::max<qint64>(0, frameAtX(p.x()));
  const Lane* lane = laneAt(p.y());
  const Sequence& seq = document->sequence();
  const bool right = p.x() >= kTimelineHeaderWidth;
  const Lane* topVideo = nullptr;
  const Lane* firstAudio = nullptr;
  for (const Lane& l : lanes) {
    if (l.subtitle) continue;
    // The highest video lane and the first audio lane serve as fallback targets. Lanes without a
    // track in the document are passed over: with lanes 0 to 2 but two video tracks, lane 1 is the
    // top one.
    if (l.kind == 0 && (!topVideo || l.index > topVideo->index) && l.index < int(seq.videoTracks.size())) topVideo = &l;
    if (l.kind == 1 && !firstAudio && l.index < int(seq.audioTracks.size())) firstAudio = &l;
  }
  const bool videoLane = lane && !lane->subtitle && lane->kind == 0;

  if (!ids.templateId.isEmpty()) {
    if (right && topVideo) {
      // The box is shown on the top video lane whichever row the pointer is in.
      dropTargetRect = dropLaneBox(*topVideo, f0, dropWidth(kUnknownItemSeconds, 40));
      dropTargetLabel = ids.templateId + kd::tr("  (on free tracks)");
    }
  } else if (!ids.soundId.isEmpty()) {
    // Away from an audio lane the first one is shown; libraryDrop then sends -1 in place of a
    // track index.
    const Lane* target = lane && !lane->subtitle && lane->kind == 1 ? lane : firstAudio;
    if (const SoundInfo* sound = findSound(ids.soundId); sound && right && target) {
      dropTargetRect = dropLaneBox(*target, f0, dropWidth(sound->length, 20));
      dropTargetLabel = kd::translate(sound->name);
    }
  } else if (!ids.presetId.isEmpty()) {
    if (videoLane && right) {
      // A preset needs a clip under the pointer, so empty space gives no target.
      if (const Clip* clip = seq.videoTracks[size_t(lane->index)].clipAt(f0)) {
        dropTargetRect = clipRect(*clip, *lane);
        dropTargetLabel = kd::tr("Apply preset");
      }
    }
  } else if (right) {
    showEffectOrTitleDragTarget(ids, p, f0, lane, topVideo);
  }
  event->setDropAction(Qt::CopyAction);
  // Entering is accepted even without a target, because Qt sends no move events to a widget that
  // refuses the enter. After that, each move is accepted or refused by its own position.
  if (event->type() == QEvent::DragEnter || !dropTargetRect.isNull())
    event->accept();
  else
    event->ignore();
  viewport()->update();
  return true;
}

QRect TimelineView::dropLaneBox(const Lane& lane, qint64 frame, int width) const {
  const int x0 = xForFrame(frame);
  // QRect made from two points includes both corners, hence the -1: x0 = 100 and width 40 end at
  // 139. A lane 40 px high gives a box of 37 px, from 1 to 37 below its top.
  return QRect(QPoint(x0, laneTop(lane) + 1), QPoint(x0 + width - 1, laneTop(lane) + lane.height - 3));
}

int TimelineView::dropWidth(double seconds, int minimum) const {
  // At 25 fps and a scale of 0.1, 5 s come to 12 px, and a minimum of 40 widens the box so that it
  // can still be seen. At a scale of 2 it is 250 px.
  return std::max(minimum, int(seconds * fpsOf(document->sequence()) * scale));
}

// Sets the box and label for effects, transitions, elements and titles, and leaves them empty
// where there is no target. The caller has already cleared both and ruled out the header column.
// The branches follow the order used in libraryDrop and dropOnTrack, so a change here usually
// needs one there.
void TimelineView::showEffectOrTitleDragTarget(const LibraryDragIds& ids, QPoint p, qint64 f0, const Lane* lane,
                                               const Lane* topVideo) {
  const Sequence& seq = document->sequence();
  const bool videoLane = lane && !lane->subtitle && lane->kind == 0;
  const QString& effectId = ids.effectId;
  const EffectDefinition* effect = effectId.isEmpty() ? nullptr : findEffect(effectCatalogue(), effectId);
  const bool titleLike = !ids.elementId.isEmpty() || !ids.titleId.isEmpty();
  const double titleSeconds = editingDefaultSeconds(EditingDefault::Title);
  if (titleLike && !videoLane) {
    if (topVideo) {
      dropTargetRect = dropLaneBox(*topVideo, f0, dropWidth(titleSeconds, 40));
      const QString name = titleOrElementName(ids.elementId, ids.titleId);
      if (!name.isEmpty()) dropTargetLabel = name + kd::tr("  (free video track)");
    }
  } else if (effect && effect->kind == EffectDefinition::Video && !isAnalysisEffect(effectId) && isTrackAreaFor(p, 0)) {
    const int x0 = xForFrame(f0);
    // The new track has no lane yet, so the box sits at fixed rows 12 to 27, 16 px high.
    dropTargetRect = QRect(QPoint(x0, 12), QPoint(x0 + dropWidth(editingDefaultSeconds(EditingDefault::EffectClip), 30) - 1, 27));
    dropTargetLabel = kd::tr("%1 effect clip on a new track").arg(effect->name);
  } else if (lane && !lane->subtitle && lane->index < int(ops::tracksOfKind(seq, lane->kind).size())) {
    const Track& track = ops::tracksOfKind(seq, lane->kind)[size_t(lane->index)];
    if (effect) {
      const Clip* clip = track.clipAt(f0);
      const bool audioEffect = effect->kind == EffectDefinition::Audio;
      // Audio effects match only clips on audio lanes, and video effects only clips on video
      // lanes.
      if (clip && audioEffect == (lane->kind == 1)) {
        dropTargetRect = clipRect(*clip, *lane);
        // An effect that measures the clip is not added as it is: its name says what will run.
        dropTargetLabel = isAnalysisEffect(effectId) ? effect->name : kd::tr("Add %1").arg(effect->name);
      } else if (!clip && !audioEffect && lane->kind == 0 && !isAnalysisEffect(effectId)) {
        // Over empty space on a video lane the effect becomes a clip of its own. Analysis effects
        // are shut out, as they need a clip to measure.
        dropTargetRect = dropLaneBox(*lane, f0, dropWidth(editingDefaultSeconds(EditingDefault::EffectClip), 30));
        dropTargetLabel = kd::tr("%1 effect clip (affects the tracks below)").arg(effect->name);
      }
    } else if (!ids.transitionId.isEmpty()) {
      const qint64 cut = nearestCut(track, p.x(), [this](qint64 f) { return xForFrame(f); });
      // On an audio lane only a crossfade gets a target; on a video lane any transition does.
      if (cut >= 0 && (lane->kind == 0 || isCrossfade(ids.transitionId))) {
        const int cutX = xForFrame(cut);
        // A box of 60 px around the cut: a cut at x = 200 gives 170 to 229.
        dropTargetRect = QRect(QPoint(cutX - 30, laneTop(*lane) + 1), QPoint(cutX + 29, laneTop(*lane) + lane->height - 3));
        dropTargetLabel = transitionDisplayName(ids.transitionId);
      }
    } else if (titleLike && videoLane) {
      dropTargetRect = dropLaneBox(*lane, f0, dropWidth(titleSeconds, 40));
      dropTargetLabel = titleOrElementName(ids.elementId, ids.titleId);
    }
  }
}

// Returns true once the payload is a library card, also when nothing was added, so dropEvent only
// has to clean up. The target is worked out again from the event and not taken from the box drawn
// during the drag.
bool TimelineView::libraryDrop(QDropEvent* event) {
  const LibraryDragIds ids = libraryDragIds(event->mimeData());
  const QPoint p = rounded(event->position());
  const qint64 f0 = std::max<qint64>(0, frameAtX(p.x()));
  const Lane* lane = laneAt(p.y());
  const Sequence& seq = document->sequence();
  const bool right = p.x() >= kTimelineHeaderWidth;
  const bool videoLane = lane && !lane->subtitle && lane->kind == 0;

  if (!ids.templateId.isEmpty()) {
    if (right) Q_EMIT templateDropped(ids.templateId, f0);
    event->acceptProposedAction();
    return true;
  }
  if (!ids.soundId.isEmpty()) {
    // A sound the library does not have lands nowhere, but the drop is still this code's.
    if (!right || !findSound(ids.soundId)) return true;
    // -1 says that the pointer was not over an audio lane, so no track was chosen.
    Q_EMIT soundDropped(ids.soundId, f0, lane && !lane->subtitle && lane->kind == 1 ? lane->index : -1);
    event->acceptProposedAction();
    return true;
  }
  if (!ids.presetId.isEmpty()) {
    if (videoLane && right) {
      if (const Clip* clip = seq.videoTracks[size_t(lane->index)].clipAt(f0)) {
        // The signal carries only the preset's id, so the clip it is meant for must be selected
        // first.
        document->setSelection(ops::clipsWithIds(seq, {clip->id}));
        Q_EMIT presetDropped(ids.presetId);
      }
    }
    event->acceptProposedAction();
    return true;
  }
  if (ids.effectId.isEmpty() && ids.transitionId.isEmpty() && ids.elementId.isEmpty() && ids.titleId.isEmpty())
    return false;
  if (!right) return true;
  const bool titleLike = !ids.elementId.isEmpty() || !ids.titleId.isEmpty();
  if (titleLike && !videoLane) {
    if (!ids.elementId.isEmpty())
      Q_EMIT elementDropped(ids.elementId, f0, -1);
    else
      Q_EMIT titleDropped(ids.titleId, f0, -1);
    event->acceptProposedAction();
    return true;
  }
  const QString& effectId = ids.effectId;
  const EffectDefinition* effect = effectId.isEmpty() ? nullptr : findEffect(effectCatalogue(), effectId);
  if (effect && effect->kind == EffectDefinition::Video && !isAnalysisEffect(effectId) && isTrackAreaFor(p, 0)) {
    // The track index 0 has no effect here, because a new track is asked for.
    const QString id = addEffectClipAt(document, effectId, f0, 0, true);
    if (!id.isEmpty()) document->setSelection({id});
    event->acceptProposedAction();
    return true;
  }
  // Guards the indexing on the next line. A drop outside the lanes, on subtitles or on a lane with
  // no track in the document ends here with nothing added.
  if (!lane || lane->subtitle || lane->index >= int(ops::tracksOfKind(seq, lane->kind).size())) return true;
  dropOnTrack(event, ids, effect, ops::tracksOfKind(seq, lane->kind)[size_t(lane->index)], *lane, p, f0);
  return true;
}

// Handles a card dropped on an existing track. An effect goes to the clip at f0 or becomes an
// effect clip in empty space, a transition goes to the nearest cut, and elements and titles are
// passed on by signal with the track index.
void TimelineView::dropOnTrack(QDropEvent* event, const LibraryDragIds& ids, const EffectDefinition* effect,
                               const Track& track, const Lane& lane, QPoint p, qint64 f0) {
  const QString& effectId = ids.effectId;
  if (!effectId.isEmpty()) {
    // An id that is not in the effect catalogue is accepted but adds nothing.
    if (!effect) {
      event->acceptProposedAction();
      return;
    }
    const bool audioEffect = effect->kind == EffectDefinition::Audio;
    if (const Clip* clip = track.clipAt(f0)) {
      if (audioEffect == (lane.kind == 1) && isAnalysisEffect(effectId)) {
        // Its settings come from measuring the clip, which the window does.
        const QString clipId = clip->id;
        document->setSelection(ops::clipsWithIds(document->sequence(), {clipId}));
        event->acceptProposedAction();
        Q_EMIT analysisEffectDropped(effectId, clipId);
        return;
      }
      // An audio effect on a video clip, or the reverse, changes nothing.
      if (audioEffect == (lane.kind == 1)) addDroppedEffect(clip->id, effectId, *effect);
    } else if (!audioEffect && lane.kind == 0 && !isAnalysisEffect(effectId)) {
      const QString id = addEffectClipAt(document, effectId, f0, lane.index, false);
      if (!id.isEmpty()) document->setSelection({id});
    }
  } else if (!ids.transitionId.isEmpty()) {
    const qint64 cut = nearestCut(track, p.x(), [this](qint64 f) { return xForFrame(f); });
    // The track is passed by id, so the edit can find it in the sequence it works on instead of
    // using this reference.
    if (cut >= 0) addDroppedTransition(track.id, cut, ids.transitionId);
  } else if (!ids.elementId.isEmpty() || !ids.titleId.isEmpty()) {
    if (!ids.elementId.isEmpty())
      Q_EMIT elementDropped(ids.elementId, f0, lane.index);
    else
      Q_EMIT titleDropped(ids.titleId, f0, lane.index);
  }
  event->acceptProposedAction();
}

void TimelineView::addDroppedEffect(const QString& clipId, const QString& effectId, const EffectDefinition& effect) {
  const bool audioEffect = effect.kind == EffectDefinition::Audio;
  const std::map<QString, double> values = defaultEffectValues(effectCatalogue(), effectId);
  (void)document->edit(kd::tr("Add %1").arg(effect.name), [&](Sequence& s) {
    // The clip is looked up by id inside the edit, because the change must be made to the sequence
    // handed in. If the clip is gone, the function returns false and adds nothing.
    Clip* target = s.findClip(clipId);
    if (!target) return false;
    target->addEffect(effectId, values, audioEffect);
    return true;
  });
  document->setSelection(ops::clipsWithIds(document->sequence(), {clipId}));
}

void TimelineView::addDroppedTransition(const QString& trackId, qint64 cut, const QString& transitionId) {
  const qint64 n =
      std::max<qint64>(2, std::lround(editingDefaultSeconds(EditingDefault::Transition) * fpsOf(document->sequence())));
  QString error;
  QString id;
  (void)document->edit(kd::tr("Add Transition"), [&](Sequence& s) {
    id = ops::addTransitionAtCut(s, trackId, cut, transitionId, n, &error);
    return !id.isEmpty();
  });
  // The new transition is selected only when there is an id and no error. An error is shown even
  // if an id came with it, and with neither nothing happens.
  if (error.isEmpty() && !id.isEmpty())
    document->setSelection({id});
  else if (!error.isEmpty())
    Q_EMIT statusMessage(error);
}

// Clears only the target box and its label and does not repaint, so the old box stays on screen
// until the viewport is next updated.
void TimelineView::clearLibraryDrag() {
  dropTargetRect = QRect();
  dropTargetLabel.clear();
}

}  // namespace kd
