#include "render/effects/fisheye_warp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "render/effects/effect_inputs.h"
#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr double kLensStays = std::numeric_limits<double>::quiet_NaN();

// The warp's factors over a quarter of the frame: |x - cx| is i + fx and |y - cy| is j + fy for
// whole i and j on both sides of the centre, and pixels mirrored about it share their factor.
struct LensFactors {
  int w = 0, h = 0;
  double radius = 0, e = 0;
  int columns = 0, rows = 0;
  std::vector<double> factors;  // row j, column i; NaN: the pixel stays
  const double* row(double dy) const { return factors.data() + size_t(std::abs(dy)) * size_t(columns); }
  double at(const double* row, double dx) const { return row[size_t(std::abs(dx))]; }
  bool fits(int w2, int h2, double radius2, double e2) const {
    return w == w2 && h == h2 && radius == radius2 && e == e2;
  }
};

std::shared_ptr<const LensFactors> computedFactors(int w, int h, double radius, double e) {
  const double cx = w / 2.0, cy = h / 2.0;
  const double fx = cx - std::floor(cx), fy = cy - std::floor(cy);
  auto t = std::make_shared<LensFactors>();
  t->w = w;
  t->h = h;
  t->radius = radius;
  t->e = e;
  t->columns = int(std::max(cx, w - 1 - cx)) + 1;
  t->rows = int(std::max(cy, h - 1 - cy)) + 1;
  t->factors.resize(size_t(t->columns) * size_t(t->rows));
  double* out = t->factors.data();
  const int columns = t->columns;
  runInRowBands(t->rows, kRowsPerBand, [&](int begin, int end) {
    for (int j = begin; j < end; ++j) {
      for (int i = 0; i < columns; ++i) {
        const double ax = i + fx, ay = j + fy;
        const double rho = std::sqrt(ax * ax + ay * ay) / radius;
        out[size_t(j) * size_t(columns) + size_t(i)] = (rho >= 1.0 || rho == 0.0) ? kLensStays : std::pow(rho, e) / rho;
      }
    }
  });
  return t;
}

// The preview's and the export's lens of one clip.
constexpr size_t kLensTablesKept = 2;

// The factors of a lens are kept while it stays the same from frame to frame: the power of every
// distance is most of the warp's work.
std::shared_ptr<const LensFactors> lensFactors(int w, int h, double radius, double e) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const LensFactors>> kept;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < kept.size(); ++i)
      if (kept[i]->fits(w, h, radius, e)) {
        std::shared_ptr<const LensFactors> found = kept[i];
        kept.erase(kept.begin() + std::ptrdiff_t(i));
        kept.insert(kept.begin(), found);
        return found;
      }
  }
  std::shared_ptr<const LensFactors> table = computedFactors(w, h, radius, e);
  const std::lock_guard<std::mutex> lock(mutex);
  // Another frame of the same lens may have worked it out meanwhile: keep one of them.
  for (const std::shared_ptr<const LensFactors>& other : kept)
    if (other->fits(w, h, radius, e)) return other;
  kept.insert(kept.begin(), table);
  if (kept.size() > kLensTablesKept) kept.resize(kLensTablesKept);
  return table;
}

// The copy the pixels are sampled from.
struct LensSource {
  const quint32* bits = nullptr;
  int wordsPerLine = 0, width = 0, height = 0;
};

// One axis of the sample: the neighbouring indices and the weight of the second. Below 0 (and NaN)
// reads index 0, past the last index reads the last; the weight is 0 there.
struct LensAxis {
  int i0 = 0, i1 = 0;
  double f = 0.0;
};

LensAxis lensAxisOf(double v, int size) {
  double c = v > 0.0 ? v : 0.0;
  const double last = size - 1;
  c = c < last ? c : last;
  const int i0 = int(c);
  return {i0, std::min(i0 + 1, size - 1), c - double(i0)};
}

int lensChannel(quint32 p, int shift) {
  return int((p >> shift) & 0xFFu);
}

// The bilinear mix: alpha in double, as the distort routines mix it, so the warp keeps their alpha
// exactly; the colours in float with the weights rounded to float, held within the alpha.
quint32 lensSample(const LensSource& s, double sx, double sy) {
  const LensAxis ax = lensAxisOf(sx, s.width), ay = lensAxisOf(sy, s.height);
  const quint32* top = s.bits + size_t(ay.i0) * size_t(s.wordsPerLine);
  const quint32* bottom = s.bits + size_t(ay.i1) * size_t(s.wordsPerLine);
  const quint32 p00 = top[ax.i0], p10 = top[ax.i1], p01 = bottom[ax.i0], p11 = bottom[ax.i1];
  const double a = p00 >> 24, b = p10 >> 24, c = p01 >> 24, d = p11 >> 24;
  const double upperAlpha = a + (b - a) * ax.f, lowerAlpha = c + (d - c) * ax.f;
  const int alpha = int(upperAlpha + (lowerAlpha - upperAlpha) * ay.f + 0.5);
  const float fx = float(ax.f), fy = float(ay.f);
  quint32 out = quint32(alpha) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const float e = float(lensChannel(p00, shift)), f = float(lensChannel(p10, shift));
    const float g = float(lensChannel(p01, shift)), h = float(lensChannel(p11, shift));
    const float upper = e + (f - e) * fx, lower = g + (h - g) * fx;
    out |= quint32(std::min(int(upper + (lower - upper) * fy + 0.5f), alpha)) << shift;
  }
  return out;
}

