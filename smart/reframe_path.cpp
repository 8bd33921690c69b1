/*
 * Turns noisy subject positions into a calm crop path and writes it to a clip with few keyframes.
 * smoothReframePath splits the samples at scene cuts and runs each axis of a segment through
 * smoothReframeAxis. applyReframePath then thins the path and converts window centres into pixel
 * offsets of the scaled media; it needs the same samples and geometry the path was made from. Clip
 * look-up through nested sequences and the transfer of transform keys to a cut-out part stand
 * apart from that flow.
 */
#include "smart/reframe_path.h"

#include <algorithm>
#include <cmath>

#include "model/keyframes.h"
#include "model/time_base.h"

namespace kd {
namespace {

const QString kPositionX = QStringLiteral("transform.positionX");
const QString kPositionY = QStringLiteral("transform.positionY");
const QString kScaleX = QStringLiteral("transform.scaleX");
const QString kScaleY = QStringLiteral("transform.scaleY");
// A fraction of the media picture. With media drawn 3413 pixels wide it is about 5 pixels, and
// path changes smaller than that get no keyframe.
constexpr double kFlat = 0.0015;

// Takes a copy because nth_element reorders it. With an even count the upper middle value wins: 1,
// 2, 3, 4 gives 3, so the result is always a value that was measured.
double upperMedian(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + qsizetype(middle), values.end());
  return values[middle];
}

double& transformField(Transform& t, const QString& id) {
  if (id == kPositionX) return t.positionX;
  if (id == kPositionY) return t.positionY;
  if (id == kScaleX) return t.scaleX;
  return t.scaleY;
}

// Ramer-Douglas-Peucker between two kept samples: keeps the sample that strays furthest from the
// straight line, until every sample lies within kFlat of it.
void simplify(const std::vector<ReframeSample>& samples, const std::vector<std::pair<double, double>>& path,
              size_t a, size_t b, std::vector<char>& keep) {
  if (b <= a + 1) return;
  double span = double(samples[b].frame - samples[a].frame);
  if (span <= 1e-9) span = 1e-9;
  double worst = -1.0;
  size_t at = a;
  for (size_t i = a + 1; i < b; ++i) {
    // Deviation is measured at the sample's own time and per axis, not as distance to a line in
    // the plane, because keyframes interpolate x and y over time.
    const double u = double(samples[i].frame - samples[a].frame) / span;
    const double dx = std::fabs(path[i].first - (path[a].first + u * (path[b].first - path[a].first)));
    const double dy = std::fabs(path[i].second - (path[a].second + u * (path[b].second - path[a].second)));
    const double deviation = std::max(dx, dy);
    if (deviation > worst) {
      worst = deviation;
      at = i;
    }
  }
  if (worst <= kFlat) return;
  keep[at] = 1;
  // The split point lies strictly between a and b, so both halves are shorter and the recursion
  // ends.
  simplify(samples, path, a, at, keep);
  simplify(samples, path, at, b, keep);
}

Clip* findInNested(std::vector<Sequence>& compounds, const QString& clipId) {
  for (Sequence& nested : compounds) {
    if (Clip* clip = nested.findClip(clipId)) return clip;
    if (Clip* clip = findInNested(nested.compounds, clipId)) return clip;
  }
  return nullptr;
}

}  // namespace

FollowConstants followConstants(FollowSpeed speed) {
  switch (speed) {
    case 0:
      return {0.22, 0.5, 0.8};
    case 2:
      return {0.08, 2.0, 0.25};
    default:
      return {0.15, 1.0, 0.45};
  }
}

