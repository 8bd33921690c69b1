/*
 * Smooths an image with a row filter that runs twice, the second time on the transposed result, so
 * columns are filtered as rows. denoiseImage turns the strengths into weight tables and window
 * radii, then runs four steps in row bands, each reading what the step before wrote, so their
 * order is fixed. Within a band, denoiseRowPass splits a row into float channels in a RowChannels
 * scratch and filters pixels one, four or eight at a time. These forms are written as the same
 * float operations in the same order, so that a pixel's value does not depend on which one handles
 * it; a change to one belongs in all three.
 */
#include "render/denoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Entry 0 is exp(0) = 1, which the filters rely on for a pixel's weight with itself. With sigma
// 30, entry 30 is exp(-0.5), about 0.61. Sigma must not be 0: entry 0 would become 0/0.
template <size_t N>
void fillGaussian(std::array<float, N>& table, double sigma) {
  for (size_t d = 0; d < N; ++d) {
    // d is unsigned, so it is converted to double before the minus sign; negating it first would
    // wrap around.
    table[d] = static_cast<float>(std::exp(-double(d) * double(d) / (2.0 * sigma * sigma)));
  }
}

// lround(v) clamped to 0..hi for v below 2^23 without the library call: v - trunc(v) is exact there.
inline int roundChannel(float v, int hi) {
  // Written as a negated comparison so that NaN also ends here as 0. Values between -0.5 and 0
  // pass on and truncate to 0.
  if (!(v > -0.5f)) return 0;
  const int i = static_cast<int>(v);
  // The remainder is compared rather than adding 0.5 before truncating: for the float just below
  // 0.5 that sum rounds up to 1.0 and would give 1 instead of 0. 2.5 has remainder 0.5 and becomes
  // 3.
  const int r = v - static_cast<float>(i) >= 0.5f ? i + 1 : i;
  return r > hi ? hi : r;
}

// One row's channels as floats, their luma and rounded luma, and the two colour offsets from it.
// With the eight-pixel lanes also the weights of the pairs of pixels j apart (a pair's weight does not
// depend on which of the two is filtered): lumaPairs[(j - 1) * width + k] for pixels k and k + j.
struct RowChannels {
  // The offsets are blue - luma and red - luma. Green needs none: with the luma and these two
  // known, green is fixed as well.
  std::vector<float> red, green, blue, luma, blueOffset, redOffset;
  std::vector<int> lumaIndex;
  // The constructor leaves these empty; fillPairWeights sizes them. The last j entries of the
  // block for distance j belong to no pair and must not be read as weights.
  std::vector<float> lumaPairs, colourPairs;
  explicit RowChannels(size_t w)
      : red(w), green(w), blue(w), luma(w), blueOffset(w), redOffset(w), lumaIndex(w) {}
};

// The luma weight and the colour weight of pixels k and l, as denoisedPixel takes them.
inline float lumaPairWeight(const RowChannels& c, int k, int l, const DenoiseTables& tables) {
  // Rounded lumas lie in 0..255, so the difference stays within the 256 entries.
  return tables.luma[static_cast<size_t>(std::abs(c.lumaIndex[l] - c.lumaIndex[k]))];
}
inline float colourPairWeight(const RowChannels& c, int k, int l, const DenoiseTables& tables) {
  // The sum of both offset differences, rounded to the nearest whole number by adding 0.5 and
  // truncating. It can pass the end of the table: opaque magenta against pure green differs by
  // about 299.4 in each offset, giving 599, which is cut to 510.
  const int e = static_cast<int>(std::abs(c.blueOffset[l] - c.blueOffset[k]) + std::abs(c.redOffset[l] - c.redOffset[k]) + 0.5f);
  return tables.colourLuma[static_cast<size_t>(std::abs(c.lumaIndex[l] - c.lumaIndex[k]))] *
         tables.colour[static_cast<size_t>(std::min(e, 510))];
}

