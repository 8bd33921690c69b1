// Neon and ink doodles: the anger vein, a neon halo and horns drawn on by hand with a boiling line,
// and Heart Pop's inked ring with hearts shooting out of it.

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"
#include "render/titles/elements/path_sampler.h"
#include "render/titles/element_stroke_cache.h"

namespace kd {

using namespace element_paint;

namespace {

// Strokes shapes so that they seem redrawn by hand. The halo and horns cut their outline to the
// part drawn so far, displace it with noise in jitteredPath, and layer it in drawNeonStroke; the
// heart ring builds its dashes with jitteredSegment and inks them with drawInkStroke. Noise is
// indexed by time in eighths of a second, so a wobble holds within one step and jumps at the next,
// and equal times give equal shapes. The anger vein has no such wobble and only beats and sways.
QColor whitened(const QColor& c) {
  const QColor rgb = c.toRgb();
  // Two parts white to one part colour: 510 is twice 255, so a channel of 0 becomes 170 and 255
  // stays 255.
  return QColor((rgb.red() + 510) / 3, (rgb.green() + 510) / 3, (rgb.blue() + 510) / 3);
}

}  // namespace

void drawNeonStroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // Alpha and width factor, widest and faintest first, so the overlap brightens towards the line.
  // At width 9 the glows are 45, 28.8 and 17.1 wide; their alpha replaces the colour's own.
  const std::pair<int, double> glows[] = {{26, 5}, {50, 3.2}, {110, 1.9}};
  for (const auto& [alpha, factor] : glows) {
    QColor glow = color.toRgb();
    glow.setAlpha(alpha);
    drawKeptStroke(painter, path, roundPen(glow, factor * width));
  }
  // A boiling line keeps its shape for an eighth of a second: several frames fill kept outlines.
  drawKeptStroke(painter, path, roundPen(color, width));
  drawKeptStroke(painter, path, roundPen(whitened(color), 0.4 * width));
  painter.restore();
}

QPainterPath jitteredPath(const QPainterPath& path, int seed, double time, double amplitude) {
  QPainterPath out;
  if (path.isEmpty()) return out;
  // The factor 131 exceeds the 65 sample indices, so neighbouring steps share none: at 0.3 s the
  // step is 2 and indices 262 to 326 are read, and the next step starts at 393.
  const qint64 k = 131 * qint64(whole(8 * time));
  const PathSampler sampler(path);
  for (int i = 0; i <= 64; ++i) {
    const QPointF p = sampler.at(i / 64.0) + QPointF((noise(k + i, seed) - 0.5) * amplitude,
                                                     (noise(k + i, seed + 1) - 0.5) * amplitude);
    if (i == 0)
      out.moveTo(p);
    else
      out.lineTo(p);
  }
  return out;
}

// Leaves the painter with no brush and the ink pen set, so a caller that fills afterwards must set
// its brush again. The pale understroke is 5 wider and shows 2.5 on either side.
void drawInkStroke(QPainter& painter, const QPainterPath& path, double width) {
  painter.setBrush(Qt::NoBrush);
  drawKeptStroke(painter, path, roundPen(white(200), width + 5));
  drawKeptStroke(painter, path, roundPen(QColor(0x0e, 0x0e, 0x10), width));
  painter.setPen(roundPen(QColor(0x0e, 0x0e, 0x10), width));
}

QPainterPath jitteredSegment(int seed, QPointF from, QPointF to, double time, double amplitude) {
  const qint64 k = 7 * qint64(whole(8 * time));
  QPainterPath out(from +
                   QPointF((noise(k, seed) - 0.5) * amplitude, (noise(k, seed + 1) - 0.5) * amplitude));
  out.lineTo(to +
             QPointF((noise(k + 1, seed) - 0.5) * amplitude, (noise(k + 1, seed + 1) - 0.5) * amplitude));
  return out;
}

void paintAngerMark(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const double s = 1 + 0.18 * heartbeat(t, 0.9);
  painter.save();
  painter.translate(w / 2, h / 2);
  painter.rotate(6 * std::sin(2 * t));
  painter.scale(s, s);
  for (const int r : {0, 90, 180, 270}) {
    painter.save();
    painter.rotate(r);
    QPainterPath vein(QPointF(20, 76));
    vein.quadTo(28, 28, 76, 20);
    drawStickerStroke(painter, vein, context.color, 22);
    painter.restore();
  }
  painter.restore();
}

void paintNeonHalo(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const double cx = w / 2, cy = h / 2 + 8 * std::sin(2.2 * t);
  QPainterPath line;
  for (int i = 0; i <= 90; ++i) {
    // Sweeps 403 degrees, about 43 more than a full turn, while the last term lifts the line by up
    // to 7, so the overlapping ends read as a pen stroke that missed its start.
    const double a = -0.6 * M_PI + 2.24 * M_PI * i / 90;
    const QPointF p(cx + 120 * std::cos(a) * (1 + 0.04 * std::sin(1 + 3 * a)),
                    cy + 38 * std::sin(a) * (1 + 0.07 * std::sin(2 * a)) - 7.0 * i / 90);
    if (i == 0)
      line.moveTo(p);
    else
      line.lineTo(p);
  }
  const double p = easeOut((t - 0.05) / 0.6);
  painter.save();
  // After the first second the line may dim for a tenth of a second at a time; the restore below
  // keeps this from dimming the sparkles.
  if (t > 1 && noise(qint64(whole(10 * t)), 7) > 0.9) painter.setOpacity(painter.opacity() * 0.55);
  drawNeonStroke(painter, jitteredPath(drawnPart(line, p), 3, t, 2.5), context.color, 9);
  painter.restore();
  painter.setPen(Qt::NoPen);
  for (int k = 0; k < 3; ++k) {
    const double q = std::max(std::sin(4 * t + 2.1 * k), 0.0) * p;
    if (!(q > 0)) continue;
    painter.save();
    painter.translate(cx - 130 + 120 * k + 40 * noise(k, 81), cy - 60 + 120 * noise(k, 82));
    painter.scale(q, q);
    painter.setBrush(whitened(context.color));
    painter.drawPath(starPath(4, 16, 4));
    painter.restore();
  }
}

