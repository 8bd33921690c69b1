#include "render/image_geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

QImage resizedImage(const QImage& source, const QSize& size) {
  if (size.isEmpty()) return QImage();
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) {
    result.fill(Qt::transparent);
    return result;
  }
  QPainter painter(&result);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRectF(0, 0, size.width(), size.height()), source,
                    QRectF(0, 0, source.width(), source.height()));
  painter.end();
  return result;
}

QImage halveImage(const QImage& source) {
  if (source.isNull()) return QImage();
  QImage src = source;
  toPremultipliedArgb(src);
  const int sw = src.width();
  const int sh = src.height();
  const int w = sw > 3 ? sw / 2 : 1;
  const int h = sh > 3 ? sh / 2 : 1;
  QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
  const uchar* sbits = src.constBits();
  const qsizetype sstride = src.bytesPerLine();
  uchar* dbits = result.bits();
  const qsizetype dstride = result.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const auto* r0 = reinterpret_cast<const quint32*>(sbits + std::min(2 * y, sh - 1) * sstride);
      const auto* r1 = reinterpret_cast<const quint32*>(sbits + std::min(2 * y + 1, sh - 1) * sstride);
      auto* out = reinterpret_cast<quint32*>(dbits + y * dstride);
      for (int x = 0; x < w; ++x) {
        const int x0 = std::min(2 * x, sw - 1);
        const int x1 = std::min(2 * x + 1, sw - 1);
        const quint32 p[4] = {r0[x0], r0[x1], r1[x0], r1[x1]};
        quint32 v = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          quint32 sum = 2;
          for (quint32 q : p) sum += (q >> shift) & 0xFF;
          v |= (sum >> 2) << shift;
        }
        out[x] = v;
      }
    }
  });
  return result;
}

namespace {

// The premultiplied source of drawImageTransformed, read texel by texel.
struct TransformSource {
  const uchar* bits;
  qsizetype stride;
  int width;
  int height;

  // Outside the picture is transparent.
  quint32 texel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return reinterpret_cast<const quint32*>(bits + y * stride)[x];
  }
};

// Bilinear sample at source position (sx, sy) in 8-bit fixed point, channels in the order
// alpha, red, green, blue.
inline void sampleTransformSource(const TransformSource& source, double sx, double sy, int c[4]) {
  const int x0 = static_cast<int>(std::floor(sx));
  const int y0 = static_cast<int>(std::floor(sy));
  const int fx = static_cast<int>((sx - x0) * 256.0);
  const int fy = static_cast<int>((sy - y0) * 256.0);
  const quint32 t00 = source.texel(x0, y0), t10 = source.texel(x0 + 1, y0);
  const quint32 t01 = source.texel(x0, y0 + 1), t11 = source.texel(x0 + 1, y0 + 1);
  for (int k = 0; k < 4; ++k) {
    const int shift = 24 - 8 * k;
    const int a00 = (t00 >> shift) & 0xFF, a10 = (t10 >> shift) & 0xFF;
    const int a01 = (t01 >> shift) & 0xFF, a11 = (t11 >> shift) & 0xFF;
    const int topValue = (a00 * (256 - fx) + a10 * fx) >> 8;
    const int bottomValue = (a01 * (256 - fx) + a11 * fx) >> 8;
    c[k] = (topValue * (256 - fy) + bottomValue * fy) >> 8;
  }
}

// Premultiplied colour c (alpha first, alpha below 255) over destination pixel d.
inline quint32 blendOverPremultiplied(const int c[4], int alpha, quint32 d) {
  const int keep = 256 - alpha;
  return makePixel(std::min(255, c[0] + ((pixelAlpha(d) * keep) >> 8)),
                   std::min(255, c[1] + ((pixelRed(d) * keep) >> 8)),
                   std::min(255, c[2] + ((pixelGreen(d) * keep) >> 8)),
                   std::min(255, c[3] + ((pixelBlue(d) * keep) >> 8)));
}

}  // namespace

