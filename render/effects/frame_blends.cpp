#include "render/effects/frame_blends.h"

#include <QColorSpace>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "render/effects/bilinear_lanes.h"
#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr int kBlock = 8;
constexpr int kMaxAnalysisWidth = 320;
constexpr int kMorphRowsPerBand = 16;

QImage converted(const QImage& image) {
  QImage copy = image;
  return toPremultipliedArgb(copy);
}

double clamp01(double t) {
  return std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
}

struct Candidate {
  int dx = 0, dy = 0;
};

// Sum of absolute differences of the 8x8 block at (fx, fy) of a and (tx, ty) of b, starting from
// start and abandoned (INT_MAX) once it passes limit.
int blockCost(const MatchPlane& a, int fx, int fy, const MatchPlane& b, int tx, int ty, int start, int limit) {
  int cost = start;
  for (int row = 0; row < kBlock; ++row) {
    const std::uint8_t* p = a.bytes.data() + size_t(fy + row) * size_t(a.width) + size_t(fx);
    const std::uint8_t* q = b.bytes.data() + size_t(ty + row) * size_t(b.width) + size_t(tx);
    for (int k = 0; k < kBlock; ++k) cost += std::abs(int(p[k]) - int(q[k]));
    if (cost > limit) return INT_MAX;
  }
  return cost;
}

#if defined(__SSE2__)
// blockCost with two rows to a register: the rows only add, so the sum passes limit after some row
// exactly when the whole sum does, and abandoning at the end gives the same answer.
int blockCostWide(const MatchPlane& a, int fx, int fy, const MatchPlane& b, int tx, int ty, int start, int limit) {
  const auto rows = [](const MatchPlane& m, int x, int y) {
    const std::uint8_t* p = m.bytes.data() + size_t(y) * size_t(m.width) + size_t(x);
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + m.width)));
  };
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < kBlock; row += 2) sum = _mm_add_epi64(sum, _mm_sad_epu8(rows(a, fx, fy + row), rows(b, tx, ty + row)));
  const int cost = start + _mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sum, sum));
  return cost > limit ? INT_MAX : cost;
}
#endif

// The block cost of the lanes asked for.
int blockCostOf(BlendLanes lanes, const MatchPlane& a, int fx, int fy, const MatchPlane& b, int tx, int ty, int start,
                int limit) {
#if defined(__SSE2__)
  if (lanes == BlendLanes::Wide) return blockCostWide(a, fx, fy, b, tx, ty, start, limit);
#endif
  return blockCost(a, fx, fy, b, tx, ty, start, limit);
}

#if defined(__x86_64__)
bool hasSse41() {
  static const bool yes = __builtin_cpu_supports("sse4.1");
  return yes;
}

// The sums of absolute differences of the 8x8 block at (fx, fy) of a against the eight blocks at
// (tx + i, ty) of b, i = 0..7, each 16 bits wide (at most 64 * 255); reads b's rows from tx to tx + 15.
__attribute__((target("sse4.1"))) void eightBlockCosts(const MatchPlane& a, int fx, int fy, const MatchPlane& b,
                                                       int tx, int ty, std::uint16_t costs[8]) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < kBlock; ++row) {
    const std::uint8_t* p = a.bytes.data() + size_t(fy + row) * size_t(a.width) + size_t(fx);
    const std::uint8_t* q = b.bytes.data() + size_t(ty + row) * size_t(b.width) + size_t(tx);
    const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i reach = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // The block's first four bytes against reach from i, its last four against reach from 4 + i.
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mpsadbw_epu8(reach, block, 0), _mm_mpsadbw_epu8(reach, block, 5)));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(costs), sum);
}
#endif

