// Nanoseconds per keyframe and transform evaluation for tracks of 2, 100 and 10,000 keys, and the
// number of heap allocations those evaluations made (it must be 0: they run for every animated
// parameter of every visible clip of every rendered frame).

#include <chrono>
#include <cstdio>

#include "model/clip.h"
#include "support/counting_allocator.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keys are appended straight to the vector in rising frame order, three frames apart, so 100 keys
// end at frame 297. Values run 0 to 60 and the four easings take turns.
kd::KeyframeTrack makeTrack(int keys) {
  kd::KeyframeTrack track;
  const kd::Easing easings[] = {kd::Easing::Linear, kd::Easing::EaseInOut, kd::Easing::Bezier,
                                kd::Easing::Bounce};
  for (int i = 0; i < keys; ++i) {
    kd::Keyframe key;
    key.frame = qint64(i) * 3;
    key.value = (i % 7) * 10.0;
    key.easing = easings[i % 4];
    key.handles = kd::CubicBezier{0.42, 0.0, 0.58, 1.0};
    track.keys.push_back(key);
  }
  return track;
}

// Returns the mean time of one call. The allocation count covers just this loop, so callers print
// it before starting the next measurement.
template <typename F>
double nanosecondsPer(long long iterations, F&& evaluate) {
  // Writing each result to a volatile keeps the optimizer from dropping the evaluations.
  volatile double sink = 0;
  kd::test::startCountingAllocations();
  const auto begin = Clock::now();
  for (long long i = 0; i < iterations; ++i) sink = sink + evaluate(i);
  const auto end = Clock::now();
  kd::test::stopCountingAllocations();
  return std::chrono::duration<double, std::nano>(end - begin).count() / double(iterations);
}

}  // namespace

int main() {
  constexpr long long kIterations = 2000000;
  std::printf("%-34s %8s %12s %12s\n", "evaluation", "keys", "ns/eval", "allocations");
  for (int keys : {2, 100, 10000}) {
    const kd::KeyframeTrack track = makeTrack(keys);
    // For two keys the last frame is 3 and span is 13. frameOf then steps through 104 eighths of a
    // frame, from -5 to 7.875, so times before the first key and after the last are covered too.
    const double span = double(track.back().frame) + 10.0;
    // Frames walk the whole track (and a little beyond) in uneven steps, so every segment is visited.
    auto frameOf = [span](long long i) { return double((i * 7919) % qint64(span * 8)) / 8.0 - 5.0; };

    double ns = nanosecondsPer(kIterations, [&](long long i) { return track.valueAt(frameOf(i)); });
    std::printf("%-34s %8d %12.1f %12lld\n", "KeyframeTrack::valueAt", keys, ns,
                kd::test::countedAllocations());

    // Four short tracks share the map, so finding the opacity track means picking among five
    // names.
    kd::KeyframeMap map;
    for (const char* other : {"fx.a.amount", "fx.b.size", "mask.m.x", "text.reveal"})
      map[other] = makeTrack(2);
    map[kd::param::Opacity] = track;
    ns = nanosecondsPer(kIterations, [&](long long i) {
      return kd::evaluateAnimatedValue(map, kd::param::Opacity, 1.0, frameOf(i));
    });
    std::printf("%-34s %8d %12.1f %12lld\n", "evaluateAnimatedValue", keys, ns,
                kd::test::countedAllocations());

    kd::Clip clip;
    clip.start = 0;
    clip.duration = qint64(span);
    for (const QString* id : {&kd::param::PositionX, &kd::param::PositionY, &kd::param::ScaleX,
                              &kd::param::ScaleY, &kd::param::Rotation, &kd::param::Opacity}) {
      clip.keyframes[*id] = track;
    }
    // A quarter of the iterations, because each call covers six animated parameters. The printed
    // time is per whole transform, not per track.
    ns = nanosecondsPer(kIterations / 4, [&](long long i) { return clip.transformAt(frameOf(i)).opacity; });
    std::printf("%-34s %8d %12.1f %12lld\n", "Clip::transformAt (6 tracks)", keys, ns,
                kd::test::countedAllocations());

    // Integer frames: a span of 13 gives a repeat of 6, and 307 gives 153. The keys stay the same,
    // so this row compares directly with the one above.
    clip.animationRepeat = qint64(span / 2);
    ns = nanosecondsPer(kIterations / 4, [&](long long i) { return clip.transformAt(frameOf(i)).opacity; });
    std::printf("%-34s %8d %12.1f %12lld\n", "Clip::transformAt (repeating)", keys, ns,
                kd::test::countedAllocations());
  }
  return 0;
}