// The filtered pixel k of a row of width pixels, with windows clamped to the row.
inline quint32 denoisedPixel(const RowChannels& c, int k, int width, quint32 in, int lumaRadius,
                             int colourRadius, const DenoiseTables& tables) {
  // A radius of 0 means this half of the filter is off and the pixel's own luma is kept.
  float yBar = c.luma[k];
  if (lumaRadius > 0) {
    float sum = 0.0f, weight = 0.0f;
    const int lo = std::max(0, k - lumaRadius), hi = std::min(width - 1, k + lumaRadius);
    for (int l = lo; l <= hi; ++l) {
      const float u = lumaPairWeight(c, k, l, tables);
      sum += u * c.luma[l];
      weight += u;
    }
    // Never a division by zero: the window contains k itself, whose weight is 1. Dividing by the
    // sum of weights also makes up for the taps missing at the row's ends.
    yBar = sum / weight;
  }
  float rBar = c.red[k], gBar = c.green[k], bBar = c.blue[k];
  if (colourRadius > 0) {
    float sr = 0.0f, sg = 0.0f, sb = 0.0f, weight = 0.0f;
    const int lo = std::max(0, k - colourRadius), hi = std::min(width - 1, k + colourRadius);
    for (int l = lo; l <= hi; ++l) {
      const float v = colourPairWeight(c, k, l, tables);
      sr += v * c.red[l];
      sg += v * c.green[l];
      sb += v * c.blue[l];
      weight += v;
    }
    rBar = sr / weight;
    gBar = sg / weight;
    bBar = sb / weight;
  }
  // Gives the averaged colour the averaged brightness. The three factors add up to 1, so adding o
  // to each channel moves the luma by o. For a colour average of (100, 50, 20) the luma is 61.53;
  // with yBar 70, o is 8.47 and the pixel becomes (108, 58, 28).
  const float o = yBar - (0.299f * rBar + 0.587f * gBar + 0.114f * bBar);
  // Alpha is not filtered. It is the upper limit of each channel, because a premultiplied colour
  // may not exceed its alpha.
  const int a = pixelAlpha(in);
  return makePixel(a, roundChannel(rBar + o, a), roundChannel(gBar + o, a), roundChannel(bBar + o, a));
}

#if defined(__SSE2__)

// -0.0f has only the sign bit set, so the and-not clears the sign and keeps the magnitude.
inline __m128 absolute(__m128 v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

// SSE2 has no absolute value for 32-bit integers. sign is all ones in negative lanes, where xor
// and subtraction negate the number: -3 xor -1 is 2, and 2 - (-1) is 3. Other lanes pass
// unchanged.
inline __m128i absoluteDifference(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi32(a, b);
  const __m128i sign = _mm_srai_epi32(d, 31);
  return _mm_sub_epi32(_mm_xor_si128(d, sign), sign);
}

// Table entries at four indices.
template <size_t N>
inline __m128 gathered(const std::array<float, N>& table, __m128i indices) {
  // SSE2 has no gather instruction, so the indices go through memory and are looked up singly. The
  // aligned store needs the alignas.
  alignas(16) int i[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(i), indices);
  return _mm_setr_ps(table[size_t(i[0])], table[size_t(i[1])], table[size_t(i[2])], table[size_t(i[3])]);
}

// denoisedPixel for the four pixels k..k+3 whose windows lie inside the row: one lane each, every
// lane through the same operations in the same order.
inline void denoisedFour(const RowChannels& c, int k, const quint32* in, quint32* out, int lumaRadius,
                         int colourRadius, const DenoiseTables& tables) {
  const auto load = [](const std::vector<float>& v, int at) { return _mm_loadu_ps(v.data() + at); };
  const auto loadIndex = [&c](int at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.lumaIndex.data() + at));
  };
  const __m128i yk = loadIndex(k);
  __m128 yBar = load(c.luma, k);
  if (lumaRadius > 0) {
    __m128 sum = _mm_setzero_ps(), weight = _mm_setzero_ps();
    // l is the neighbour of the first lane; lane i reads pixel l + i for target k + i, so all four
    // windows slide together. The loads are unchecked: the caller guarantees k - radius >= 0 and k
    // + 3 + radius < width.
    for (int l = k - lumaRadius; l <= k + lumaRadius; ++l) {
      const __m128 u = gathered(tables.luma, absoluteDifference(loadIndex(l), yk));
      sum = _mm_add_ps(sum, _mm_mul_ps(u, load(c.luma, l)));
      weight = _mm_add_ps(weight, u);
    }
    yBar = _mm_div_ps(sum, weight);
  }
  __m128 rBar = load(c.red, k), gBar = load(c.green, k), bBar = load(c.blue, k);
  if (colourRadius > 0) {
    const __m128 cbk = load(c.blueOffset, k), crk = load(c.redOffset, k);
    const __m128i limit = _mm_set1_epi32(510);
    __m128 sr = _mm_setzero_ps(), sg = _mm_setzero_ps(), sb = _mm_setzero_ps(), weight = _mm_setzero_ps();
    for (int l = k - colourRadius; l <= k + colourRadius; ++l) {
      const __m128 distance = _mm_add_ps(_mm_add_ps(absolute(_mm_sub_ps(load(c.blueOffset, l), cbk)),
                                                    absolute(_mm_sub_ps(load(c.redOffset, l), crk))),
                                         _mm_set1_ps(0.5f));
      __m128i e = _mm_cvttps_epi32(distance);
      // SSE2 lacks a 32-bit integer minimum, so a comparison mask picks 510 where e is larger and
      // e elsewhere.
      const __m128i over = _mm_cmpgt_epi32(e, limit);
      e = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, e));
      const __m128 v = _mm_mul_ps(gathered(tables.colourLuma, absoluteDifference(loadIndex(l), yk)),
                                  gathered(tables.colour, e));
      sr = _mm_add_ps(sr, _mm_mul_ps(v, load(c.red, l)));
      sg = _mm_add_ps(sg, _mm_mul_ps(v, load(c.green, l)));
      sb = _mm_add_ps(sb, _mm_mul_ps(v, load(c.blue, l)));
      weight = _mm_add_ps(weight, v);
    }
    rBar = _mm_div_ps(sr, weight);
    gBar = _mm_div_ps(sg, weight);
    bBar = _mm_div_ps(sb, weight);
  }
  const __m128 mixed =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.299f), rBar), _mm_mul_ps(_mm_set1_ps(0.587f), gBar)),
                 _mm_mul_ps(_mm_set1_ps(0.114f), bBar));
  const __m128 o = _mm_sub_ps(yBar, mixed);
  alignas(16) float r[4], g[4], b[4];
  _mm_store_ps(r, _mm_add_ps(rBar, o));
  _mm_store_ps(g, _mm_add_ps(gBar, o));
  _mm_store_ps(b, _mm_add_ps(bBar, o));
  // Each pixel has its own alpha as the limit, so rounding and packing go through the one-pixel
  // code.
  for (int i = 0; i < 4; ++i) {
    const int a = pixelAlpha(in[k + i]);
    out[k + i] = makePixel(a, roundChannel(r[i], a), roundChannel(g[i], a), roundChannel(b[i], a));
  }
}

