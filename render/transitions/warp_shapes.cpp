// The warp pack's polar kinds ("portal", "planet_wrap", "kaleido_spin") and "glass_blob".

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "render/effects/opaque_lanes.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"
#include "render/transitions/fast_math.h"
#include "render/transitions/polar_map.h"
#include "render/transitions/transition_rows.h"
#include "render/transitions/warp_sampling.h"
#include "render/transitions/warp_transitions.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// Runs pixel(x, y) for every pixel of a new picture of the size, in row bands.
template <typename Pixel>
QImage perPixel(QSize size, const Pixel& pixel) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = size.width();
  runInRowBands(size.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
  });
  return out;
}

// Both pictures sampled at one point and mixed with weight k on T; one picture alone at 0 and 256.
[[gnu::always_inline]] inline quint32 mixedSample(const warp::Source& F, const warp::Source& T, int k, double sx, double sy) {
  if (k <= 0) return warp::sample(F, sx, sy);
  if (k >= 256) return warp::sample(T, sx, sy);
  return laneBlend(warp::sample(F, sx, sy), warp::sample(T, sx, sy), k);
}

}  // namespace

QImage renderPortal(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double s = smoothStep(p);
  const double fade = 1.0 - smoothStep((p - 0.82) / 0.18);
  const double ringW = 0.5 + 0.028 * std::min(W, H) * fade;
  const double rmax = 0.5 * std::hypot(W, H) + 5.0 * ringW;
  const double rp = std::pow(smoothStep((p - 0.04) / 0.9), 1.3) * rmax;
  const double rot = 3.0 * kPi * p;
  const double A = 2.2 * (1.0 - s);
  const double z = 1.0 / (1.0 + 0.2 * (1.0 - s));
  const auto turn = [&](double rho) {
    const double g = std::min(1.0, rp > 1.0 ? rho / rp : rho);
    return A * g * g;
  };
  const std::vector<float> C = warp::radialTable(W, H, [&](double rho) { return std::cos(turn(rho)); });
  const std::vector<float> S = warp::radialTable(W, H, [&](double rho) { return std::sin(turn(rho)); });
  const std::vector<float> P = warp::radialTable(W, H, [&](double rho) {
    if (rho <= rp) return 1.0;
    const double q = rho + 2.5 * ringW * std::exp(-(rho - rp) / (4.0 * ringW));
    return rho > 1.0 ? q / rho : q;
  });
  // The ring's shade around the circle, 0.7 + 0.3 sin(9 phi - 4 rot) sin(4 phi + 2.5 rot), from a
  // table in steps of 2 pi / 8192, linear between them: off by under 1e-4, a 50th of a step of light.
  constexpr int kShadeSteps = 8192;
  std::vector<double> shade(kShadeSteps + 2);
  for (int i = 0; i < kShadeSteps + 2; ++i) {
    const double phi = -kPi + 2.0 * kPi * i / kShadeSteps;
    shade[static_cast<size_t>(i)] = 0.7 + 0.3 * std::sin(9.0 * phi - 4.0 * rot) * std::sin(4.0 * phi + 2.5 * rot);
  }
  const auto ringShade = [&](double phi) {
    const double j = std::clamp((phi + kPi) * (kShadeSteps / (2.0 * kPi)), 0.0, kShadeSteps + 0.0);
    const auto i = static_cast<size_t>(j);
    return shade[i] + (shade[i + 1] - shade[i]) * (j - static_cast<double>(i));
  };
  const warp::Source F(from), T(to);
  const std::shared_ptr<const PolarMap> polar = polarMap(from.size());
  const double perRing = 1.0 / ringW;
  QImage out = perPixel(from.size(), [&](int x, int y) {
    const PolarMap::Line& row = polar->rows()[static_cast<size_t>(y)];
    const PolarMap::Line& column = polar->columns()[static_cast<size_t>(x)];
    const double dx = column.offset, dy = row.offset;
    const double r = polar->radius(row, column);
    quint32 px;
    if (r < rp) {
      const double c = warp::radialLookup(C, r), sn = warp::radialLookup(S, r);
      px = warp::sample(T, (c * dx - sn * dy) * z + W / 2 - 0.5, (dx * sn + dy * c) * z + H / 2 - 0.5);
    } else {
      const double q = warp::radialLookup(P, r);
      px = warp::sample(F, q * dx + W / 2 - 0.5, q * dy + H / 2 - 0.5);
    }
    const double a = (r - rp) * perRing;
    if (std::abs(a) < 4.0) {
      const double I = ringShade(polar->angle(row, column)) * fast::expNegative(-a * a) * 2.2 +
                       0.6 * fast::expNegative(-0.9 * std::abs(a));
      px = addLightWithinAlpha(px, I * 255.0, I * 175.0, I * 70.0);
    }
    return px;
  });
  if (rp > 1.0 && ringW > 1.0) {
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (std::uint32_t i = 0; i < 56; ++i) {
      const double K = std::fmod(cellHash(i, 41) + 3.0 * p, 1.0);
      const double d = rp + ringW * (1.0 + 7.0 * K);
      const double rs = 0.6 + 0.32 * ringW * (1.0 - K);
      const double beta = (0.5 + 0.5 * cellHash(i, 47)) * rot + 2.0 * kPi * cellHash(i, 43);
      painter.setBrush(QColor(255, 220, 140, static_cast<int>(std::floor(230.0 * (1.0 - K)))));
      painter.drawEllipse(QPointF(W / 2 + std::cos(beta) * d, H / 2 + std::sin(beta) * d), rs, rs);
    }
  }
  return out;
}

