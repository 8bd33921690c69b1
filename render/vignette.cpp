#include "render/vignette.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

void applyVignette(QImage& image, double amount, double size, double softness) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const int width = image.width();
  const double cx = width * 0.5;
  const double cy = image.height() * 0.5;
  const double diagonal = std::sqrt(cx * cx + cy * cy);
  const double s0 = clampFinite(size, 0.0, 1.0);
  const double soft = clampFinite(softness, 0.01, 1.0);
  const double amt = clampFinite(amount, -1.0, 1.0);
  // The falloff depends on |x - cx| and |y - cy| alone, and |x - cx| is i + (cx - floor(cx)) for a
  // whole i on both sides of the centre: it comes from a table over a quarter of the picture, a
  // quarter of the square roots and divisions.
  const int height = image.height();
  const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  const int columns = int(std::max(cx, width - 1 - cx)) + 1, rows = int(std::max(cy, height - 1 - cy)) + 1;
  std::vector<double> falloff(std::size_t(columns) * std::size_t(rows));
  runInRowBands(rows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      const double dy = j + fy;
      for (int i = 0; i < columns; ++i) {
        const double dx = i + fx;
        const double t = (std::sqrt(dx * dx + dy * dy) / diagonal - s0) / soft;
        falloff[std::size_t(j) * std::size_t(columns) + std::size_t(i)] =
            t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
      }
    }
  });
  std::vector<int> columnOf(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) columnOf[std::size_t(x)] = int(std::abs(x - cx));
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(height, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      const double* rowFalloff = falloff.data() + std::size_t(std::abs(y - cy)) * std::size_t(columns);
      for (int x = 0; x < width; ++x) {
        const double s = rowFalloff[columnOf[std::size_t(x)]];
        const quint32 p = row[x];
        const int a = pixelAlpha(p);
        double k = 1.0;
        double lift = 0.0;
        if (amt >= 0.0) {
          k = 1.0 - amt * s;
        } else {
          lift = (a / 255.0) * (-amt * s * 255.0);
        }
        const auto channel = [&](int c) { return std::min(a, static_cast<int>(c * k + lift)); };
        row[x] = makePixel(a, channel(pixelRed(p)), channel(pixelGreen(p)), channel(pixelBlue(p)));
      }
    }
  });
}

}  // namespace kd
