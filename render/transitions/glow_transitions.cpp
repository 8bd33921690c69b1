/*
 * Draws three light-based transitions pixel by pixel and picks the drawer for a named kind. Each
 * drawer turns p into a few frame-wide numbers, prepares what rows, columns or cells share, then
 * runs a per-pixel callback that first mixes the two source pixels by coverage and then adds light
 * on top. Distances scale with the shorter side or the diagonal, so the look follows the picture
 * size, while coverage edges stay about one pixel wide. The frame-wide values are fixed before the
 * pixel pass starts and only read inside it.
 */
#include "render/transitions/glow_transitions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "model/transition.h"
#include "render/transitions/fast_math.h"
#include "render/transitions/glow_kernel.h"
#include "render/transitions/polar_map.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;
using glow::S;

QImage renderHexReveal(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double m = std::min(W, H);
  const double c = 0.125 * m;
  const double r = c * 1.7320508075688772 * 0.5;
  const double R = std::hypot(W, H) * 0.5;
  const double g = 0.006 * m;
  // Reciprocals for the divisions of every pixel (a value moves by its last bit).
  const double perCell = 1.0 / c, perRadius = 1.0 / r, perBorder = 1.0 / (0.8 * g), perFront = 1.0 / g;
  // What a hexagon's pixels share, kept from the band's last pixel: most neighbours lie in its cell.
  struct Cell {
    double q = 0.5, rr = 0.5;  // no cell has these
    double cx = 0.0, cy = 0.0, time = 0.0, O = 0.0, C = 0.0, wave = 0.0;
    int y = -1;  // the row whose terms follow
    double dy = 0.0, third = 0.0, rf = 0.0;
  };
  return glow::perPixelWithState<Cell>(from, to, [&](Cell& cell, int x, int y, quint32 f, quint32 t) {
    if (y != cell.y) {
      cell.y = y;
      cell.dy = y + 0.5 - H / 2;
      cell.third = cell.dy / 3.0;
      cell.rf = (cell.dy * 2.0 / 3.0) / c;
    }
    const double dx = x + 0.5 - W / 2, dy = cell.dy;
    const double qf = (dx * 0.5773502691896257 - cell.third) * perCell, rf = cell.rf, sf = -qf - rf;
    double q = glow::roundHalfAway(qf), rr = glow::roundHalfAway(rf);
    const double s = glow::roundHalfAway(sf);
    const double eq = std::abs(q - qf), er = std::abs(rr - rf), es = std::abs(s - sf);
    // The three rounded coordinates must sum to zero, so the one with the largest rounding error
    // is rebuilt from the others. For example (0.4, 0.4, -0.8) rounds to (0, 0, -1); rr is rebuilt
    // as 1, giving cell (0, 1). When s is the worst nothing changes, because s is not used again.
    if (eq > er && eq > es)
      q = -rr - s;
    else if (er > es)
      rr = -q - s;
    if (q != cell.q || rr != cell.rr) {
      cell.q = q;
      cell.rr = rr;
      cell.cx = c * 1.7320508075688772 * (q + rr / 2.0);
      cell.cy = 1.5 * c * rr;
      const double d = std::hypot(cell.cx, cell.cy);
      // The offset keeps coordinates left of or above the centre non-negative for the hash, so -3
      // becomes 509.
      const auto a = static_cast<std::uint32_t>(static_cast<std::int64_t>(q) + 512);
      const auto b = static_cast<std::uint32_t>(static_cast<std::int64_t>(rr) + 512);
      // Each cell starts late by a random part plus a part growing with its distance from the
      // centre. A centre at the half diagonal waits at most about 0.15 + 0.55 = 0.7, which leaves
      // the 0.3 that its opening takes before p reaches 1.
      cell.time = p - (0.15 * cellHash(a, b) + 0.55 * d / R);
      cell.O = S(cell.time / 0.3);
      // The 3% overshoot pushes the open shape past the cell border. With m = 1080, r is about
      // 117, so at O = 1 the border gets k = 0.03 * 117 + 0.5 = 4 and shows T fully; without it k
      // would be 0.5 there and leave visible seams.
      cell.C = 1.03 * cell.O;
      cell.wave = 1.4 * std::sin(kPi * cell.O);
    }
    const double O = cell.O, C = cell.C;
    const double ex = dx - cell.cx, ey = dy - cell.cy;
    // Hexagonal distance from the cell's centre: 0 at the centre and 1 on the border, as the
    // largest projection on the three side normals.
    const double A = std::max({std::abs(0.5 * ex - 0.866025 * ey), std::abs(0.5 * ex + 0.866025 * ey), std::abs(ex)}) * perRadius;
    // Signed pixel distance to the growing edge, shifted so that the edge itself is an even mix
    // and the blend spans one pixel.
    const double k = (C - A) * r + 0.5;
    const quint32 base = k < 0.0 ? f : k > 1.0 ? t : fractionMix(f, t, k);
    // The border starts to glow 0.08 before the cell opens, then fades as O grows.
    double D = (1.0 - O) * S((cell.time + 0.08) / 0.08);
    if (D <= 0.0 && !(O > 0.0 && O < 1.0)) return base;
    // Past six widths a glow term is below 1e-15, far under the 0.004 that lights a pixel.
    const double border = ((1.0 - A) * r) * perBorder;
    const double Bd = std::abs(border) > 6.0 ? 0.0 : fast::expNegative(-border * border);
    if (O > 0.0 && O < 1.0) {
      const double front = ((A - C) * r) * perFront;
      // The stronger of border and front glow wins; a sum would overexpose the places where they
      // meet.
      D = std::max(D * Bd, std::abs(front) > 6.0 ? 0.0 : cell.wave * fast::expNegative(-front * front));
    } else {
      D *= Bd;
    }
    return D > 0.004 ? addLightWithinAlpha(base, 255.0 * D, 170.0 * D, 50.0 * D) : base;
  });
}

}  // namespace