namespace {

#if defined(__x86_64__)
// MirrorFold on four finite coordinates, its operations in its order.
__attribute__((target("avx2"), always_inline)) inline __m256d foldLanes(const warp::MirrorFold& fold, __m256d c) {
  const __m256d a = _mm256_andnot_pd(_mm256_set1_pd(-0.0), c);
  const __m256d span = _mm256_set1_pd(fold.span), last = _mm256_set1_pd(fold.L - 1.0);
  __m256d folded = _mm256_sub_pd(a, _mm256_mul_pd(span, _mm256_floor_pd(_mm256_mul_pd(a, _mm256_set1_pd(fold.perSpan)))));
  folded = _mm256_blendv_pd(folded, _mm256_sub_pd(span, folded), _mm256_cmp_pd(folded, last, _CMP_GT_OQ));
  // std::clamp(v, 0, L - 1): 0 below 0, L - 1 above it, else v (a -0 stays -0, as in clamp).
  folded = _mm256_blendv_pd(folded, _mm256_setzero_pd(), _mm256_cmp_pd(folded, _mm256_setzero_pd(), _CMP_LT_OQ));
  return _mm256_blendv_pd(folded, last, _mm256_cmp_pd(last, folded, _CMP_LT_OQ));
}
#endif

// What every row of a planet_wrap frame shares.
struct PlanetRow {
  double H, R0, sigma, perSpan, halfW;
};

// The source positions of the left half of a planet_wrap row at offset dy from the planet's centre
// (columns x at dx[x], their angles phi[x]) and of the mirrored right half: sy[x] for both, sxLeft[x]
// and sxRight[x] for column x and column w - 1 - x.
void planetColumns(const PlanetRow& k, const warp::MirrorFold& foldX, const double* dx, double dy, const double* phi,
                   int n, double* sy, double* sxLeft, double* sxRight) {
  for (int x = 0; x < n; ++x) {
    sy[x] = k.H - (std::sqrt(dx[x] * dx[x] + dy * dy) - k.R0) - 0.5;
    sxLeft[x] = foldX((phi[x] + k.sigma) * k.perSpan + k.halfW - 0.5);
    sxRight[x] = foldX((-phi[x] + k.sigma) * k.perSpan + k.halfW - 0.5);
  }
}

#if defined(__x86_64__)
// planetColumns four columns at a time (AVX2 without fused multiply-add, its operations in its order).
__attribute__((target("avx2"))) void planetColumnsAvx2(const PlanetRow& k, const warp::MirrorFold& foldX,
                                                      const double* dx, double dy, const double* phi, int n,
                                                      double* sy, double* sxLeft, double* sxRight) {
  const __m256d H = _mm256_set1_pd(k.H), R0 = _mm256_set1_pd(k.R0), half = _mm256_set1_pd(0.5);
  const __m256d dy2 = _mm256_set1_pd(dy * dy), sigma = _mm256_set1_pd(k.sigma);
  const __m256d perSpan = _mm256_set1_pd(k.perSpan), halfW = _mm256_set1_pd(k.halfW);
  const __m256d sign = _mm256_set1_pd(-0.0);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m256d d = _mm256_loadu_pd(dx + x), a = _mm256_loadu_pd(phi + x);
    const __m256d r = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(d, d), dy2));
    _mm256_storeu_pd(sy + x, _mm256_sub_pd(_mm256_sub_pd(H, _mm256_sub_pd(r, R0)), half));
    const __m256d left = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(a, sigma), perSpan), halfW);
    const __m256d right = _mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_xor_pd(a, sign), sigma), perSpan), halfW);
    _mm256_storeu_pd(sxLeft + x, foldLanes(foldX, _mm256_sub_pd(left, half)));
    _mm256_storeu_pd(sxRight + x, foldLanes(foldX, _mm256_sub_pd(right, half)));
  }
  planetColumns(k, foldX, dx + x, dy, phi + x, n - x, sy + x, sxLeft + x, sxRight + x);
}
#endif

}  // namespace

