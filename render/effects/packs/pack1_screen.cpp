#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/opaque_lanes.h"
#include "render/effects/packs/effect_pack1.h"
#include "render/effects/packs/kept_fields.h"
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

// The glass's place of one row: its height across the glass and its square, and the scanline shade.
struct CrtRow {
  double ny, nySquared, scanline;
};

#if defined(__x86_64__)
// clampedIndex on four lanes: max gives 0 for NaN and anything not above 0, min the last index.
__attribute__((target("avx2"), always_inline)) inline __m128i clampedIndices(__m256d v, int size) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(size - 1)));
}

// scaledByte on four lanes: nothing above 0 gives 0, then at most 255 and at most the alpha.
__attribute__((target("avx2"), always_inline)) inline __m128i scaledBytes(const int* c, __m256d f, __m128i limit) {
  const __m256d v = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(c))), f);
  return _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0))),
                       limit);
}

// Four pixels of the glass at once, each lane doing the one-pixel form's operations in its order
// (AVX2 without fused multiply-add), so the bytes are the same; only the three reads of each pixel
// stay one by one.
__attribute__((target("avx2"))) void crtQuad(quint32* out, const double* across, const double* acrossSquared,
                                             const CrtRow& line, double bulge, const PixelRows& sourceRows, int w,
                                             int h) {
  const __m256d one = _mm256_set1_pd(1.0), half = _mm256_set1_pd(0.5);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d nx = _mm256_loadu_pd(across);
  const __m256d k = _mm256_add_pd(
      _mm256_mul_pd(_mm256_set1_pd(bulge), _mm256_add_pd(_mm256_loadu_pd(acrossSquared), _mm256_set1_pd(line.nySquared))),
      one);
  const __m256d sx = _mm256_mul_pd(nx, k), sy = _mm256_mul_pd(_mm256_set1_pd(line.ny), k);
  const __m256d ax = _mm256_andnot_pd(sign, sx), ay = _mm256_andnot_pd(sign, sy);
  const int inside = _mm256_movemask_pd(
      _mm256_and_pd(_mm256_cmp_pd(ax, one, _CMP_LE_OQ), _mm256_cmp_pd(ay, one, _CMP_LE_OQ)));
  alignas(16) int rows[4], columns[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(rows),
                  clampedIndices(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(sy, one), half), _mm256_set1_pd(h)), h));
  _mm_store_si128(reinterpret_cast<__m128i*>(columns),
                  clampedIndices(_mm256_mul_pd(_mm256_mul_pd(_mm256_add_pd(sx, one), half), _mm256_set1_pd(w)), w));
  const __m256d m = _mm256_max_pd(ax, ay), m2 = _mm256_mul_pd(m, m);
  const __m256d edge = _mm256_sub_pd(one, _mm256_mul_pd(_mm256_set1_pd(0.45), _mm256_mul_pd(_mm256_mul_pd(m2, m2), m2)));
  const __m256d f = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(line.scanline), edge), _mm256_set1_pd(1.12));
  alignas(16) int reds[4], greens[4], blues[4], alphas[4];
  for (int i = 0; i < 4; ++i) {
    const quint32* in = sourceRows[rows[i]];
    const int column = columns[i];
    const quint32 centre = in[column];
    reds[i] = pixelRed(in[std::max(column - 1, 0)]);
    greens[i] = pixelGreen(centre);
    blues[i] = pixelBlue(in[std::min(column + 1, w - 1)]);
    alphas[i] = pixelAlpha(centre);
  }
  const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(alphas));
  const __m128i pixels =
      _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(scaledBytes(reds, f, a), 16)),
                   _mm_or_si128(_mm_slli_epi32(scaledBytes(greens, f, a), 8), scaledBytes(blues, f, a)));
  alignas(16) quint32 made[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(made), pixels);
  for (int i = 0; i < 4; ++i) out[i] = (inside >> i) & 1 ? made[i] : 0xFF000000u;  // outside the glass
}
#endif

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
#if defined(__x86_64__)
  const int quads = hasAvx2() ? w / 4 * 4 : 0;
