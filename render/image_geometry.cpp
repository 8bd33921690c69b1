#include "render/image_geometry.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

bool growsByPowerOfTwo(int from, int to) {
  if (from <= 0 || to % from != 0) return false;
  const int factor = to / from;
  return (factor & (factor - 1)) == 0;
}

// The one painter's smooth stretch of the whole source over rows begin..end of `result`.
void paintResized(const QImage& source, QImage& result, int begin, int end) {
  const int width = result.width();
  QImage band(result.bits() + qsizetype(begin) * result.bytesPerLine(), width, end - begin, result.bytesPerLine(),
              QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&band);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(0, -begin);
  painter.drawImage(QRectF(0, 0, width, result.height()), source, QRectF(0, 0, source.width(), source.height()));
}

// The smooth stretch drawn by one painter, or by one painter a row band on the paint threads.
QImage resizedBy(const QImage& source, const QSize& size, bool inBands) {
  if (size.isEmpty()) return QImage();
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  if (source.isNull()) {
    result.fill(Qt::transparent);
  } else if (inBands) {
    runPaintingInRowBands(size.height(), kRowsPerBand,
                          [&](int begin, int end) { paintResized(source, result, begin, end); });
  } else {
    paintResized(source, result, 0, size.height());
  }
  return result;
}

}  // namespace

QImage resizedImage(const QImage& source, const QSize& size) {
  // Grown by a power of two both ways, every sample position is exact in the painter's fixed
  // point wherever a row band starts, so the bands give the one painter's bytes.
  return resizedBy(source, size,
                   growsByPowerOfTwo(source.width(), size.width()) && growsByPowerOfTwo(source.height(), size.height()));
}

QImage resizedInBands(const QImage& source, const QSize& size) {
  return resizedBy(source, size, true);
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

  // The bilinear mix of the 2x2 texels from (x0, y0) with 8-bit weights fx, fy on the second column
  // and row; the texels are read straight from their rows when all four lie inside.
  quint32 sample(int x0, int y0, int fx, int fy) const {
    if (x0 >= 0 && y0 >= 0 && x0 + 1 < width && y0 + 1 < height) {
      const auto* top = reinterpret_cast<const quint32*>(bits + y0 * stride) + x0;
      const auto* bottom = reinterpret_cast<const quint32*>(bits + (y0 + 1) * stride) + x0;
      return bilinearBlend(top[0], top[1], bottom[0], bottom[1], fx, fy);
    }
    return bilinearBlend(texel(x0, y0), texel(x0 + 1, y0), texel(x0, y0 + 1), texel(x0 + 1, y0 + 1), fx, fy);
  }
};

// The inverse of drawImageTransformed's transform: destination pixel centre to source position.
struct InverseMap {
  double i11, i12, i13, i21, i22, i23, i31, i32, i33;
  // No perspective: the divisor is exactly 1 for every pixel, so dividing by it changes nothing.
  bool affine;
};

// Where one destination pixel reads: its first texel and the weights (0..255) of the second column
// and row; fx is -1 when the pixel is left as it is.
struct SourceTap {
  int x0, y0, fx, fy;
};

// The taps of destination pixels left .. left + count - 1 of the row at centre cy.
void tapRow(const InverseMap& m, int left, int count, double cy, int sw, int sh, SourceTap* taps) {
  for (int j = 0; j < count; ++j) {
    SourceTap& tap = taps[j];
    tap.fx = -1;
    const double cx = left + j + 0.5;
    const double w = m.i13 * cx + m.i23 * cy + m.i33;
    if (w <= 1e-9) continue;
    const double sx = (m.i11 * cx + m.i21 * cy + m.i31) / w - 0.5;
    const double sy = (m.i12 * cx + m.i22 * cy + m.i32) / w - 0.5;
    if (!(sx > -1.0) || !(sy > -1.0) || !(sx < sw) || !(sy < sh)) continue;
    tap.x0 = static_cast<int>(std::floor(sx));
    tap.y0 = static_cast<int>(std::floor(sy));
    tap.fx = static_cast<int>((sx - tap.x0) * 256.0);
    tap.fy = static_cast<int>((sy - tap.y0) * 256.0);
  }
}

