// The warp pack, its kinds called directly and through the renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <memory>
#include <vector>

#include "render/transitions/polar_map.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_renderer.h"
#include "render/transitions/transition_rows.h"
#include "render/transitions/warp_sampling.h"
#include "render/transitions/warp_transitions.h"
#include "transition_invariants.h"
#include "transition_test_pictures.h"

namespace kd {
namespace {

using test::pixelAt;
using test::samePixels;
using test::texturedPicture;
using test::transitionOf;

// The kinds this pack claims, each put through the shared checks below. A new warp kind needs its
// id here to be covered by them.
const char* const kWarpKinds[] = {"lens_bulge", "twist", "flag_wave", "portal", "planet_wrap", "kaleido_spin",
                                  "glass_blob"};

// Goes straight to the pack, past the renderer's scaling and conversion, so F and T must already
// have equal sizes and the premultiplied format.
QImage warp(const char* id, const QImage& f, const QImage& t, double p) {
  return renderWarpTransition(f, t, transitionOf(id), p);
}

TEST(WarpTransitions, EntryAndInvariants) {
  const QImage from = texturedPicture(64, 36, 0);
  const QImage to = texturedPicture(64, 36, 1);
  // A null picture means "not my kind", which leaves the id to the next drawer. The comparison is
  // exact, so "Twist" is refused too.
  for (const char* id : {"crossfade", "wipe", "hex_reveal", "Twist"}) EXPECT_TRUE(warp(id, from, to, 0.5).isNull()) << id;
  for (const char* id : kWarpKinds) {
    const Transition transition = transitionOf(id);
    test::expectTransitionInvariants(
        id, [&](const QImage& f, const QImage& t, double p) { return renderTransition(f, t, transition, 0, p); });
    // Called directly, the kinds also give F at 0 (all but the portal, whose ring glows) and T at 1.
    const QImage f = texturedPicture(96, 54, 0), t = texturedPicture(96, 54, 1);
    if (QLatin1String(id) != QLatin1String("portal")) {
      EXPECT_TRUE(samePixels(warp(id, f, t, 0.0), f)) << id;
    }
    EXPECT_TRUE(samePixels(warp(id, f, t, 1.0), t)) << id;
    // The smallest picture there is: sampling has no neighbour to read, and the kind still has to
    // return a picture of that size.
    const QImage dot = texturedPicture(1, 1, 0);
    EXPECT_EQ(warp(id, dot, dot, 0.5).size(), QSize(1, 1)) << id;
  }
}

TEST(WarpTransitions, TwistLensAndFlag) {
  // The middle row of an odd-height picture is edge-on at the middle: transparent across the width.
  const QImage twist = warp("twist", texturedPicture(64, 63, 0), texturedPicture(64, 63, 1), 0.5);
  // Of 63 rows, number 31 has its centre at 31.5, exactly half the height, so it lies on the axis
  // of the turn.
  for (int x = 0; x < 64; ++x) EXPECT_EQ(pixelAt(twist, x, 31), 0u) << x;

  const QSize size(200, 100);
  const QImage grey = test::filledPicture(size, 0xff646464u);
  const QImage other = test::filledPicture(size, 0xff101010u);
  // 0x64 is 100, and 100 + 140 = 240 is 0xf0. F's 0x10 with the same light would give 0x9c, so the
  // value also shows that the centre already reads T.
  EXPECT_EQ(pixelAt(warp("lens_bulge", other, grey, 0.5), 100, 50), 0xfff0f0f0u);  // T with +140 of light
  // At 0.75 the centre pinches: a pixel right of the centre reads from further out.
  const QImage ramp = test::pictureOf(size, [](int x, int) { return 0xff000000u | quint32(x) << 16; });
  const QImage pinched = warp("lens_bulge", ramp, ramp, 0.75);
  // Undistorted, columns 110 and 90 would read 110 and 90. The limits of 111 and 89 leave a column
  // for rounding and still demand a shift away from the centre on both sides.
  EXPECT_GT(qRed(pixelAt(pinched, 110, 50)), 111);
  EXPECT_LT(qRed(pixelAt(pinched, 90, 50)), 89);
  // The flag's shade stays within the alpha of half-covered pictures.
  const QImage half = test::filledPicture(size, 0x80808080u);
  // The colours start equal to the alpha, the highest a premultiplied pixel allows, so any
  // brightening that is not capped would fail here.
  EXPECT_TRUE(test::allPixels(warp("flag_wave", half, half, 0.3), [](quint32 px) {
    return qRed(px) <= qAlpha(px) && qGreen(px) <= qAlpha(px) && qBlue(px) <= qAlpha(px);
  }));
}

TEST(WarpTransitions, PortalPlanetKaleidoAndGlass) {
  const QImage red = test::filledPicture(QSize(160, 90), 0xffff0000u);
  const QImage blue = test::filledPicture(QSize(160, 90), 0xff0000ffu);
  // With plain colours the geometry cannot matter: one pixel of another value would mean a gap in
  // the wrap or a crossfade outside its span, which runs from 0.46 to 0.54.
  EXPECT_TRUE(test::allPixels(renderPlanetWrap(red, blue, 0.3), [](quint32 px) { return px == 0xffff0000u; }));
  EXPECT_TRUE(test::allPixels(renderPlanetWrap(red, blue, 0.7), [](quint32 px) { return px == 0xff0000ffu; }));
  EXPECT_TRUE(samePixels(renderPortal(red, blue, 1.0), blue));
  // The ring's light is held at the alpha of transparent pictures: nothing shows there.
  const QImage clear = test::filledPicture(QSize(160, 90), 0u);
  EXPECT_TRUE(test::allPixels(renderPortal(clear, clear, 0.02), [](quint32 px) { return px == 0u; }));
  // Under 18 px on the shorter side: no sparks, so transparent pictures stay transparent.
  const QImage small = test::filledPicture(QSize(60, 17), 0u);
  for (double p : {0.3, 0.5, 0.7})
    EXPECT_TRUE(test::allPixels(renderPortal(small, small, p), [](quint32 px) { return px == 0u; })) << p;

  const QImage thin = texturedPicture(1, 40, 0);
  // At a width of one the mirrored fold has a single column to land on, whatever the angle.
  const QImage folded = renderKaleidoSpin(thin, texturedPicture(1, 40, 1), 0.5);
  EXPECT_EQ(folded.size(), QSize(1, 40));

  // The blobs' radii follow the shorter side while the corners move out with the longer one, so
  // wide, tall and square pictures each test that the glass covers everything at the end.
  for (QSize size : {QSize(1920, 1080), QSize(1080, 1920), QSize(600, 600)}) {
    const QImage f = texturedPicture(size.width(), size.height(), 0);
    const QImage t = texturedPicture(size.width(), size.height(), 1);
    EXPECT_TRUE(samePixels(renderGlassBlob(f, t, 1.0), t)) << size.width();
  }
}

// renderGlassBlob pixel by pixel in its first form, the field, the deep tint's exponential and its
// rounding worked out for every pixel.
QImage plainGlassBlob(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height(), D = std::min(W, H);
  // The cube keeps the growth for late in the transition: G is 1 at the start, 1.94 at p = 0.5 and
  // 8.5 at the end.
  const double c = std::clamp(p, 0.0, 1.0), G = 1.0 + 7.5 * c * c * c;
  // One row per blob: its start on p, its height as a share of H, the direction of its vertical
  // sway, and its radius as a share of the shorter side.
  const double table[4][4] = {{0.0, 0.22, -1.0, 0.13}, {0.07, 0.41, 1.0, 0.165}, {0.14, 0.60, -1.0, 0.2}, {0.21, 0.79, 1.0, 0.235}};
  double bx[4], by[4], br2[4];
  for (int j = 0; j < 4; ++j) {
    // Every blob travels for 0.75 of the progress. The last one starts at 0.21 and arrives at
    // 0.96, so all stand still before the end.
    const double s = smoothStep((p - table[j][0]) / 0.75), r = table[j][3] * D * G;
    // Moves from 0.3 W left of the picture to 0.65 W inside it.
    bx[j] = (0.95 * s - 0.3) * W;
    by[j] = (table[j][1] + table[j][2] * 0.1 * std::sin(3.14159265358979323846 * s)) * H;
    br2[j] = r * r;
  }
  // The bend e drops from a tenth of the shorter side to nothing between p = 0.55 and 0.95, and
  // fade is the same fall as a share of 1. At p = 0.75 both are at half. Highlight and tint are
  // scaled by fade, so the glass ends as plain T.
  const double e = 0.1 * D * (1.0 - smoothStep((p - 0.55) / 0.4)), fade = e / (0.1 * D + 0.000000001);
  const auto sample = [&](double sx, double sy) {
    // Written so that NaN fails the comparison and becomes 0, which keeps the conversion to int
    // below defined.
    sx = sx >= 0.0 ? std::min(sx, W - 1.0) : 0.0;
    sy = sy >= 0.0 ? std::min(sy, H - 1.0) : 0.0;
    const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, to.width() - 1), y1 = std::min(y0 + 1, to.height() - 1);
    const int fx = int((sx - x0) * 256.0), fy = int((sy - y0) * 256.0);
    return laneBlend(laneBlend(pixelAt(to, x0, y0), pixelAt(to, x1, y0), fx), laneBlend(pixelAt(to, x0, y1), pixelAt(to, x1, y1), fx), fy);
  };
  return test::pictureOf(from.size(), [&](int x, int y) {
    const double px = x + 0.5, py = y + 0.5;
    double field = 0.0, gx = 0.0, gy = 0.0;
    for (int j = 0; j < 4; ++j) {
      // The squared distance is held at 1 or more, so a pixel right on a blob's centre does not
      // divide by zero.
      const double ddx = px - bx[j], ddy = py - by[j], q = std::max(ddx * ddx + ddy * ddy, 1.0), v = br2[j] / q;
      field += v;
      // The slope of v = r² / q along x, which is -2 v dx / q. It points towards the blob, as the
      // field grows that way.
      gx += -2.0 * v * ddx / q;
      gy += -2.0 * v * ddy / q;
    }
    // N is 0 on the outline, where the field is 1. Divided by the slope it is roughly the distance
    // to the outline in pixels, positive inside, and the added 0.5 gives a pixel on the line half
    // coverage.
    const double g = std::max(std::sqrt(gx * gx + gy * gy), 0.000000001), N = field - 1.0, O = N / g + 0.5;
    const quint32 outgoing = pixelAt(from, x, y);
    if (O <= 0.0) {
      // Just outside the glass F is darkened, starting where the field reaches 0.75. At 0.875, t
      // is 0.5 and keep is 256 - 38 = 218, about 85 percent of F.
      const double t = (field - 0.75) * 4.0;
      if (t < 0.0) return outgoing;
      const quint32 keep = t > 1.0 ? 180u : 256u - quint32(smoothStep(t) * 0.3 * 256.0);
      return keep >= 256u ? outgoing : scaledColour(outgoing, keep);
    }
    // Full bend on the outline, none from N = 1.2 inwards, so the middle of a blob shows T
    // undistorted.
    const double bend = std::clamp(1.0 - N / 1.2, 0.0, 1.0), nx = gx / g, ny = gy / g;
    const double ax = bend * bend * e * nx, ay = bend * bend * e * ny;
    // The channels are read at slightly different distances, 1.15, 1 and 0.85 of the shift, which
    // gives the coloured fringe along the edge.
    const quint32 red = sample(x - 1.15 * ax, y - 1.15 * ay), green = sample(x - ax, y - ay), blue = sample(x - 0.85 * ax, y - 0.85 * ay);
    // Alpha comes from the green sample, and red or blue from elsewhere may exceed it, so the cap
    // is needed to keep the pixel premultiplied.
    quint32 glass = capToAlpha((green & 0xff00ff00u) | (red & 0x00ff0000u) | (blue & 0x000000ffu));
    // The highlight fades out by N = 0.5. The slope points inwards, so the light is full on the
    // upper left rim and 0 on the lower right one.
    const double hl = std::clamp(1.0 - 2.0 * N, 0.0, 1.0), light = std::clamp((0.7 * nx + 0.7 * ny) * 0.7 + 0.6, 0.0, 1.0);
    const double Hv = hl * hl * light * 255.0 * fade;
    if (Hv > 1.0) glass = addLightWithinAlpha(glass, Hv, Hv, Hv);
    // Without fade the tint is 0.53 on the outline, weight 136 of 256, and sinks to 0.08, weight
    // 20, deep inside.
    const int kt = int(std::lround(((N <= 0.0 ? 1.0 : std::exp(-N / 0.06)) * 0.45 + 0.08) * fade * 256.0));
    if (kt > 0) glass = laneBlend(glass, colourAtCoverage(0xff0a1830u, std::max(glass >> 24, outgoing >> 24)), std::min(kt, 256));
    // Only the one-pixel rim with O below 1 is mixed with F.
    return O < 1.0 ? laneBlend(outgoing, glass, int(std::floor(std::clamp(O, 0.0, 1.0) * 256.0 + 0.5))) : glass;
  });
}

TEST(WarpTransitions, GlassBlobMatchesPlainForm) {
  // Noisy translucent pictures of odd sizes, from the first blobs' entry to the glass over everything.
  for (QSize size : {QSize(173, 91), QSize(61, 150), QSize(3, 2)}) {
    const QImage f = test::noisyPicture(size, 3, false), t = test::noisyPicture(size, 4, false);
    for (double p : {0.05, 0.2, 0.45, 0.6, 0.83, 0.97}) {
      EXPECT_TRUE(samePixels(renderGlassBlob(f, t, p), plainGlassBlob(f, t, p))) << size.width() << " p " << p;
    }
  }
}

// Both pictures sampled at one point and mixed with weight k on T, one alone at 0 and 256.
quint32 mixedSampleOf(const warp::Source& F, const warp::Source& T, int k, double sx, double sy) {
  if (k <= 0) return warp::sample(F, sx, sy);
  if (k >= 256) return warp::sample(T, sx, sy);
  return laneBlend(warp::sample(F, sx, sy), warp::sample(T, sx, sy), k);
}

// renderKaleidoSpin pixel by pixel in its first form.
QImage plainKaleidoSpin(const QImage& from, const QImage& to, double p) {
  constexpr double kPi = 3.14159265358979323846;
  const double W = from.width(), H = from.height();
  // The fold builds up until p = 0.4, stays complete until 0.6 and is gone at 1. The crossfade
  // runs within that complete stretch.
  const double f = p < 0.5 ? smoothStep(p / 0.4) : smoothStep((1.0 - p) / 0.4);
  const double zoom = 1.0 + 0.5 * f, psi = 2.5 * kPi * smoothStep(p), cf = smoothStep((p - 0.4) / 0.2);
  const int k = cf <= 0.0 ? 0 : cf >= 1.0 ? 256 : warp::weightOf(cf);
  const warp::Source F(from), T(to);
  // The index reaches 4096 and the interpolation reads one entry further, hence 4098 entries.
  std::vector<double> cosBeta(4098), sinBeta(4098);
  for (int i = 0; i < 4098; ++i) {
    cosBeta[size_t(i)] = std::cos(kPi / 8.0 * i / 4096 + 0.3 * kPi);
    sinBeta[size_t(i)] = std::sin(kPi / 8.0 * i / 4096 + 0.3 * kPi);
  }
  const std::shared_ptr<const PolarMap> polar = polarMap(from.size());
  const warp::MirrorFold foldX(from.width()), foldY(from.height());
  return test::pictureOf(from.size(), [&](int x, int y) {
    const PolarMap::Line& row = polar->rows()[size_t(y)];
    const PolarMap::Line& column = polar->columns()[size_t(x)];
    const double dx = column.offset, dy = row.offset, rho = polar->radius(row, column) * zoom;
    const double turns = (polar->angle(row, column) + psi) * (4.0 / kPi);
    // Counts in eighths of a circle and mirrors within each: turns of 3.25 and 3.75 give m = 0.5
    // and 1.5, and both land on j = 2048.
    const double m = 2.0 * (turns - std::floor(turns));
    const double j = std::clamp(m <= 1.0 ? m : 2.0 - m, 0.0, 1.0) * 4096;
    const auto i = size_t(j);
    const double t = j - double(i);
    const double c = cosBeta[i] + (cosBeta[i + 1] - cosBeta[i]) * t, sn = sinBeta[i] + (sinBeta[i + 1] - sinBeta[i]) * t;
    // Blends between the pixel's own offset and its folded place. At f = 0 the folded part drops
    // out, so the picture lies flat at both ends.
    const double sx = foldX((rho * c - dx) * f + dx + W / 2 - 0.5), sy = foldY((rho * sn - dy) * f + dy + H / 2 - 0.5);
    return mixedSampleOf(F, T, k, sx, sy);
  });
}

// renderPlanetWrap pixel by pixel in its first form.
QImage plainPlanetWrap(const QImage& from, const QImage& to, double p) {
  constexpr double kPi = 3.14159265358979323846;
  const double W = from.width(), H = from.height();
  const bool first = p < 0.5;
  const double g = smoothStep(first ? p / 0.45 : (1.0 - p) / 0.45);
  // Near the ends the span goes to 0 and W / span would grow without limit, so the plain picture
  // is returned before the division.
  if (g < 0.0001) return (first ? from : to).copy();
  // The angle the picture's width takes up, a full circle at g = 1.
  const double span = 2.0 * kPi * g, R0 = (1.0 - 0.6 * g) * W / span;
  // At g = 1 this comes to H / 2, the middle of the picture. For small g the radius is huge and
  // the centre lies far below, so the ground looks almost flat.
  const double cy = R0 + H - (0.4 * W / (2.0 * kPi) + 0.5 * H) * g;
  const double sigma = (smoothStep(p) - 0.5) * 1.2 * kPi * g, cf = smoothStep((p - 0.46) / 0.08);
  const int k = first && cf <= 0.0 ? 0 : !first && cf >= 1.0 ? 256 : warp::weightOf(cf);
  const warp::Source F(from), T(to);
  const warp::MirrorFold foldX(from.width());
  return test::pictureOf(from.size(), [&](int x, int y) {
    const double dx = x + 0.5 - W / 2, dy = y + 0.5 - cy;
    // With these arguments the angle is 0 straight above the centre, which maps to the middle
    // column of the source.
    const double sx = foldX((std::atan2(dx, -dy) + sigma) * (W / span) + W / 2 - 0.5);
    // The radius R0 is the bottom edge of the source, and moving outwards goes up through it.
    const double sy = H - (std::sqrt(dx * dx + dy * dy) - R0) - 0.5;
    return mixedSampleOf(F, T, k, sx, sy);
  });
}

TEST(WarpTransitions, PolarKindsMatchPlainForm) {
  using Draw = QImage (*)(const QImage&, const QImage&, double);
  const struct {
    Draw fast, plain;
  } kinds[] = {{renderKaleidoSpin, plainKaleidoSpin}, {renderPlanetWrap, plainPlanetWrap}};
  // Noisy translucent pictures of odd and one-pixel sizes, through the crossfades of both kinds.
  for (QSize size : {QSize(173, 91), QSize(62, 150), QSize(1, 7), QSize(2, 5), QSize(9, 1)}) {
    // Noise makes neighbouring pixels unlike each other, so a sample taken even slightly off
    // changes the bytes.
    const QImage f = test::noisyPicture(size, 5, false), t = test::noisyPicture(size, 6, false);
    // The steps at 0.42 and 0.58 fall in the kaleidoscope's crossfade (0.4 to 0.6), those at 0.47
    // and 0.53 in the planet's shorter one as well (0.46 to 0.54).
    for (const auto& kind : kinds)
      for (double p : {0.0, 0.1, 0.3, 0.42, 0.47, 0.5, 0.53, 0.58, 0.8, 0.9, 1.0})
        EXPECT_TRUE(samePixels(kind.fast(f, t, p), kind.plain(f, t, p))) << size.width() << " p " << p;
  }
}

}  // namespace
}  // namespace kd
