// Match Tempo's retiming of the other clip into pieces at constant speeds.

#include "smart/match_tempo_edit.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/sequence.h"
#include "model/time_base.h"

namespace kd::ops {

namespace {

struct Line {
  double offset = 0.0;  // other's source µs at kept source 0
  double slope = 1.0;   // other's source µs per kept source µs
};

struct Piece {
  qint64 start = 0;
  qint64 end = 0;
  double sourceUs = 0.0;  // other's source time at start
};

struct Member {
  Clip clip;
  TrackKind kind = TrackKind::Video;
  QString trackId;
};

bool fitLine(const std::vector<TempoMatchPair>& run, Line* line) {
  const double n = double(run.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const TempoMatchPair& pair : run) {
    const double x = double(pair.firstUs);
    const double y = double(pair.secondUs);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double den = n * sxx - sx * sx;
  if (!(den > 0)) return false;
  line->slope = (n * sxy - sx * sy) / den;
  line->offset = (sy - line->slope * sx) / n;
  return true;
}

bool rangeFree(const Track& track, qint64 start, qint64 end) {
  return std::none_of(track.clips.begin(), track.clips.end(),
                      [&](const Clip& clip) { return clip.start < end && start < clip.end(); });
}

// The clip's own track when the range is free there, else the first free track of its kind, else a new one.
Track& trackFor(Sequence& sequence, const Member& member, qint64 start, qint64 end) {
  std::vector<Track>& tracks = member.kind == TrackKind::Video ? sequence.videoTracks : sequence.audioTracks;
  for (Track& track : tracks) {
    if (track.id == member.trackId && rangeFree(track, start, end)) return track;
  }
  for (Track& track : tracks) {
    if (!track.locked && rangeFree(track, start, end)) return track;
  }
  sequence.addTrack(member.kind);
  return tracks.back();
}

void collectGroup(Sequence& sequence, const Clip& clip, std::vector<Member>* members, bool* locked) {
  for (const auto kind : {TrackKind::Video, TrackKind::Audio}) {
    for (const Track& track : kind == TrackKind::Video ? sequence.videoTracks : sequence.audioTracks) {
      for (const Clip& other : track.clips) {
        const bool member = other.id == clip.id || (!clip.linkId.isEmpty() && other.linkId == clip.linkId);
        if (!member) continue;
        if (track.locked) *locked = true;
        if (members) members->push_back({other, kind, track.id});
      }
    }
  }
}

}  // namespace

bool matchTempo(Sequence& sequence, const QString& keptId, const QString& otherId,
                const std::vector<TempoMatchPair>& pairs, int followMode, QString* error, QStringList* pieceIds) {
  (void)followMode;  // both modes give constant speeds until the speed ramp through the beats exists
  const auto fail = [&](const char* text) {
    if (error) *error = tr(text);
    return false;
  };
  if (pieceIds) pieceIds->clear();
  const Clip* keptFound = sequence.findClip(keptId);
  const Clip* otherFound = sequence.findClip(otherId);
  if (!keptFound || !otherFound || keptId == otherId || keptFound->kind != ClipKind::Media ||
      otherFound->kind != ClipKind::Media || (!keptFound->linkId.isEmpty() && keptFound->linkId == otherFound->linkId)) {
    return fail("Select two clips of music (videos or sound files): the original and the recording that should "
                "follow it.");
  }
  const Clip kept = *keptFound;
  const Clip other = *otherFound;
  if (kept.reverse || !kept.speedRamp.empty() || !(kept.speed > 0)) {
    return fail("The clip whose tempo is kept must play forwards at one speed. Remove its speed ramp or reverse "
                "first.");
  }
  bool locked = false;
  std::vector<Member> members;
  collectGroup(sequence, kept, nullptr, &locked);
  collectGroup(sequence, other, &members, &locked);
  if (locked) return fail("A track of one of the clips is locked. Unlock it first.");

  // The matched parts of the music that lie in the kept clip, each with its straight line.
  const FrameRate& rate = sequence.frameRate;
  const SourceSpan keptRange = kept.sourceRange(rate);
  const SourceSpan otherRange = other.sourceRange(rate);
  std::vector<std::vector<TempoMatchPair>> runs;
  for (const TempoMatchPair& pair : pairs) {
    if (pair.firstUs < keptRange.start || pair.firstUs > keptRange.start + keptRange.length) continue;
    if (runs.empty() || pair.startsPiece) runs.emplace_back();
    runs.back().push_back(pair);
  }
  std::erase_if(runs, [](const auto& run) { return run.size() < 2; });
  if (runs.empty()) {
    return fail("Too few beats of the two recordings lie in the clips. Use clips that play the same part of the "
                "music.");
  }
  const double usPerFrame = double(framesToMicroseconds(rate, 1000000)) / 1000000.0;
  const auto keptSourceAt = [&](qint64 frame) {
    return double(kept.sourceInUs) + double(frame - kept.start) * usPerFrame * kept.speed;
  };
  const auto frameOfKept = [&](double sourceUs) {
    return double(kept.start) + (sourceUs - double(kept.sourceInUs)) / (usPerFrame * kept.speed);
  };
  std::vector<std::pair<Piece, double>> pieces;  // with the piece's speed
  qint64 covered = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    Line line;
    if (!fitLine(runs[r], &line) || !(line.slope >= 0.25 && line.slope <= 4.0)) {
      return fail("The two recordings are too far apart in tempo to be the same music.");
    }
    // The first part starts with the kept clip, later ones at their first pair; each ends where the
    // next begins. Neither reaches before the other's source or past what the other clip played.
    double from = r == 0 ? double(keptRange.start) : double(runs[r].front().firstUs);
    double to = r + 1 < runs.size() ? double(runs[r + 1].front().firstUs) : double(keptRange.start + keptRange.length);
    from = std::max(from, -line.offset / line.slope);
    to = std::min(to, (double(otherRange.start + otherRange.length) - line.offset) / line.slope);
    const qint64 start = std::max(kept.start, qint64(std::ceil(frameOfKept(from) - 1e-6)));
    const qint64 end = std::min(kept.end(), qint64(std::floor(frameOfKept(to) + 1e-6)));
    if (end - start < 1) continue;
    const double speed = line.slope * kept.speed;
    if (!(speed >= 0.01 && speed <= 100.0)) return fail("The two recordings are too far apart in tempo to be the same music.");
    pieces.push_back({{start, end, line.offset + line.slope * keptSourceAt(start)}, speed});
    covered += end - start;
  }
  if (pieces.empty() || double(covered) * usPerFrame < 2000000.0) {
    return fail("The two clips hardly play the same part of the music. Use longer clips.");
  }

