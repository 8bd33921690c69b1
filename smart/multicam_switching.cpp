// Camera switching on multicam pieces.

#include "smart/multicam_switching.h"

#include <algorithm>

#include "app/core/translation.h"
#include "model/ops/join_clips.h"
#include "model/ops/split.h"

namespace kd::ops {

namespace {

bool isPieceOf(const Clip& clip, const QString& multicamId) {
  return clip.kind == ClipKind::Compound && clip.compound == multicamId;
}

}  // namespace

QString switchAngleAt(Sequence& sequence, const QString& trackId, qint64 frame, int angle) {
  Track* track = sequence.findTrack(trackId);
  if (!track || track->locked) return {};
  const Clip* piece = track->clipAt(frame);
  if (!piece) return {};
  // Stays 0 for a clip that is no compound, so the range test below refuses every angle for it.
  // With four video tracks, angles 0 to 3 pass.
  int angles = 0;
  if (piece->kind == ClipKind::Compound) {
    const Sequence* multicam = sequence.multicamSequenceOf(*piece);
    if (!multicam) return {};
    angles = int(multicam->videoTracks.size());
  }
  if (angle < 0 || angle >= angles || angle == piece->angle) return {};
  // Splitting a piece whose sound lies on a locked track would leave the picture half linked to
  // nothing, so such a piece is left alone.
  if (sequence.linkGroupLocked(piece->id)) return {};
  if (piece->start < frame) (void)splitClipsAt(sequence, frame, {piece->id});
  // Looked up again because a split changes the track's clips and the old piece pointer may no
  // longer hold. The clip now under the frame is the right-hand part.
  Clip* shown = sequence.findTrack(trackId)->clipAt(frame);
  if (!shown) return {};
  shown->angle = angle;
  return shown->id;
}

// Splits at the range's borders and at the cuts, gives each piece its angle, then joins what can
// be joined. All failures are found before the first split.
int applyAngleCuts(Sequence& sequence, const QString& trackId, const QString& multicamId, qint64 first, qint64 end,
                   const std::vector<AngleCut>& cuts, QString* error) {
  if (cuts.empty()) return 0;
  const auto failWith = [&](const QString& text) {
    if (error) *error = text;
    return -1;
  };
  const Track* found = sequence.findTrack(trackId);
  if (!found || std::none_of(found->clips.begin(), found->clips.end(), [&](const Clip& c) {
        return isPieceOf(c, multicamId) && c.start < end && c.end() > first;
      })) {
    return failWith(tr("There is no multicam clip there."));
  }
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      if (!track.locked) continue;
      for (const Clip& c : track.clips) {
        // Pieces that merely touch the range count as well, since the joining below can reach
        // across its borders.
        if (isPieceOf(c, multicamId) && c.start <= end && c.end() >= first)
          return failWith(tr("Track %1 is locked.").arg(track.name));
      }
    }
  }

  std::vector<qint64> splits{first, end};
  // Cuts on or outside the borders need no split of their own, but still take part in choosing
  // angles.
  for (const AngleCut& cut : cuts)
    if (cut.frame > first && cut.frame < end) splits.push_back(cut.frame);
  for (const qint64 x : splits) {
    const Clip* covering = sequence.findTrack(trackId)->clipAt(x);
    if (covering && isPieceOf(*covering, multicamId) && covering->start < x)
      (void)splitClipsAt(sequence, x, {covering->id});
  }

  Track& track = *sequence.findTrack(trackId);
  for (Clip& clip : track.clips) {
    if (!isPieceOf(clip, multicamId) || clip.start < first || clip.start >= end) continue;
    // Finds the last cut at or before the piece's start, which relies on ascending cuts. With cuts
    // at 100, 250 and 400, a piece starting at 250 takes the cut at 250. A piece ahead of every
    // cut takes the first cut's angle.
    const auto after = std::upper_bound(cuts.begin(), cuts.end(), clip.start,
                                        [](qint64 frame, const AngleCut& cut) { return frame < cut.frame; });
    clip.angle = after == cuts.begin() ? cuts.front().angle : std::prev(after)->angle;
  }

  int changes = 0;
  for (std::size_t i = 1; i < track.clips.size(); ++i) {
    const Clip& before = track.clips[i - 1];
    const Clip& clip = track.clips[i];
    // A start equal to first or end is let through, so the splits made at the borders can close
    // again when both sides match.
    if (!isPieceOf(before, multicamId) || !isPieceOf(clip, multicamId) || clip.start < first || clip.start > end ||
        clip.start != before.end()) {
      continue;
    }
    if (joinClips(sequence, track, int(i) - 1)) {
      --i;  // the joined piece meets its next neighbour at the same position
      continue;
    }
    // Only seams that could not be joined get here; one with the same angle on both sides is no
    // camera change.
    if (before.angle != clip.angle) ++changes;
  }
  return changes;
}

// Locked tracks are passed over without an error, and pieces already on the angle are not counted.
int setMulticamSound(Sequence& sequence, const QString& multicamId, int angle) {
  int changed = 0;
  for (Track& track : sequence.audioTracks) {
    if (track.locked) continue;
    for (Clip& clip : track.clips) {
      if (isPieceOf(clip, multicamId) && clip.angle != angle) {
        clip.angle = angle;
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace kd::ops
