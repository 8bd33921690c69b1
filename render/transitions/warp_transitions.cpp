/*
 * Draws the warp pack's frames: the entry function matches the transition's type name and hands
 * both pictures and the progress p to one renderer, three of them defined here and four in
 * warp_shapes.cpp. Each renderer here first works out what the whole frame shares (angles, tables,
 * column taps), then fills a new premultiplied picture in row bands that read those shared values
 * and write their own rows. Sizes come from the first picture and the second is indexed with the
 * same coordinates, so both need equal dimensions and 32-bit pixels.
 */
#include "render/transitions/warp_transitions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "model/transition.h"
#include "render/row_bands.h"
#include "render/transitions/polar_map.h"
#include "render/transitions/transition_rows.h"
#include "render/transitions/warp_sampling.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

// The ribbon turns over about its middle row, T on its back. Outside the ribbon the pixel is
// transparent and the ribbon's edge blends with transparency: the old opaque black hid the tracks
// below; over the compositor's black canvas it looks the same.
QImage renderTwist(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  // tau is the angle between the ribbon's top and bottom ends. It is 0 at p = 0 and p = 1, so all
  // rows lie flat there, and reaches 1.9 radians at p = 0.5.
  const double h = smoothStep(p), tau = 1.9 * std::sin(kPi * p);
  const warp::Source F(from), T(to);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = from.width();
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      // Upper rows run ahead of lower ones. With H = 100 and p = 0.5 the top row has theta of
      // about 2.51, so its cosine is negative and it already shows T while the bottom row still
      // shows F.
      const double theta = (0.5 - (y + 0.5) / H) * tau + kPi * h;
      const double c = std::abs(std::cos(theta));
      const double hw = 0.5 * W * c;
      const quint32* side = std::cos(theta) >= 0.0 ? F.row(y) : T.row(y);
      // Brightness falls from 256 for a row facing the viewer to 115 for one seen edge on.
      const auto q = static_cast<quint32>(std::lround(256.0 * (1.0 - 0.55 * std::abs(std::sin(theta)))));
      for (int x = 0; x < w; ++x) {
        const double L = x + 0.5 - W / 2;
        // Coverage of the pixel by the ribbon: the distance inside its nearer edge plus half a
        // pixel.
        double m = hw - std::abs(L) + 0.5;
        // Skipping rows narrower than one pixel also keeps c well above 0 for the division below.
        if (m <= 0.0 || hw < 0.5) {
          row[x] = 0u;
          continue;
        }
        m = std::min(m, 1.0);
        // Dividing by c undoes the narrowing: with W = 100 and c = 0.5, column 74 has L = 24.5 and
        // reads position 98.5.
        const double sx = std::clamp(L / c + W / 2 - 0.5, 0.0, W - 1.0);
        const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, w - 1);
        const quint32 px = scaledColour(laneBlend(side[x0], side[x1], static_cast<int>((sx - x0) * 256.0)), q);
        row[x] = m < 1.0 ? laneBlend(0u, px, static_cast<int>(std::floor(256.0 * m + 0.5))) : px;
      }
    }
  });
  return out;
}

}  // namespace

// Magnifies the first picture from its centre, cuts to the second at p = 0.5 under a flash, then
// lets the lens spring back.
QImage renderLensBulge(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double R = 0.5 * std::hypot(W, H);
  double f;
  if (p < 0.5) {
    const double l = std::clamp(2.0 * p, 0.0, 1.0);
    f = 1.3 * l * l * l;
  } else {
    const double m = 1.0 - 2.0 * (p - 0.5);
    // Starts at 1.3, where the first half ends, so the warp does not jump at the cut. The cosine
    // turns negative after p = 2/3, which overshoots into a slight shrink before m brings f to 0.
    f = 1.3 * m * m * std::cos(3.0 * kPi * (p - 0.5));
  }
  // The factor scales a pixel's offset from the centre: f = 1.3 at half of R gives about 0.31, a
  // strong enlargement. The floor of 0.5 keeps a negative f from raising 0 to a negative power.
  const std::vector<float> table =
      warp::radialTable(W, H, [&](double rho) { return std::pow(std::max(0.5, rho) / R, f) / (1.0 + 0.25 * f); });
  const double flash = 140.0 * std::exp(-((p - 0.5) / 0.035) * ((p - 0.5) / 0.035));
  const warp::Source source(p < 0.5 ? from : to);
  const std::shared_ptr<const PolarMap> polar = polarMap(from.size());
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  const int w = from.width();
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      const PolarMap::Line& line = polar->rows()[static_cast<size_t>(y)];
      const double dy = line.offset;
      for (int x = 0; x < w; ++x) {
        const PolarMap::Line& column = polar->columns()[static_cast<size_t>(x)];
        const double dx = column.offset;
        const double s = warp::radialLookup(table, polar->radius(line, column));
        // During the overshoot s exceeds 1 and positions can pass the border, where the sample
        // repeats the edge pixels.
        const quint32 px = warp::sample(source, dx * s + W / 2 - 0.5, dy * s + H / 2 - 0.5);
        row[x] = flash >= 1.0 ? addLightWithinAlpha(px, flash, flash, flash) : px;
      }
    }
  });
  return out;
}

