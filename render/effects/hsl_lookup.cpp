#include "render/effects/hsl_lookup.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// A channel's place in the table: the offset of its lower entry along its axis (in floats) and the
// weight of the upper one.
struct Coordinate {
  int offset = 0;
  float fraction = 0.0f;
};

// The place of an unpremultiplied channel value v (0..255, any float) on an axis of n points whose
// entries lie step floats apart.
Coordinate coordinateOf(float v, int n, int step) {
  float t = v * (1.0f / 255.0f);
  t = (t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f) * float(n - 1);
  const int i = std::min(int(t), n - 2);
  return {i * step, t - float(i)};
}

// One call's table and the places of the 256 values of opaque channels on each axis.
struct LookupPass {
  const float* table = nullptr;
  int n = 0;
  int step[3] = {4, 0, 0};
  std::array<std::array<Coordinate, 256>, 3> opaque;

  explicit LookupPass(const PackedLut& lut) : table(lut.values.data()), n(lut.size) {
    step[1] = 4 * n;
    step[2] = 4 * n * n;
    for (int k = 0; k < 3; ++k)
      for (int c = 0; c < 256; ++c) opaque[size_t(k)][size_t(c)] = coordinateOf(float(c), n, step[k]);
  }
};

inline __m128 between(__m128 from, __m128 to, __m128 f) {
  return _mm_add_ps(from, _mm_mul_ps(_mm_sub_ps(to, from), f));
}

inline __m128 along(const float* q, int step, __m128 f) {
  return between(_mm_loadu_ps(q), _mm_loadu_ps(q + step), f);
}

// The place of a pixel with alpha a (1..255) on the three axes.
inline void placesOf(const LookupPass& pass, quint32 p, int a, Coordinate* at) {
  if (a == 255) {
    at[0] = pass.opaque[0][size_t(pixelRed(p))];
    at[1] = pass.opaque[1][size_t(pixelGreen(p))];
    at[2] = pass.opaque[2][size_t(pixelBlue(p))];
    return;
  }
  const float unpremultiply = 255.0f / float(a);
  const int channels[3] = {pixelRed(p), pixelGreen(p), pixelBlue(p)};
  for (int k = 0; k < 3; ++k) at[k] = coordinateOf(float(channels[k]) * unpremultiply, pass.n, pass.step[k]);
}

quint32 lookUp(const LookupPass& pass, quint32 p, int a) {
  Coordinate at[3];
  placesOf(pass, p, a, at);
  const float* cell = pass.table + at[0].offset + at[1].offset + at[2].offset;
  const int sr = pass.step[0], sg = pass.step[1], sb = pass.step[2];
  const __m128 fr = _mm_set1_ps(at[0].fraction), fg = _mm_set1_ps(at[1].fraction);
  const __m128 g0 = between(along(cell, sr, fr), along(cell + sg, sr, fr), fg);
  const __m128 g1 = between(along(cell + sb, sr, fr), along(cell + sb + sg, sr, fr), fg);
  const __m128 value = between(g0, g1, _mm_set1_ps(at[2].fraction));
  // Premultiplied and rounded half up within 0..alpha; NaN gives 0 (max takes its second operand).
  const __m128 top = _mm_set1_ps(float(a));
  const __m128 kept = _mm_min_ps(_mm_max_ps(_mm_mul_ps(value, top), _mm_setzero_ps()), top);
  const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(kept, _mm_set1_ps(0.5f)));
  alignas(16) int out[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), whole);
  return makePixel(a, out[0], out[1], out[2]);
}

#if defined(__x86_64__)
#define KD_AVX2_PAIR __attribute__((target("avx2"), always_inline)) inline

// The entries at offset from the cells of two pixels, the first pixel's in the low half.
KD_AVX2_PAIR __m256 pairAt(const float* first, const float* second, int offset) {
  return _mm256_set_m128(_mm_loadu_ps(second + offset), _mm_loadu_ps(first + offset));
}

KD_AVX2_PAIR __m256 pairBetween(__m256 from, __m256 to, __m256 f) {
  return _mm256_add_ps(from, _mm256_mul_ps(_mm256_sub_ps(to, from), f));
}