std::vector<double> gaussianSmooth(const std::vector<double>& values, double sigma) {
  const int n = int(values.size());
  // Beyond 2.5 sigma the weights are small enough to drop. Sigma must be above zero; the callers
  // here never go below 0.5.
  const int radius = int(std::ceil(2.5 * sigma));
  std::vector<double> weights(size_t(2 * radius + 1));
  for (int k = -radius; k <= radius; ++k) weights[size_t(k + radius)] = std::exp(-0.5 * (k / sigma) * (k / sigma));
  std::vector<double> out(values.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0.0;
    double weight = 0.0;
    // Near the ends only existing neighbours count, and dividing by their weights alone keeps the
    // edges from being drawn towards zero.
    for (int k = std::max(-radius, -i); k <= std::min(radius, n - 1 - i); ++k) {
      sum += values[size_t(i + k)] * weights[size_t(k + radius)];
      weight += weights[size_t(k + radius)];
    }
    out[size_t(i)] = weight > 0.0 ? sum / weight : values[size_t(i)];
  }
  return out;
}

std::vector<double> smoothReframeAxis(const std::vector<double>& positions, const std::vector<double>& confidences,
                                      const FollowConstants& constants, double windowFraction, double sampleRate) {
  const size_t n = positions.size();
  const double lo = windowFraction / 2.0;
  const double hi = 1.0 - windowFraction / 2.0;
  // When the whole axis is visible the window has no room to move: a fraction of 1 gives lo = hi =
  // 0.5, and the path stays centred.
  if (lo >= hi || n == 0) return std::vector<double>(n, 0.5);

  constexpr double kConfident = 1.0 / 3.0;
  std::vector<double> filled(n);
  std::vector<size_t> confident;
  for (size_t j = 0; j < n; ++j) {
    if (confidences[j] >= kConfident) confident.push_back(j);
  }
  if (confident.empty()) {
    // Nothing sure: pull each guess towards the middle of all of them, as far as it is unsure.
    const double med = upperMedian(positions);
    for (size_t j = 0; j < n; ++j)
      filled[j] = med + (positions[j] - med) * std::clamp(confidences[j] / kConfident, 0.0, 1.0);
  } else {
    for (size_t j = 0; j < n; ++j) {
      // Unsure samples take their value from sure ones: held flat before the first and after the
      // last, interpolated in between. With 0.2 at index 2 and 0.6 at index 6, index 3 becomes
      // 0.3.
      if (j <= confident.front()) {
        filled[j] = positions[confident.front()];
      } else if (j >= confident.back()) {
        filled[j] = positions[confident.back()];
      } else {
        const auto next = std::lower_bound(confident.begin(), confident.end(), j);
        const size_t b = *next;
        if (b == j) {
          filled[j] = positions[j];
        } else {
          // Stepping back is valid because j lies beyond the first confident index here.
          const size_t a = *(next - 1);
          filled[j] = positions[a] + (positions[b] - positions[a]) * double(j - a) / double(b - a);
        }
      }
    }
  }

  std::vector<double> medians(n);
  for (size_t j = 0; j < n; ++j) {
    // A median over up to five samples removes a spike of one or two samples that a Gaussian would
    // only spread out. It therefore has to run before the smoothing.
    const size_t from = j >= 2 ? j - 2 : 0;
    const size_t to = std::min(n - 1, j + 2);
    medians[j] = upperMedian(std::vector<double>(filled.begin() + qsizetype(from), filled.begin() + qsizetype(to) + 1));
  }
  const std::vector<double> g = gaussianSmooth(medians, std::max(sampleRate * constants.smoothing, 0.5));

  // The window may rest while the subject stays within this distance of it. With dead = 0.05 and
  // the window at 0.50, a subject at 0.53 moves nothing, and one at 0.58 pulls it to 0.53.
  const double dead = windowFraction * constants.deadZone;
  std::vector<double> forward(n);
  std::vector<double> backward(n);
  forward[0] = g[0];
  for (size_t j = 1; j < n; ++j) forward[j] = std::clamp(forward[j - 1], g[j] - dead, g[j] + dead);
  backward[n - 1] = g[n - 1];
  // The forward pass reacts late and this one early; averaging the two below balances the delay.
  // The decrement inside the condition lets the unsigned index reach 0 without wrapping.
  for (size_t j = n - 1; j-- > 0;) backward[j] = std::clamp(backward[j + 1], g[j] - dead, g[j] + dead);

  // The largest step per sample: a window of 0.316 at normal speed and 10 samples a second may
  // move 0.0316.
  const double limit = sampleRate > 1.0 ? windowFraction * constants.speed / sampleRate : windowFraction * constants.speed;
  std::vector<double> out(n);
  out[0] = (forward[0] + backward[0]) / 2.0;
  for (size_t j = 1; j < n; ++j)
    out[j] = out[j - 1] + std::clamp((forward[j] + backward[j]) / 2.0 - out[j - 1], -limit, limit);
  // The speed limit leaves corners in the path, which a second pass at half the width rounds off.
  // Clamping comes last so that the window ends up inside the media.
  out = gaussianSmooth(out, std::max(sampleRate * constants.smoothing * 0.5, 0.5));
  for (double& v : out) v = std::clamp(v, lo, hi);
  return out;
}