#endif
  runInRowBands(h, kSamplerRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* out = rows[y];
      const double ny = (y + 0.5) / h * 2.0 - 1.0, nySquared = ny * ny;
      const double line = std::sin(y / period * std::numbers::pi);
      const double scanline = line * line * 0.28 + 0.72;
      int x = 0;
#if defined(__x86_64__)
      const CrtRow glass{ny, nySquared, scanline};
      for (; x < quads; x += 4)
        crtQuad(out + x, across.data() + x, acrossSquared.data() + x, glass, bulge, sourceRows, w, h);
#endif
      for (; x < w; ++x) {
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

namespace {

constexpr QRgb kWallColour = 0xFF08080Au;  // QColor(8, 8, 10)

// One cell's mean colour (of every second pixel of every second row) and its dot's radius.
struct LedCell {
  int r, g, b;
  int value;  // max(r, g, b): the radius is a function of it
};

LedCell ledCellAt(const QImage& picture, int x0, int y0, int n) {
  const int x1 = std::min(x0 + n, picture.width()), y1 = std::min(y0 + n, picture.height());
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
  return {r, g, b, std::max({r, g, b})};
}

double ledRadius(int value, int n) {
  return (0.4 * (value / 255.0) + 0.6) * 0.42 * n;
}

// The antialiased dots of the values used as the painter lays them, each on a cell of its own (the
// dot of value v in rows v n .. v n + n - 1): white on clear, so each pixel's alpha is the painter's
// coverage there. Every cell's middle sits at the same place within its pixels (x0 and y0 are whole
// multiples of n), so one mask serves every cell of its value.
QImage ledCoverages(int n, const std::vector<std::uint8_t>& used) {
  QImage cells(n, 256 * n, QImage::Format_ARGB32_Premultiplied);
  cells.fill(0u);
  QPainter painter(&cells);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255));
  for (int v = 0; v < 256; ++v) {
    if (!used[std::size_t(v)]) continue;
    const double radius = ledRadius(v, n);
    painter.drawEllipse(QPointF(n / 2.0, v * n + n / 2.0), radius, radius);
  }
  return cells;
}

// The raster engine's x × a / 255 on each channel of a pixel.
quint32 byteMul(quint32 x, quint32 a) {
  quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00FF00FF00FF00FFull) * a;
  t = (t + ((t >> 8) & 0x00FF00FF00FF00FFull) + 0x0080008000800080ull) >> 8;
  t &= 0x00FF00FF00FF00FFull;
  return quint32(t) | quint32(t >> 24);
}

// Cells up to this size take their dots from coverage masks; larger ones (few cells, a mask each
// too large to be worth it) are drawn by the painter.
constexpr int kMaskedCell = 64;

}  // namespace

void paintLedDots(const QImage& picture, QImage& wall, int n) {
  const int w = picture.width(), h = picture.height();
  uchar* wallBits = wall.bits();
  const qsizetype wallStride = wall.bytesPerLine();
  runPaintingInRowBands((h + n - 1) / n, 4, [&](int begin, int end) {
    QImage target(wallBits, w, h, wallStride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int cellRow = begin; cellRow < end; ++cellRow) {
      for (int x0 = 0; x0 < w; x0 += n) {
        const LedCell c = ledCellAt(picture, x0, cellRow * n, n);
        const double radius = ledRadius(c.value, n);
        painter.setBrush(QColor(c.r, c.g, c.b));
        painter.drawEllipse(QPointF(x0 + n / 2.0, cellRow * n + n / 2.0), radius, radius);
      }
    }
  });
}

