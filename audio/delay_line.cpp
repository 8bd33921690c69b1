#include "audio/delay_line.h"

#include <algorithm>

namespace kd {

void DelayLine::setCapacity(int samples) {
  int size = 1;
  while (size < samples && size < (1 << 30)) size <<= 1;
  if (size == int(buffer_.size())) return;
  buffer_.assign(size_t(size), 0.0f);
  mask_ = size - 1;
  index_ = 0;
  quietWrites_ = size;
}

float DelayLine::read(double delay) const {
  int whole = 1;
  double fraction = 0.0;
  if (delay > double(mask_ - 1)) {
    whole = mask_ - 1;
  } else if (delay >= 1.0) {
    whole = int(delay);
    fraction = delay - whole;
  }
  const float a = buffer_[size_t((index_ - whole) & mask_)];
  const float b = buffer_[size_t((index_ - whole - 1) & mask_)];
  return float(a + (b - a) * fraction);
}

void DelayLine::clear() {
  std::fill(buffer_.begin(), buffer_.end(), 0.0f);
  quietWrites_ = int(buffer_.size());
}

}  // namespace kd