std::vector<std::pair<double, double>> smoothReframePath(const std::vector<ReframeSample>& samples,
                                                         const ReframeGeometry& geometry, FollowSpeed speed,
                                                         double sampleRate) {
  if (samples.empty()) return {};
  std::vector<std::pair<double, double>> path(samples.size(), {0.5, 0.5});
  const FollowConstants constants = followConstants(speed);
  for (size_t start = 0; start < samples.size();) {
    // The scan starts one past the segment's first sample, which carries the cut flag itself and
    // would otherwise end the segment at once.
    size_t end = start + 1;
    while (end < samples.size() && !samples[end].sceneCut) ++end;
    std::vector<double> xs, ys, confidences;
    for (size_t i = start; i < end; ++i) {
      xs.push_back(samples[i].x);
      ys.push_back(samples[i].y);
      confidences.push_back(samples[i].confidence);
    }
    const std::vector<double> x = smoothReframeAxis(xs, confidences, constants, geometry.visibleWidth, sampleRate);
    const std::vector<double> y = smoothReframeAxis(ys, confidences, constants, geometry.visibleHeight, sampleRate);
    for (size_t i = start; i < end; ++i) path[i] = {x[i - start], y[i - start]};
    start = end;
  }
  return path;
}

void applyReframePath(Clip& clip, const ReframeGeometry& geometry, const std::vector<ReframeSample>& samples,
                      const std::vector<std::pair<double, double>>& path) {
  clip.transform.scaleX = geometry.fillScale;
  clip.transform.scaleY = geometry.fillScale;
  // Runs before the path is checked, so an empty or mismatched path still leaves a clean state:
  // fill scale, centred, no old keys.
  for (const QString& id : {kPositionX, kPositionY, kScaleX, kScaleY}) clip.keyframes.erase(id);
  if (path.empty() || path.size() != samples.size()) {
    clip.transform.positionX = 0.0;
    clip.transform.positionY = 0.0;
    return;
  }
  const size_t n = samples.size();
  std::vector<char> keep(n, 0);
  keep[0] = 1;
  keep[n - 1] = 1;
  for (size_t i = 1; i < n; ++i) {
    // Both sides of a cut are kept, so no straight line is ever fitted across it.
    if (samples[i].sceneCut) keep[i - 1] = keep[i] = 1;
  }
  // Anchors are collected before simplifying, because simplify adds to keep while the intervals
  // are being walked.
  std::vector<size_t> anchors;
  for (size_t i = 0; i < n; ++i) {
    if (keep[i]) anchors.push_back(i);
  }
  for (size_t k = 0; k + 1 < anchors.size(); ++k) simplify(samples, path, anchors[k], anchors[k + 1], keep);

  std::vector<size_t> marked;
  for (size_t i = 0; i < n; ++i) {
    if (keep[i]) marked.push_back(i);
  }
  const auto offset = [&](size_t i) {
    // The media moves opposite to the window: a centre at 0.7 on media 3413 pixels wide gives -0.2
    // * 3413, about -683.
    return std::make_pair((0.5 - path[i].first) * geometry.fitWidth * geometry.fillScale,
                          (0.5 - path[i].second) * geometry.fitHeight * geometry.fillScale);
  };
  const auto [firstX, firstY] = offset(marked.front());
  clip.transform.positionX = firstX;
  clip.transform.positionY = firstY;
  // Checking the kept samples is enough, since the dropped ones lie within kFlat of the lines
  // between them.
  const bool still = std::all_of(marked.begin(), marked.end(), [&](size_t i) {
    return std::fabs(path[i].first - path[marked.front()].first) < kFlat &&
           std::fabs(path[i].second - path[marked.front()].second) < kFlat;
  });
  if (still) return;
  KeyframeTrack& xs = clip.keyframes[kPositionX];
  KeyframeTrack& ys = clip.keyframes[kPositionY];
  for (size_t k = 0; k < marked.size(); ++k) {
    const size_t i = marked[k];
    // The key just before a cut holds its value, so the window jumps at the cut instead of sliding
    // there.
    const bool jump = k + 1 < marked.size() && samples[marked[k + 1]].sceneCut;
    const Easing easing = jump ? Easing::Hold : Easing::Linear;
    const auto [x, y] = offset(i);
    xs.setKey(samples[i].frame, x, easing);
    ys.setKey(samples[i].frame, y, easing);
  }
}

