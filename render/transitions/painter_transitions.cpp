/*
 * Draws one frame of a two-picture transition onto a painter the caller has already opened.
 * drawPainterTransition gathers the painter, both pictures, F's size, the raw progress p and an
 * eased progress e into a Stage, then picks one drawing function by id. Movement and scale mostly
 * follow e, while fades mostly follow p. Several functions return with the painter's opacity
 * changed, and their first draw relies on it being 1 at entry, so each call needs a painter in its
 * starting state.
 */
#include "render/transitions/painter_transitions.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kd {

namespace {

constexpr double kPi = 3.14159265;

// Holds references only, so it must not outlive the call that builds it. W and H are in pixels,
// and (dx, dy) points the way the pictures travel.
struct Stage {
  QPainter& painter;
  const QImage& from;
  const QImage& to;
  double W, H, p, e, dx, dy;
};

// The painter applies the last transform first: the centre moves to the origin, the picture is
// scaled, then it moves back, so the middle stays put. Save and restore keep the opacity and
// transform from leaking into the next draw.
void drawCentred(const Stage& s, const QImage& picture, double scale, double opacity) {
  s.painter.save();
  s.painter.setOpacity(opacity);
  s.painter.translate(s.W / 2.0, s.H / 2.0);
  s.painter.scale(scale, scale);
  s.painter.translate(-s.W / 2.0, -s.H / 2.0);
  s.painter.drawImage(QPointF(0, 0), picture);
  s.painter.restore();
}

// A positive angle turns clockwise on the screen.
void drawSpun(const Stage& s, const QImage& picture, double angle, double scale, double opacity) {
  s.painter.save();
  s.painter.setOpacity(opacity);
  s.painter.translate(s.W / 2.0, s.H / 2.0);
  s.painter.rotate(angle);
  s.painter.scale(scale, scale);
  s.painter.translate(-s.W / 2.0, -s.H / 2.0);
  s.painter.drawImage(QPointF(0, 0), picture);
  s.painter.restore();
}

// At p = 0.25 the colour lies half opaque over F; at 0.5 only the colour shows; at 0.75 T is half
// opaque over it.
void dip(const Stage& s, const QString& colorText) {
  const QColor colour = QColor::fromString(colorText);
  const QRectF all(0, 0, s.W, s.H);
  if (s.p < 0.5) {
    s.painter.drawImage(QPointF(0, 0), s.from);
    s.painter.setOpacity(2.0 * s.p);
    s.painter.fillRect(all, colour);
  } else {
    s.painter.fillRect(all, colour);
    s.painter.setOpacity((s.p - 0.5) * 2.0);
    s.painter.drawImage(QPointF(0, 0), s.to);
  }
}

void slide(const Stage& s) {
  s.painter.drawImage(QPointF(0, 0), s.from);
  s.painter.drawImage(QPointF(-s.dx * s.W * (1.0 - s.e), -s.dy * s.H * (1.0 - s.e)), s.to);
}

// Both offsets differ by exactly one picture size, so the edges stay joined: with dx = 1 and e =
// 0.25, F starts at 0.25 W and T spans -0.75 W to 0.25 W.
void push(const Stage& s) {
  s.painter.drawImage(QPointF(s.dx * s.W * s.e, s.dy * s.H * s.e), s.from);
  s.painter.drawImage(QPointF(-s.dx * s.W * (1.0 - s.e), -s.dy * s.H * (1.0 - s.e)), s.to);
}

void clock(const Stage& s) {
  s.painter.drawImage(QPointF(0, 0), s.from);
  const QPointF centre(s.W / 2.0, s.H / 2.0);
  // The full diagonal is twice the distance from centre to corner, so the wedge's arc stays
  // outside the picture.
  const double R = std::hypot(s.W, s.H);
  QPainterPath path;
  path.moveTo(centre);
  // Starts at twelve o'clock; the negative sweep runs clockwise, reaching three o'clock at p =
  // 0.25.
  path.arcTo(QRectF(centre.x() - R, centre.y() - R, 2.0 * R, 2.0 * R), 90.0, -360.0 * s.p);
  path.closeSubpath();
  s.painter.setRenderHint(QPainter::Antialiasing);
  s.painter.setClipPath(path, Qt::ReplaceClip);
  s.painter.drawImage(QPointF(0, 0), s.to);
  s.painter.setClipping(false);
}

void flash(const Stage& s) {
  s.painter.drawImage(QPointF(0, 0), s.from);
  s.painter.setOpacity(s.p);
  s.painter.drawImage(QPointF(0, 0), s.to);
  const double peak = std::sin(s.p * kPi);
  // Cubing narrows the flash around the middle: 0.95 at p = 0.5, but about 0.34 at p = 0.25.
  s.painter.setOpacity(peak * peak * peak * 0.95);
  s.painter.fillRect(QRectF(0, 0, s.W, s.H), QColor(255, 250, 240));
}

void split(const Stage& s, bool sideways) {
  s.painter.drawImage(QPointF(0, 0), s.to);
  if (sideways) {
    // Each half of F keeps its scale and slides outward, losing its outer edge. With W = 1000 and
    // e = 0.25, a is 375, so source columns 125 to 500 land on 0 to 375.
    const double a = (1.0 - s.e) * s.W / 2.0;
    s.painter.drawImage(QRectF(0, 0, a, s.H), s.from, QRectF(s.W / 2.0 - a, 0, a, s.H));
    s.painter.drawImage(QRectF(s.W - a, 0, a, s.H), s.from, QRectF(s.W / 2.0, 0, a, s.H));
  } else {
    const double a = (1.0 - s.e) * s.H / 2.0;
    s.painter.drawImage(QRectF(0, 0, s.W, a), s.from, QRectF(0, s.H / 2.0 - a, s.W, a));
    s.painter.drawImage(QRectF(0, s.H - a, s.W, a), s.from, QRectF(0, s.H / 2.0, s.W, a));
  }
}

void zoom(const Stage& s) {
  drawCentred(s, s.from, 1.0 + 0.6 * s.e, 1.0);
  s.painter.setOpacity(s.e);
  s.painter.drawImage(QPointF(0, 0), s.to);
}

// The corners a turned, shrunken picture leaves uncovered stay transparent, so the tracks below
// show there (over the compositor's black ground on the lowest track).
void spin(const Stage& s) {
  const double angle = 180.0 * s.e;
  const double scale = 1.0 - 0.8 * s.e;
  if (s.p < 0.5) {
    drawSpun(s, s.from, angle, scale, 1.0);
  } else {
    // Picks up where the first branch ends: at p = 0.5 F is still opaque at 90 degrees and scale
    // 0.6, with T invisible at -90 degrees and the same scale.
    const double q = (s.p - 0.5) * 2.0;
    drawSpun(s, s.from, angle, scale, 1.0 - q);
    drawSpun(s, s.to, -180.0 * (1.0 - s.e), 0.8 * s.e + 0.2, q);
  }
}

void whip(const Stage& s) {
  const double blur = std::sin(s.p * kPi);
  for (int j = 0; j < 8; ++j) {
    const double k = (j - 4) * 0.125 * 0.18 * blur + s.e;
    // Opacities 1, 1/2, 1/3 and so on form a running average, so the eight layers weigh equally
    // wherever all of them cover a pixel.
    s.painter.setOpacity(1.0 / (j + 1));
    s.painter.drawImage(QPointF(s.dx * s.W * k, s.dy * s.H * k), s.from);
    s.painter.drawImage(QPointF(-s.dx * s.W * (1.0 - k), -s.dy * s.H * (1.0 - k)), s.to);
  }
}

void zoomThrough(const Stage& s) {
  drawCentred(s, s.to, 1.0 + 0.6 * (1.0 - s.e), std::clamp((s.p - 0.2) / 0.6, 0.0, 1.0));
  drawCentred(s, s.from, 1.0 + 3.0 * s.e, std::clamp(1.0 - s.p / 0.6, 0.0, 1.0));
}

}  // namespace