// The pass's fixed parts, shared by the bands.
struct LensPass {
  LensSource from;
  const LensFactors* table = nullptr;
  double cx = 0, cy = 0;
};

void lensPixel(const LensPass& pass, const double* factors, int x, double y, quint32* line) {
  const double dx = double(x) - pass.cx, dy = y - pass.cy;
  const double a = pass.table->at(factors, dx);
  if (std::isnan(a)) return;
  line[x] = lensSample(pass.from, pass.cx + dx * a, pass.cy + dy * a);
}

#if defined(__x86_64__)
#define KD_LENS_AVX2 __attribute__((target("avx2"), always_inline)) inline

struct LensAxisLanes {
  __m128i i0, i1;
  __m256d f;
};

// lensAxisOf on four positions, the same operations lane by lane.
KD_LENS_AVX2 LensAxisLanes lensAxisLanes(__m256d v, int size) {
  const __m256d c = _mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(double(size - 1)));
  const __m128i i0 = _mm256_cvttpd_epi32(c);
  return {i0, _mm_min_epi32(_mm_add_epi32(i0, _mm_set1_epi32(1)), _mm_set1_epi32(size - 1)),
          _mm256_sub_pd(c, _mm256_cvtepi32_pd(i0))};
}

KD_LENS_AVX2 __m128i lensChannelBytes(__m128i p, int shift) {
  return _mm_and_si128(_mm_srli_epi32(p, shift), _mm_set1_epi32(0xFF));
}

// The alpha of four samples, lensSample's double operations lane by lane.
KD_LENS_AVX2 __m128i lensAlphaFour(__m128i p00, __m128i p10, __m128i p01, __m128i p11, __m256d fx, __m256d fy) {
  const __m256d a = _mm256_cvtepi32_pd(_mm_srli_epi32(p00, 24)), b = _mm256_cvtepi32_pd(_mm_srli_epi32(p10, 24));
  const __m256d c = _mm256_cvtepi32_pd(_mm_srli_epi32(p01, 24)), d = _mm256_cvtepi32_pd(_mm_srli_epi32(p11, 24));
  const __m256d upper = _mm256_add_pd(a, _mm256_mul_pd(_mm256_sub_pd(b, a), fx));
  const __m256d lower = _mm256_add_pd(c, _mm256_mul_pd(_mm256_sub_pd(d, c), fx));
  return _mm256_cvttpd_epi32(
      _mm256_add_pd(_mm256_add_pd(upper, _mm256_mul_pd(_mm256_sub_pd(lower, upper), fy)), _mm256_set1_pd(0.5)));
}

// Four pixels at these word offsets: plain loads, which outrun a gather on the processors measured.
KD_LENS_AVX2 __m128i lensLoadFour(const quint32* bits, __m128i offsets) {
  alignas(16) int at[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(at), offsets);
  return _mm_setr_epi32(int(bits[at[0]]), int(bits[at[1]]), int(bits[at[2]]), int(bits[at[3]]));
}

