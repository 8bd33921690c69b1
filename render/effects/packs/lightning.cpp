/*
 * Darkens and cools a picture like a stormy night and lights it up with timed lightning strikes.
 * The time and the rate choose the current strike, whose age drives the flash in the colour pass
 * and the opacity of the bolt. The bolt's shape is hashed from the strike's number alone, so it
 * holds still from frame to frame while the strike lasts. It is drawn twice, first wide and
 * blurred as a glow, then thin and nearly white on top.
 */
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blur.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/effects/packs/effect_pack4.h"
#include "render/effects/packs/pack_frame.h"
#include "render/effects/packs/procedural.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"

namespace kd {

// Splits the line at a sideways shifted middle and repeats on both halves, so depth 7 gives 128
// straight pieces. The path must already stand at start, because only end points are added, and
// the first half must go first to keep them in order. The ids 2id + 1 and 2id + 2 give the halves
// different shifts.
void subdivideBolt(QPainterPath& path, int depth, std::uint32_t id, QPointF start, QPointF end, double roughness) {
  if (depth <= 0) {
    path.lineTo(end);
    return;
  }
  const QPointF along = end - start;
  const double length = std::hypot(along.x(), along.y());
  // Two equal points have no direction; a zero normal then leaves the middle unshifted instead of
  // dividing by zero.
  const QPointF normal = length > 0.0 ? QPointF(-along.y(), along.x()) / length : QPointF();
  const double offset = double(unitHash2(std::uint32_t(depth), id, 0xC7922D58u)) - 0.5;
  const QPointF middle = (start + end) / 2.0 + offset * normal * roughness * length;
  subdivideBolt(path, depth - 1, 2u * id + 1u, start, middle, roughness);
  subdivideBolt(path, depth - 1, 2u * id + 2u, middle, end, roughness);
}

namespace {

struct Strike {
  bool active = false;
  std::uint32_t number = 0;
  double age = 0.0;
};

// Only the last three strike windows are searched: a strike lasts 0.7 s, less than any window
// of one minute over 120.
Strike strikeAt(double t, double rate) {
  // Rates of 1 and below, zero included, share a window of one minute; 120 gives windows of 0.5 s.
  const double period = rate > 1.0 ? 60.0 / rate : 60.0;
  const double k0 = std::floor(t / period);
  if (!std::isfinite(k0)) return {};
  // Searched from the newest window back, so a strike that has begun replaces an older one still
  // within its 0.7 s. A negative time finds none.
  for (double i = k0; i >= std::max(k0 - 2.0, 0.0); i -= 1.0) {
    const std::uint32_t number = std::uint32_t(std::int64_t(clampFinite(i, 0.0, 4294967295.0)));
    // The first window strikes early, at 0.15 s for rates up to 120, so a short clip need not wait
    // for a hashed moment.
    const double offset = i == 0.0 ? std::min(0.5 * period, 0.15)
                                   : double(unitHash((number * 0x9E3779B1u) ^ 0xB5ABD341u)) * 0.5 * period;
    const double when = i * period + offset;
    if (t >= when && t - when < 0.7) return {true, number, t - when};
  }
  return {};
}

// A decay from 1 with two flickers after it: about 0.46 at 0.08 s, back to the cap of 1 at 0.14 s
// and about 0.5 at 0.3 s.
double flashOf(double a) {
  const auto bump = [a](double centre, double width) {
    const double z = (a - centre) / width;
    return std::exp(-z * z);
  };
  return std::min(1.0, std::exp(-10.0 * a) + 0.8 * bump(0.14, 0.03) + 0.45 * bump(0.3, 0.04));
}

struct Bolt {
  QPainterPath main;
  std::vector<QPainterPath> branches;
};

Bolt boltOf(std::uint32_t strike, double w, double h, double branchShare) {
  const std::uint32_t o = strike * 0x9E3779B1u;
  const auto uo = [o](std::uint32_t salt) { return double(unitHash(o ^ salt)); };
  const QPointF start((uo(0x3F66B942u) * 0.7 + 0.15) * w, -0.02 * h);
  const QPointF end(start.x() + (uo(0x634F5060u) - 0.5) * 0.35 * w, (uo(0x2171D47Au) * 0.4 + 0.55) * h);
  Bolt bolt;
  bolt.main.moveTo(start);
  subdivideBolt(bolt.main, 7, strike * 7919u + 13u, start, end, 0.28);
  // A share of 0.5 gives three branches and the full share six. The main path has to be finished
  // by now, since the branches start from points measured along it.
  const long n = std::lround(6.0 * branchShare);
  for (long k = 0; k < n; ++k) {
    const std::uint32_t ku = std::uint32_t(k);
    // With at most six branches, the numbers from 10, 20, 30 and 40 on never meet, so each
    // property draws its own hash.
    const auto v = [strike](std::uint32_t i) { return double(unitHash2(i, strike, 0xC7922D58u)); };
    const QPointF from = bolt.main.pointAtPercent(v(10u + ku) * 0.6 + 0.15);
    const double side = v(20u + ku) < 0.5 ? -1.0 : 1.0;
    const QPointF to = from + QPointF((v(30u + ku) * 0.12 + 0.06) * side * w, (v(40u + ku) * 0.2 + 0.1) * h);
    const QPointF along = to - from;
    const double length = std::hypot(along.x(), along.y());
    const QPointF normal = length > 0.0 ? QPointF(-along.y(), along.x()) / length : QPointF();
    const double bend = double(unitHash(((31u * strike + 977u * ku) * 0x9E3779B1u) ^ 0x35411F87u)) - 0.5;
    const QPointF middle = (from + to) / 2.0 + bend * normal * 0.35 * length;
    const std::uint32_t s = 62u * strike + 2u + 1954u * ku;
    QPainterPath branch(from);
    subdivideBolt(branch, 4, s - 1u, from, middle, 0.35);
    subdivideBolt(branch, 4, s, middle, to, 0.35);
    bolt.branches.push_back(std::move(branch));
  }
  return bolt;
}

void strokeBolt(QPainter& painter, const Bolt& bolt, const QColor& mainColour, double mainWidth,
                const QColor& branchColour, double branchWidth) {
  // The bolt is an open line; with a brush set, drawPath would also fill the area it encloses.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(mainColour, mainWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(bolt.main);
  painter.setPen(QPen(branchColour, branchWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  for (const QPainterPath& branch : bolt.branches) painter.drawPath(branch);
}

}  // namespace

void applyLightning(QImage& picture, const EffectValues& values, const EffectContext& context) {
  toPremultipliedArgb(picture);
  if (picture.isNull()) return;
  const double t = packSeconds(context);
  const auto rateIt = values.numbers.find(QStringLiteral("rate"));
  const double rate = rateIt == values.numbers.end() ? 1.0 : clampFinite(rateIt->second, 0.0, 120.0);
  const Strike strike = strikeAt(t, rate);
  const float flash =
      strike.active ? float(flashOf(strike.age) * clampFinite(packNumber(values, "brightness"), 0.0, 1.0)) : 0.0f;
  const float amount = float(clampFinite(packNumber(values, "amount"), 0.0, 1.0));
  forEachStraightPixel(picture, [amount, flash](float& r, float& g, float& b, int, int) {
    const float lum = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    // Bright pixels gain more from the flash: at full flash a luma of 1 is multiplied by 3.4 and a
    // luma of 0 by 1.72. The small sums added below lift even pure black.
    const float gain = 2.4f * flash * (0.7f * lum + 0.3f) + 1.0f;
    r = (r + ((((r - lum) * 0.55f + lum) * 0.55f) - r) * amount) * gain + 0.1f * flash;
    g = (g + ((((g - lum) * 0.55f + lum) * 0.6f) - g) * amount) * gain + 0.12f * flash;
    b = (b + ((((b - lum) * 0.55f + lum) * 0.72f + 0.02f) - b) * amount) * gain + 0.18f * flash;
  });
  if (!strike.active || strike.age > 0.4) return;
  const double s = clampFinite(context.scale, 0.0, 64.0);
  // Full for 0.25 s, then falling to 0 at 0.4 s, so 0.5 at 0.325 s. The return above keeps it from
  // going negative.
  const double opacity = strike.age < 0.25 ? 1.0 : 1.0 - (strike.age - 0.25) / 0.15;
  const Bolt bolt =
      boltOf(strike.number, picture.width(), picture.height(), clampFinite(packNumber(values, "branches"), 0.0, 1.0));
  QImage glow(picture.size(), QImage::Format_ARGB32_Premultiplied);
  if (glow.isNull()) return;
  glow.fill(Qt::transparent);
  {
    // The block ends this painter before the blur changes the image it paints on.
    QPainter painter(&glow);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue(150, 175, 255);
    strokeBolt(painter, bolt, blue, 16.0 * s, blue, 8.0 * s);
  }
  blurImageFast(glow, std::max(14.0 * s, 1.0));
  PaintedAlphaGuard alpha(picture);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity);
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.drawImage(0, 0, glow);
    // The glow adds its light to the picture, while the core covers it, so the core keeps its own
    // colour on bright ground.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    strokeBolt(painter, bolt, QColor(245, 248, 255), std::max(3.2 * s, 1.0), QColor(225, 232, 255),
               std::max(1.5 * s, 0.6));
  }
  alpha.restore();
}

}  // namespace kd