// The cubic term makes every beam close its sector at the end: with f = 1 and a hash of 0 the sum
// is 0.3 + 0.5 = 0.8, capped to 0.5. At f = 0.5 the same beam has 0.15 + 0.0625 = 0.2125.
std::array<double, 12> rayBurstHalfWidths(double p) {
  const double f = S((p - 0.08) / 0.84);
  std::array<double, 12> h{};
  for (std::uint32_t k = 0; k < 12; ++k)
    h[k] = std::min(0.5 * f * (0.6 + 0.8 * cellHash(k, 61)) + 0.5 * f * f * f, 0.5);
  return h;
}

QImage renderRayBurst(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), m = std::min(W, H);
  const double rho = 0.9 * kPi * p;
  const double f = S((p - 0.08) / 0.84);
  // The factor 0.55 takes the final reach beyond the corners, which lie at half the diagonal.
  const double Rr = std::hypot(W, H) * S(p / 0.45) * 0.55;
  const double s = std::sin(kPi * p);
  const double w = 0.014 * m;
  const std::array<double, 12> half = rayBurstHalfWidths(p);
  // Reciprocals in place of the divisions of every pixel: a result moves by the last bit at most.
  const double toRays = 12.0 / (2.0 * kPi), perWidth = 1.0 / w, centreScale = -1.0 / (0.04 * m * m);
  const double centreReach = 1.6 * m * m, edgeReach = 6.0 * w;
  // Held for the whole pixel pass, since the callback takes references into its tables.
  const std::shared_ptr<const PolarMap> polar = polarMap(from.size());
  return glow::perPixel(from, to, [&](int x, int y, quint32 fp, quint32 tp) {
    const PolarMap::Line& row = polar->rows()[static_cast<size_t>(y)];
    const PolarMap::Line& column = polar->columns()[static_cast<size_t>(x)];
    const double d = polar->radius(row, column), d2 = column.offset * column.offset + row.offset * row.offset;
    // The angle in sector units: the whole part selects a beam and the fraction 0.5 is its middle.
    // The turn alone adds up to 5.4 sectors, hence the wrap to 0..11 below.
    const double sigma = (kPi + polar->angle(row, column) + rho) * toRays;
    const double n = std::floor(sigma);
    const double h = half[static_cast<size_t>((static_cast<long long>(n) % 12 + 12) % 12)];
    const double L = d < 1.0 ? kPi / 6.0 : (2.0 * kPi / 12.0) * d;
    // Signed pixel distance to the beam's side, positive inside. With h = 0.3, a fraction of 0.7
    // and d = 100, it is (0.3 - 0.2) * 52.4, about 5.2 pixels.
    const double E = (h - std::abs(sigma - n - 0.5)) * L;
    const double reach = Rr - d;
    const double cover = std::clamp(0.5 + E, 0.0, 1.0) * std::clamp(0.5 + reach, 0.0, 1.0);
    // Full sectors take T directly, because E is 0 where two of them meet and the mix would draw a
    // half-covered line there.
    const quint32 base = h >= 0.5 && d < Rr - 0.5 ? tp : fractionMix(fp, tp, cover);
    // Beyond 6 widths (or 40 e-folds for the centre) a term is below 1e-15 and cannot change a pixel.
    double Ge = h >= 0.5 || std::abs(E) > edgeReach || reach < 0.0 ? 0.0 : fast::expNegative(-(E * perWidth) * (E * perWidth));
    // Fades the side glow over the last pixel before the beam's tip, so it does not end in a hard
    // step.
    if (reach <= 1.0) Ge *= reach;
    const double Gc = d2 > centreReach ? 0.0 : fast::expNegative(d2 * centreScale);
    const double Z = ((1.0 - f) * 0.9 * Gc + 1.2 * Ge) * s;
    return Z > 0.004 ? addLightWithinAlpha(base, 255.0 * Z, 225.0 * Z, 160.0 * Z) : base;
  });
}