// The best candidate displacement of the from block at (x, y) within [lo, hi] on both axes around
// centre; rest starts 24 lower, so it wins ties with texture-free blocks, and shorter vectors win
// equal costs. A cost above the best so far never wins, so abandoning it early (as blockCost does)
// or taking eight at once in full gives the same choice.
Candidate searchBlock(BlendLanes lanes, const MatchPlane& from, const MatchPlane& to, int x, int y, Candidate centre,
                      int reach) {
  Candidate best;
  int bestCost = INT_MAX;
  bool found = false;
  const auto consider = [&](int dx, int dy, int cost) {
    if (cost == INT_MAX || (found && cost > bestCost)) return;
    const int length = dx * dx + dy * dy, bestLength = best.dx * best.dx + best.dy * best.dy;
    if (!found || cost < bestCost || (cost == bestCost && length < bestLength)) {
      best = {dx, dy};
      bestCost = cost;
      found = true;
    }
  };
#if defined(__x86_64__)
  const bool eights = lanes == BlendLanes::Wide && hasSse41();
#else
  const bool eights = false;
#endif
  for (int dy = centre.dy - reach; dy <= centre.dy + reach; ++dy) {
    const int ty = y + dy;
    if (ty < 0 || ty + kBlock - 1 >= to.height) continue;
    int dx = centre.dx - reach;
#if defined(__x86_64__)
    for (; eights && dx + 7 <= centre.dx + reach && x + dx >= 0 && x + dx + 15 < to.width; dx += 8) {
      std::uint16_t costs[8];
      eightBlockCosts(from, x, y, to, x + dx, ty, costs);
      for (int i = 0; i < 8; ++i) consider(dx + i, dy, (dx + i == 0 && dy == 0 ? -24 : 0) + int(costs[i]));
    }
#endif
    for (; dx <= centre.dx + reach; ++dx) {
      const int tx = x + dx;
      if (tx < 0 || tx + kBlock - 1 >= to.width) continue;
      consider(dx, dy,
               blockCostOf(lanes, from, x, y, to, tx, ty, dx == 0 && dy == 0 ? -24 : 0, found ? bestCost : INT_MAX - 1));
    }
  }
  return best;
}

int fullCost(BlendLanes lanes, const MatchPlane& from, const MatchPlane& to, int x, int y, Candidate c) {
  const int tx = x + c.dx, ty = y + c.dy;
  if (tx < 0 || ty < 0 || tx + kBlock - 1 >= to.width || ty + kBlock - 1 >= to.height) return INT_MAX;
  return blockCostOf(lanes, from, x, y, to, tx, ty, 0, INT_MAX - 1);
}

// The median of values, taking the upper middle one for even counts.
int medianOf(std::vector<int>& values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A frame's scan lines, read without going through QImage for every sample.
struct Lines {
  const uchar* bits;
  qsizetype stride;
  int width, height;
  explicit Lines(const QImage& image)
      : bits(image.constBits()), stride(image.bytesPerLine()), width(image.width()), height(image.height()) {}
  const quint32* row(int y) const { return reinterpret_cast<const quint32*>(bits + stride * y); }
};

// The four neighbours of a real position, edges clamped, and the weights of the second ones.
struct Neighbours {
  quint32 p00, p10, p01, p11;
  double fx, fy;
  // A whole-pixel position (still parts of the picture have no motion) or four equal neighbours
  // interpolate to the pixel itself: the weights of 0 leave every channel exactly as it is.
  bool single() const { return (fx == 0.0 && fy == 0.0) || (p00 == p10 && p00 == p01 && p00 == p11); }
};

Q_ALWAYS_INLINE Neighbours neighboursAt(const Lines& image, double x, double y) {
  const int w = image.width, h = image.height;
  x = std::clamp(x, 0.0, double(w - 1));
  y = std::clamp(y, 0.0, double(h - 1));
  const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const quint32* top = image.row(y0);
  const quint32* bottom = image.row(y1);
  return {top[x0], top[x1], bottom[x0], bottom[x1], x - x0, y - y0};
}

#if !defined(__SSE2__)
// Bilinear sample of all four channels (alpha, red, green, blue) at a real position.
Q_ALWAYS_INLINE void sampleChannels(const Lines& image, double x, double y, double out[4]) {
  const Neighbours n = neighboursAt(image, x, y);
  if (n.single()) {
    for (int c = 0; c < 4; ++c) out[c] = (n.p00 >> (24 - 8 * c)) & 0xFF;
    return;
  }
  for (int c = 0; c < 4; ++c) {
    const int shift = 24 - 8 * c;
    const double a = (n.p00 >> shift) & 0xFF, b = (n.p10 >> shift) & 0xFF;
    const double d = (n.p01 >> shift) & 0xFF, e = (n.p11 >> shift) & 0xFF;
    const double upper = a + (b - a) * n.fx, lower = d + (e - d) * n.fx;
    out[c] = upper + (lower - upper) * n.fy;
  }
}
#endif

// One morph pixel: the two samples mixed by t, rounded, colour kept within alpha.
Q_ALWAYS_INLINE quint32 morphPixel(const Lines& from, const Lines& to, double t, double fx, double fy,
                                   double tx, double ty) {
#if defined(__SSE2__)
  // Two channels a register, the same operations in the same order as the scalar form below.
  const auto lanes = [](const Lines& image, double x, double y) {
    const Neighbours n = neighboursAt(image, x, y);
    return n.single() ? pixelLanes(n.p00) : bilinearLanes(n.p00, n.p10, n.p01, n.p11, n.fx, n.fy);
  };
  const PixelLanes p = lanes(from, fx, fy), q = lanes(to, tx, ty);
  const __m128d forward = _mm_set1_pd(t), back = _mm_set1_pd(1 - t);
  // The mixes are never negative, so rounding half away from zero is truncating and adding one
  // where the (exact) remainder is at least a half; then clamped to 255 and to alpha.
  const __m128d half = _mm_set1_pd(0.5);
  const auto rounded = [&](__m128d v) {
    const __m128i whole = _mm_cvttpd_epi32(v);
    const __m128d up = _mm_cmpge_pd(_mm_sub_pd(v, _mm_cvtepi32_pd(whole)), half);
    return _mm_sub_epi32(whole, _mm_shuffle_epi32(_mm_castpd_si128(up), _MM_SHUFFLE(3, 3, 2, 0)));
  };
  const __m128i low = rounded(_mm_add_pd(_mm_mul_pd(q.low, forward), _mm_mul_pd(p.low, back)));
  const __m128i high = rounded(_mm_add_pd(_mm_mul_pd(q.high, forward), _mm_mul_pd(p.high, back)));
  __m128i words = _mm_packs_epi32(_mm_unpacklo_epi64(low, high), _mm_setzero_si128());  // b, g, r, a
  words = _mm_min_epi16(words, _mm_set1_epi16(255));
  words = _mm_min_epi16(words, _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 3, 3, 3)));
  return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
