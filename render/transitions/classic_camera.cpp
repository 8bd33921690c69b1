/*
 * Draws four kinds by moving, scaling and blending whole pictures with the painter.
 * drawClassicCamera matches the id and passes the frame to one function. stretch and tv run on
 * mirrored progress, so their motion peaks at the cut and then runs backwards, which hides the
 * switch of picture. stretch and shake restore the painter's state, while tv and lightLeak can
 * leave their composition mode and brushes or opacity behind, so a caller that draws on needs its
 * own save and restore.
 */
#include "render/transitions/classic_camera.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

const QImage& shownPicture(const ClassicFrame& f) { return f.p < 0.5 ? f.from : f.to; }

// Climbs to 1 at the cut and falls back: p = 0.25 and p = 0.75 both give 0.5.
double mirrorProgress(double p) { return p < 0.5 ? 2.0 * p : 2.0 * (1.0 - p); }

void scaleAboutCentre(QPainter& painter, const ClassicFrame& f, double sx, double sy) {
  // The painter applies the last call first: the centre goes to the origin, is scaled there and
  // moves back, so it stays fixed.
  painter.translate(f.cx, f.cy);
  painter.scale(sx, sy);
  painter.translate(-f.cx, -f.cy);
}

// The old opaque black ground is left out: on an upper track it hid the tracks below for the whole
// transition, and over the compositor's black canvas the look is the same.
void stretch(QPainter& painter, const ClassicFrame& f) {
  const double u = mirrorProgress(f.p);
  const double s = u < 0.0 ? 0.0 : u > 1.0 ? 1.0 : smoothStep(u);
  // At the cut s is 1: six times the width, 0.85 of the height and opacity 0.4.
  const double sx = 1.0 + 5.0 * s;
  painter.save();
  painter.setOpacity(1.0 - 0.6 * s);
  scaleAboutCentre(painter, f, sx, 1.0 - 0.15 * s);
  painter.drawImage(QPointF(0, 0), shownPicture(f));
  painter.restore();
}

void shake(QPainter& painter, const ClassicFrame& f) {
  const double a = std::sin(kPi * f.p);
  // The largest jolt: a canvas 1080 high on its shorter side gives 64.8 pixels at the cut and none
  // at the ends.
  const double m = std::min(f.W, f.H) * a * 0.06;
  // The hash is keyed by the pose index, so the same p gives the same jolt, with separate second
  // keys for x, y and tilt.
  const auto n = static_cast<std::uint32_t>(shakeStep(f.p));
  const double jx = (2.0 * cellHash(n, 1) - 1.0) * m;
  const double jy = (2.0 * cellHash(n, 2) - 1.0) * m;
  const double tilt = (cellHash(n, 3) - 0.5) * 6.0 * a;
  const double zoom = 1.0 + 0.12 * a;
  painter.save();
  painter.translate(f.cx + jx, f.cy + jy);
  painter.scale(zoom, zoom);
  painter.rotate(tilt);
  painter.translate(-f.cx, -f.cy);
  painter.drawImage(QPointF(0, 0), shownPicture(f));
  painter.restore();
}

void tv(QPainter& painter, const ClassicFrame& f) {
  const double u = mirrorProgress(f.p);
  const double c = u / 0.7;
  // The height collapses over the first 0.7 of u and the width over the rest. The floor of 0.004
  // keeps a thin line and a scale that is never zero.
  const double sy = c < 0.0 ? 1.0 : c > 1.0 ? 0.004 : std::max(1.0 - smoothStep(c), 0.004);
  double sx = 1.0;
  if (u >= 0.7) {
    const double d = (u - 0.7) / 0.3;
    sx = d > 1.0 ? 0.004 : std::max(1.0 - smoothStep(d), 0.004);
  }
  painter.save();
  scaleAboutCentre(painter, f, sx, sy);
  painter.drawImage(QPointF(0, 0), shownPicture(f));
  painter.restore();
  // The light shows only around the cut, for p between 0.225 and 0.775.
  if (u <= 0.45) return;

  // The argument reaches 1 at u = 0.7, just when the height has collapsed and the width starts to
  // shrink.
  const double s = smoothStep(4.0 * (u - 0.45));
  const double w = sx * f.W, h = std::max(sy * f.H * 0.6, 2.0);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, static_cast<int>(std::floor(235.0 * s))));
  painter.drawRoundedRect(QRectF(f.cx - w / 2, f.cy - h / 2, w, h), h / 2, h / 2, Qt::AbsoluteSize);
  const double rho = std::max(0.04 * f.H, 0.18 * w);
  QRadialGradient glow(QPointF(f.cx, f.cy), rho);
  glow.setColorAt(0.0, QColor(200, 230, 255, static_cast<int>(std::floor(170.0 * s))));
  glow.setColorAt(1.0, QColor(200, 230, 255, 0));
  painter.setBrush(glow);
  painter.drawEllipse(QRectF(f.cx - rho, f.cy - rho, 2 * rho, 2 * rho));
}

void lightLeak(QPainter& painter, const ClassicFrame& f) {
  const double a = std::sin(kPi * f.p);
  painter.drawImage(QPointF(0, 0), f.from);
  painter.setOpacity(smoothStep((f.p - 0.3) / 0.4));
  painter.drawImage(QPointF(0, 0), f.to);
  // Back to full opacity, or the light patches would be dimmed by T's fade.
  painter.setOpacity(1.0);
  painter.setCompositionMode(QPainter::CompositionMode_Screen);
  // 235 at p = 0.5 and 0 at both ends, so the light neither starts nor stops abruptly.
  const int alpha = static_cast<int>(std::floor(235.0 * a));
  for (int i = 0; i < 3; ++i) {
    // The patches drift right by 1.4 widths; the first goes from -0.2 W to 1.2 W.
    const QPointF centre((0.15 * i + 1.4 * f.p - 0.2) * f.W, (0.2 * i + 0.3) * f.H);
    const QColor colour = i == 1 ? QColor(255, 120, 60) : QColor(255, 190, 90);
    QRadialGradient patch(centre, (0.45 + 0.1 * i) * f.D);
    QColor inner = colour, outer = colour;
    inner.setAlpha(alpha);
    outer.setAlpha(0);
    patch.setColorAt(0.0, inner);
    patch.setColorAt(1.0, outer);
    painter.fillRect(QRectF(0, 0, f.W, f.H), QBrush(patch));
  }
}

}  // namespace

int shakeStep(double p) { return static_cast<int>(std::lround(40.0 * p)); }

bool drawClassicCamera(QPainter& painter, const QString& type, const ClassicFrame& frame) {
  if (type == QLatin1String("stretch"))
    stretch(painter, frame);
  else if (type == QLatin1String("shake"))
    shake(painter, frame);
  else if (type == QLatin1String("tv"))
    tv(painter, frame);
  else if (type == QLatin1String("light_leak"))
    lightLeak(painter, frame);
  else
    return false;
  return true;
}

}  // namespace kd