#if defined(__x86_64__)
// tapRow four pixels at a time: each lane does tapRow's IEEE operations in its order (AVX2 without
// fused multiply-add), so the taps are the same.
__attribute__((target("avx2"))) void tapRowAvx2(const InverseMap& m, int left, int count, double cy, int sw,
                                               int sh, SourceTap* taps) {
  const __m256d i11 = _mm256_set1_pd(m.i11), i12 = _mm256_set1_pd(m.i12), i13 = _mm256_set1_pd(m.i13);
  const __m256d i21cy = _mm256_set1_pd(m.i21 * cy), i22cy = _mm256_set1_pd(m.i22 * cy);
  const __m256d i23cy = _mm256_set1_pd(m.i23 * cy);
  const __m256d i31 = _mm256_set1_pd(m.i31), i32 = _mm256_set1_pd(m.i32), i33 = _mm256_set1_pd(m.i33);
  const __m256d half = _mm256_set1_pd(0.5), minusOne = _mm256_set1_pd(-1.0), scale = _mm256_set1_pd(256.0);
  const __m256d width = _mm256_set1_pd(sw), height = _mm256_set1_pd(sh), least = _mm256_set1_pd(1e-9);
  const __m256d steps = _mm256_set_pd(3.5, 2.5, 1.5, 0.5);
  int j = 0;
  for (; j + 4 <= count; j += 4) {
    const __m256d cx = _mm256_add_pd(_mm256_set1_pd(left + j), steps);
    __m256d sx = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(i11, cx), i21cy), i31);
    __m256d sy = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(i12, cx), i22cy), i32);
    __m256d drawn = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));  // every lane kept so far
    if (!m.affine) {
      const __m256d w = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(i13, cx), i23cy), i33);
      drawn = _mm256_cmp_pd(w, least, _CMP_GT_OQ);
      sx = _mm256_div_pd(sx, w);
      sy = _mm256_div_pd(sy, w);
    }
    sx = _mm256_sub_pd(sx, half);
    sy = _mm256_sub_pd(sy, half);
    drawn = _mm256_and_pd(drawn, _mm256_and_pd(_mm256_cmp_pd(sx, minusOne, _CMP_GT_OQ),
                                               _mm256_cmp_pd(sy, minusOne, _CMP_GT_OQ)));
    drawn = _mm256_and_pd(drawn, _mm256_and_pd(_mm256_cmp_pd(sx, width, _CMP_LT_OQ),
                                               _mm256_cmp_pd(sy, height, _CMP_LT_OQ)));
    const int lanes = _mm256_movemask_pd(drawn);
    // Lanes not drawn are zeroed first so that their conversions stay in range.
    sx = _mm256_and_pd(sx, drawn);
    sy = _mm256_and_pd(sy, drawn);
    const __m256d fx0 = _mm256_floor_pd(sx), fy0 = _mm256_floor_pd(sy);
    alignas(16) int x0[4], y0[4], fx[4], fy[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm256_cvttpd_epi32(fx0));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm256_cvttpd_epi32(fy0));
    _mm_store_si128(reinterpret_cast<__m128i*>(fx), _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(sx, fx0), scale)));
    _mm_store_si128(reinterpret_cast<__m128i*>(fy), _mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_sub_pd(sy, fy0), scale)));
    for (int k = 0; k < 4; ++k) taps[j + k] = {x0[k], y0[k], (lanes >> k & 1) ? fx[k] : -1, fy[k]};
  }
  if (j < count) tapRow(m, left + j, count - j, cy, sw, sh, taps + j);
}
#endif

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

  const auto shadeKeep = static_cast<quint32>(std::lround(256.0 * clampFinite(1.0 - shade, 0.0, 1.0)));
  const auto opacityKeep = static_cast<quint32>(std::lround(256.0 * clampFinite(opacity, 0.0, 1.0)));
  const InverseMap map{inv.m11(), inv.m12(), inv.m13(), inv.m21(), inv.m22(), inv.m23(), inv.m31(), inv.m32(),
                       inv.m33(),
                       inv.m13() == 0.0 && inv.m23() == 0.0 && inv.m33() == 1.0};
#if defined(__x86_64__)
  const bool avx2 = hasAvx2();
#endif
  uchar* dbits = destination.bits();
  const qsizetype dstride = destination.bytesPerLine();
  const int top = target.top();
  const int left = target.left();
  const int count = target.width();
  const TransformSource sampler{src.constBits(), src.bytesPerLine(), sw, sh};
  runInRowBands(target.height(), kSamplerRowsPerBand, [&](int begin, int end) {
    std::vector<SourceTap> taps(static_cast<size_t>(count));
    for (int row = begin; row < end; ++row) {
      const int y = top + row;
      auto* out = reinterpret_cast<quint32*>(dbits + y * dstride) + left;
      const double cy = y + 0.5;
#if defined(__x86_64__)
      if (avx2)
        tapRowAvx2(map, left, count, cy, sw, sh, taps.data());
      else
#endif
        tapRow(map, left, count, cy, sw, sh, taps.data());
      for (int j = 0; j < count; ++j) {
        const SourceTap& tap = taps[static_cast<size_t>(j)];
        if (tap.fx < 0) continue;
        quint32 c = sampler.sample(tap.x0, tap.y0, tap.fx, tap.fy);
        if (shadeKeep <= 255) c = (c & 0xff000000u) | (scaledChannels(c, shadeKeep) & 0x00ffffffu);
        if (opacityKeep <= 255) c = scaledChannels(c, opacityKeep);
        const quint32 alpha = c >> 24;
        if (alpha == 0) continue;
        out[j] = alpha == 255 ? c : overPremultiplied(c, out[j]);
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