#else
  int c[4];
  double p[4], q[4];
  sampleChannels(from, fx, fy, p);
  sampleChannels(to, tx, ty, q);
  for (int k = 0; k < 4; ++k) c[k] = std::clamp(roundHalfAway(q[k] * t + p[k] * (1 - t)), 0, 255);
  for (int k = 1; k < 4; ++k) c[k] = std::min(c[k], c[0]);
  return (quint32(c[0]) << 24) | (quint32(c[1]) << 16) | (quint32(c[2]) << 8) | quint32(c[3]);
#endif
}

#if defined(__x86_64__)
#define MORPH_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A pixel's four channels (blue, green, red, alpha) in the lanes of one register of doubles.
MORPH_AVX2 __m256d channelLanes(quint32 p) {
  return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(p))));
}

// The bilinear sample of morphPixel with all four channels in one register, the same operations.
MORPH_AVX2 __m256d sampleQuad(const Lines& image, double x, double y) {
  const Neighbours n = neighboursAt(image, x, y);
  if (n.single()) return channelLanes(n.p00);
  const __m256d a = channelLanes(n.p00), b = channelLanes(n.p10), c = channelLanes(n.p01), d = channelLanes(n.p11);
  const __m256d fx = _mm256_set1_pd(n.fx), fy = _mm256_set1_pd(n.fy);
  const __m256d upper = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), fx));
  const __m256d lower = _mm256_add_pd(c, _mm256_mul_pd(_mm256_sub_pd(d, c), fx));
  return _mm256_add_pd(upper, _mm256_mul_pd(_mm256_sub_pd(lower, upper), fy));
}

// morphPixel with four channels a register: the mix truncated, one added where the remainder is at
// least a half, then kept within 255 and alpha, as there.
MORPH_AVX2 quint32 morphPixelQuad(const Lines& from, const Lines& to, __m256d forward, __m256d back, double fx,
                                     double fy, double tx, double ty) {
  const __m256d v = _mm256_add_pd(_mm256_mul_pd(sampleQuad(to, tx, ty), forward),
                                  _mm256_mul_pd(sampleQuad(from, fx, fy), back));
  const __m256d whole = _mm256_round_pd(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(_mm256_sub_pd(v, whole), _mm256_set1_pd(0.5), _CMP_GE_OQ),
                                   _mm256_set1_pd(1.0));
  __m128i c = _mm_min_epi32(_mm256_cvttpd_epi32(_mm256_add_pd(whole, up)), _mm_set1_epi32(255));
  c = _mm_min_epi32(c, _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 3, 3, 3)));
  return packLanes(c);
}
#undef MORPH_AVX2
#endif

// One axis of MotionField::vectorAt: the two block indices and the weight of the second.
struct BlockTap {
  int i0 = 0, i1 = 0;
  double f = 0;
};

BlockTap blockTap(double position, double blockSize, int count) {
  const double u = std::clamp(position / blockSize - 0.5, 0.0, double(count - 1));
  const int i0 = int(u);
  return {i0, std::min(i0 + 1, count - 1), u - i0};
}

