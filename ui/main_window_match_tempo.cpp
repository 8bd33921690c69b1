// Match Tempo: two clips of the same music, one keeps its tempo and the other follows it with its
// pitch kept, optionally with the two pictures side by side or one above the other. The "Beat Sync"
// menu holds the command until beat editing brings the rest of its commands.

#include <QAction>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "smart/match_tempo_edit.h"
#include "smart/layouts/split_screen.h"
#include "ui/editors/match_tempo_dialog.h"
#include "ui/main_window.h"
#include "ui/require_selection.h"

namespace kd {
namespace {

// Runs a tempo match from the selection to the finished clips. matchTempo() collects the two
// clips, and its dialog supplies which one is kept, the beat pairs and an optional picture layout.
// ops::matchTempo then retimes the other clip inside a document edit and reports the ids of the
// resulting pieces. Retiming comes first because the later steps work on those ids: the split
// screen takes the kept clip and the first piece, matchPiecePictures() carries that look to the
// later pieces, and the selection ends on all of them.
constexpr int kMatchTempoMessageMs = 8000;

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The two clips that take part: selected media clips with sound, one per link group (the first met,
// video tracks first), in the order of the tracks and their clips.
std::vector<MatchTempoClip> matchTempoClips(const Project& project, const QSet<QString>& selection) {
  const Sequence& sequence = project.sequence;
  std::vector<MatchTempoClip> clips;
  QSet<QString> links;
  // Counts on from the video tracks into the audio tracks, so with equal starts the sort in
  // matchTempo() puts a clip from a video track first.
  int trackIndex = 0;
  for (const bool video : {true, false}) {
    for (const Track& track : video ? sequence.videoTracks : sequence.audioTracks) {
      for (const Clip& clip : track.clips) {
        if (!selection.contains(clip.id) || clip.kind != ClipKind::Media) continue;
        if (!clip.linkId.isEmpty() && links.contains(clip.linkId)) continue;
        const MediaItem* media = project.findMedia(clip.mediaId);
        // A clip refused here has not marked its link group yet, so a video without sound leaves
        // its linked sound clip free to take part.
        if (!media || media->missing || !media->info.hasAudio) continue;
        const SourceSpan range = clip.sourceRange(sequence.frameRate);
        clips.push_back({clip.id, clip.name, media->path, range.start, range.length, clip.start, trackIndex, video});
        if (!clip.linkId.isEmpty()) links.insert(clip.linkId);
      }
      ++trackIndex;
    }
  }
  return clips;
}

// Gives every later piece the first piece's picture, on the first piece's track where it is free.
bool matchPiecePictures(Sequence& sequence, const QStringList& pieceIds) {
  Track* firstTrack = nullptr;
  const Clip* firstFound = sequence.findClipAndTrack(pieceIds.value(0), &firstTrack);
  if (!firstFound || !firstTrack) return false;
  // Copied, because the erasing and adding in the loop move clips inside their vectors, and
  // firstFound would no longer point at this clip.
  const Clip first = *firstFound;
  const QString firstTrackId = firstTrack->id;
  for (int i = 1; i < pieceIds.size(); ++i) {
    Track* own = nullptr;
    const Clip* found = sequence.findClipAndTrack(pieceIds[i], &own);
    if (!found || !own) continue;
    Clip piece = *found;
    piece.blendMode = first.blendMode;
    piece.transform = first.transform;
    piece.effects = first.effects;
    piece.masks = first.masks;
    Track* receiving = own;
    Track* target = sequence.findTrack(firstTrackId);
    if (target && target != own &&
        std::none_of(target->clips.begin(), target->clips.end(), [&](const Clip& clip) {
          // The strict comparisons let clips touch: a clip ending at frame 150 does not block a
          // piece starting at 150, while one ending at 151 does.
          return clip.start < piece.end() && piece.start < clip.end();
        })) {
      receiving = target;
    }
    // The piece leaves its old place before it is added again, so it exists once even when the
    // receiving track is its own. From here on only the copy is used, since found points into the
    // vector being changed.
    erase_if(own->clips, [&](const Clip& clip) { return clip.id == piece.id; });
    receiving->clips.push_back(piece);
    receiving->sortClips();
  }
  return true;
}

}  // namespace

// Thins the logged pairs evenly. Up to 23 pairs are all listed; above that the step is a twelfth
// of the count, so 100 pairs give a step of 8 and the 13 indices 0 to 96. The separate case also
// keeps the step from becoming 0 below 12 pairs, which would never end the loop.
std::vector<int> MainWindow::matchTempoPairLogIndices(int count) {
  std::vector<int> indices;
  const int step = count <= 23 ? 1 : count / 12;
  for (int i = 0; i < count; i += step) indices.push_back(i);
  return indices;
}

// Has to run before makeTimelineMenu(), which inserts beatMenu_ only when it already exists.
void MainWindow::addBeatActions() {
  beatMenu_ = new QMenu(kd::tr("&Beat Sync"), this);
  beatMenu_->setObjectName(QStringLiteral("beatMenu"));
  beatMenu_->addAction(addAction(QStringLiteral("beat.matchTempo"), kd::tr("&Match Tempo..."), {},
                                 [this]() { (void)matchTempo(); },
                                 kd::tr("Two clips of the same music: one follows the other's tempo beat by beat, "
                                        "keeping its pitch")));
}

bool MainWindow::matchTempo() {
  if (playback_) playback_->pause();
  const std::shared_ptr<const Project> project = document_->snapshot();
  std::vector<MatchTempoClip> clips = matchTempoClips(*project, document_->selection());
  if (clips.size() != 2) {
    requireSelection(this, kd::tr("Select two clips of the same music, videos or sound files: the original and the "
                                  "cover (or two takes)."));
    return false;
  }
  // The clip that starts earlier becomes the first one, whatever order the tracks gave; equal
  // starts fall back to the track index. The dialog, its result and firstKept all rely on this
  // order.
  std::sort(clips.begin(), clips.end(), [](const MatchTempoClip& a, const MatchTempoClip& b) {
    return a.startFrame != b.startFrame ? a.startFrame < b.startFrame : a.trackIndex < b.trackIndex;
  });
  const MatchTempoClip& first = clips[0];
  const MatchTempoClip& second = clips[1];

  MatchTempoDialog dialog(first, second, this);
  dialog.setPictureChoiceAvailable(first.onVideoTrack && second.onVideoTrack);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QString keptId = dialog.keptClipId();
  const QString otherId = dialog.otherClipId();
  const std::vector<TempoMatchPair> pairs = dialog.beatPairs();
  const int follow = dialog.followMode();
  const std::optional<int> layout = dialog.pictureLayout();
  const TempoMatchResult& result = dialog.result();
  const bool firstKept = keptId == first.clipId;

  // The byte arrays behind the %s arguments are temporaries that live until the end of this
  // statement, so the pointers must not be stored outside it.
  Log::dev(nullptr, 0,
           QString::asprintf("match tempo: %s (%.1f BPM) and %s (%.1f BPM), %+d semitones, %d beats paired, "
                             "alike %.2f, keeping %s, %s",
                             fileNameOf(first.mediaPath).toLocal8Bit().constData(), result.firstBpm,
                             fileNameOf(second.mediaPath).toLocal8Bit().constData(), result.secondBpm,
                             result.semitones, int(pairs.size()), result.alike, firstKept ? "the first" : "the second",
                             follow == int(TempoFollowMode::BeatByBeat) ? "beat by beat" : "one speed"));
  for (int i : matchTempoPairLogIndices(int(pairs.size()))) {
    Log::dev(nullptr, 0,
             QString::asprintf("match tempo: beat at %.3f s is %.3f s in the other",
                               double(pairs[size_t(i)].firstUs) / 1e6, double(pairs[size_t(i)].secondUs) / 1e6));
  }

  QString error;
  QStringList pieceIds;
  // The edit fills error and pieceIds through the captured references, so both are read only after
  // it returns.
  const bool retimed = document_->edit(kd::tr("Match Tempo"), [&](Sequence& sequence) {
    return ops::matchTempo(sequence, keptId, otherId, pairs, follow, &error, &pieceIds);
  });
  if (!retimed) {
    statusBar()->showMessage(error, kMatchTempoMessageMs);
    return false;
  }
  bool pictureFailed = false;
  if (layout) {
    QString splitError;
    // Only the first piece goes into the layout; when there are more, the edit below gives them
    // its picture. A failure here leaves the retiming in place.
    if (!applySplitScreen(document_, {keptId, pieceIds.value(0)}, SplitLayout(*layout), &splitError)) {
      pictureFailed = true;
      statusBar()->showMessage(splitError, kMatchTempoMessageMs);
    } else if (pieceIds.size() >= 2) {
      (void)document_->edit(kd::tr("Match Tempo"),
                            [&](Sequence& sequence) { return matchPiecePictures(sequence, pieceIds); });
    }
  }
  // Skipped after a failed layout, so that its error stays on the status bar.
  if (!pictureFailed) {
    const double keptBpm = firstKept ? result.firstBpm : result.secondBpm;
    statusBar()->showMessage(kd::tr("Tempo matched: %1 BPM. The other clip keeps its pitch.")
                                 .arg(QLocale().toString(keptBpm, 'f', 1)),
                             kMatchTempoMessageMs);
  }
  // The pieces are looked up again by id, as the picture edits may have moved them to another
  // track.
  for (const QString& id : pieceIds) {
    const Track* track = nullptr;
    if (const Clip* piece = document_->sequence().findClipAndTrack(id, &track)) {
      Log::dev(nullptr, 0,
               QString::asprintf("match tempo: a piece of the other starts at frame %lld from %.3f s, %lld frames, "
                                 "speed %.3f, %d ramp points",
                                 (long long)piece->start, double(piece->sourceInUs) / 1e6, (long long)piece->duration,
                                 piece->speed, int(piece->speedRamp.size())));
    }
  }
  QSet<QString> selection(pieceIds.begin(), pieceIds.end());
  selection.insert(keptId);
  document_->setSelection(selection);
  return true;
}

}  // namespace kd