QImage renderPlanetWrap(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const bool first = p < 0.5;
  const double m = first ? p / 0.45 : (1.0 - p) / 0.45;
  if (m < 0.0) return (first ? from : to).copy();
  const double g = smoothStep(m);
  if (g < 0.0001) return (first ? from : to).copy();
  const double span = 2.0 * kPi * g;
  const double R0 = (1.0 - 0.6 * g) * W / span;
  const double cy = R0 + H - (0.4 * W / (2.0 * kPi) + 0.5 * H) * g;
  const double sigma = (smoothStep(p) - 0.5) * 1.2 * kPi * g;
  const double cf = smoothStep((p - 0.46) / 0.08);
  // Only one picture shows outside the crossfade window.
  const int k = first && cf <= 0.0 ? 0 : !first && cf >= 1.0 ? 256 : warp::weightOf(cf);
  const warp::Source F(from), T(to);
  const int w = from.width();
  // Reciprocals and the fold's multiplication for the divisions of every pixel.
  const double perSpan = W / span;
  const warp::MirrorFold foldX(w);
  // Column x and its mirror w - 1 - x lie at dx and exactly -dx: one atan2 and one square root serve
  // both (atan2 is odd in its first argument).
  const int n = (w + 1) / 2;
  const PlanetRow planet{H, R0, sigma, perSpan, W / 2};
  std::vector<double> dx(static_cast<size_t>(n));
  for (int x = 0; x < n; ++x) dx[static_cast<size_t>(x)] = x + 0.5 - W / 2;
#if defined(__x86_64__)
  const bool avx2 = hasAvx2() && w > 1;
#endif
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<double> phi(dx.size()), sy(dx.size()), left(dx.size()), right(dx.size());
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      const double dy = y + 0.5 - cy;
      for (size_t x = 0; x < dx.size(); ++x) phi[x] = std::atan2(dx[x], -dy);
#if defined(__x86_64__)
      if (avx2)
        planetColumnsAvx2(planet, foldX, dx.data(), dy, phi.data(), n, sy.data(), left.data(), right.data());
      else
#endif
        planetColumns(planet, foldX, dx.data(), dy, phi.data(), n, sy.data(), left.data(), right.data());
      for (int x = 0; x < n; ++x) {
        const auto i = static_cast<size_t>(x);
        row[x] = mixedSample(F, T, k, left[i], sy[i]);
        if (w - 1 - x != x) row[w - 1 - x] = mixedSample(F, T, k, right[i], sy[i]);
      }
    }
  });
  return out;
}