// The two pixels' values between the entries at offset and offset + step, by fraction f.
KD_AVX2_PAIR __m256 pairAlong(const float* first, const float* second, int offset, int step, __m256 f) {
  return pairBetween(pairAt(first, second, offset), pairAt(first, second, offset + step), f);
}

KD_AVX2_PAIR __m256 pairOf(float first, float second) {
  return _mm256_set_m128(_mm_set1_ps(second), _mm_set1_ps(first));
}

// lookUp on two pixels of alpha above 0, one in each half of an AVX register: each lane does the
// operations of the one-pixel form in its order.
__attribute__((target("avx2"))) void lookUpPair(const LookupPass& pass, quint32* p, int a0, int a1) {
  Coordinate at0[3], at1[3];
  placesOf(pass, p[0], a0, at0);
  placesOf(pass, p[1], a1, at1);
  const float* c0 = pass.table + at0[0].offset + at0[1].offset + at0[2].offset;
  const float* c1 = pass.table + at1[0].offset + at1[1].offset + at1[2].offset;
  const int sr = pass.step[0], sg = pass.step[1], sb = pass.step[2];
  const __m256 fr = pairOf(at0[0].fraction, at1[0].fraction), fg = pairOf(at0[1].fraction, at1[1].fraction);
  const __m256 g0 = pairBetween(pairAlong(c0, c1, 0, sr, fr), pairAlong(c0, c1, sg, sr, fr), fg);
  const __m256 g1 = pairBetween(pairAlong(c0, c1, sb, sr, fr), pairAlong(c0, c1, sb + sg, sr, fr), fg);
  const __m256 value = pairBetween(g0, g1, pairOf(at0[2].fraction, at1[2].fraction));
  const __m256 top = pairOf(float(a0), float(a1));
  const __m256 kept = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(value, top), _mm256_setzero_ps()), top);
  alignas(32) int out[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), _mm256_cvttps_epi32(_mm256_add_ps(kept, _mm256_set1_ps(0.5f))));
  p[0] = makePixel(a0, out[0], out[1], out[2]);
  p[1] = makePixel(a1, out[4], out[5], out[6]);
}
#undef KD_AVX2_PAIR

// lookUpRow with pairs of visible pixels two at a time.
__attribute__((target("avx2"))) void lookUpRowInPairs(const LookupPass& pass, quint32* row, int width) {
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const int a0 = pixelAlpha(row[x]), a1 = pixelAlpha(row[x + 1]);
    if (a0 != 0 && a1 != 0) {
      lookUpPair(pass, row + x, a0, a1);
      continue;
    }
    if (a0 != 0) row[x] = lookUp(pass, row[x], a0);
    if (a1 != 0) row[x + 1] = lookUp(pass, row[x + 1], a1);
  }
  if (x < width && pixelAlpha(row[x]) != 0) row[x] = lookUp(pass, row[x], pixelAlpha(row[x]));
}
#endif

// Every pixel looked up on its own: on camera pictures a pixel seldom repeats its left neighbour.
void lookUpRow(const LookupPass& pass, quint32* row, int width) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    lookUpRowInPairs(pass, row, width);
    return;
  }
#endif
  for (int x = 0; x < width; ++x) {
    const int a = pixelAlpha(row[x]);
    if (a != 0) row[x] = lookUp(pass, row[x], a);
  }
}

}  // namespace

PackedLut packedLut(const Lut3d& lut) {
  PackedLut out;
  if (!lut.isUsable()) return out;
  out.size = lut.size;
  const size_t entries = size_t(lut.size) * size_t(lut.size) * size_t(lut.size);
  out.values.assign(entries * 4, 0.0f);
  for (size_t i = 0; i < entries; ++i)
    for (size_t c = 0; c < 3; ++c) out.values[4 * i + c] = lut.values[3 * i + c];
  return out;
}

void applyPackedLut(QImage& picture, const PackedLut& lut) {
  if (picture.isNull() || lut.size < 2) return;
  toPremultipliedArgb(picture);
  const LookupPass pass(lut);
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const int width = picture.width();
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) lookUpRow(pass, reinterpret_cast<quint32*>(bits + y * stride), width);
  });
}

}  // namespace kd
