// Match Tempo's retiming of the following clip into pieces that follow the kept clip's beats.

#include "smart/match_tempo_edit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "model/ops/linked_clips.h"
#include "model/ops/transition_repair.h"
#include "model/sequence.h"
#include "model/time_base.h"

namespace kd {

namespace {

// Largest departure from speed 1, between two neighbouring beats, that still counts as the same
// tempo.
constexpr double kSameTempo = 0.002;
constexpr double kTolerance = 0.000001;

// Media seconds played per timeline second between two beats; x is in frames, y in seconds. 12
// frames at 24 per second with 0.55 s of media give 1.1. The two x values must differ, which
// beatRuns ensures within a run.
double stretchSpeed(const TempoPoint& a, const TempoPoint& b, double fps) { return (b.y - a.y) / ((b.x - a.x) / fps); }

// A full copy of a clip taken off the timeline, with the kind and index of its track. It has to be
// a copy because the original is erased before the pieces are placed.
struct Remembered {
  Clip clip;
  int kind = 0;
  int index = 0;
};

// A piece and the timeline frames it fills, with endF excluded, so one span may start on the frame
// where the last one ended.
struct Span {
  TempoPiece piece;
  qint64 startF = 0;
  qint64 endF = 0;
};

}  // namespace

// Gives the following recording's time in seconds at a timeline frame, by the fitted line or
// between the two surrounding beats. With 25 frames per second and beats (100, 4.0) and (125,
// 5.1), frame 110 gives 4.44. Outside the beats it carries on at the average speed. frameAt is its
// inverse, so change both together.
double TempoPiece::mediaAt(double frame) const {
  if (linear) return frame * slope / fps + intercept;
  const TempoPoint& first = points.front();
  const TempoPoint& last = points.back();
  if (frame <= first.x) return first.y - (first.x - frame) / fps * averageSpeed;
  if (frame >= last.x) return last.y - (last.x - frame) / fps * averageSpeed;
  // The two returns above leave only frames strictly between the first and last beat, so
  // upper_bound finds neither begin nor end and both neighbours exist.
  const auto after = std::upper_bound(points.begin(), points.end(), frame,
                                      [](double v, const TempoPoint& p) { return v < p.x; });
  const TempoPoint& b = *after;
  const TempoPoint& a = *std::prev(after);
  return a.y + (frame - a.x) / (b.x - a.x) * (b.y - a.y);
}

// The way back from mediaAt: with the same beats, 4.44 s gives frame 110. It needs media times
// that rise from beat to beat, which beatRuns keeps, and a slope other than 0, which fitPiece's
// speed limits ensure for accepted pieces.
double TempoPiece::frameAt(double media) const {
  if (linear) return (media - intercept) / slope * fps;
  const TempoPoint& first = points.front();
  const TempoPoint& last = points.back();
  if (media <= first.y) return first.x - (first.y - media) * fps / averageSpeed;
  if (media >= last.y) return last.x - (last.y - media) * fps / averageSpeed;
  const auto after = std::upper_bound(points.begin(), points.end(), media,
                                      [](double v, const TempoPoint& p) { return v < p.y; });
  const TempoPoint& b = *after;
  const TempoPoint& a = *std::prev(after);
  return a.x + (media - a.y) / (b.y - a.y) * (b.x - a.x);
}

// Turns the beats strictly between frames a and b into speed points, with positions counted from
// a. Each beat gets one point just before it with the speed of the gap it ends, and one just after
// it with the speed of the gap it opens.
BeatRamp beatSpeedRamp(const TempoPiece& piece, double a, double b) {
  struct Inner {
    double local;
    double before;
    double after;
  };
  std::vector<Inner> inner;
  const std::size_t n = piece.points.size();
  for (std::size_t j = 0; j < n; ++j) {
    const TempoPoint& p = piece.points[j];
    if (!(p.x > a && p.x < b)) continue;
    // The first and last beat of the piece lack a neighbour on one side; the average speed stands
    // in, as it does in mediaAt beyond the ends.
    const double before = j == 0 ? piece.averageSpeed : stretchSpeed(piece.points[j - 1], p, piece.fps);
    const double after = j + 1 == n ? piece.averageSpeed : stretchSpeed(p, piece.points[j + 1], piece.fps);
    inner.push_back({p.x - a, before, after});
  }
  BeatRamp ramp;
  if (inner.empty()) {
    ramp.speed = piece.averageSpeed;
    return ramp;
  }
  double w = std::min(b - a, (b - a) - inner.back().local);
  for (std::size_t i = 1; i < inner.size(); ++i) w = std::min(w, inner[i].local - inner[i - 1].local);
  // A quarter of the smallest distance, at most half a frame, keeps the points of neighbouring
  // beats in order. Beats 12 frames apart give 0.5, so a beat at 12 gets points at 11.5 and 12.5.
  w = std::min(w * 0.25, 0.5);
  for (const Inner& beat : inner) {
    ramp.points.push_back({beat.local - w, std::clamp(beat.before, 0.1, 10.0)});
    ramp.points.push_back({beat.local + w, std::clamp(beat.after, 0.1, 10.0)});
  }
  // The points carry the speeds themselves, so the plain speed stays at 1.
  ramp.speed = 1.0;
  return ramp;
}

namespace ops {
namespace {

// The beat pairs that fall inside the kept clip, as runs of timeline frame against the other recording's
// time; a pair that starts a piece begins a new run. Runs of fewer than four beats cannot be followed.
std::vector<std::vector<TempoPoint>> beatRuns(const std::vector<TempoMatchPair>& pairs, const Clip& kept, double fps) {
  std::vector<std::vector<TempoPoint>> runs;
  for (const TempoMatchPair& pair : pairs) {
    // Maps a beat from the kept clip's media time to a timeline frame. With source in 2 s, beat at
    // 3 s, 25 frames per second and start 50 it lands on 75 at speed 1 and 62.5 at speed 2. This
    // holds only for forward play at one speed, which matchTempo checks first.
    const double x = double(pair.firstUs - kept.sourceInUs) / 1000000.0 * fps / kept.speed + double(kept.start);
    if (!(x >= double(kept.start) && x < double(kept.end())) || pair.secondUs < 0) continue;
    const double y = double(pair.secondUs) / 1000000.0;
    if (runs.empty()) {
      runs.push_back({{x, y}});
    } else if (runs.back().empty()) {
      if (pair.startsPiece) runs.emplace_back();
      runs.back().push_back({x, y});
    } else {
      // Keeps x strictly rising within a run, so stretchSpeed and the interpolation don't divide
      // by zero.
      if (x <= runs.back().back().x) continue;
      if (pair.startsPiece) {
        // A new run may jump to any media time, even backwards. Inside a run, a beat whose media
        // time doesn't rise is dropped, because frameAt searches by y.
        runs.push_back({{x, y}});
      } else if (y > runs.back().back().y) {
        runs.back().push_back({x, y});
      }
    }
  }
  // The minimum length also keeps later divisions sound, such as the beat spacing in pieceSpans,
  // which divides by the number of points less one.
  std::erase_if(runs, [](const auto& run) { return run.size() < 4; });
  return runs;
}

// One run as a piece: beat by beat, or one least-squares speed. False when the tempi are too far apart.
bool fitPiece(const std::vector<TempoPoint>& run, double fps, int followMode, TempoPiece* piece) {
  piece->points = run;
  piece->fps = fps;
  piece->averageSpeed = (run.back().y - run.front().y) / ((run.back().x - run.front().x) / fps);
  // Least squares of media seconds against timeline seconds. Times 0, 1, 2, 3 with media 1.0, 2.1,
  // 3.2, 4.3 give slope 1.1 and intercept 1.0.
  if (followMode == int(TempoFollowMode::OneSpeed)) {
    double st = 0, sy = 0, stt = 0, sty = 0;
    const double n = double(run.size());
    for (const TempoPoint& p : run) {
      const double t = p.x / fps;
      st += t;
      sy += p.y;
      stt += t * t;
      sty += t * p.y;
    }
    piece->slope = (n * sty - st * sy) / (n * stt - st * st);
    piece->intercept = (sy - piece->slope * st) / n;
    piece->linear = true;
  }
  // Takes the worst single gap, not the average: with beats 0.5 s apart, one gap that is 2 ms off
  // gives 0.004 and rules out the shortcut below. When the shortcut applies, it replaces a line
  // fitted above.
  double deviation = 0.0;
  for (std::size_t i = 1; i < run.size(); ++i)
    deviation = std::max(deviation, std::abs(stretchSpeed(run[i - 1], run[i], fps) - 1.0));
  if (deviation < kSameTempo) {
    // Already in the same tempo: one speed of 1, lined up on the beats' average offset.
    double sum = 0.0;
    for (const TempoPoint& p : run) sum += p.y - p.x / fps;
    piece->linear = true;
    piece->slope = 1.0;
    piece->intercept = sum / double(run.size());
    return true;
  }
  // Both limits are excluded. One piece outside them makes matchTempo refuse the whole edit.
  const double speed = piece->linear ? piece->slope : piece->averageSpeed;
  return speed > 0.5 && speed < 2.0;
}

// The whole frames each piece covers: within the kept clip, half a beat past its ends (a whole beat at
// the outer ends), within the other clip's sound, never overlapping, at least a second long.
std::vector<Span> pieceSpans(const std::vector<TempoPiece>& pieces, const Clip& kept, const SourceSpan& otherRange,
                             double fps) {
  const double s0 = double(otherRange.start) / 1000000.0;
  const double s1 = double(otherRange.start + otherRange.length) / 1000000.0;
  std::vector<Span> spans;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const TempoPiece& piece = pieces[k];
    const double x0 = piece.points.front().x;
    const double xl = piece.points.back().x;
    const double spacing = (xl - x0) / double(piece.points.size() - 1);
    // With beats every 12 frames from 100 to 148, a middle piece may reach from 94 to 154, while a
    // first piece may begin at 88.
    const double lo = k == 0 ? x0 - spacing : x0 - spacing / 2;
    const double hi = k + 1 == pieces.size() ? xl + spacing : xl + spacing / 2;
    // frameAt turns the limits of the other clip's media into frames, so a piece doesn't ask for
    // sound from outside that range.
    const double start = std::max({double(kept.start), lo, piece.frameAt(s0)});
    const double end = std::min({double(kept.end()), hi, piece.frameAt(s1)});
    qint64 startF = qint64(std::ceil(start - kTolerance));
    const qint64 endF = qint64(std::floor(end + kTolerance));
    // Where two pieces meet, the earlier one keeps the disputed frames and the later one starts
    // after it.
    if (!spans.empty()) startF = std::max(startF, spans.back().endF);
    // fps frames make one second. A shorter piece is left out, and its frames stay uncovered
    // unless a later piece reaches them.
    if (double(endF - startF) >= fps) spans.push_back({piece, startF, endF});
  }
  return spans;
}

// Takes the following clip and its linked partners off their tracks, remembering where they were.
std::vector<Remembered> takeOutFollowing(Sequence& sequence, const Clip& other) {
  // Copies first and erases in a second loop, since erasing while walking a track would invalidate
  // the iteration. The second loop matches by id, so earlier removals don't matter. The caller
  // must pass a copy of the clip as other, not a reference into a track.
  std::vector<Remembered> remembered;
  for (int kind = 0; kind < 2; ++kind) {
    std::vector<Track>& tracks = tracksOfKind(sequence, kind);
    for (std::size_t i = 0; i < tracks.size(); ++i) {
      for (const Clip& clip : tracks[i].clips)
        if (clip.id == other.id || (!other.linkId.isEmpty() && clip.linkId == other.linkId))
          remembered.push_back({clip, kind, int(i)});
    }
  }
  for (const Remembered& r : remembered) {
    erase_if(tracksOfKind(sequence, r.kind)[std::size_t(r.index)].clips,
             [&](const Clip& clip) { return clip.id == r.clip.id; });
  }
  return remembered;
}

// The clip's old track when it has room, else the first track of its kind with room, else a new one.
Track& trackWithRoom(Sequence& sequence, const Remembered& r, qint64 from, qint64 to, const QString& id) {
  std::vector<Track>& tracks = tracksOfKind(sequence, r.kind);
  if (std::size_t(r.index) < tracks.size() && tracks[std::size_t(r.index)].hasRoomFor(from, to, id))
    return tracks[std::size_t(r.index)];
  for (Track& track : tracks)
    if (track.hasRoomFor(from, to, id)) return track;
  // Adding a track may move the list's storage, so the tracks are fetched again. For the same
  // reason the returned reference should be used before another track is added.
  sequence.addTrack(r.kind);
  return tracksOfKind(sequence, r.kind).back();
}

// Places the piece of each remembered clip that the span covers, retimed to follow the kept clip.
void placeSpan(Sequence& sequence, const Span& span, std::size_t k, const std::vector<Remembered>& remembered,
               const Clip& other, const FrameRate& rate, double fps, QStringList* pieceIds) {
  const TempoPiece& piece = span.piece;
  // The first span keeps the old link id and clip ids. Later spans get fresh ones, so each piece's
  // picture and sound form their own group; an unlinked clip stays unlinked.
  const QString linkId = k > 0 && !other.linkId.isEmpty() ? newId() : other.linkId;
  for (const Remembered& r : remembered) {
    const Clip& c = r.clip;
    const double f0 = double(std::max(c.start, other.start));
    // The piece maps frames to the other clip's media time, and a partner may run at a different
    // one. At the first frame both cover, a partner at 10.0 s against 9.8 s gives an offset of 0.2
    // s. For the other clip itself it is 0.
    const double offset = (c.sourceTimeAtExact(f0, rate) - other.sourceTimeAtExact(f0, rate)) / 1000000.0;
    const SourceSpan range = c.sourceRange(rate);
    // The partner's media range is shifted into the other clip's time, so that frameAt can turn it
    // into frames.
    const double cs0 = double(range.start) / 1000000.0 - offset;
    const double cs1 = double(range.start + range.length) / 1000000.0 - offset;
    const qint64 m = std::max(span.startF, qint64(std::ceil(piece.frameAt(cs0) - kTolerance)));
    const qint64 e = std::min(span.endF, qint64(std::floor(piece.frameAt(cs1) + kTolerance)));
    // This partner has no media for the span, so it gets no piece here; the others still may.
    if (m >= e) continue;
    Clip made = c;
    made.id = k == 0 ? c.id : newId();
    made.linkId = linkId;
    // The start and speeds computed below describe forward play, so a reversed clip has to be
    // turned round.
    made.reverse = false;
    made.keepPitch = true;
    made.start = m;
    made.duration = e - m;
    if (piece.linear) {
      made.sourceInUs = std::llround((double(m) * piece.slope / fps + piece.intercept + offset) * 1000000.0);
      made.speed = piece.slope;
      made.speedRamp.clear();
    } else {
      // The offset goes back on to reach the partner's own media: 4.44 s with an offset of 0.2 s
      // gives 4640000 microseconds.
      made.sourceInUs = std::llround((piece.mediaAt(double(m)) + offset) * 1000000.0);
      const BeatRamp ramp = beatSpeedRamp(piece, double(m), double(e));
      made.speedRamp = ramp.points;
      made.speed = ramp.speed;
    }
    // Reports only the pieces of the following clip itself, not those of its linked partners.
    if (c.id == other.id && pieceIds) pieceIds->append(made.id);
    Track& destination = trackWithRoom(sequence, r, m, e, made.id);
    // Inserts by start frame, so the track's clips stay in time order.
    const auto at = std::upper_bound(destination.clips.begin(), destination.clips.end(), m,
                                     [](qint64 frame, const Clip& clip) { return frame < clip.start; });
    destination.clips.insert(at, made);
  }
}

}  // namespace

bool matchTempo(Sequence& sequence, const QString& keptId, const QString& otherId,
                const std::vector<TempoMatchPair>& pairs, int followMode, QString* error, QStringList* pieceIds) {
  // Each refusal comes before the first change, so a false result leaves the sequence and pieceIds
  // as they were.
  const auto fail = [&](const char* text) {
    if (error) *error = tr(text);
    return false;
  };
  const Clip* keptFound = sequence.findClip(keptId);
  const Clip* otherFound = sequence.findClip(otherId);
  // Clips in one link group are refused because takeOutFollowing would remove the kept clip
  // together with the other.
  if (!keptFound || !otherFound || keptId == otherId || keptFound->kind != ClipKind::Media ||
      otherFound->kind != ClipKind::Media || (!keptFound->linkId.isEmpty() && keptFound->linkId == otherFound->linkId)) {
    return fail("Select two clips of music (videos or sound files): the original and the recording that should "
                "follow it.");
  }
  // Copies, because the found pointers lead into track lists that are edited further down.
  const Clip kept = *keptFound;
  const Clip other = *otherFound;
  if (kept.reverse || !kept.speedRamp.empty() || !(kept.speed > 0)) {
    return fail("The clip whose tempo is kept must play forwards at one speed. Remove its speed ramp or reverse "
                "first.");
  }
  if (sequence.linkGroupLocked(keptId) || sequence.linkGroupLocked(otherId))
    return fail("A track of one of the clips is locked. Unlock it first.");

  const FrameRate& rate = sequence.frameRate;
  const double fps = double(rate.num) / double(rate.den);
  const std::vector<std::vector<TempoPoint>> runs = beatRuns(pairs, kept, fps);
  if (runs.empty()) {
    return fail("Too few beats of the two recordings lie in the clips. Use clips that play the same part of the "
                "music.");
  }
  std::vector<TempoPiece> pieces;
  for (const auto& run : runs) {
    TempoPiece piece;
    if (!fitPiece(run, fps, followMode, &piece))
      return fail("The two recordings are too far apart in tempo to be the same music.");
    pieces.push_back(std::move(piece));
  }
  const std::vector<Span> spans = pieceSpans(pieces, kept, other.sourceRange(rate), fps);
  if (spans.empty()) return fail("The two clips hardly play the same part of the music. Use longer clips.");

  // The kept clip and its partners start where the first piece does.
  const qint64 startF0 = spans.front().startF;
  for (Clip* c : sequence.linkGroup(keptId)) {
    // Only group members that contain the new start are cut; one that begins at or after it is
    // left alone.
    if (!(c->start < startF0 && startF0 < c->end())) continue;
    const qint64 cut = startF0 - c->start;
    // The timeline cut is scaled by the clip's speed: 10 frames at 25 per second are 0.4 s, which
    // at speed 1.5 skips 0.6 s of media. Shortening the duration by the same cut keeps the end in
    // place.
    c->sourceInUs += std::llround(double(framesToMicroseconds(rate, cut)) * c->speed);
    c->duration -= cut;
    c->start = startF0;
  }

  // The old clips must be gone before the first piece is placed; otherwise they would occupy the
  // frames and push the pieces onto other tracks.
  const std::vector<Remembered> remembered = takeOutFollowing(sequence, other);
  if (pieceIds) pieceIds->clear();
  for (std::size_t k = 0; k < spans.size(); ++k) placeSpan(sequence, spans[k], k, remembered, other, rate, fps, pieceIds);
  // Comes last, when the kept clip is trimmed and the pieces have their final places and ids.
  repairTransitions(sequence);
  return true;
}

}  // namespace ops
}  // namespace kd
