// The sharp scaler's context cache over many picture sizes, on one processor: every context it drops
// is freed (the sanitizer build counts what is left unreachable), and every picture is still right.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <sched.h>

#include "media/image_scaling.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace kd {
namespace {

// Runs the calling thread on its first allowed processor while it lives; the scaler then sets up
// its contexts for one thread, as it does on a one-processor machine.
class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&before_);
    pinned_ = sched_getaffinity(0, sizeof(before_), &before_) == 0;
    if (!pinned_) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    pinned_ = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  ~OneProcessor() {
    if (pinned_) sched_setaffinity(0, sizeof(before_), &before_);
  }
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t before_;
  bool pinned_ = false;
};

TEST(ImageScaling, FortySizesOnOneProcessorLeaveNothingBehind) {
  OneProcessor one;
  ASSERT_TRUE(one.pinned());
  QImage picture(640, 360, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(40, 120, 200, 255));
  for (int i = 0; i < 40; ++i) {
    // Down and up, so contexts of both kinds are made and evicted.
    const QSize size = i % 2 == 0 ? QSize(100 + 7 * i, 50 + 3 * i) : QSize(700 + 9 * i, 400 + 5 * i);
    const QImage scaled = scaleImageSharp(picture, size);
    ASSERT_EQ(scaled.size(), size) << i;
    EXPECT_EQ(scaled.pixel(size.width() / 2, size.height() / 2), qRgba(40, 120, 200, 255)) << i;
  }
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace kd
