#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/pack_frame.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Truncated toward zero and clamped into 0..size-1 (NaN gives 0).
int clampedIndex(double v, int size) {
  if (!(v > 0.0)) return 0;
  if (v >= size - 1) return size - 1;
  return static_cast<int>(v);
}

// A byte scaled by f, truncated and kept within 0..limit.
int scaledByte(int c, double f, int limit) {
  const double v = c * f;
  if (!(v > 0.0)) return 0;
  return std::min(static_cast<int>(std::min(v, 255.0)), limit);
}

}  // namespace

void applyCrt(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double c = packNumber(values, "curvature");
  QImage source = picture.copy();
  const int w = picture.width(), h = picture.height();
  const double period = std::max(3.0 * context.scale, 2.0);
  const PixelRows rows(picture);
  const PixelRows sourceRows(source);
  // The column's place across the glass and its square, worked out once for every row.
  const std::size_t width = std::size_t(w);
  std::vector<double> across(width), acrossSquared(width);
  for (int x = 0; x < w; ++x) {
    const double nx = (x + 0.5) / w * 2.0 - 1.0;
    across[std::size_t(x)] = nx;
    acrossSquared[std::size_t(x)] = nx * nx;
  }
  const double bulge = 0.12 * c;
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* out = rows[y];
      const double ny = (y + 0.5) / h * 2.0 - 1.0, nySquared = ny * ny;
      const double line = std::sin(y / period * std::numbers::pi);
      const double scanline = line * line * 0.28 + 0.72;
      for (int x = 0; x < w; ++x) {
        const double nx = across[std::size_t(x)];
        const double k = bulge * (acrossSquared[std::size_t(x)] + nySquared) + 1.0;
        const double sx = nx * k, sy = ny * k;
        if (!(std::abs(sx) <= 1.0 && std::abs(sy) <= 1.0)) {
          out[x] = 0xFF000000u;  // outside the glass
          continue;
        }
        const int row = clampedIndex((sy + 1.0) * 0.5 * h, h);
        const int column = clampedIndex((sx + 1.0) * 0.5 * w, w);
        const quint32* in = sourceRows[row];
        const quint32 centre = in[column], left = in[std::max(column - 1, 0)], right = in[std::min(column + 1, w - 1)];
        const double m = std::max(std::abs(sx), std::abs(sy)), m2 = m * m;
        const double edge = 1.0 - 0.45 * (m2 * m2 * m2);
        const double f = scanline * edge * 1.12;
        const int a = pixelAlpha(centre);
        out[x] = makePixel(a, scaledByte(pixelRed(left), f, a), scaledByte(pixelGreen(centre), f, a),
                           scaledByte(pixelBlue(right), f, a));
      }
    }
  });
}

void applyLedDots(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  // Bounded above as well, so a huge scale cannot overflow the cell arithmetic.
  const double scaled = clampFinite(packNumber(values, "size") * context.scale, 0.0, 1.0e6);
  const int n = std::max(3, static_cast<int>(scaled));
  QImage wall(picture.size(), QImage::Format_ARGB32_Premultiplied);
  wall.fill(QColor(8, 8, 10));
  // A dot of radius at most 0.42 n at the middle of its cell stays inside its row of cells, and no
  // dot touches another: each band of cell rows paints its own dots, on its own painter over the
  // whole wall, with the coordinates of the one painter it replaces.
  uchar* wallBits = wall.bits();
  const qsizetype wallStride = wall.bytesPerLine();
  const int cellRows = (h + n - 1) / n;
  runInRowBands(cellRows, 4, [&](int begin, int end) {
    QImage target(wallBits, w, h, wallStride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int cellRow = begin; cellRow < end; ++cellRow) {
      const int y0 = cellRow * n;
      const int y1 = std::min(y0 + n, h);
      for (int x0 = 0; x0 < w; x0 += n) {
        const int x1 = std::min(x0 + n, w);
        long long sums[3] = {0, 0, 0};
        long long count = 0;
        for (int y = y0; y < y1; y += 2) {
          const auto* in = reinterpret_cast<const quint32*>(picture.constScanLine(y));
          for (int x = x0; x < x1; x += 2) {
            sums[0] += pixelRed(in[x]);
            sums[1] += pixelGreen(in[x]);
            sums[2] += pixelBlue(in[x]);
            ++count;
          }
        }
        const int r = int(sums[0] / count), g = int(sums[1] / count), b = int(sums[2] / count);
        const double value = std::max({r, g, b}) / 255.0;
        const double radius = (0.4 * value + 0.6) * 0.42 * n;
        painter.setBrush(QColor(r, g, b));
        painter.drawEllipse(QPointF(x0 + n / 2.0, y0 + n / 2.0), radius, radius);
      }
    }
  });
  picture = wall;
}

void applyChromaticAberration(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double s = packNumber(values, "strength") * context.scale;
  const QImage source = picture.copy();
  const int w = picture.width(), h = picture.height();
  const double cx = w * 0.5, cy = h * 0.5, halfDiagonal = std::hypot(cx, cy);
  // The shift depends on the distance from the centre alone, and hypot on |dx| and |dy|: |x - cx| is
  // i + (cx - floor(cx)) for whole i on both sides, so one quadrant's shifts serve all four.
  const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  const int columns = int(std::max(cx, w - 1 - cx)) + 1, quadrantRows = int(std::max(cy, h - 1 - cy)) + 1;
  std::vector<double> shifts(size_t(columns) * size_t(quadrantRows));
  runInRowBands(quadrantRows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      for (int i = 0; i < columns; ++i) {
        const double d = std::hypot(i + fx, j + fy);
        double shift = s * (d / halfDiagonal) * (d / halfDiagonal);
        if (d > 1.0) shift /= d;
        shifts[size_t(j) * size_t(columns) + size_t(i)] = shift;
      }
    }
  });
  const PixelRows rows(picture);
  const uchar* sourceBits = source.constBits();
  const qsizetype sourceStride = source.bytesPerLine();
  const auto sourceRow = [&](int y) {
    return reinterpret_cast<const quint32*>(sourceBits + sourceStride * y);
  };
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* out = rows[y];
      const quint32* own = sourceRow(y);
      const double dy = y - cy;
      const double* rowShifts = shifts.data() + size_t(std::abs(dy)) * size_t(columns);
      for (int x = 0; x < w; ++x) {
        const double dx = x - cx;
        const double shift = rowShifts[size_t(std::abs(dx))];
        const auto at = [&](double sx, double sy) {
          return sourceRow(clampedIndex(sy, h))[clampedIndex(sx, w)];
        };
        const quint32 red = at(x + dx * shift, y + dy * shift), blue = at(x - dx * shift, y - dy * shift);
        const quint32 centre = own[x];
        const int a = pixelAlpha(centre);
        out[x] = makePixel(a, std::min(pixelRed(red), a), pixelGreen(centre), std::min(pixelBlue(blue), a));
      }
    }
  });
}

}  // namespace kd