namespace {

// What every pixel of one kaleido_spin frame shares: the zoom, the turn, the pull towards the
// mirrored copy, the centre and the cos and sin tables of the folded angle.
struct KaleidoFrame {
  static constexpr int kSteps = 4096;
  double zoom, psi, f, halfW, halfH;
  const double* cosBeta;
  const double* sinBeta;
};

// The source position of a pixel at offset (dx, dy) from the centre, at radius r and angle a there.
void kaleidoPoint(const KaleidoFrame& k, const warp::MirrorFold& foldX, const warp::MirrorFold& foldY, double dx,
                  double dy, double r, double a, double* sx, double* sy) {
  const double rho = r * k.zoom;
  // The angle in eighths of a turn, folded into 0..1 (0 and 1 on the mirror lines).
  const double turns = (a + k.psi) * (4.0 / kPi);
  const double m = 2.0 * (turns - std::floor(turns));
  const double j = std::clamp(m <= 1.0 ? m : 2.0 - m, 0.0, 1.0) * KaleidoFrame::kSteps;
  const auto i = static_cast<size_t>(j);
  const double t = j - static_cast<double>(i);
  const double c = k.cosBeta[i] + (k.cosBeta[i + 1] - k.cosBeta[i]) * t;
  const double sn = k.sinBeta[i] + (k.sinBeta[i + 1] - k.sinBeta[i]) * t;
  *sx = foldX((rho * c - dx) * k.f + dx + k.halfW - 0.5);
  *sy = foldY((rho * sn - dy) * k.f + dy + k.halfH - 0.5);
}

#if defined(__x86_64__)
// The table's entries at four indices.
__attribute__((target("avx2"), always_inline)) inline __m256d tableLanes(const double* table, const int* at) {
  return _mm256_set_pd(table[at[3]], table[at[2]], table[at[1]], table[at[0]]);
}

// kaleidoPoint for n pixels of a row at offset dy, four at a time (AVX2 without fused multiply-add).
__attribute__((target("avx2"))) void kaleidoRowAvx2(const KaleidoFrame& k, const warp::MirrorFold& foldX,
                                                   const warp::MirrorFold& foldY, const double* dx, double dy,
                                                   const double* r, const double* a, int n, double* sx, double* sy) {
  const __m256d zoom = _mm256_set1_pd(k.zoom), psi = _mm256_set1_pd(k.psi), eighths = _mm256_set1_pd(4.0 / kPi);
  const __m256d two = _mm256_set1_pd(2.0), one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  const __m256d steps = _mm256_set1_pd(KaleidoFrame::kSteps), f = _mm256_set1_pd(k.f);
  const __m256d dyv = _mm256_set1_pd(dy), halfW = _mm256_set1_pd(k.halfW), halfH = _mm256_set1_pd(k.halfH);
  const __m256d half = _mm256_set1_pd(0.5);
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m256d rho = _mm256_mul_pd(_mm256_loadu_pd(r + x), zoom);
    const __m256d turns = _mm256_mul_pd(_mm256_add_pd(_mm256_loadu_pd(a + x), psi), eighths);
    const __m256d m = _mm256_mul_pd(two, _mm256_sub_pd(turns, _mm256_floor_pd(turns)));
    const __m256d folded = _mm256_blendv_pd(_mm256_sub_pd(two, m), m, _mm256_cmp_pd(m, one, _CMP_LE_OQ));
    // clamp(v, 0, 1) as std::clamp: v below 0 gives 0, above 1 gives 1.
    __m256d v = _mm256_blendv_pd(folded, zero, _mm256_cmp_pd(folded, zero, _CMP_LT_OQ));
    v = _mm256_blendv_pd(v, one, _mm256_cmp_pd(one, v, _CMP_LT_OQ));
    const __m256d j = _mm256_mul_pd(v, steps);
    const __m128i i = _mm256_cvttpd_epi32(j);
    const __m256d t = _mm256_sub_pd(j, _mm256_cvtepi32_pd(i));
    alignas(16) int at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), i);
    const __m256d c0 = tableLanes(k.cosBeta, at), c1 = tableLanes(k.cosBeta + 1, at);
    const __m256d s0 = tableLanes(k.sinBeta, at), s1 = tableLanes(k.sinBeta + 1, at);
    const __m256d c = _mm256_add_pd(c0, _mm256_mul_pd(_mm256_sub_pd(c1, c0), t));
    const __m256d sn = _mm256_add_pd(s0, _mm256_mul_pd(_mm256_sub_pd(s1, s0), t));
    const __m256d dxv = _mm256_loadu_pd(dx + x);
    const __m256d ux = _mm256_sub_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(rho, c), dxv), f), dxv), halfW), half);
    const __m256d uy = _mm256_sub_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_mul_pd(rho, sn), dyv), f), dyv), halfH), half);
    _mm256_storeu_pd(sx + x, foldLanes(foldX, ux));
    _mm256_storeu_pd(sy + x, foldLanes(foldY, uy));
  }
  for (; x < n; ++x) kaleidoPoint(k, foldX, foldY, dx[x], dy, r[x], a[x], sx + x, sy + x);
}
#endif

}  // namespace

