// Keyframe and transform evaluation run for every animated parameter of every visible clip of every
// rendered frame, on render threads: they must not touch the heap. Global operator new is replaced in
// this test executable (tests/support/counting_allocator) and counts while armed.

#include <gtest/gtest.h>

#include "model/clip.h"
#include "model/sequence.h"
#include "model/time_base.h"
#include "support/counting_allocator.h"

namespace kd {
namespace {

template <typename F>
long allocationsDuring(F&& f) {
  test::startCountingAllocations();
  f();
  return static_cast<long>(test::stopCountingAllocations());
}

TEST(Allocation, EvaluationAllocatesNothing) {
  Clip clip;
  clip.start = 10;
  clip.duration = 500;
  for (const QString* id : {&param::PositionX, &param::ScaleY, &param::Rotation, &param::Opacity}) {
    for (int i = 0; i < 50; ++i) clip.keyframes[*id].setKey(i * 7, i * 0.01, static_cast<Easing>(i % 8));
  }
  clip.keyframes[param::Opacity].keys[3].easing = Easing::Bezier;
  clip.speedRamp = {{0, 1}, {100, 3}, {200, 0.5}};
  const QString effectTrack = effectParamId("abc", "amount");
  clip.keyframes[effectTrack].setKey(0, 1.0);
  Sequence s;
  s.addTrack(0);
  s.videoTracks[0].clips = {clip};
  const FrameRate rate{30000, 1001};

  double sink = 0;
  const long count = allocationsDuring([&] {
    for (int f = -20; f < 600; ++f) {
      const double frame = f + 0.25;
      sink += clip.transformAt(frame).opacity;
      sink += clip.paramValueAt(effectTrack, f, 0.0);
      sink += evaluateAnimatedValue(clip.keyframes, param::ScaleX, 1.0, frame);
      sink += clip.keyframes.at(param::Rotation).valueAt(frame);
      sink += double(clip.sourceTimeAt(f, rate));
      sink += clip.frameAtSourceTime(rate, double(f) * 1000.0);
      sink += double(framesToMicroseconds(rate, f)) + double(frameAtMicroseconds(rate, f * 1000));
      sink += s.videoTracks[0].clipAt(f) ? 1 : 0;
      sink += (s == s) ? 1 : 0;
    }
    clip.animationRepeat = 24;
    for (int f = 0; f < 100; ++f) sink += clip.transformAt(f).positionX;
  });
  EXPECT_EQ(count, 0);
  static_cast<void>(sink);
}

}  // namespace
}  // namespace kd