void paintNeonHorns(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width();
  painter.save();
  // Swings the horns about (w / 2, 214) in their own coordinates, level with their base; the
  // differing offsets also move them down by 20.
  painter.translate(w / 2, 234);
  painter.rotate(3 * std::sin(3 * t));
  painter.translate(-w / 2, -214);
  for (const int side : {0, 1}) {
    // The right horn mirrors every x of the left one to w - x.
    const auto X = [side, w](double x) { return side ? w - x : x; };
    QPainterPath horn(QPointF(X(150), 206));
    horn.cubicTo(X(118), 150, X(70), 128, X(48), 34);
    horn.cubicTo(X(30), 110, X(52), 172, X(70), 214);
    horn.quadTo(X(110), 226, X(150), 206);
    const double p = easeOut((t - (side ? 0.3 : 0.05)) / 0.45);
    drawNeonStroke(painter, jitteredPath(drawnPart(horn, p), side ? 9 : 5, t, 2.5), context.color, 8);
    // Sparks wait for the finished horn, then show for 0.3 s of each half second, the two sides a
    // quarter second apart.
    if (p >= 1 && std::fmod(2 * t + (side ? 0.5 : 0.0), 1.0) < 0.6) {
      const QPointF tip(X(48), 34);
      for (int j = -1; j <= 1; ++j) {
        const double b = 0.6 * j - M_PI / 2 + (side ? 0.5 : -0.5);
        const QPointF unit(std::cos(b), std::sin(b));
        drawNeonStroke(painter, polygon({tip + 18 * unit, tip + 34 * unit}, false), context.color, 5);
      }
    }
  }
  painter.restore();
}

long heartPopDashPlaces(double time) {
  // Counts ring positions, including those later skipped as gaps: 0 at the start, 17 at 0.1 s, 30
  // from 0.4 s on.
  return std::lround(30 * easeOut(time / 0.4));
}

void paintHeartPop(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const double S = std::min(w, h) / 560;
  const QPointF M(w / 2, h / 2);
  const double R = 112 * S * (1 + 0.05 * heartbeat(t, 1.6));
  double directions[5];
  for (int j = 0; j < 5; ++j) directions[j] = ((noise(j, 21) - 0.5) * 0.35 + j) * 2 * M_PI / 5 - M_PI / 2;
  const long dashes = heartPopDashPlaces(t);
  for (long i = 0; i < dashes; ++i) {
    const double a = (i + 0.3 * noise(i, 11)) * 2 * M_PI / 30;
    bool gap = false;
    // The remainder wraps the difference to within half a turn. A dash at 4.71 and a direction at
    // -1.57 differ by 6.28, which becomes about 0, so the gap is found.
    for (const double d : directions) gap = gap || std::abs(std::remainder(a - d, 2 * M_PI)) < 0.2;
    if (gap) continue;
    const double r1 = R + 8 * S * noise(i, 12);
    const double r2 = r1 + (16 + 18 * noise(i, 13)) * S;
    const QPointF unit(std::cos(a), std::sin(a));
    drawInkStroke(painter, jitteredSegment(int(i) + 20, M + r1 * unit, M + r2 * unit, t, 4 * S), 8 * S);
  }
  if (t < 0.2) return;
  for (int j = 0; j < 5; ++j) {
    const double a = directions[j];
    const QPointF D(std::cos(a), std::sin(a)), N(-std::sin(a), std::cos(a));
    const double u = std::fmod(t / 1.6 + j / 5.0, 1.0);
    // Pops in over the first 30 % of the cycle with an overshoot and shrinks away over the last 20
    // %; at u = 0.9 the shrink factor is 0.125.
    const double z = backOut(u / 0.3) * std::pow(1 - clamp01((u - 0.8) / 0.2), 3);
    if (!(z > 0)) continue;
    const double d = R + (62 + 44 * easeOut(u)) * S;
    const double length = (48 + 24 * (1 - u)) * S, floor = R + 6 * S;
    const struct {
      // Each limit is its back plus 8, so the test below draws a trail only when longer than 8 *
      // S. The middle one appears at u of about 0.07, the outer two at about 0.14.
      int seed;
      double back, limit, side;
    } lines[] = {{39 + 3 * j, 64, 72, -20}, {40 + 3 * j, 56, 64, 0}, {41 + 3 * j, 64, 72, 20}};
    for (const auto& line : lines) {
      const double outer = d - line.back * S, inner = std::max(outer - length, floor);
      if (!(inner < d - line.limit * S)) continue;
      const QPointF side = line.side * S * N;
      drawInkStroke(painter, jitteredSegment(line.seed, M + outer * D + side, M + inner * D + side, t, 3 * S),
                    7 * S);
    }
    painter.save();
    painter.translate(M + d * D);
    // The added 90 degrees keeps a heart flying straight up, at -90, upright apart from its fixed
    // random tilt.
    painter.rotate((noise(j, 22) - 0.5) * 18 + std::atan2(std::sin(a), std::cos(a)) * 180 / M_PI + 90);
    painter.scale(z * S, z * S);
    // One jittered path serves both fill and outline, so the two wobble together.
    const QPainterPath heart = jitteredPath(heartPath(100), 60 + j, t, 1.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(context.color);
    painter.drawPath(heart);
    drawInkStroke(painter, heart, 7);
    painter.restore();
  }
}

}  // namespace kd