#endif

#if defined(__x86_64__)
// The target attribute lets these functions use AVX2 while the rest of the program is built for a
// lower level. Helpers marked this way can be inlined only into functions that also have the AVX2
// target, and those may run only after the processor check.
#define KD_AVX2 __attribute__((target("avx2"), always_inline)) inline

KD_AVX2 __m256 absoluteEight(__m256 v) {
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
}

KD_AVX2 __m256 loadEight(const std::vector<float>& v, int at) {
  return _mm256_loadu_ps(v.data() + at);
}

// roundChannel on eight lanes, each against its own limit.
KD_AVX2 __m256i roundedEight(__m256 v, __m256i hi) {
  // The ordered comparison is false for NaN, so such lanes are masked to 0 at the end, as are
  // lanes at or below -0.5.
  const __m256i inside = _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_set1_ps(-0.5f), _CMP_GT_OQ));
  const __m256i whole = _mm256_cvttps_epi32(v);
  const __m256 rest = _mm256_sub_ps(v, _mm256_cvtepi32_ps(whole));
  const __m256i up = _mm256_castps_si256(_mm256_cmp_ps(rest, _mm256_set1_ps(0.5f), _CMP_GE_OQ));
  // A true comparison is -1 as an integer, so subtracting up adds one to the lanes that round up.
  return _mm256_and_si256(inside, _mm256_min_epi32(_mm256_sub_epi32(whole, up), hi));
}