QImage renderKaleidoSpin(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double f = p < 0.5 ? smoothStep(p / 0.4) : smoothStep((1.0 - p) / 0.4);
  const double cf = smoothStep((p - 0.4) / 0.2);
  const int k = cf <= 0.0 ? 0 : cf >= 1.0 ? 256 : warp::weightOf(cf);
  const warp::Source F(from), T(to);
  const int w = from.width(), h = from.height();
  // The fold leaves an angle within pi / 8 of a mirror line; cos and sin of beta = folded + 0.3 pi
  // come from tables over that eighth of a turn, linear between 4096 steps (off by 1e-9 at most).
  constexpr int kSteps = KaleidoFrame::kSteps;
  std::vector<double> cosBeta(kSteps + 2), sinBeta(kSteps + 2);
  for (int i = 0; i < kSteps + 2; ++i) {
    const double beta = kPi / 8.0 * i / kSteps + 0.3 * kPi;
    cosBeta[static_cast<size_t>(i)] = std::cos(beta);
    sinBeta[static_cast<size_t>(i)] = std::sin(beta);
  }
  const KaleidoFrame frame{1.0 + 0.5 * f, 2.5 * kPi * smoothStep(p), f, W / 2, H / 2, cosBeta.data(), sinBeta.data()};
  const std::shared_ptr<const PolarMap> polar = polarMap(from.size());
  const warp::MirrorFold foldX(w), foldY(h);
  // The lanes fold finite coordinates of sides longer than one pixel; a one-pixel side folds to 0.
#if defined(__x86_64__)
  const bool avx2 = hasAvx2() && w > 1 && h > 1;
#endif
  std::vector<double> offsets(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) offsets[static_cast<size_t>(x)] = polar->columns()[static_cast<size_t>(x)].offset;
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows target(out);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    std::vector<double> radius(static_cast<size_t>(w)), angle(radius.size()), sx(radius.size()), sy(radius.size());
    for (int y = begin; y < end; ++y) {
      const PolarMap::Line& row = polar->rows()[static_cast<size_t>(y)];
      for (int x = 0; x < w; ++x) {
        const PolarMap::Line& column = polar->columns()[static_cast<size_t>(x)];
        radius[static_cast<size_t>(x)] = polar->radius(row, column);
        angle[static_cast<size_t>(x)] = polar->angle(row, column);
      }
#if defined(__x86_64__)
      if (avx2)
        kaleidoRowAvx2(frame, foldX, foldY, offsets.data(), row.offset, radius.data(), angle.data(), w, sx.data(),
                       sy.data());
      else
#endif
        for (int x = 0; x < w; ++x)
          kaleidoPoint(frame, foldX, foldY, offsets[static_cast<size_t>(x)], row.offset, radius[static_cast<size_t>(x)],
                       angle[static_cast<size_t>(x)], &sx[static_cast<size_t>(x)], &sy[static_cast<size_t>(x)]);
      quint32* line = target[y];
      for (int x = 0; x < w; ++x)
        line[x] = mixedSample(F, T, k, sx[static_cast<size_t>(x)], sy[static_cast<size_t>(x)]);
    }
  });
  return out;
}