// The first picture ripples like cloth and flies off to the upper right, uncovering the second.
QImage renderFlagWave(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const double g = smoothStep(p / 0.35), A = 0.07 * H * g;
  const double e = smoothStep((p - 0.2) / 0.8);
  const double offX = 1.25 * W * e * e, offY = -0.3 * H * e * e;
  const int w = from.width();
  std::vector<char> inside(static_cast<size_t>(w));
  std::vector<float> displacement(static_cast<size_t>(w)), shading(static_cast<size_t>(w));
  for (int i = 0; i < w; ++i) {
    const double u = i + 0.5 - offX;
    inside[static_cast<size_t>(i)] = u >= 0.0 && u < W;
    const double lambda = u / W;
    const double a = lambda * 2.0 * kPi * 1.7 - 16.0 * p;
    // The wave grows from nothing at the flag's left edge to full height at its right edge.
    const double c = std::clamp(lambda, 0.0, 1.0);
    displacement[static_cast<size_t>(i)] = static_cast<float>((std::sin(a) + 0.35 * std::sin(2.3 * a + 1.1)) * A * c);
    shading[static_cast<size_t>(i)] =
        static_cast<float>(1.0 + (std::cos(a) + 0.5 * std::cos(2.3 * a + 1.1)) * (0.5 * c) * g);
  }
  const warp::Source F(from), T(to);
  std::vector<warp::Tap> taps(static_cast<size_t>(w));
  // Uses the flag's shift alone, since ripples move pixels only vertically. Columns outside the
  // flag get a clamped tap that the loop below never reads.
  for (int i = 0; i < w; ++i) taps[static_cast<size_t>(i)] = warp::columnTap(F, i - offX);
  QImage out(from.size(), QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(out);
  runInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      const quint32* incoming = T.row(y);
      for (int i = 0; i < w; ++i) {
        const auto k = static_cast<size_t>(i);
        if (!inside[k]) {
          row[i] = incoming[i];
          continue;
        }
        const double v = y + 0.5 - offY - displacement[k];
        // Softens the rippling top and bottom edges: v = 0.25 gives a cover of 0.75. The left and
        // right edges are cut at whole columns by the inside test.
        double cover = std::min(H - v, v) + 0.5;
        if (cover <= 0.0) {
          row[i] = incoming[i];
          continue;
        }
        cover = std::min(cover, 1.0);
        // warp::sample at (i - offX, v - 0.5), its column part from the column's tap.
        const warp::Tap& tap = taps[k];
        double sy = v - 0.5;
        sy = sy >= 0.0 ? std::min(sy, H - 1.0) : 0.0;
        const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, F.h - 1);
        const int fy = static_cast<int>((sy - y0) * 256.0);
        const quint32* top = F.row(y0);
        const quint32 upper = tap.weight == 0 ? top[tap.first] : laneBlend(top[tap.first], top[tap.second], tap.weight);
        quint32 px = upper;
        if (fy != 0) {
          const quint32* bottom = F.row(y1);
          px = laneBlend(upper, tap.weight == 0 ? bottom[tap.first] : laneBlend(bottom[tap.first], bottom[tap.second], tap.weight), fy);
        }
        // The shade (up to 1.75 times) is held at the alpha so the pixel stays valid premultiplied.
        const float s = shading[k];
        const float a = static_cast<float>(px >> 24);
        // c is never negative (the shade stays above 0.25), so truncation is the floor.
        const auto lit = [&](int shift) {
          const float c = static_cast<float>((px >> shift) & 255u) * s;
          return static_cast<quint32>(std::min(c > 0.0f ? static_cast<float>(static_cast<int>(c)) : 0.0f, a)) << shift;
        };
        // Alpha is copied unshaded, so the lighting changes colour but not coverage.
        const quint32 flag = (px & 0xff000000u) | lit(16) | lit(8) | lit(0);
        row[i] = cover < 1.0 ? laneBlend(incoming[i], flag, warp::weightOf(cover)) : flag;
      }
    }
  });
  return out;
}

QImage renderWarpTransition(const QImage& from, const QImage& to, const Transition& transition, double p) {
  const QString& type = transition.type;
  if (type == QLatin1String("lens_bulge")) return renderLensBulge(from, to, p);
  if (type == QLatin1String("twist")) return renderTwist(from, to, p);
  if (type == QLatin1String("flag_wave")) return renderFlagWave(from, to, p);
  if (type == QLatin1String("portal")) return renderPortal(from, to, p);
  if (type == QLatin1String("planet_wrap")) return renderPlanetWrap(from, to, p);
  if (type == QLatin1String("kaleido_spin")) return renderKaleidoSpin(from, to, p);
  if (type == QLatin1String("glass_blob")) return renderGlassBlob(from, to, p);
  // An unknown type yields a null picture, which the caller can tell with isNull().
  return QImage();
}

}  // namespace kd