// MotionField::vectorAt from the taps, the same arithmetic.
inline MotionVector vectorFromTaps(const MotionField& field, const BlockTap& column, const BlockTap& row) {
  const auto at = [&](int c, int r) { return field.vectors[size_t(c) + size_t(r) * size_t(field.columns)]; };
  const auto mix = [&](double a, double b, double c, double d) {
    const double top = a + (b - a) * column.f, bottom = c + (d - c) * column.f;
    return top + (bottom - top) * row.f;
  };
  const MotionVector p = at(column.i0, row.i0), q = at(column.i1, row.i0);
  const MotionVector r = at(column.i0, row.i1), s = at(column.i1, row.i1);
  return {mix(p.dx, q.dx, r.dx, s.dx), mix(p.dy, q.dy, r.dy, s.dy)};
}

// One morph row with each pixel's channels in one register; only where the processor has AVX2.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void morphRowQuads(quint32* line, const Lines& from, const Lines& to,
                                                   const MotionField& field, const std::vector<BlockTap>& columns,
                                                   const BlockTap& row, double t, int y) {
  const __m256d forward = _mm256_set1_pd(t), back = _mm256_set1_pd(1 - t);
  const int w = int(columns.size());
  for (int x = 0; x < w; ++x) {
    const MotionVector d = vectorFromTaps(field, columns[size_t(x)], row);
    line[x] = morphPixelQuad(from, to, forward, back, x - t * d.dx, y - t * d.dy, x + (1 - t) * d.dx,
                             y + (1 - t) * d.dy);
  }
}
#else
void morphRowQuads(quint32*, const Lines&, const Lines&, const MotionField&, const std::vector<BlockTap>&,
                   const BlockTap&, double, int) {}
#endif

}  // namespace

MotionVector MotionField::vectorAt(double x, double y) const {
  if (columns <= 0 || rows <= 0 || vectors.size() != size_t(columns) * size_t(rows)) return {};
  return vectorFromTaps(*this, blockTap(x, blockSize, columns), blockTap(y, blockHeight, rows));
}

MatchPlane makeMatchPlane(const QImage& image, int width, int height) {
  MatchPlane plane;
  if (image.isNull() || width <= 0 || height <= 0) return plane;
  QImage scaled = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(scaled);
  plane.width = width;
  plane.height = height;
  plane.bytes.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const quint32 p = line[x];
      plane.bytes[size_t(y) * size_t(width) + size_t(x)] =
          std::uint8_t((77 * ((p >> 16) & 0xFF) + 150 * ((p >> 8) & 0xFF) + 29 * (p & 0xFF)) >> 8);
    }
  }
  return plane;
}

MotionField estimateMotion(const QImage& from, const QImage& to, BlendLanes lanes) {
  MotionField field;
  if (from.isNull() || from.size() != to.size() || from.width() < kBlock) return field;
  const int w = from.width(), h = from.height();
  const int p = std::min(w, kMaxAnalysisWidth);
  const int naturalHeight = int(std::lround(double(p) * h / w));
  const int ph = std::max(naturalHeight, kBlock);
  // Each axis has its own scale: the analysis height is rounded (and raised to 8), so one scale
  // would stretch vertical vectors and block positions on odd sizes.
  const double sx = double(w) / p, sy = double(h) / ph;
  const MatchPlane fromFull = makeMatchPlane(from, p, ph), toFull = makeMatchPlane(to, p, ph);
  const int hw = p <= 17 ? kBlock : p / 2, hh = naturalHeight <= 17 ? kBlock : ph / 2;
  const MatchPlane fromHalf = makeMatchPlane(from, hw, hh), toHalf = makeMatchPlane(to, hw, hh);
  field.columns = p / kBlock;
  field.rows = ph / kBlock;
  field.blockSize = kBlock * sx;
  field.blockHeight = kBlock * sy;
  const int columns = field.columns, rows = field.rows;
  std::vector<Candidate> raw(size_t(columns) * size_t(rows));
  runInRowBands(rows, 1, [&](int begin, int end) {
    for (int r = begin; r < end; ++r) {
      for (int c = 0; c < columns; ++c) {
        const int x = kBlock * c, y = kBlock * r;
        const Candidate coarse =
            searchBlock(lanes, fromHalf, toHalf, std::min(hw - kBlock, x / 2), std::min(hh - kBlock, y / 2), {}, 16);
        const Candidate refined = searchBlock(lanes, fromFull, toFull, x, y, {2 * coarse.dx, 2 * coarse.dy}, 3);
        const Candidate rest = searchBlock(lanes, fromFull, toFull, x, y, {}, 3);
        raw[size_t(c) + size_t(r) * size_t(columns)] =
            fullCost(lanes, fromFull, toFull, x, y, refined) < fullCost(lanes, fromFull, toFull, x, y, rest) ? refined
                                                                                                              : rest;
      }
    }
  });
  field.vectors.resize(raw.size());
  std::vector<int> xs, ys;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      xs.clear();
      ys.clear();
      for (int j = std::max(0, r - 1); j <= std::min(rows - 1, r + 1); ++j) {
        for (int i = std::max(0, c - 1); i <= std::min(columns - 1, c + 1); ++i) {
          xs.push_back(raw[size_t(i) + size_t(j) * size_t(columns)].dx);
          ys.push_back(raw[size_t(i) + size_t(j) * size_t(columns)].dy);
        }
      }
      field.vectors[size_t(c) + size_t(r) * size_t(columns)] = {medianOf(xs) * sx, medianOf(ys) * sy};
    }
  }
  return field;
}

