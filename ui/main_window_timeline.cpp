// The window's own timeline commands: in and out points, markers, tracks, split, delete, adding media
// at the playhead, selecting, and moving the playhead. Each change is one undo step.

#include <QSet>
#include <QStatusBar>
#include <algorithm>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "model/ops/delete_clips.h"
#include "model/ops/place_media.h"
#include "model/ops/ripple_delete_all_tracks.h"
#include "model/ops/split.h"
#include "model/ops/subtitle_ops.h"
#include "model/ops/transitions.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "ui/main_window.h"
#include "ui/main_window_constants.h"

namespace kd {

using window::kCommandMessageMs;
using window::kResultMessageMs;

namespace {


// Ranges leave out their end frame, so clips that only touch do not overlap: a clip over 100 to
// 150 is clear of a range starting at 150, but not of one starting at 149. A null track overlaps
// nothing.
bool overlapsClip(const Track* track, qint64 start, qint64 end) {
  if (!track) return false;
  return std::any_of(track->clips.begin(), track->clips.end(),
                     [&](const Clip& clip) { return clip.start < end && clip.start + clip.duration > start; });
}

// Takes the largest clip end instead of the last clip's, so the result does not depend on the
// order of the list. A null or empty track ends at 0.
qint64 trackEnd(const Track* track) {
  qint64 end = 0;
  if (track)
    for (const Clip& clip : track->clips) end = std::max(end, clip.start + clip.duration);
  return end;
}

}  // namespace

qint64 MainWindow::playheadFrame() const {
  return playback_->currentFrame;
}

void MainWindow::seek(qint64 frame) {
  playback_->seek(std::max<qint64>(0, frame));
}

void MainWindow::stepFrames(int frames) {
  playback_->stepFrames(frames);
}

// Moves to the nearest edit point strictly after or before the playhead, so repeated calls go on
// from cut to cut instead of staying on the one already reached.
void MainWindow::seekToCut(bool forward) {
  // Edit points: every clip start and end of the video and audio tracks.
  std::vector<qint64> points;
  const Sequence& sequence = document_->sequence();
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      for (const Clip& clip : track.clips) {
        points.push_back(clip.start);
        points.push_back(clip.start + clip.duration);
      }
  // Both binary searches below need sorted points. Duplicates, as where two clips meet, may stay,
  // because the searches step over equal values.
  std::sort(points.begin(), points.end());
  const qint64 playhead = playheadFrame();
  if (forward) {
    // With points 0, 50, 50, 120 and the playhead at 50, this finds 120. Past the last point the
    // playhead stays where it is.
    const auto next = std::upper_bound(points.begin(), points.end(), playhead);
    if (next != points.end()) seek(*next);
    return;
  }
  const auto before = std::lower_bound(points.begin(), points.end(), playhead);
  // The same points and playhead give the first 50, and the one before it is 0. With no earlier
  // point the playhead goes to the start.
  seek(before == points.begin() ? 0 : *std::prev(before));
}

// The out point is the first frame after the range, and -1 means that a point is not set. Setting
// one point clears the other when the range between them would be empty or reversed.
void MainWindow::setInOutPoint(bool inPoint) {
  const qint64 playhead = playheadFrame();
  if (inPoint) {
    (void)document_->edit(kd::tr("Set In Point"), [playhead](Sequence& sequence) {
      sequence.inPoint = playhead;
      // In at 40 clears an out point of 40, but keeps one of 41, which leaves a range of one
      // frame.
      if (sequence.outPoint >= 0 && playhead >= sequence.outPoint) sequence.outPoint = -1;
      return true;
    });
  } else {
    (void)document_->edit(kd::tr("Set Out Point"), [playhead](Sequence& sequence) {
      // One is added so that the frame under the playhead belongs to the range: a playhead at 99
      // stores 100.
      sequence.outPoint = playhead + 1;
      if (sequence.inPoint >= playhead + 1) sequence.inPoint = -1;
      return true;
    });
  }
}

// Keeps at most one new marker per frame: where the playhead's frame already has one, the edit
// reports no change.
void MainWindow::addMarkerAtPlayhead() {
  const qint64 playhead = playheadFrame();
  const QString nameFormat = kd::tr("Marker %1");
  (void)document_->edit(kd::tr("Add Marker"), [playhead, nameFormat](Sequence& sequence) {
    for (const Marker& marker : sequence.markers)
      if (marker.frame == playhead) return false;
    Marker marker;
    marker.id = newId();
    marker.frame = playhead;
    // The number comes from the count before adding, not from the position in time: with three
    // markers present the new one is number 4, even if it lands first.
    marker.name = nameFormat.arg(sequence.markers.size() + 1);
    marker.color = QStringLiteral("#e0a33a");
    sequence.markers.push_back(marker);
    // Restores order by frame after the append, and markers on equal frames keep their relative
    // order.
    std::stable_sort(sequence.markers.begin(), sequence.markers.end(),
                     [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
    return true;
  });
}

// Changes the sequence it is handed and opens no edit itself, so call it from within a document
// edit.
bool MainWindow::addSubtitleTrackEdit(Sequence& sequence) {
  SubtitleTrack track = SubtitleTrack::makeNew();
  track.name = kd::tr("Subtitles %1").arg(sequence.subtitleTracks.size() + 1);
  sequence.subtitleTracks.push_back(std::move(track));
  return true;
}

void MainWindow::splitAtPlayhead() {
  const qint64 playhead = playheadFrame();
  const QSet<QString> selection = document_->selection();
  QStringList parts;
  (void)document_->edit(kd::tr("Split at Playhead"), [&](Sequence& sequence) {
    // The parts are filled by reference and read after the edit to choose the message, so this
    // relies on the edit running its callback before it returns.
    parts = ops::splitClipsAt(sequence, playhead, selection);
    return !parts.isEmpty();
  });
  if (parts.isEmpty())
    statusBar()->showMessage(selection.isEmpty() ? kd::tr("No clip under the playhead to split.")
                                                 : kd::tr("The playhead is not inside the selected clips."),
                             kCommandMessageMs);
}

// The selection can mix transitions, subtitles and clips. They are removed inside a single edit,
// so one undo brings them back together.
void MainWindow::deleteSelectedClips(bool ripple) {
  const QSet<QString> selection = document_->selection();
  if (selection.isEmpty()) return;
  const bool closeGaps = closeGapsSetting();
  (void)document_->edit(ripple ? kd::tr("Ripple Delete") : QStringLiteral("Delete"), [&](Sequence& sequence) {
    bool changed = false;
    QSet<QString> clipIds;
    for (const QString& id : selection) {
      // An id does not tell its kind, so it is tried as a transition, then as a subtitle. What
      // neither accepts is collected and handled as clips in one call.
      if (ops::removeTransition(sequence, id) || ops::deleteSubtitleItem(sequence, id))
        changed = true;
      else
        clipIds.insert(id);
    }
    if (!clipIds.isEmpty()) {
      // An explicit ripple goes before the close-gaps setting, which only decides how a plain
      // delete works.
      const int removed = ripple       ? ops::rippleDeleteClipsAllTracks(sequence, clipIds)
                          : closeGaps ? ops::rippleDeleteClips(sequence, clipIds)
                                      : ops::deleteClips(sequence, clipIds);
      changed = changed || removed > 0;
    }
    return changed;
  });
}

void MainWindow::addClipAtPlayhead(const QStringList& mediaIds) {
  placeAtPlayhead(mediaIds, std::nullopt);
}

void MainWindow::placeAtPlayhead(const QStringList& mediaIds, std::optional<std::pair<qint64, qint64>> part) {
  const Project& project = document_->project();
  // Ids unknown to the project are dropped. The items are copied, so the edit holds no pointers
  // into the media list.
  std::vector<MediaItem> items;
  for (const QString& id : mediaIds)
    if (const MediaItem* item = project.findMedia(id)) items.push_back(*item);
  if (items.empty()) return;
  const qint64 playhead = playheadFrame();
  QStringList made;
  QString message;
  (void)document_->edit(kd::tr("Add Clip"), [&](Sequence& sequence) {
    qint64 total = 0;
    // A part keeps its own length; otherwise each item its default one.
    auto length = [&](const MediaItem& item) {
      // The part is a start and end in microseconds: 1000000 to 3000000 at 25 frames per second
      // gives 50 frames. A very short part still takes one frame.
      return part ? std::max<qint64>(1, microsecondsToFrames(sequence.frameRate, part->second - part->first))
                  : item.defaultClipLength(sequence.frameRate);
    };
    for (const MediaItem& item : items) total += length(item);
    const Track* video = sequence.videoTracks.empty() ? nullptr : &sequence.videoTracks.front();
    const Track* audio = sequence.audioTracks.empty() ? nullptr : &sequence.audioTracks.front();
    qint64 start = playhead;
    // The whole run is tested against the first video and first audio track, and moves as one
    // block. For a playhead at 100 and 80 frames in total, a clip starting at 150 is in the way;
    // if the tracks end at 400 and 360, the run starts at 400.
    if (overlapsClip(video, start, start + total) || overlapsClip(audio, start, start + total))
      start = std::max(trackEnd(video), trackEnd(audio));
    for (const MediaItem& item : items) {
      QString error;
      const QStringList ids = ops::placeMedia(sequence, item, start, 0, 0, &error, ops::kPlaceOverwrite, part);
      // A failed item does not stop the rest, and the last error is the one shown. The start still
      // advances by its length, so later items keep their planned places.
      if (ids.isEmpty() && !error.isEmpty()) message = error;
      made += ids;
      start += length(item);
    }
    return !made.isEmpty();
  });
  document_->setSelection(QSet<QString>(made.begin(), made.end()));
  if (!message.isEmpty()) statusBar()->showMessage(message, kResultMessageMs);
}

// Clips on locked tracks are left out, and so are subtitles, since only video and audio tracks are
// visited.
void MainWindow::selectAllClips() {
  QSet<QString> ids;
  const Sequence& sequence = document_->sequence();
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      if (!track.locked)
        for (const Clip& clip : track.clips) ids.insert(clip.id);
  document_->setSelection(ids);
}

}  // namespace kd
