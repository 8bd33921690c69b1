#include "render/vignette.h"

#include <cmath>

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
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      const double dy = y - cy;
      for (int x = 0; x < width; ++x) {
        const double dx = x - cx;
        const double t = (std::sqrt(dx * dx + dy * dy) / diagonal - s0) / soft;
        const double s = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t * t * (3.0 - 2.0 * t));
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