QImage blendFramesPlain(const QImage& from, const QImage& to, double factor) {
  const QImage a = converted(from);
  if (a.isNull() || from.size() != to.size()) return a;
  const QImage b = converted(to);
  const int weight = int(std::lround(256.0 * clamp01(factor)));
  if (weight == 0) return a;
  if (weight == 256) return b;
  const int w = a.width();
  // Written into a new picture: detaching a would copy it first only to overwrite the copy.
  QImage mixedPicture(a.size(), QImage::Format_ARGB32_Premultiplied);
  if (mixedPicture.isNull()) return a;
  mixedPicture.setDevicePixelRatio(a.devicePixelRatio());
  mixedPicture.setDotsPerMeterX(a.dotsPerMeterX());
  mixedPicture.setDotsPerMeterY(a.dotsPerMeterY());
  mixedPicture.setColorSpace(a.colorSpace());
  uchar* bits = mixedPicture.bits();
  const qsizetype stride = mixedPicture.bytesPerLine();
  // Each byte p * (256 - weight) + q * weight stays below 2^16, so it fits a 16-bit lane (and a
  // 16-bit half of a 32-bit word: blue with red, green with alpha), the same bytes either way.
  const quint32 keep = quint32(256 - weight), take = quint32(weight);
  runInRowBands(a.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* out = reinterpret_cast<quint32*>(bits + stride * y);
      const auto* first = reinterpret_cast<const quint32*>(a.constScanLine(y));
      const auto* second = reinterpret_cast<const quint32*>(b.constScanLine(y));
      int x = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      const __m128i keepLanes = _mm_set1_epi16(short(keep)), takeLanes = _mm_set1_epi16(short(take));
      const auto mixHalf = [&](__m128i p, __m128i q) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, keepLanes), _mm_mullo_epi16(q, takeLanes)), 8);
      };
      for (; x + 4 <= w; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
        const __m128i low = mixHalf(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero));
        const __m128i high = mixHalf(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
      }
#endif
      for (; x < w; ++x) {
        const quint32 p = first[x], q = second[x];
        const quint32 rb = ((p & 0x00FF00FFu) * keep + (q & 0x00FF00FFu) * take) >> 8;
        const quint32 ag = ((p >> 8) & 0x00FF00FFu) * keep + ((q >> 8) & 0x00FF00FFu) * take;
        out[x] = (rb & 0x00FF00FFu) | (ag & 0xFF00FF00u);
      }
    }
  });
  return mixedPicture;
}

QImage morphBlend(const QImage& from, const QImage& to, double factor, BlendLanes lanes) {
  const double t = clamp01(factor);
  const QImage a = converted(from), b = converted(to);
  const MotionField field = estimateMotion(a, b, lanes);
  if (field.vectors.empty()) return blendFramesPlain(a, b, t);
  QImage out(a.size(), QImage::Format_ARGB32_Premultiplied);
  const int w = out.width();
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  const Lines fromLines(a), toLines(b);
  // The column taps of vectorAt are the same on every row.
  std::vector<BlockTap> columns(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) columns[size_t(x)] = blockTap(x + 0.5, field.blockSize, field.columns);
  const bool wide = lanes == BlendLanes::Wide && hasAvx2();
  runInRowBands(out.height(), kMorphRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
      const BlockTap row = blockTap(y + 0.5, field.blockHeight, field.rows);
      if (wide) {
        morphRowQuads(line, fromLines, toLines, field, columns, row, t, y);
        continue;
      }
      for (int x = 0; x < w; ++x) {
        const MotionVector d = vectorFromTaps(field, columns[size_t(x)], row);
        line[x] = morphPixel(fromLines, toLines, t, x - t * d.dx, y - t * d.dy, x + (1 - t) * d.dx,
                             y + (1 - t) * d.dy);
      }
    }
  });
  return out;
}

}  // namespace kd