// The channels of the first pixels of a row, eight a register, each lane through the operations
// of the one-pixel form in order: returns how many (the width rounded down to eight).
__attribute__((target("avx2"))) int channelsEights(const quint32* in, int width, RowChannels& c) {
  const __m256i byte = _mm256_set1_epi32(0xFF);
  const __m256 wr = _mm256_set1_ps(0.299f), wg = _mm256_set1_ps(0.587f), wb = _mm256_set1_ps(0.114f);
  // For width 20 this is 16; the caller computes the remaining four pixels itself.
  const int count = width / 8 * 8;
  for (int k = 0; k < count; k += 8) {
    const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), byte));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), byte));
    const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(p, byte));
    const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(wr, r), _mm256_mul_ps(wg, g)), _mm256_mul_ps(wb, b));
    _mm256_storeu_ps(c.red.data() + k, r);
    _mm256_storeu_ps(c.green.data() + k, g);
    _mm256_storeu_ps(c.blue.data() + k, b);
    _mm256_storeu_ps(c.luma.data() + k, luma);
    // Truncation after adding 0.5 rounds to nearest because luma is not negative.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(c.lumaIndex.data() + k),
                        _mm256_cvttps_epi32(_mm256_add_ps(luma, _mm256_set1_ps(0.5f))));
    _mm256_storeu_ps(c.blueOffset.data() + k, _mm256_sub_ps(b, luma));
    _mm256_storeu_ps(c.redOffset.data() + k, _mm256_sub_ps(r, luma));
  }
  return count;
}

// The pair weights of RowChannels for pixels j apart: the pairs whose both pixels lie in the row,
// eight a register, each lane through the operations of lumaPairWeight or colourPairWeight in order
// (colourWeight holds their products); the rest one by one.
__attribute__((target("avx2"))) void fillPairWeights(RowChannels& c, int width, int lumaRadius, int colourRadius,
                                                     const DenoiseTables& tables) {
  const size_t w = size_t(width);
  // The scratch is reused for each row of a band, so from the second row on the size already fits
  // and nothing is allocated. A radius of 0 leaves its table empty.
  c.lumaPairs.resize(size_t(lumaRadius) * w);
  c.colourPairs.resize(size_t(colourRadius) * w);
  const int* lumaIndex = c.lumaIndex.data();
  for (int j = 1; j <= lumaRadius; ++j) {
    float* out = c.lumaPairs.data() + size_t(j - 1) * w;
    int k = 0;
    // The last lane pairs k + 7 with k + 7 + j, which must still be in the row. With width 20 and
    // j = 3, blocks start at 0 and 8, and the single pair left, 16 with 19, goes to the loop
    // below.
    for (; k + 7 + j <= width - 1; k += 8) {
      const __m256i d = _mm256_abs_epi32(_mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaIndex + k + j)),
                                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaIndex + k))));
      // The scale 4 is the size of a float in bytes, turning table indices into byte offsets.
      _mm256_storeu_ps(out + k, _mm256_i32gather_ps(tables.luma.data(), d, 4));
    }
    for (; k + j <= width - 1; ++k) out[k] = lumaPairWeight(c, k, k + j, tables);
  }
  const __m256i limit = _mm256_set1_epi32(510);
  for (int j = 1; j <= colourRadius; ++j) {
    float* out = c.colourPairs.data() + size_t(j - 1) * w;
    int k = 0;
    for (; k + 7 + j <= width - 1; k += 8) {
      const __m256 distance = _mm256_add_ps(
          _mm256_add_ps(absoluteEight(_mm256_sub_ps(loadEight(c.blueOffset, k + j), loadEight(c.blueOffset, k))),
                        absoluteEight(_mm256_sub_ps(loadEight(c.redOffset, k + j), loadEight(c.redOffset, k)))),
          _mm256_set1_ps(0.5f));
      const __m256i e = _mm256_min_epi32(_mm256_cvttps_epi32(distance), limit);
      const __m256i d = _mm256_abs_epi32(
          _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaIndex + k + j)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lumaIndex + k))));
      // d * 511 + e without a multiplication: shifting by 9 gives d * 512, from which d is taken
      // once. For d = 2 and e = 5 that is 1024 - 2 + 5 = 1027. The factor has to match the length
      // of the colour table.
      const __m256i at = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(d, 9), d), e);
      _mm256_storeu_ps(out + k, _mm256_i32gather_ps(tables.colourWeight.data(), at, 4));
    }
    for (; k + j <= width - 1; ++k) out[k] = colourPairWeight(c, k, k + j, tables);
  }
}