Clip* findClipDeep(Sequence& sequence, const QString& clipId) {
  if (Clip* clip = sequence.findClip(clipId)) return clip;
  return findInNested(sequence.compounds, clipId);
}

const Clip* findClipDeep(const Sequence& sequence, const QString& clipId) {
  return findClipDeep(const_cast<Sequence&>(sequence), clipId);  // the search changes nothing
}

// The new clip's duration must be set before the call, because it decides where the last key goes.
// A reversed source hands over only its static values at its first frame, without keys.
void copyTransformKeys(Clip& clip, const Clip& source, qint64 newSourceInUs, const FrameRate& rate) {
  const double s = source.speed > 0.0 ? source.speed : 1.0;
  // Converts the media distance into frames of the source clip: 120 media frames in at speed 2 is
  // o = 60. Keys are mapped the other way with * s, so a key at 70 lands on frame 20.
  double o = double(microsecondsToFrames(rate, newSourceInUs - source.sourceInUs)) / s;
  if (source.reverse || o <= 0.0) o = 0.0;
  clip.transform = source.transform;
  for (const QString& id : {kPositionX, kPositionY, kScaleX, kScaleY}) {
    const auto found = source.keyframes.find(id);
    if (found == source.keyframes.end() || found->second.empty()) continue;
    const KeyframeTrack& track = found->second;
    // The cut can fall between two keys, so the value at that point is computed and becomes both
    // the static value and the first key.
    const double start = evaluateAnimatedValue(source.keyframes, id, transformField(clip.transform, id), o);
    transformField(clip.transform, id) = start;
    if (source.reverse) continue;

    const qint64 last = std::max<qint64>(0, clip.duration - 1);
    KeyframeTrack copy;
    Easing firstEasing = track.front().easing;
    for (const Keyframe& key : track) {
      // The last key at or before the cut governs the stretch the new clip starts in, so its
      // easing carries over. Bezier becomes linear, as the handles describe the whole stretch and
      // not the remainder.
      if ((double(key.frame) - o) * s <= 0.0) firstEasing = key.easing;
    }
    if (firstEasing == Easing::Bezier) firstEasing = Easing::Linear;
    Keyframe head;
    head.frame = 0;
    head.value = start;
    head.easing = firstEasing;
    head.handles = CubicBezier{};
    copy.set(head);
    for (const Keyframe& key : track) {
      const double at = (double(key.frame) - o) * s;
      // Keys on or outside the two ends are dropped; the computed head and tail stand in for them.
      if (at <= 0.0 || at >= double(last)) continue;
      Keyframe moved = key;
      moved.frame = std::lround(at);
      copy.set(moved);
    }
    Keyframe tail;
    tail.frame = last;
    // Maps the new last frame back to source time, the inverse of the key mapping above: frame 20
    // at speed 2 reads the source at o + 10.
    tail.value = track.valueAt(o + double(last) / s);
    tail.easing = Easing::Linear;
    tail.handles = CubicBezier{};
    copy.set(tail);
    clip.keyframes[id] = std::move(copy);
  }
}

}  // namespace kd
