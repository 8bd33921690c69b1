#pragma once

// 256-entry colour tables: entry i is the 8-bit output for the 8-bit input i. Plain values,
// built once per frame or per effect evaluation and passed by reference; and their placed form,
// with which the table passes walk a row.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kd {

using ChannelLut = std::array<std::uint8_t, 256>;

// The red, green and blue tables of one colour operation, in this order.
struct ChannelLuts {
  ChannelLut red{};
  ChannelLut green{};
  ChannelLut blue{};
};

// Three tables widened to 32-bit entries already in their channel's place (red << 16, green << 8,
// blue): an opaque pixel is then three loads and two ors, about a third faster than placing each
// byte.
struct PlacedLuts {
  std::array<std::uint32_t, 256> red{}, green{}, blue{};
};

// From any three tables of 256 entries in 0..255.
template <typename Table>
PlacedLuts placedLuts(const Table& red, const Table& green, const Table& blue) {
  PlacedLuts placed;
  for (std::size_t v = 0; v < 256; ++v) {
    placed.red[v] = std::uint32_t(red[v]) << 16;
    placed.green[v] = std::uint32_t(green[v]) << 8;
    placed.blue[v] = std::uint32_t(blue[v]);
  }
  return placed;
}

// An opaque premultiplied ARGB pixel through the tables.
inline std::uint32_t placedPixel(std::uint32_t p, const PlacedLuts& t) {
  return 0xFF000000u | t.red[(p >> 16) & 0xFF] | t.green[(p >> 8) & 0xFF] | t.blue[p & 0xFF];
}

// One row of premultiplied ARGB pixels: four opaque pixels at a time through the tables (the usual
// frame is all opaque), every other pixel through other(pixel).
template <typename Other>
void placedRow(std::uint32_t* row, int width, const PlacedLuts& opaque, Other&& other) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const std::uint32_t p0 = row[x], p1 = row[x + 1], p2 = row[x + 2], p3 = row[x + 3];
    if ((p0 & p1 & p2 & p3) >= 0xFF000000u) {
      row[x] = placedPixel(p0, opaque);
      row[x + 1] = placedPixel(p1, opaque);
      row[x + 2] = placedPixel(p2, opaque);
      row[x + 3] = placedPixel(p3, opaque);
    } else {
      row[x] = p0 >= 0xFF000000u ? placedPixel(p0, opaque) : other(p0);
      row[x + 1] = p1 >= 0xFF000000u ? placedPixel(p1, opaque) : other(p1);
      row[x + 2] = p2 >= 0xFF000000u ? placedPixel(p2, opaque) : other(p2);
      row[x + 3] = p3 >= 0xFF000000u ? placedPixel(p3, opaque) : other(p3);
    }
  }
  for (; x < width; ++x) row[x] = row[x] >= 0xFF000000u ? placedPixel(row[x], opaque) : other(row[x]);
}

}  // namespace kd
