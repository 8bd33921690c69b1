// The red/blue split and the film grain against their plain per-pixel forms, byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image_fixtures.h"
#include "render/effects/glitch_effects.h"
#include "render/effects/hash32.h"
#include "render/pixel_math.h"

namespace kd {
namespace {

// Red from (x - dx, y - dy) and blue from (x + dx, y + dy) of the old picture, edges held, each
// within the alpha it lands on; clear pixels kept.
QImage plainSplit(const QImage& picture, int dx, int dy) {
  QImage out = picture.copy();
  const int w = picture.width(), h = picture.height();
  const auto old = [&](long long x, long long y) {
    return test::pixelAt(picture, int(std::clamp<long long>(x, 0, w - 1)), int(std::clamp<long long>(y, 0, h - 1)));
  };
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<quint32*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = pixelAlpha(line[x]);
      if (a == 0) continue;
      line[x] = makePixel(a, std::min(pixelRed(old(x - dx, y - dy)), a), pixelGreen(line[x]),
                          std::min(pixelBlue(old(x + dx, y + dy)), a));
    }
  }
  return out;
}

// One hashed offset a cell, added to each colour channel and kept within 0..alpha.
QImage plainGrain(QImage picture, std::int32_t seed, double amount, int cell) {
  const int strength = int(std::floor(std::clamp(amount, 0.0, 4.0) * 70.0));
  const std::uint32_t salt = std::uint32_t(seed) * 0x85EBCA77u - 0x3E30C03Du, c = std::uint32_t(cell);
  for (int y = 0; y < picture.height(); ++y) {
    auto* line = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t cx = std::uint32_t(x) / c, cy = std::uint32_t(y) / c;
      const std::uint32_t hashed = hash32(((cx * 73856093u) ^ (cy * 19349663u)) * 0x9E3779B1u ^ salt);
      const int offset = int((double(hashed & 0xFFFFFFu) / 16777216.0 - 0.5) * 2.0 * strength);
      const int a = pixelAlpha(line[x]);
      line[x] = makePixel(a, std::clamp(pixelRed(line[x]) + offset, 0, a), std::clamp(pixelGreen(line[x]) + offset, 0, a),
                          std::clamp(pixelBlue(line[x]) + offset, 0, a));
    }
  }
  return picture;
}

// Shifts along the rows (a row's copy), across them (the picture's copy), past the picture's width
// and none at all, on noisy opaque and translucent pictures, with one band or several.
TEST(GlitchEffects, SplitGivesThePlainBytesInAnyBands) {
  struct Shift {
    int dx, dy;
  };
  const Shift shifts[] = {{5, 0}, {-7, 0}, {1, 0}, {3, -2}, {0, 9}, {-4, 70}, {150, 0}, {-140, 1}, {0, 0}};
  for (bool opaque : {true, false}) {
    for (const QSize size : {QSize(131, 97), QSize(6, 70)}) {
      const QImage source = test::randomPremultiplied(size.width(), size.height(), opaque ? 11u : 12u, opaque);
      for (const Shift& s : shifts) {
        const QImage expected = plainSplit(source, s.dx, s.dy);
        for (int processors : test::kBandProcessorCounts) {
          const test::ProcessorLimit limit(processors);
          QImage split = source.copy();
          splitRedBlue(split, s.dx, s.dy);
          EXPECT_EQ(split, expected) << s.dx << "," << s.dy << " " << size.width() << " opaque " << opaque
                                     << " processors " << processors;
        }
      }
    }
  }
}

// Cells of one pixel and more, offsets beyond a byte (amount 4), and a picture narrower than a
// group of four.
TEST(GlitchEffects, GrainGivesThePlainBytesInAnyBands) {
  struct Grain {
    double amount;
    int cell;
  };
  const Grain grains[] = {{0.35, 2}, {0.35, 3}, {1.0, 1}, {4.0, 5}, {0.6, 1000}};
  for (bool opaque : {true, false}) {
    for (const QSize size : {QSize(129, 99), QSize(3, 66)}) {
      const QImage source = test::randomPremultiplied(size.width(), size.height(), opaque ? 13u : 14u, opaque);
      for (const Grain& g : grains) {
        const QImage expected = plainGrain(source, 17, g.amount, g.cell);
        for (int processors : test::kBandProcessorCounts) {
          const test::ProcessorLimit limit(processors);
          QImage grained = source.copy();
          addFilmGrain(grained, 17, g.amount, g.cell);
          EXPECT_EQ(grained, expected) << g.amount << " cell " << g.cell << " " << size.width() << " opaque "
                                       << opaque << " processors " << processors;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kd
