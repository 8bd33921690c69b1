#pragma once

// The integer hash behind every random-looking variation of the effects: time-varying rows hash
// a frame or burst index, a position and a fixed salt instead of keeping a generator, so a frame
// looks the same on any thread, in preview and in export. Arithmetic modulo 2^32.

#include <cstdint>

namespace kd {

constexpr std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 15;
  x *= 0x2C1B3C6Du;
  x ^= x >> 12;
  x *= 0x297A2D39u;
  x ^= x >> 15;
  return x;
}

}  // namespace kd