namespace {

struct Blob {
  double x, y, r2;
};

// The four blobs' field at a pixel centre, its gradient and the gradient's length (at least 1e-9).
struct BlobField {
  double field, gx, gy, g;
};

BlobField blobFieldAt(const Blob (&blobs)[4], double px, double py) {
  double field = 0.0, gx = 0.0, gy = 0.0;
  for (const Blob& b : blobs) {
    const double ddx = px - b.x, ddy = py - b.y;
    const double q = std::max(ddx * ddx + ddy * ddy, 1.0);
    const double v = b.r2 / q;
    field += v;
    gx += -2.0 * v * ddx / q;
    gy += -2.0 * v * ddy / q;
  }
  return {field, gx, gy, std::max(std::sqrt(gx * gx + gy * gy), 0.000000001)};
}

#if defined(__x86_64__)
// blobFieldAt for the pixels 0 .. w - 1 of the row at centre py, four at a time: each lane does its
// IEEE operations in its order (AVX2 without fused multiply-add), so the values are the same.
__attribute__((target("avx2"))) void blobFieldRowAvx2(const Blob (&blobs)[4], double py, int w, BlobField* out) {
  const __m256d one = _mm256_set1_pd(1.0), minusTwo = _mm256_set1_pd(-2.0), least = _mm256_set1_pd(0.000000001);
  const __m256d steps = _mm256_set_pd(3.5, 2.5, 1.5, 0.5);
  int x = 0;
  for (; x + 4 <= w; x += 4) {
    const __m256d px = _mm256_add_pd(_mm256_set1_pd(x), steps);
    __m256d field = _mm256_setzero_pd(), gx = _mm256_setzero_pd(), gy = _mm256_setzero_pd();
    for (const Blob& b : blobs) {
      const __m256d ddx = _mm256_sub_pd(px, _mm256_set1_pd(b.x)), ddy = _mm256_set1_pd(py - b.y);
      // std::max(d, 1.0) is d unless d < 1; maxpd gives 1.0 for d <= 1, the same value.
      const __m256d q = _mm256_max_pd(_mm256_add_pd(_mm256_mul_pd(ddx, ddx), _mm256_mul_pd(ddy, ddy)), one);
      const __m256d v = _mm256_div_pd(_mm256_set1_pd(b.r2), q);
      field = _mm256_add_pd(field, v);
      const __m256d twice = _mm256_mul_pd(minusTwo, v);
      gx = _mm256_add_pd(gx, _mm256_div_pd(_mm256_mul_pd(twice, ddx), q));
      gy = _mm256_add_pd(gy, _mm256_div_pd(_mm256_mul_pd(twice, ddy), q));
    }
    const __m256d g =
        _mm256_max_pd(_mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(gx, gx), _mm256_mul_pd(gy, gy))), least);
    alignas(32) double f[4], ax[4], ay[4], ag[4];
    _mm256_store_pd(f, field);
    _mm256_store_pd(ax, gx);
    _mm256_store_pd(ay, gy);
    _mm256_store_pd(ag, g);
    for (int k = 0; k < 4; ++k) out[x + k] = {f[k], ax[k], ay[k], ag[k]};
  }
  for (; x < w; ++x) out[x] = blobFieldAt(blobs, x + 0.5, py);
}
#endif

// The frame's values that every glass pixel reads.
struct GlassLook {
  double e, fade;
};