// The weight of pixel l for the eight pixels k..k+7 from the pair weights (centre: the weight of a
// pixel with itself).
KD_AVX2 __m256 pairWeightEight(const std::vector<float>& pairs, size_t width, int k, int l, __m256 centre) {
  // Pairs are stored under their left pixel. For k = 10 and l = 7 the distance is 3, so the
  // weights start at entry 7 of block 2; for l = 12 they start at entry 10 of block 1. The next
  // seven entries serve the other lanes, as both pixels move right together.
  if (l == k) return centre;
  return l < k ? _mm256_loadu_ps(pairs.data() + size_t(k - l - 1) * width + size_t(l))
               : _mm256_loadu_ps(pairs.data() + size_t(l - k - 1) * width + size_t(k));
}

// denoisedFour for the eight pixels k..k+7, their windows inside the row, with fillPairWeights'
// weights of the row.
__attribute__((target("avx2"))) void denoisedEight(const RowChannels& c, int k, const quint32* in, quint32* out,
                                                   int lumaRadius, int colourRadius, const DenoiseTables& tables) {
  // The channel vectors are as long as the row, so this is the same block length that
  // fillPairWeights used.
  const size_t w = c.luma.size();
  __m256 yBar = loadEight(c.luma, k);
  if (lumaRadius > 0) {
    const __m256 centre = _mm256_set1_ps(tables.luma[0]);
    __m256 sum = _mm256_setzero_ps(), weight = _mm256_setzero_ps();
    for (int l = k - lumaRadius; l <= k + lumaRadius; ++l) {
      const __m256 u = pairWeightEight(c.lumaPairs, w, k, l, centre);
      sum = _mm256_add_ps(sum, _mm256_mul_ps(u, loadEight(c.luma, l)));
      weight = _mm256_add_ps(weight, u);
    }
    yBar = _mm256_div_ps(sum, weight);
  }
  __m256 rBar = loadEight(c.red, k), gBar = loadEight(c.green, k), bBar = loadEight(c.blue, k);
  if (colourRadius > 0) {
    // Read only with a colour radius above 0, because denoiseImage leaves colourWeight empty
    // otherwise.
    const __m256 centre = _mm256_set1_ps(tables.colourWeight[0]);
    __m256 sr = _mm256_setzero_ps(), sg = _mm256_setzero_ps(), sb = _mm256_setzero_ps();
    __m256 weight = _mm256_setzero_ps();
    for (int l = k - colourRadius; l <= k + colourRadius; ++l) {
      const __m256 v = pairWeightEight(c.colourPairs, w, k, l, centre);
      sr = _mm256_add_ps(sr, _mm256_mul_ps(v, loadEight(c.red, l)));
      sg = _mm256_add_ps(sg, _mm256_mul_ps(v, loadEight(c.green, l)));
      sb = _mm256_add_ps(sb, _mm256_mul_ps(v, loadEight(c.blue, l)));
      weight = _mm256_add_ps(weight, v);
    }
    rBar = _mm256_div_ps(sr, weight);
    gBar = _mm256_div_ps(sg, weight);
    bBar = _mm256_div_ps(sb, weight);
  }
  const __m256 mixed = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.299f), rBar), _mm256_mul_ps(_mm256_set1_ps(0.587f), gBar)),
      _mm256_mul_ps(_mm256_set1_ps(0.114f), bBar));
  const __m256 o = _mm256_sub_ps(yBar, mixed);
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
  // The logical shift leaves the plain alpha 0..255 in each lane, ready to serve as the rounding
  // limit.
  const __m256i a = _mm256_srli_epi32(pixels, 24);
  const __m256i r = roundedEight(_mm256_add_ps(rBar, o), a);
  const __m256i g = roundedEight(_mm256_add_ps(gBar, o), a);
  const __m256i b = roundedEight(_mm256_add_ps(bBar, o), a);
  // Each channel is already within 0..alpha, so the shifted bytes cannot run into each other.
  const __m256i packed = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                                         _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packed);
}

#undef KD_AVX2
#endif

}  // namespace

// The non-const bits() makes the pixel data unshared. The returned pointer holds only while the
// image lives and does not get a new buffer.
ScanRows pixelRows(QImage& image) {
  return {image.bits(), image.bytesPerLine()};
}