  for (const Member& member : members) {
    std::vector<Track>& tracks = member.kind == TrackKind::Video ? sequence.videoTracks : sequence.audioTracks;
    for (Track& track : tracks) {
      if (track.id == member.trackId) {
        erase_if(track.clips, [&](const Clip& clip) { return clip.id == member.clip.id; });
      }
    }
  }
  for (size_t r = 0; r < pieces.size(); ++r) {
    const auto& [piece, speed] = pieces[r];
    const QString linkId = r == 0 || other.linkId.isEmpty() ? other.linkId : newId();
    for (const Member& member : members) {
      Clip made = member.clip;
      made.id = r == 0 ? member.clip.id : newId();
      if (!made.linkId.isEmpty()) made.linkId = linkId;
      made.start = piece.start;
      made.duration = piece.end - piece.start;
      made.sourceInUs = std::llround(piece.sourceUs + double(member.clip.sourceInUs - other.sourceInUs));
      made.speed = speed;
      made.speedRamp.clear();
      made.reverse = false;
      made.keepPitch = true;
      Track& track = trackFor(sequence, member, piece.start, piece.end);
      track.clips.push_back(made);
      track.sortClips();
      if (pieceIds && member.clip.id == other.id) pieceIds->append(made.id);
    }
  }
  return true;
}

}  // namespace kd::ops