// The pixel at (x, y) from the field there: F outside the glass (with its shadow), T seen through the
// glass inside, with its fringes, highlight and tint.
quint32 glassPixel(const warp::Source& F, const warp::Source& T, const GlassLook& look, const BlobField& b, int x,
                   int y) {
  const double N = b.field - 1.0;
  const double O = N / b.g + 0.5;
  const quint32 outgoing = F.at(x, y);
  if (O <= 0.0) {
    const double t = (b.field - 0.75) * 4.0;
    if (t < 0.0) return outgoing;
    const quint32 keep = t > 1.0 ? 180u : 256u - static_cast<quint32>(smoothStep(t) * 0.3 * 256.0);
    return keep >= 256u ? outgoing : scaledColour(outgoing, keep);
  }
  const double bend = std::clamp(1.0 - N / 1.2, 0.0, 1.0);
  const double nx = b.gx / b.g, ny = b.gy / b.g;
  const double ax = bend * bend * look.e * nx, ay = bend * bend * look.e * ny;
  const quint32 red = warp::sample(T, x - 1.15 * ax, y - 1.15 * ay);
  const quint32 green = warp::sample(T, x - ax, y - ay);
  const quint32 blue = warp::sample(T, x - 0.85 * ax, y - 0.85 * ay);
  // Alpha and green from the middle sample; the outer two can carry more colour than it covers.
  quint32 glass = capToAlpha((green & 0xff00ff00u) | (red & 0x00ff0000u) | (blue & 0x000000ffu));
  const double hl = std::clamp(1.0 - 2.0 * N, 0.0, 1.0);
  const double light = std::clamp((0.7 * nx + 0.7 * ny) * 0.7 + 0.6, 0.0, 1.0);
  const double Hv = hl * hl * light * 255.0 * look.fade;
  if (Hv > 1.0) glass = addLightWithinAlpha(glass, Hv, Hv, Hv);
  // Past N = 2.4 the exponential is below 5e-18, and 0.45 times it vanishes beside 0.08 in the sum.
  const double deep = N <= 0.0 ? 1.0 : N / 0.06 > 40.0 ? 0.0 : std::exp(-N / 0.06);
  const int kt = roundNonNegative((deep * 0.45 + 0.08) * look.fade * 256.0);
  // The tint darkens the pictures, not the ground around them: it is laid on at the larger of their
  // coverages here.
  if (kt > 0) {
    const quint32 cover = std::max(glass >> 24, outgoing >> 24);
    glass = laneBlend(glass, colourAtCoverage(0xff0a1830u, cover), std::min(kt, 256));
  }
  return O < 1.0 ? laneBlend(outgoing, glass, warp::weightOf(O)) : glass;
}

}  // namespace

QImage renderGlassBlob(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), D = std::min(W, H);
  const double c = std::clamp(p, 0.0, 1.0);
  const double G = 1.0 + 7.5 * c * c * c;
  const struct {
    double delay, base, wobble, rf;
  } rows[4] = {{0.0, 0.22, -1.0, 0.13}, {0.07, 0.41, 1.0, 0.165}, {0.14, 0.60, -1.0, 0.2}, {0.21, 0.79, 1.0, 0.235}};
  Blob blobs[4];
  for (int j = 0; j < 4; ++j) {
    const double s = smoothStep((p - rows[j].delay) / 0.75);
    const double r = rows[j].rf * D * G;
    blobs[j] = {(0.95 * s - 0.3) * W, (rows[j].base + rows[j].wobble * 0.1 * std::sin(kPi * s)) * H, r * r};
  }
  GlassLook look;
  look.e = 0.1 * D * (1.0 - smoothStep((p - 0.55) / 0.4));
  look.fade = look.e / (0.1 * D + 0.000000001);
  const warp::Source F(from), T(to);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows target(out);
  const int w = from.width();
#if defined(__x86_64__)
  const bool avx2 = hasAvx2();
#endif
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<BlobField> fields(static_cast<size_t>(w));
    for (int y = begin; y < end; ++y) {
      const double py = y + 0.5;
#if defined(__x86_64__)
      if (avx2)
        blobFieldRowAvx2(blobs, py, w, fields.data());
      else
#endif
        for (int x = 0; x < w; ++x) fields[static_cast<size_t>(x)] = blobFieldAt(blobs, x + 0.5, py);
      quint32* row = target[y];
      for (int x = 0; x < w; ++x) row[x] = glassPixel(F, T, look, fields[static_cast<size_t>(x)], x, y);
    }
  });
  return out;
}

}  // namespace kd