QImage renderFlareHit(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), m = std::min(W, H);
  const double I = std::exp(-((p - 0.5) / 0.16) * ((p - 0.5) / 0.16));
  const double cut = S((p - 0.47) / 0.06);
  const double cx = W * (0.22 + 0.56 * S(p)), cy = 0.47 * H;
  const double sigmaY = 0.006 * m * (I + 0.4), lambdaY = 0.07 * m * (0.3 + I);
  const double sigmaX = 0.75 * W * I + 1.0, lambdaX = 0.45 * W;
  const double flat = 70.0 * I * I;
  const int w = from.width(), h = from.height();
  // Streak and halo are products of a row and a column factor, so the exponentials are computed
  // once per row and column instead of once per pixel.
  std::vector<float> coreRows(static_cast<size_t>(h)), haloRows(static_cast<size_t>(h));
  std::vector<float> coreColumns(static_cast<size_t>(w)), haloColumns(static_cast<size_t>(w));
  for (int i = 0; i < h; ++i) {
    const double v = i + 0.5 - cy;
    coreRows[static_cast<size_t>(i)] = static_cast<float>(std::exp(-(v / sigmaY) * (v / sigmaY)));
    haloRows[static_cast<size_t>(i)] = static_cast<float>(std::exp(-std::abs(v) / lambdaY));
  }
  for (int i = 0; i < w; ++i) {
    const double v = i + 0.5 - cx;
    coreColumns[static_cast<size_t>(i)] = static_cast<float>(std::exp(-(v / sigmaX) * (v / sigmaX)));
    haloColumns[static_cast<size_t>(i)] = static_cast<float>(std::exp(-std::abs(v) / lambdaX));
  }
  // Ghosts lie on the opposite side of the frame's middle from the flare and move against it. With
  // cx = 0.22 W the first sits at 0.5 W + 0.7 * 0.28 W = 0.696 W.
  const struct {
    double x, radius, red, green, blue;
  } ghosts[3] = {{W / 2 + 0.7 * (W / 2 - cx), 0.05 * m, 70, 120, 255},
                 {W / 2 + 1.25 * (W / 2 - cx), 0.09 * m, 255, 150, 60},
                 {W / 2 + 1.8 * (W / 2 - cx), 0.035 * m, 120, 255, 200}};
  const double hotScale = 0.012 * m * m, perHotScale = 1.0 / hotScale;
  std::vector<double> hotColumns(static_cast<size_t>(w)), hotColumnShare(static_cast<size_t>(w));
  std::vector<double> hotRows(static_cast<size_t>(h)), hotRowShare(static_cast<size_t>(h));
  for (int i = 0; i < w; ++i) {
    const double v = i + 0.5 - cx;
    hotColumns[static_cast<size_t>(i)] = v * v;
    hotColumnShare[static_cast<size_t>(i)] = std::exp(-v * v / hotScale);
  }
  for (int i = 0; i < h; ++i) {
    const double v = i + 0.5 - cy;
    // The factor 4 counts vertical distance double, making the hot spot half as tall as it is
    // wide.
    hotRows[static_cast<size_t>(i)] = 4.0 * v * v;
    hotRowShare[static_cast<size_t>(i)] = std::exp(-4.0 * v * v / hotScale);
  }
  // A ghost reaches only the rows where 1.8 dyf^2 < (1.4 radius)^2.
  const double ghostReach = 1.4 * 0.09 * m / std::sqrt(1.8) + 1.0;
  return glow::perPixel(from, to, [&](int x, int y, quint32 f, quint32 t) {
    const double px = x + 0.5, dyf = y + 0.5 - cy;
    const double halo = 230.0 * haloColumns[static_cast<size_t>(x)] * haloRows[static_cast<size_t>(y)];
    const double core = 330.0 * coreColumns[static_cast<size_t>(x)] * coreRows[static_cast<size_t>(y)] + flat;
    const double spot = (hotColumns[static_cast<size_t>(x)] + hotRows[static_cast<size_t>(y)]) * perHotScale;
    // e^-(a + b) as e^-a e^-b from the column's and the row's tables.
    const double hot = spot > 40.0 ? 0.0 : 260.0 * hotColumnShare[static_cast<size_t>(x)] * hotRowShare[static_cast<size_t>(y)];
    double red = 0.35 * halo + core + hot, green = 0.62 * halo + core + 0.95 * hot, blue = halo + core + 0.9 * hot;
    for (const auto& ghost : ghosts) {
      // The limit comes from the largest ghost and does not depend on which one is tested, so
      // leaving the loop skips none that could contribute.
      if (std::abs(dyf) > ghostReach) break;
      const double b = std::sqrt((px - ghost.x) * (px - ghost.x) + 1.8 * dyf * dyf) / ghost.radius;
      if (!(b < 1.4)) continue;
      // A flat disc with a soft rim: 0.12 + 0.18 = 0.30 inside, 0.09 at b = 1.2 and 0 at b = 1.4.
      const double weight = (b < 1.0 ? 0.12 : 0.0) + 0.45 * std::min(1.4 - b, 0.4);
      red += weight * ghost.red;
      green += weight * ghost.green;
      blue += weight * ghost.blue;
    }
    return addLightWithinAlpha(fractionMix(f, t, cut), red * I, green * I, blue * I);
  });
}

QImage renderGlowTransition(const QImage& from, const QImage& to, const Transition& transition, double p) {
  const QString& type = transition.type;
  if (type == QLatin1String("hex_reveal")) return renderHexReveal(from, to, p);
  if (type == QLatin1String("ray_burst")) return renderRayBurst(from, to, p);
  if (type == QLatin1String("flare_hit")) return renderFlareHit(from, to, p);
  if (type == QLatin1String("fog_wipe")) return renderFogWipe(from, to, p);
  if (type == QLatin1String("neon_trace")) return renderNeonTrace(from, to, p);
  if (type == QLatin1String("glyph_decode")) return renderGlyphDecode(from, to, p);
  return QImage();
}

}  // namespace kd
