// Keyframe and transform evaluation run for every animated parameter of every visible clip of every
// rendered frame, on render threads: they must not touch the heap. Global operator new is replaced in
// this test executable and counts while armed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/clip.h"
#include "model/sequence.h"
#include "model/time_base.h"

namespace {
std::atomic<long> gAllocations{0};
std::atomic<bool> gArmed{false};
}  // namespace

// Every plain form is replaced, so that each allocation and its release meet the same pair.
namespace {
void* countedAlloc(std::size_t size) {
  if (gArmed.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = countedAlloc(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return countedAlloc(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace kd {
namespace {

template <typename F>
long allocationsDuring(F&& f) {
  gAllocations = 0;
  gArmed = true;
  f();
  gArmed = false;
  return gAllocations.load();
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