bool isPainterTransition(const QString& type) {
  // Keep these ids in step with the branches of drawPainterTransition, which does not consult this
  // list.
  static const QStringList ids = {QStringLiteral("dip"),  QStringLiteral("slide"), QStringLiteral("clock"),
                                  QStringLiteral("flash"), QStringLiteral("split"), QStringLiteral("push"),
                                  QStringLiteral("zoom"), QStringLiteral("spin"),  QStringLiteral("whip"),
                                  QStringLiteral("zoom_through")};
  return ids.contains(type);
}

bool drawPainterTransition(QPainter& painter, const QString& type, const PainterTransitionFrame& frame) {
  if (!frame.from || !frame.to) return false;
  const double p = frame.p;
  const Stage s{painter, *frame.from, *frame.to, double(frame.from->width()), double(frame.from->height()),
                p, p * p * (3.0 - 2.0 * p), frame.dx, frame.dy};
  if (type == QLatin1String("dip")) {
    dip(s, frame.color);
  } else if (type == QLatin1String("slide")) {
    slide(s);
  } else if (type == QLatin1String("push")) {
    push(s);
  } else if (type == QLatin1String("clock")) {
    clock(s);
  } else if (type == QLatin1String("flash")) {
    flash(s);
  } else if (type == QLatin1String("split")) {
    split(s, frame.direction < 2);
  } else if (type == QLatin1String("zoom")) {
    zoom(s);
  } else if (type == QLatin1String("spin")) {
    spin(s);
  } else if (type == QLatin1String("whip")) {
    whip(s);
  } else if (type == QLatin1String("zoom_through")) {
    zoomThrough(s);
  } else {
    return false;
  }
  return true;
}

}  // namespace kd