// The painter's pixels over the plain wall: a solid opaque colour laid with coverage c over the
// wall colour gives colour × c + wall × (255 − c), each by the engine's byte multiply.
void laySampledLedDots(const QImage& picture, QImage& wall, int n) {
  const int w = picture.width(), h = picture.height();
  std::vector<std::uint8_t> used(256, 0);
  const int cellRows = (h + n - 1) / n, cellColumns = (w + n - 1) / n;
  std::vector<LedCell> cells(std::size_t(cellRows) * std::size_t(cellColumns));
  runInRowBands(cellRows, 4, [&](int begin, int end) {
    for (int cellRow = begin; cellRow < end; ++cellRow)
      for (int i = 0; i < cellColumns; ++i)
        cells[std::size_t(cellRow) * std::size_t(cellColumns) + std::size_t(i)] =
            ledCellAt(picture, i * n, cellRow * n, n);
  });
  for (const LedCell& c : cells) used[std::size_t(c.value)] = 1;
  const QImage masks = ledCoverages(n, used);
  const PixelRows rows(wall);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* line = rows[y];
      const int cellRow = y / n, my = y - cellRow * n;
      for (int i = 0; i < cellColumns; ++i) {
        const LedCell& c = cells[std::size_t(cellRow) * std::size_t(cellColumns) + std::size_t(i)];
        const auto* mask = reinterpret_cast<const quint32*>(masks.constScanLine(c.value * n + my));
        const quint32 colour = makePixel(255, c.r, c.g, c.b);
        const int x0 = i * n, x1 = std::min(x0 + n, w);
        for (int x = x0; x < x1; ++x) {
          const quint32 coverage = mask[x - x0] >> 24;
          if (coverage == 0) {
            line[x] = kWallColour;
          } else {
            line[x] = coverage == 255 ? colour : byteMul(colour, coverage) + byteMul(kWallColour, 255 - coverage);
          }
        }
      }
    }
  });
}

void applyLedDots(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  // Bounded above as well, so a huge scale cannot overflow the cell arithmetic.
  const double scaled = clampFinite(packNumber(values, "size") * context.scale, 0.0, 1.0e6);
  const int n = std::max(3, static_cast<int>(scaled));
  QImage wall(picture.size(), QImage::Format_ARGB32_Premultiplied);
  // A dot of radius at most 0.42 n at the middle of its cell stays inside its cell, and no dot
  // touches another. The masks lay every pixel of the wall, its plain colour included.
  if (n <= kMaskedCell) {
    laySampledLedDots(picture, wall, n);
  } else {
    wall.fill(QColor(8, 8, 10));
    paintLedDots(picture, wall, n);
  }
  picture = wall;
}

namespace {

struct AberrationKey {
  int w, h;
  double strength;
};

// The pixels the red and the blue of every pixel are read from (row × width + column, two a
// pixel): they depend on the size and the strength alone, so a clip's map is made once and kept.
using AberrationMap = std::vector<std::uint32_t>;

AberrationMap aberrationMapOf(const AberrationKey& key) {
  const int w = key.w, h = key.h;
  const double s = key.strength;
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
  AberrationMap map(std::size_t(w) * std::size_t(h) * 2);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const double dy = y - cy;
      const double* rowShifts = shifts.data() + size_t(std::abs(dy)) * size_t(columns);
      std::uint32_t* out = map.data() + std::size_t(y) * std::size_t(w) * 2;
      for (int x = 0; x < w; ++x) {
        const double dx = x - cx;
        const double shift = rowShifts[size_t(std::abs(dx))];
        const auto at = [&](double sx, double sy) {
          return std::uint32_t(clampedIndex(sy, h)) * std::uint32_t(w) + std::uint32_t(clampedIndex(sx, w));
        };
        out[2 * x] = at(x + dx * shift, y + dy * shift);
        out[2 * x + 1] = at(x - dx * shift, y - dy * shift);
      }
    }
  });
  return map;
}

}  // namespace

void applyChromaticAberration(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const int w = picture.width(), h = picture.height();
  // A clip's map (8 bytes a pixel) is kept.
  static KeptFields<AberrationKey, AberrationMap> kept(2);
  const AberrationKey key{w, h, packNumber(values, "strength") * context.scale};
  const std::shared_ptr<const AberrationMap> map = kept.get(key, qint64(w) * h, [&] { return aberrationMapOf(key); });
  // The copy is packed (4 bytes a pixel, rows one after another), as the map's indices are.
  const QImage source = picture.copy();
  const auto* from = reinterpret_cast<const quint32*>(source.constBits());
  const PixelRows rows(picture);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* out = rows[y];
      const quint32* own = from + std::size_t(y) * std::size_t(w);
      const std::uint32_t* reads = map->data() + std::size_t(y) * std::size_t(w) * 2;
      for (int x = 0; x < w; ++x) {
        const quint32 red = from[reads[2 * x]], blue = from[reads[2 * x + 1]];
        const quint32 centre = own[x];
        const int a = pixelAlpha(centre);
        out[x] = makePixel(a, std::min(pixelRed(red), a), pixelGreen(centre), std::min(pixelBlue(blue), a));
      }
    }
  });
}

}  // namespace kd