void denoiseRowPass(int width, const ScanRows& source, const ScanRows& destination, int lumaRadius,
                    int colourRadius, const DenoiseTables& tables, int begin, int end) {
  // One scratch per call, so bands running at the same time share nothing they write.
  RowChannels c(static_cast<size_t>(width));
#if defined(__x86_64__)
  // Asked once per process; initialising a local static is thread-safe, so bands may get here
  // together.
  static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
  for (int y = begin; y < end; ++y) {
    const quint32* in = source.row(y);
    quint32* out = destination.row(y);
    int first = 0;
#if defined(__x86_64__)
    if (avx2) first = channelsEights(in, width, c);
#endif
    // Whatever channelsEights left over, or the whole row without AVX2. The channels of the entire
    // row must be ready before filtering, as windows look ahead.
    for (int k = first; k < width; ++k) {
      c.red[k] = float(pixelRed(in[k]));
      c.green[k] = float(pixelGreen(in[k]));
      c.blue[k] = float(pixelBlue(in[k]));
      c.luma[k] = 0.299f * c.red[k] + 0.587f * c.green[k] + 0.114f * c.blue[k];
      c.lumaIndex[k] = static_cast<int>(c.luma[k] + 0.5f);
      c.blueOffset[k] = c.blue[k] - c.luma[k];
      c.redOffset[k] = c.red[k] - c.luma[k];
    }
    int k = 0;
#if defined(__SSE2__)
    // Pixels whose windows both lie inside the row, four at a time.
    const int reach = std::max(lumaRadius, colourRadius);
    // These pixels have a window that starts before the row, so they need the clamping form. The
    // minimum with width covers rows shorter than the reach.
    for (; k < std::min(reach, width); ++k)
      out[k] = denoisedPixel(c, k, width, in[k], lumaRadius, colourRadius, tables);
#if defined(__x86_64__)
    if (avx2) {
      // Needs the finished lumaIndex and offsets of this row, and has to be repeated for each row
      // before denoisedEight reads the weights.
      fillPairWeights(c, width, lumaRadius, colourRadius, tables);
      // With width 20 and reach 4, pixels 0..3 are already done, this loop takes 4..11, the
      // four-pixel loop 12..15 and the last loop 16..19.
      for (; k + 7 + reach <= width - 1; k += 8) denoisedEight(c, k, in, out, lumaRadius, colourRadius, tables);
    }
#endif
    for (; k + 3 + reach <= width - 1; k += 4) denoisedFour(c, k, in, out, lumaRadius, colourRadius, tables);
#endif
    // The right edge, where windows are clamped again; without SSE2 this loop does the whole row.
    for (; k < width; ++k) out[k] = denoisedPixel(c, k, width, in[k], lumaRadius, colourRadius, tables);
  }
}

#if defined(__x86_64__)
namespace {

// The 8 x 8 block of pixels at source rows j..j+7, columns i..i+7 into destination rows i..i+7,
// columns j..j+7: eight loads, the register transpose, eight stores.
__attribute__((target("avx2"))) void transposeBlock(const ScanRows& source, const ScanRows& destination, int i,
                                                    int j) {
  // The pixels travel as floats only to use the float shuffles. No arithmetic touches them, so
  // their bits stay as they are.
  __m256 r[8];
  for (int k = 0; k < 8; ++k) r[k] = _mm256_loadu_ps(reinterpret_cast<const float*>(source.row(j + k) + i));
  __m256 t[8], u[8];
  // Interleaves neighbouring rows; the next loop joins these pairs into groups of four rows. Both
  // work within 128-bit halves, so afterwards u[k] has source column k in its lower half and
  // column k + 4 in its upper half.
  for (int k = 0; k < 8; k += 2) {
    t[k] = _mm256_unpacklo_ps(r[k], r[k + 1]);
    t[k + 1] = _mm256_unpackhi_ps(r[k], r[k + 1]);
  }
  for (int k = 0; k < 8; k += 4) {
    u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
    u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
    u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
    u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
  }
  // Joins rows 0..3 with rows 4..7: 0x20 takes both lower halves for column k, 0x31 both upper
  // halves for column k + 4.
  for (int k = 0; k < 4; ++k) {
    _mm256_storeu_ps(reinterpret_cast<float*>(destination.row(i + k) + j), _mm256_permute2f128_ps(u[k], u[k + 4], 0x20));
    _mm256_storeu_ps(reinterpret_cast<float*>(destination.row(i + k + 4) + j),
                     _mm256_permute2f128_ps(u[k], u[k + 4], 0x31));
  }
}

}  // namespace
#endif

