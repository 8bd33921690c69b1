/*
 * Changes how fast and in which direction a clip plays while keeping the stretch of source it
 * covers, so its duration and source start are what get recomputed. The three retiming functions
 * work on a copy of the sequence, keep the old clip for remapping mask keys and for
 * followRetimedClip, and assign the copy back only at the end, so a failure leaves the caller's
 * sequence untouched. The pitch and slow-motion setters change no timing; they edit in place and
 * skip locked tracks.
 */
#include "model/ops/clip_speed.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/translation.h"
#include "model/ops/follow_retimed_clip.h"
#include "model/ops/frame_math.h"
#include "model/ops/linked_clips.h"
#include "model/time_base.h"

namespace kd {

bool canChangeSpeed(const Clip& clip, const MediaLengthLookup& lookup) {
  if (clip.kind == ClipKind::Text) return false;
  if (clip.mediaId.isEmpty()) return false;
  // Without a lookup the media length is unknown and the clip is accepted; with one, a length of 0
  // or less means there is no running time to speed up.
  if (!lookup) return true;
  return lookup(ops::sourceKey(clip)) > 0;
}

QString speedBadgeText(const Clip& clip) {
  // The order of the tests matters: a freeze hides everything else, and a ramp hides the constant
  // speed. Three significant digits are shown, so 12.34 reads 12.3x, and normal forward play gives
  // an empty text.
  if (clip.speed <= 0) return QStringLiteral("Freeze");
  if (!clip.speedRamp.empty()) return clip.reverse ? tr("Reverse Ramp") : QStringLiteral("Ramp");
  if (clip.speed == 1.0) return clip.reverse ? QStringLiteral("Reverse") : QString();
  const QString t = QString::number(clip.speed, 'g', 3) + QLatin1Char('x');
  return clip.reverse ? QStringLiteral("Reverse ") + t : t;
}

QString alreadyAtSpeedText() {
  return tr("The clip already plays at that speed.");
}

QString sameSpeedCurveText() {
  return tr("The clip already has that speed curve.");
}

}  // namespace kd

