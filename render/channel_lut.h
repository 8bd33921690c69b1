#pragma once

// 256-entry colour tables: entry i is the 8-bit output for the 8-bit input i. Plain values,
// built once per frame or per effect evaluation and passed by reference.

#include <array>
#include <cstdint>

namespace kd {

using ChannelLut = std::array<std::uint8_t, 256>;

// The red, green and blue tables of one colour operation, in this order.
struct ChannelLuts {
  ChannelLut red{};
  ChannelLut green{};
  ChannelLut blue{};
};

}  // namespace kd