// lensSample on four positions.
KD_LENS_AVX2 __m128i lensSampleFour(const LensSource& s, __m256d sx, __m256d sy) {
  const LensAxisLanes ax = lensAxisLanes(sx, s.width), ay = lensAxisLanes(sy, s.height);
  const __m128i words = _mm_set1_epi32(s.wordsPerLine);
  const __m128i top = _mm_mullo_epi32(ay.i0, words), bottom = _mm_mullo_epi32(ay.i1, words);
  const __m128i p00 = lensLoadFour(s.bits, _mm_add_epi32(top, ax.i0));
  const __m128i p10 = lensLoadFour(s.bits, _mm_add_epi32(top, ax.i1));
  const __m128i p01 = lensLoadFour(s.bits, _mm_add_epi32(bottom, ax.i0));
  const __m128i p11 = lensLoadFour(s.bits, _mm_add_epi32(bottom, ax.i1));
  // Sixteen opaque corners mix to 255 exactly: the double mix is only for translucent ones.
  const __m128i corners = _mm_srli_epi32(_mm_and_si128(_mm_and_si128(p00, p10), _mm_and_si128(p01, p11)), 24);
  const __m128i full = _mm_set1_epi32(255);
  const __m128i alpha = _mm_movemask_epi8(_mm_cmpeq_epi32(corners, full)) == 0xFFFF
                            ? full
                            : lensAlphaFour(p00, p10, p01, p11, ax.f, ay.f);
  const __m128 fx = _mm256_cvtpd_ps(ax.f), fy = _mm256_cvtpd_ps(ay.f);
  __m128i out = _mm_slli_epi32(alpha, 24);
  for (int shift = 0; shift < 24; shift += 8) {
    const __m128 e = _mm_cvtepi32_ps(lensChannelBytes(p00, shift)), f = _mm_cvtepi32_ps(lensChannelBytes(p10, shift));
    const __m128 g = _mm_cvtepi32_ps(lensChannelBytes(p01, shift)), h = _mm_cvtepi32_ps(lensChannelBytes(p11, shift));
    const __m128 upper = _mm_add_ps(e, _mm_mul_ps(_mm_sub_ps(f, e), fx));
    const __m128 lower = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(h, g), fx));
    const __m128 v = _mm_add_ps(_mm_add_ps(upper, _mm_mul_ps(_mm_sub_ps(lower, upper), fy)), _mm_set1_ps(0.5f));
    out = _mm_or_si128(out, _mm_slli_epi32(_mm_min_epi32(_mm_cvttps_epi32(v), alpha), shift));
  }
  return out;
}

// Four pixels x.. x + 3 of a row; those whose factor is NaN stay.
KD_LENS_AVX2 void lensFour(const LensPass& pass, const double* factors, int x, double y, quint32* line) {
  const __m256d dx = _mm256_sub_pd(_mm256_cvtepi32_pd(_mm_add_epi32(_mm_set1_epi32(x), _mm_setr_epi32(0, 1, 2, 3))),
                                   _mm256_set1_pd(pass.cx));
  alignas(32) double d[4];
  _mm256_store_pd(d, dx);
  const LensFactors& t = *pass.table;
  const __m256d a = _mm256_setr_pd(t.at(factors, d[0]), t.at(factors, d[1]), t.at(factors, d[2]), t.at(factors, d[3]));
  const int stays = _mm256_movemask_pd(_mm256_cmp_pd(a, a, _CMP_UNORD_Q));
  if (stays == 0xF) return;
  const __m256d dy = _mm256_set1_pd(y - pass.cy);
  const __m256d sx = _mm256_add_pd(_mm256_set1_pd(pass.cx), _mm256_mul_pd(dx, a));
  const __m256d sy = _mm256_add_pd(_mm256_set1_pd(pass.cy), _mm256_mul_pd(dy, a));
  alignas(16) quint32 out[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), lensSampleFour(pass.from, sx, sy));
  for (int k = 0; k < 4; ++k)
    if (!(stays & (1 << k))) line[x + k] = out[k];
}

__attribute__((target("avx2"))) void lensRowAvx2(const LensPass& pass, int y, quint32* line) {
  const double* factors = pass.table->row(double(y) - pass.cy);
  int x = 0;
  for (; x + 4 <= pass.from.width; x += 4) lensFour(pass, factors, x, double(y), line);
  for (; x < pass.from.width; ++x) lensPixel(pass, factors, x, double(y), line);
}
#undef KD_LENS_AVX2
#endif

void lensRow(const LensPass& pass, int y, quint32* line) {
  const double* factors = pass.table->row(double(y) - pass.cy);
  for (int x = 0; x < pass.from.width; ++x) lensPixel(pass, factors, x, double(y), line);
}

}  // namespace

void warpFisheye(QImage& picture, double strength, double size, PixelForm form) {
  toPremultipliedArgb(picture);
  if (picture.isNull() || strength == 0.0) return;  // exponent 1: every pixel samples itself
  const double e = strength >= 0 ? 1.0 + strength : 1.0 / (1.0 - strength);
  const int w = picture.width(), h = picture.height();
  const double radius = std::max(size * std::hypot(w / 2.0, h / 2.0), 1.0);
  const std::shared_ptr<const LensFactors> table = lensFactors(w, h, radius, e);
  const QImage source = picture.copy();
  LensPass pass;
  pass.from = {reinterpret_cast<const quint32*>(source.constBits()), int(source.bytesPerLine() / 4), w, h};
  pass.table = table.get();
  pass.cx = w / 2.0;
  pass.cy = h / 2.0;
  const bool wide = form == PixelForm::Widest && hasAvx2();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* line = reinterpret_cast<quint32*>(bits + stride * y);
#if defined(__x86_64__)
      if (wide) {
        lensRowAvx2(pass, y, line);
        continue;
      }
#endif
      lensRow(pass, y, line);
    }
  });
}

void applyFisheyeWarp(QImage& picture, const EffectValues& values, const EffectContext&) {
  warpFisheye(picture, clampedValue(values, "strength", -1.0, 1.0), clampedValue(values, "size", 0.0, 1.5));
}

}  // namespace kd