namespace kd::ops {

namespace {

// Always returns false, so callers can report and leave in one statement.
bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

// Microseconds of one timeline frame, unrounded.
double exactFrameUs(const FrameRate& rate) {
  return detail::microsPerFrame(rate.num, rate.den);
}

// The clip's ramp for a shape over d frames.
std::vector<SpeedRampPoint> rampFromShape(const std::vector<RampShapePoint>& shape, qint64 d) {
  // Positions 0..1 become frames, so the ramp is valid only for this d: position 0.5 over 120
  // frames lands on frame 60.
  std::vector<SpeedRampPoint> ramp;
  ramp.reserve(shape.size());
  for (const RampShapePoint& p : shape) ramp.push_back({p.position * static_cast<double>(d), p.speed});
  return ramp;
}

// The exact mean rate of the smoothstep curve through the shape over 0..1.
double averageRate(const std::vector<RampShapePoint>& shape) {
  // Needs a non-empty shape sorted by position. Speed is constant before the first point and after
  // the last; between two points a smoothstep averages to the mean of its ends. Points (0.25, 2)
  // and (0.75, 4) give 0.5 + 1.5 + 1 = 3.
  double avg = shape.front().position * shape.front().speed;
  for (std::size_t i = 0; i + 1 < shape.size(); ++i) {
    avg += (shape[i + 1].position - shape[i].position) * (shape[i].speed + shape[i + 1].speed) / 2.0;
  }
  avg += (1.0 - shape.back().position) * shape.back().speed;
  return avg;
}

// Finds the clip and refuses titles, stills and clips without media.
const Clip* speedClip(const Sequence& seq, const QString& clipId, const MediaLengthLookup& lookup,
                      QString* error) {
  const Clip* clip = seq.findClip(clipId);
  if (!clip) {
    fail(error, tr("The clip no longer exists."));
    return nullptr;
  }
  if (!canChangeSpeed(*clip, lookup)) {
    fail(error, tr("Titles and still images have no speed."));
    return nullptr;
  }
  return clip;
}

template <typename Change>
bool setFlag(Sequence& seq, const QStringList& clipIds, Change change) {
  const QSet<QString> ids = clipsWithIds(seq, QSet<QString>(clipIds.begin(), clipIds.end()));
  bool changed = false;
  for (const QString& id : ids) {
    Track* track = nullptr;
    Clip* clip = seq.findClipAndTrack(id, &track);
    if (!clip || track->locked) continue;
    // The call stands left of the || so that it runs for every clip, even after one has already
    // changed.
    changed = change(*clip) || changed;
  }
  return changed;
}

}  // namespace

bool setClipSpeed(Sequence& seq, const QString& clipId, double speed, bool reverse,
                  const MediaLengthLookup& lookup, QString* error) {
  const Clip* found = speedClip(seq, clipId, lookup, error);
  if (!found) return false;
  if (found->speed <= 0) return fail(error, tr("A freeze frame has no speed; change its length instead."));
  // Must come before the clamp, which would let NaN through.
  if (!std::isfinite(speed)) return fail(error, tr("Invalid speed."));
  // A direction change at the clip's own speed keeps that speed exactly: the model allows 0.01..100,
  // and clamping it here would give a clip at 0.05 or 50 a new speed and length.
  if (speed != found->speed) speed = std::clamp(speed, 0.1, 16.0);
  if (anyClipOnLockedTrack(seq, clipsWithIds(seq, {clipId}), error)) return false;

  const FrameRate rate = seq.frameRate;
  Sequence w = seq;
  // The pointer found above refers to seq, so the clip is looked up again in the copy.
  Clip* c = w.findClip(clipId);
  const Clip b = *c;
  // When nothing differs the clip is left alone, but followRetimedClip still runs; only a wholly
  // unchanged sequence is reported as already at that speed.
  if (speed != c->speed || reverse != c->reverse || !c->speedRamp.empty()) {
    const SourceSpan span = c->sourceRange(rate);
    // The source the clip covers, in exact microseconds: rounding it to whole frames first (and
    // dividing by the rounded frame length) would let every reverse or re-speed add a frame.
    double covered = static_cast<double>(std::max<qint64>(1, span.length));
    if (lookup) {
      const qint64 n = lookup(sourceKey(*c));
      if (n >= 1) {
        // Source left after the span's start. A span of 3 s starting at 8 s in a 10 s file counts
        // as 2 s; with nothing left, one microsecond stands in and the clip becomes one frame
        // long.
        const qint64 left = detail::subSat(n, span.start);
        covered = left > 0 ? std::min(covered, static_cast<double>(left)) : 1.0;
      }
    }
    // Four seconds of source at 25 frames per second and double speed: 4000000 / (40000 * 2) = 50
    // frames.
    const qint64 d = std::max<qint64>(1, detail::roundToInt64(covered / (exactFrameUs(rate) * speed)));
    c->speedRamp.clear();
    c->reverse = reverse;
    c->speed = speed;
    // Runs before the duration is overwritten, since it needs both the old and the new length.
    c->rescaleAnimation(c->duration, d);
    c->duration = d;
    // A reversed clip's source start is the moment its first frame shows, the late end of the
    // span. In the 50-frame example that is 49 * 40000 * 2 = 3920000 microseconds after the span's
    // start, so the last frame lands on the start itself.
    c->sourceInUs =
        reverse ? detail::addSat(
                      span.start,
                      detail::roundToInt64(static_cast<double>(framesToMicroseconds(rate, d - 1)) * speed))
                : span.start;
    remapMaskKeyframes(*c, b, rate);
  }
  if (!followRetimedClip(w, b, lookup, error)) return false;
  if (w == seq) return fail(error, alreadyAtSpeedText());
  seq = std::move(w);
  return true;
}

// Turns a ramped clip around without losing its curve, which setClipSpeed would clear. The clip's
// duration is not recomputed here; a clip without a ramp is refused.
bool setReverse(Sequence& seq, const QString& clipId, bool reverse, QString* error) {
  if (!seq.findClip(clipId)) return fail(error, tr("The clip no longer exists."));
  if (anyClipOnLockedTrack(seq, clipsWithIds(seq, {clipId}), error)) return false;

  const FrameRate rate = seq.frameRate;
  Sequence w = seq;
  Clip* c = w.findClip(clipId);
  if (c->reverse == reverse || c->speedRamp.empty())
    return fail(error, tr("The clip already plays that way."));
  const Clip b = *c;
  const SourceSpan span = c->sourceRange(rate);
  c->reverse = reverse;
  // The ramp gives the source frames passed by the last timeline frame; starting there and playing
  // backwards ends at the span's start.
  c->sourceInUs =
      reverse
          ? detail::addSat(span.start,
                           detail::roundToInt64(rampSourceOffset(*c, static_cast<double>(c->duration - 1)) *
                                                exactFrameUs(rate) * c->speed))
          : span.start;
  remapMaskKeyframes(*c, b, rate);
  if (!followRetimedClip(w, b, MediaLengthLookup(), error)) return false;
  seq = std::move(w);
  return true;
}

bool applySpeedRamp(Sequence& seq, const QString& clipId, const std::vector<RampShapePoint>& shape,
                    const MediaLengthLookup& lookup, QString* error, const SourceSpan* keepSpan) {
  const Clip* found = speedClip(seq, clipId, lookup, error);
  if (!found) return false;
  if (found->speed <= 0) return fail(error, tr("A freeze frame has no speed."));

  std::vector<RampShapePoint> points = shape;
  for (RampShapePoint& p : points) {
    // A non-finite position becomes 0 and a non-finite speed 1, so the sort and the average below
    // work on finite numbers.
    p.position = std::isfinite(p.position) ? std::clamp(p.position, 0.0, 1.0) : 0.0;
    p.speed = std::isfinite(p.speed) ? std::clamp(p.speed, 0.1, 10.0) : 1.0;
  }
  // Stable, so points at the same position keep the given order and a sudden jump in speed keeps
  // its direction.
  std::stable_sort(points.begin(), points.end(),
                   [](const RampShapePoint& a, const RampShapePoint& b) { return a.position < b.position; });
  if (anyClipOnLockedTrack(seq, clipsWithIds(seq, {clipId}), error)) return false;

  const FrameRate rate = seq.frameRate;
  const double u = exactFrameUs(rate);
  Sequence w = seq;
  Clip* c = w.findClip(clipId);
  const Clip b = *c;
  // A caller's span takes the place of the range the clip covers now; both are cut to the media
  // length and kept at 1 microsecond or more.
  SourceSpan span = keepSpan ? *keepSpan : c->sourceRange(rate);
  span.length = std::max<qint64>(1, span.length);
  if (lookup) {
    const qint64 n = lookup(sourceKey(*c));
    if (n > 0) span.length = std::max<qint64>(1, std::min(span.length, detail::subSat(n, span.start)));
  }
  const double sourceFrames = static_cast<double>(span.length) / u;

  // The ramp points hold the full speeds, so the clip's own factor must be 1 or it would multiply
  // them.
  c->speed = 1.0;
  qint64 d = 0;
  // An empty shape removes the ramp and leaves the clip at normal speed.
  if (points.empty()) {
    d = std::max<qint64>(1, detail::roundToInt64(sourceFrames));
    c->speedRamp.clear();
  } else {
    // With a mean rate of 2, 300 source frames give a clip of 150.
    d = std::max<qint64>(1, detail::roundToInt64(sourceFrames / std::max(averageRate(points), 0.1)));
    c->speedRamp = rampFromShape(points, d);
  }
  c->duration = d;
  // The mean rate is exact, so this takes back at most the frame that rounding added.
  while (d > 1 && rampSourceOffset(*c, static_cast<double>(d)) > sourceFrames + 0.5) {
    // With 101 source frames at mean rate 2, 50.5 rounds to 51, which would use 102, over the
    // allowed 101.5, so one frame goes. The ramp is rebuilt because its points are scaled to d.
    --d;
    c->duration = d;
    if (!points.empty()) c->speedRamp = rampFromShape(points, d);
  }
  // Computed after the loop, since the reversed start depends on the final d and ramp.
  c->sourceInUs =
      c->reverse ? detail::addSat(span.start,
                                  detail::roundToInt64(rampSourceOffset(*c, static_cast<double>(d - 1)) * u))
                 : span.start;
  // The old length comes from b, as the clip already holds the new one.
  c->rescaleAnimation(b.duration, d);
  remapMaskKeyframes(*c, b, rate);
  if (!followRetimedClip(w, b, lookup, error)) return false;
  if (w == seq) return fail(error, sameSpeedCurveText());
  seq = std::move(w);
  return true;
}

// True only when some clip on an unlocked track really changed.
bool setKeepPitch(Sequence& seq, const QStringList& clipIds, bool keepPitch) {
  return setFlag(seq, clipIds, [&](Clip& clip) {
    if (clip.keepPitch == keepPitch) return false;
    clip.keepPitch = keepPitch;
    return true;
  });
}

bool setSlowMotionMode(Sequence& seq, const QStringList& clipIds, int mode) {
  // A mode from a tool argument outside the three known ones would be stored as is in the project.
  const SlowMotion wanted = static_cast<SlowMotion>(std::clamp(mode, 0, 2));
  // Out-of-range modes end at the nearest bound: 7 is stored as 2, and -1 as 0.
  return setFlag(seq, clipIds, [&](Clip& clip) {
    if (clip.slowMotion == wanted) return false;
    clip.slowMotion = wanted;
    return true;
  });
}

}  // namespace kd::ops
