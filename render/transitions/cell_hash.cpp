#include "render/transitions/transition_pixels.h"

namespace kd {

double cellHash(std::uint32_t a, std::uint32_t b) {
  // Unsigned arithmetic wraps, which the mixing relies on.
  std::uint32_t h = (a * 0x9E3779B1u) ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<double>(h & 0xFFFFFFu) / 16777215.0;
}

}  // namespace kd