void transposeImage(const ScanRows& source, const ScanRows& destination, int destinationWidth, int begin,
                    int end) {
  int i0 = begin;
#if defined(__x86_64__)
  // Whole 8 x 8 blocks through the registers, the columns past the last whole block one by one.
  if (__builtin_cpu_supports("avx2")) {
    const int blocks = destinationWidth / 8 * 8;
    // A band need not be a multiple of eight rows. Of 20 rows, two strips of eight are done here
    // and i0 hands the last four to the plain loop below.
    for (; i0 + 8 <= end; i0 += 8) {
      for (int j = 0; j < blocks; j += 8) transposeBlock(source, destination, i0, j);
      for (int j = blocks; j < destinationWidth; ++j) {
        const quint32* in = source.row(j);
        for (int i = i0; i < i0 + 8; ++i) destination.row(i)[j] = in[i];
      }
    }
  }
#endif
  // Eight destination rows at a time, so that each source row gives one run of eight pixels and
  // the eight rows being written stay in the cache.
  for (; i0 < end; i0 += 8) {
    const int i1 = std::min(i0 + 8, end);
    for (int j = 0; j < destinationWidth; ++j) {
      const quint32* in = source.row(j);
      for (int i = i0; i < i1; ++i) destination.row(i)[j] = in[i];
    }
  }
}

void denoiseImage(QImage& image, double luma, double chroma, double radius) {
  if (image.isNull()) return;
  // Comes before the test for zero strengths, so the caller gets the premultiplied format even
  // when nothing is filtered.
  toPremultipliedArgb(image);
  const double ls = clampFinite(luma, 0.0, 1.0);
  const double cs = clampFinite(chroma, 0.0, 1.0);
  if (ls <= 0.0 && cs <= 0.0) return;
  const int r = std::max(1, static_cast<int>(std::lround(clampFinite(radius, 0.0, 1e6))));
  // A strength of 0 switches its half off through the radius. The colour window is twice as wide:
  // r = 3 averages up to 7 pixels for luma and 13 for colour.
  const int lumaRadius = ls > 0.0 ? r : 0;
  const int colourRadius = cs > 0.0 ? 2 * r : 0;
  DenoiseTables tables;
  // Strength 0.5 gives sigma 15. The floor of 0.01 avoids a division by zero at strength 0. The
  // colourLuma table needs no floor, as its sigma is at least 12.
  fillGaussian(tables.luma, std::max(0.01, 30.0 * ls));
  fillGaussian(tables.colourLuma, 40.0 * cs + 12.0);
  fillGaussian(tables.colour, std::max(0.01, 80.0 * cs));
  // The products fill 256 * 511 floats, so they are computed once per call and only if colour is
  // filtered.
  if (colourRadius > 0) {
    tables.colourWeight.resize(tables.colourLuma.size() * tables.colour.size());
    for (size_t d = 0; d < tables.colourLuma.size(); ++d) {
      for (size_t e = 0; e < tables.colour.size(); ++e)
        tables.colourWeight[d * tables.colour.size() + e] = tables.colourLuma[d] * tables.colour[e];
    }
  }

  const int w = image.width();
  const int h = image.height();
  // The new images start with undefined pixels; the steps below write each of them before it is
  // read. The two middle ones have width and height swapped.
  QImage pass1(w, h, QImage::Format_ARGB32_Premultiplied);
  QImage transposed(h, w, QImage::Format_ARGB32_Premultiplied);
  QImage pass2(h, w, QImage::Format_ARGB32_Premultiplied);
  const ScanRows source = pixelRows(image);
  const ScanRows rows1 = pixelRows(pass1);
  const ScanRows rowsT = pixelRows(transposed);
  const ScanRows rows2 = pixelRows(pass2);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    denoiseRowPass(w, source, rows1, lumaRadius, colourRadius, tables, begin, end);
  });
  runInRowBands(w, kRowsPerBand, [&](int begin, int end) { transposeImage(rows1, rowsT, h, begin, end); });
  // The rows here are the image's columns, so the row length is h and there are w of them.
  runInRowBands(w, kRowsPerBand, [&](int begin, int end) {
    denoiseRowPass(h, rowsT, rows2, lumaRadius, colourRadius, tables, begin, end);
  });
  // pass1 is free to be overwritten: its first content was already used up by the transposition
  // above.
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) { transposeImage(rows2, rows1, w, begin, end); });
  image = pass1;
}

}  // namespace kd
