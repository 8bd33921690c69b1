/*
 * Records which pixels a drawing touches and how strongly, then paints that record again in a
 * given colour without running the painter. coverageOfDrawing scans a scratch mask row by row into
 * two parallel lists. blendKeptCoverage walks those lists by index, so both must stay the same
 * length and order.
 */
#include "render/kept_coverage.h"

#include <QPainter>

namespace kd {

namespace {

// Each channel times a / 255, rounded as the raster engine's byte multiply rounds.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  // Spreads the four channels into 16-bit lanes, so one multiplication scales them all; 255 * 255
  // = 65025 still fits a lane.
  std::uint64_t t = ((std::uint64_t(x) | (std::uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return std::uint32_t(t) | std::uint32_t(t >> 24);
}

}  // namespace

KeptCoverage coverageOfDrawing(QSize size, const std::function<void(QPainter&)>& draw) {
  QImage mask(size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    QPainter painter(&mask);
    draw(painter);
  }
  KeptCoverage out;
  for (int y = 0; y < size.height(); ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      if (row[x] == 0) continue;
      out.offsets.push_back(static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(size.width()) +
                            static_cast<std::uint32_t>(x));
      out.coverage.push_back(static_cast<std::uint8_t>(row[x] >> 24));
    }
  }
  return out;
}

void blendKeptCoverage(const QImage& image, const KeptCoverage& kept, QRgb colour) {
  const auto width = static_cast<std::uint32_t>(image.width());
  auto* bits = reinterpret_cast<std::uint32_t*>(const_cast<uchar*>(image.constBits()));
  const auto stride = static_cast<std::uint32_t>(image.bytesPerLine() / 4);
  for (std::size_t i = 0; i < kept.offsets.size(); ++i) {
    const std::uint32_t offset = kept.offsets[i];
    // Offsets count picture columns while rows may be padded: with width 100 and stride 104,
    // offset 205 is row 2, column 5, so index 213.
    std::uint32_t& pixel = bits[stride == width ? offset : offset / width * stride + offset % width];
    // The engine fills full coverage of an opaque colour and otherwise scales the colour first.
    const std::uint32_t c = kept.coverage[i] == 255 ? colour : byteMul(colour, kept.coverage[i]);
    pixel = c + byteMul(pixel, 255u - (c >> 24));
  }
}

}  // namespace kd