void drawImageTransformed(QImage& destination, const QImage& source, const QTransform& transform,
                          double shade, double opacity) {
  if (destination.isNull()) return;
  QImage src = source;
  toPremultipliedArgb(src);
  toPremultipliedArgb(destination);
  const qreal m[9] = {transform.m11(), transform.m12(), transform.m13(), transform.m21(), transform.m22(),
                      transform.m23(), transform.m31(), transform.m32(), transform.m33()};
  for (qreal v : m) {
    if (!std::isfinite(v)) return;
  }
  if (src.isNull() || !transform.isInvertible() || !(opacity > 0.0)) return;
  bool invertible = false;
  const QTransform inv = transform.inverted(&invertible);
  if (!invertible) return;

  const int sw = src.width();
  const int sh = src.height();
  const int dw = destination.width();
  const int dh = destination.height();
  // Intersect with a slightly grown destination before rounding to integers: a transform that
  // throws the source far away must not overflow the integer rectangle.
  const QRectF mapped = transform.mapRect(QRectF(0, 0, sw, sh)) & QRectF(-2, -2, dw + 4.0, dh + 4.0);
  if (mapped.isEmpty() || !std::isfinite(mapped.left()) || !std::isfinite(mapped.right())) return;
  const QRect target = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & destination.rect();
  if (target.isEmpty()) return;

  const int shadeFactor = static_cast<int>(std::lround(256.0 * clampFinite(1.0 - shade, 0.0, 1.0)));
  const int opacityFactor = static_cast<int>(std::lround(256.0 * clampFinite(opacity, 0.0, 1.0)));
  const double i11 = inv.m11(), i12 = inv.m12(), i13 = inv.m13();
  const double i21 = inv.m21(), i22 = inv.m22(), i23 = inv.m23();
  const double i31 = inv.m31(), i32 = inv.m32(), i33 = inv.m33();

  const uchar* sbits = src.constBits();
  const qsizetype sstride = src.bytesPerLine();
  uchar* dbits = destination.bits();
  const qsizetype dstride = destination.bytesPerLine();
  const int top = target.top();
  const int left = target.left();
  const int right = target.right();
  const TransformSource sampler{sbits, sstride, sw, sh};
  runInRowBands(target.height(), kSamplerRowsPerBand, [&](int begin, int end) {
    for (int row = begin; row < end; ++row) {
      const int y = top + row;
      auto* out = reinterpret_cast<quint32*>(dbits + y * dstride);
      const double cy = y + 0.5;
      for (int x = left; x <= right; ++x) {
        const double cx = x + 0.5;
        const double w = i13 * cx + i23 * cy + i33;
        if (w <= 1e-9) continue;
        const double sx = (i11 * cx + i21 * cy + i31) / w - 0.5;
        const double sy = (i12 * cx + i22 * cy + i32) / w - 0.5;
        if (!(sx > -1.0) || !(sy > -1.0) || !(sx < sw) || !(sy < sh)) continue;
        int c[4];
        sampleTransformSource(sampler, sx, sy, c);
        if (shadeFactor <= 255) {
          for (int k = 1; k < 4; ++k) c[k] = (c[k] * shadeFactor) >> 8;
        }
        if (opacityFactor <= 255) {
          for (int& v : c) v = (v * opacityFactor) >> 8;
        }
        const int alpha = c[0];
        if (alpha == 0) continue;
        if (alpha == 255) {
          out[x] = makePixel(c[0], c[1], c[2], c[3]);
          continue;
        }
        out[x] = blendOverPremultiplied(c, alpha, out[x]);
      }
    }
  });
}

void cropFeathered(QImage& image, double left, double right, double top, double bottom, double feather) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const int w = image.width();
  const int h = image.height();
  const double lx = clampFinite(left, 0.0, 1.0) * w;
  const double rx = w * (1.0 - clampFinite(right, 0.0, 1.0));
  const double ty = clampFinite(top, 0.0, 1.0) * h;
  const double by = h * (1.0 - clampFinite(bottom, 0.0, 1.0));
  const double f = feather > 0.0 ? feather : 0.0;
  const auto edgeFactor = [f](double p, double lo, double hi) {
    if (f == 0.0) return (lo <= p && p <= hi) ? 1.0 : 0.0;
    return std::min(std::clamp((hi - p) / f + 0.5, 0.0, 1.0), std::clamp((p - lo) / f + 0.5, 0.0, 1.0));
  };
  std::vector<double> columnFactor(static_cast<size_t>(w));
  for (int j = 0; j < w; ++j) columnFactor[j] = edgeFactor(j + 0.5, lx, rx);
  // Runs of columns that are cleared (factor 0), kept (1) or scaled: a pixel scaled by 0 is 0 and
  // one scaled by 1 stays, so whole runs are filled or skipped and only soft edges are computed.
  enum class Run { Clear, Keep, Scale };
  const auto kindOf = [](double k) { return k <= 0.0 ? Run::Clear : k >= 1.0 ? Run::Keep : Run::Scale; };
  struct ColumnRun {
    int begin, end;
    Run kind;
  };
  std::vector<ColumnRun> runs;
  for (int j = 0; j < w; ++j) {
    const Run kind = kindOf(columnFactor[j]);
    if (runs.empty() || runs.back().kind != kind) runs.push_back({j, j, kind});
    runs.back().end = j + 1;
  }
  const auto scaled = [](quint32 p, double k) {
    return makePixel(int(pixelAlpha(p) * k), int(pixelRed(p) * k), int(pixelGreen(p) * k), int(pixelBlue(p) * k));
  };
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const double rowFactor = edgeFactor(i + 0.5, ty, by);
      auto* row = reinterpret_cast<quint32*>(bits + i * stride);
      if (kindOf(rowFactor) == Run::Clear) {
        std::fill(row, row + w, 0u);
        continue;
      }
      for (const ColumnRun& run : runs) {
        if (run.kind == Run::Clear) {
          std::fill(row + run.begin, row + run.end, 0u);
        } else if (run.kind == Run::Keep) {
          if (rowFactor < 1.0)
            for (int j = run.begin; j < run.end; ++j) row[j] = scaled(row[j], rowFactor);
        } else {
          for (int j = run.begin; j < run.end; ++j) {
            const double k = std::min(columnFactor[j], rowFactor);
            if (k < 1.0) row[j] = scaled(row[j], k);
          }
        }
      }
    }
  });
}

}  // namespace kd
