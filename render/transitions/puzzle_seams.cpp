#include "render/transitions/puzzle_seams.h"

#include <QPainter>
#include <QPen>

#include <deque>

namespace kd {

namespace {

// Each channel times a / 255, rounded as the raster engine's byte multiply rounds.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
  std::uint64_t t = ((std::uint64_t(x) | (std::uint64_t(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
  t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
  t &= 0x00ff00ff00ff00ffULL;
  return std::uint32_t(t) | std::uint32_t(t >> 24);
}

struct KeptSeams {
  QSize size;
  double width = 0;
  std::vector<std::uint8_t> key;
  PuzzleSeams seams;
};

// A transition's frames come with only a few home sets in turn; four cover a scrub back and forth.
constexpr std::size_t kKeptSets = 4;

}  // namespace

SeamCoverage seamCoverage(QSize size, const QPainterPath& home, const QPainterPath& seams, double width) {
  QImage mask(size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(0);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(home, Qt::ReplaceClip);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QBrush(QColor(255, 255, 255)), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawPath(seams);
  }
  SeamCoverage out;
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

const PuzzleSeams& keptPuzzleSeams(QSize size, const std::vector<std::uint8_t>& homeKey, const QPainterPath& home,
                                   const QPainterPath& seams, double width) {
  thread_local std::deque<KeptSeams> kept;
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if (it->size != size || it->width != width || it->key != homeKey) continue;
    if (it != kept.begin()) {
      KeptSeams hit = std::move(*it);
      kept.erase(it);
      kept.push_front(std::move(hit));
    }
    return kept.front().seams;
  }
  KeptSeams made{size, width, homeKey,
                 {seamCoverage(size, home, seams.translated(0.5 * width, 0.5 * width), width),
                  seamCoverage(size, home, seams, width)}};
  kept.push_front(std::move(made));
  if (kept.size() > kKeptSets) kept.pop_back();
  return kept.front().seams;
}

void blendSeamCoverage(QImage& image, const SeamCoverage& seam, QRgb colour) {
  const auto width = static_cast<std::uint32_t>(image.width());
  auto* bits = reinterpret_cast<std::uint32_t*>(image.bits());
  const auto stride = static_cast<std::uint32_t>(image.bytesPerLine() / 4);
  for (std::size_t i = 0; i < seam.offsets.size(); ++i) {
    const std::uint32_t offset = seam.offsets[i];
    std::uint32_t& pixel = bits[stride == width ? offset : offset / width * stride + offset % width];
    const std::uint32_t c = seam.coverage[i] == 255 ? colour : byteMul(colour, seam.coverage[i]);
    pixel = c + byteMul(pixel, 255u - (c >> 24));
  }
}

}  // namespace kd
