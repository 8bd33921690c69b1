// Zoom pulses, tempo-following effects and bar markers.

#include "smart/beat_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/core/translation.h"
#include "model/new_id.h"
#include "render/effect_catalogue.h"

namespace kd {

namespace {

constexpr int kMostOctaveSteps = 64;  // ranges come from plugins: never halve or double forever

// A positive upper tempo matters because halving a positive tempo never brings it to zero or
// below.
bool usableRanges(const TempoShiftRanges& r) {
  return r.found && std::isfinite(r.tempoMin) && std::isfinite(r.tempoMax) && std::isfinite(r.shiftMin) &&
         std::isfinite(r.shiftMax) && r.tempoMax > 0 && r.tempoMin <= r.tempoMax;
}

}  // namespace

TempoShiftRanges tempoShiftRanges(const QString& effectId) {
  TempoShiftRanges ranges;
  const EffectDefinition* definition = findEffect(effectCatalogue(), effectId);
  if (!definition) return ranges;
  const EffectParameter* tempo = nullptr;
  const EffectParameter* shift = nullptr;
  for (const EffectParameter& parameter : definition->parameters) {
    if (parameter.id == QLatin1String("tempo")) tempo = &parameter;
    if (parameter.id == QLatin1String("shift")) shift = &parameter;
  }
  if (!tempo || !shift) return ranges;
  // Both parameters must exist before their limits are read; an effect with just one of them is
  // reported as not found.
  ranges = {true, tempo->min, tempo->max, shift->min, shift->max};
  if (!usableRanges(ranges)) return {};
  return ranges;
}

// The tempo comes from the median beat spacing, halved or doubled into the effect's range, and the
// shift from the beat nearest the clip's start. An empty result means no fit, which the caller
// recognises by a tempo that is not above zero.
TempoAndShift beatEffectTempoAndShift(const Clip& clip, const EffectInstance& effect,
                                      const std::vector<TimelineBeat>& beats, const FrameRate& rate,
                                      const TempoShiftRanges& ranges) {
  if (beats.size() < 2 || rate.num <= 0 || rate.den <= 0 || !usableRanges(ranges)) return {};
  std::vector<double> reference;
  for (const TimelineBeat& beat : beats)
    if (beat.frame >= double(clip.start) && beat.frame < double(clip.end())) reference.push_back(beat.frame);
  // One beat inside the clip has no spacing, so the whole beat list is used instead.
  if (reference.size() < 2) {
    reference.clear();
    for (const TimelineBeat& beat : beats) reference.push_back(beat.frame);
  }
  std::vector<double> spacing;
  for (std::size_t i = 1; i < reference.size(); ++i) spacing.push_back(reference[i] - reference[i - 1]);
  std::sort(spacing.begin(), spacing.end());
  // The median ignores a single missed beat: spacings 15, 15, 30 give 15, where the mean would
  // give 20. For an even count this is the upper of the two middle values.
  const double median = spacing[spacing.size() / 2];
  if (!(median > 0)) return {};
  const double fps = double(rate.num) / double(rate.den);
  double tempo = fps * 60.0 / median;
  // At 30 fps a median of 10 frames is 180 beats a minute; with a maximum of 150 it becomes 90.
  for (int i = 0; i < kMostOctaveSteps && tempo > ranges.tempoMax; ++i) tempo *= 0.5;
  for (int i = 0; i < kMostOctaveSteps && tempo < ranges.tempoMin; ++i) tempo *= 2.0;
  // A range narrower than an octave can be jumped over: for 100..150, 180 halves to 90 and doubles
  // back to 180, so nothing fits.
  if (tempo > ranges.tempoMax || tempo < ranges.tempoMin) return {};

  double nearest = reference.front();
  for (const double frame : reference)
    if (std::abs(frame - double(clip.start)) < std::abs(nearest - double(clip.start))) nearest = frame;
  const double period = 60000.0 / tempo;
  const double t = clip.effectFrame(effect, nearest) / fps * 1000.0;
  // The signed distance to the closest whole period, at most half a period either way. With t =
  // 1300 ms and a period of 500 it is -200, and a minimum of 0 then turns it into 300.
  double shift = t - std::round(t / period) * period;
  if (shift < ranges.shiftMin) shift += period;
  if (shift > ranges.shiftMax) shift -= period;
  return {std::round(tempo * 100.0) / 100.0, std::round(shift * 10.0) / 10.0};
}

namespace ops {

// Each pulse is up to three keys around the clip's present scale. With scale 1, amount 0.1, length
// 6 and a beat 20 frames in, the keys are 1 at 19, 1.1 at 20 and 1 at 26.
bool addZoomPulse(Sequence& sequence, const QString& clipId, const std::vector<qint64>& beatFrames, qint64 pulseLength,
                  QString* error, double amount) {
  const auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  Track* track = nullptr;
  Clip* clip = sequence.findClipAndTrack(clipId, &track);
  int kind = -1;
  if (track) (void)sequence.trackIndexOf(track->id, &kind);
  if (!clip || kind != 0 || clip->kind == ClipKind::Adjustment)
    return fail(tr("Select a video clip or title for the beat pulse."));
  if (track->locked) return fail(tr("Track %1 is locked.").arg(track->name));
  const double sx = clip->transform.scaleX;
  const double sy = clip->transform.scaleY;
  const qint64 length = std::max<qint64>(pulseLength, 2);
  KeyframeTrack x;
  KeyframeTrack y;
  qint64 last = std::numeric_limits<qint64>::min();
  int count = 0;
  for (const qint64 beat : beatFrames) {
    const qint64 k = beat - clip->start;
    // The key before the beat must lie inside the clip and after the previous pulse's end, so
    // overlapping beats are skipped. After a pulse ending at 26, the next beat that counts is 28.
    if (!(k > 0 && k < clip->duration && k - 1 > last)) continue;
    const qint64 end = std::min(k + length, clip->duration - 1);
    last = end;
    x.setKey(k - 1, sx, Easing::Linear);
    y.setKey(k - 1, sy, Easing::Linear);
    x.setKey(k, (1.0 + amount) * sx, Easing::EaseOut);
    y.setKey(k, (1.0 + amount) * sy, Easing::EaseOut);
    // A beat on the clip's last frame has no room to fall back, and a base key there would land on
    // the peak's own frame.
    if (k < end) {
      x.setKey(end, sx, Easing::Linear);
      y.setKey(end, sy, Easing::Linear);
    }
    ++count;
  }
  if (count == 0) return fail(tr("No beats fall inside this clip."));
  // Earlier scale keyframes are replaced as a whole, not merged. This is reached only after a
  // pulse was built, so a failure leaves the clip as it was.
  clip->keyframes[QStringLiteral("transform.scaleX")] = x;
  clip->keyframes[QStringLiteral("transform.scaleY")] = y;
  return true;
}

int fitBeatEffectsToMusic(Sequence& sequence, const QStringList& clipIds, const std::vector<TimelineBeat>& beats,
                          const std::function<TempoShiftRanges(const QString&)>& ranges) {
  int count = 0;
  for (const QString& id : clipIds) {
    Track* track = nullptr;
    Clip* clip = sequence.findClipAndTrack(id, &track);
    if (!clip || !track || track->locked) continue;
    for (EffectInstance& effect : clip->effects) {
      // Without a callback the default ranges count as not found, and no effect is touched.
      const TempoShiftRanges r = ranges ? ranges(effect.type) : TempoShiftRanges{};
      if (!r.found) continue;
      const TempoAndShift fitted = beatEffectTempoAndShift(*clip, effect, beats, sequence.frameRate, r);
      if (!(fitted.tempo > 0)) continue;
      effect.params[QStringLiteral("tempo")] = fitted.tempo;
      effect.params[QStringLiteral("shift")] = fitted.shift;
      // Dropping the old keyframes leaves the fitted constants as the parameters' only values. The
      // effect's id in the key spares other effects on the same clip.
      clip->keyframes.erase(QStringLiteral("fx.%1.tempo").arg(effect.id));
      clip->keyframes.erase(QStringLiteral("fx.%1.shift").arg(effect.id));
      ++count;
    }
  }
  return count;
}

int addMarkersAt(Sequence& sequence, const std::vector<qint64>& frames, const QString& label) {
  int added = 0;
  for (const qint64 frame : frames) {
    // Markers added earlier in this loop are checked too, so a frame listed twice gets one marker.
    // Skipped frames use up no number.
    if (std::any_of(sequence.markers.begin(), sequence.markers.end(), [&](const Marker& m) { return m.frame == frame; }))
      continue;
    ++added;
    Marker marker;
    marker.id = newId();
    marker.frame = frame;
    marker.name = QStringLiteral("%1 %2").arg(label).arg(added);
    marker.color = QStringLiteral("#5fb87a");
    sequence.markers.push_back(marker);
  }
  // The stable sort keeps markers that already share a frame in their former order.
  std::stable_sort(sequence.markers.begin(), sequence.markers.end(),
                   [](const Marker& a, const Marker& b) { return a.frame < b.frame; });
  return added;
}

}  // namespace ops
}  // namespace kd
