/*
 * Draws the logo, the wordmark and the film-strip bar with QPainter, using fixed geometry and the
 * brand colours. The logo works in its own units, 100 to a side with the centre at 0,0 and y
 * pointing down. paintLogo picks the level of detail, sets up that scale, then lays down tile,
 * shadows, blades and hub in this order. Blades, shadows and iris come from a small mutex-guarded
 * cache of images painted at angle 0, so turning the mark only turns images. The wordmark measures
 * its two runs first, because the second run and the pixmap width depend on those measurements.
 */
#include "ui/kit/brand_art.h"

#include <QApplication>
#include <QConicalGradient>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <mutex>
#include <cmath>

namespace kd {
namespace {

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// The x of the blade's slanted left edge at height y: -6 at the root (y -10), widening to -12 at
// the tip (y -46.5). Holes and windows are placed with the same two functions, so they follow the
// slant.
double bladeLeft(double y) { return -6.0 - 6.0 * ((-10.0 - y) / 36.5); }
double bladeRight(double y) { return 7.0 + 9.0 * ((-10.0 - y) / 36.5); }

// Builds the blade that points up from the centre; the other three are quarter turns of it. Full
// detail cuts perforations and two film windows out of it.
QPainterPath makeBlade(bool fullDetail) {
  QPainterPath blade;
  blade.moveTo(-6, -10);
  blade.lineTo(bladeLeft(-43), -43);
  blade.quadTo(-12, -46.5, -8, -46.5);
  blade.lineTo(12, -46.5);
  blade.quadTo(16, -46.5, bladeRight(-43), -43);
  blade.lineTo(7, -10);
  blade.quadTo(0.5, -7, -6, -10);
  blade.closeSubpath();
  if (fullDetail) {
    QPainterPath holes;
    for (const double y0 : {-41.5, -35.5, -29.5, -23.5, -17.5}) {
      holes.addRoundedRect(QRectF(bladeLeft(y0) + 1.5, y0 - 1.5, 2.3, 3), 0.8, 0.8);
      // The offset of 3.8 is the hole's width of 2.3 plus the margin of 1.5 that the left row has,
      // so both rows sit equally far from their edges.
      holes.addRoundedRect(QRectF(bladeRight(y0) - 3.8, y0 - 1.5, 2.3, 3), 0.8, 0.8);
    }
    for (const auto& [y1, y2] : {std::pair{-42.0, -32.5}, std::pair{-29.5, -20.0}}) {
      QPolygonF window;
      window << QPointF(bladeLeft(y1) + 5.4, y1) << QPointF(bladeRight(y1) - 5.4, y1)
             << QPointF(bladeRight(y2) - 5.4, y2) << QPointF(bladeLeft(y2) + 5.4, y2);
      holes.addPolygon(window);
      // addPolygon leaves the outline open, so each window is closed before the next one starts.
      holes.closeSubpath();
    }
    // Real cut-outs let the background show through, and the outline stroked later also runs
    // around each hole.
    blade = blade.subtracted(holes);
  }
  // Lean the tip to the right; the simple mark is also widened (after the shear).
  QTransform shape(1, 0, -0.16, 1, 0, 0);
  // The left factor applies first, so the widening stretches the lean too: at y -46.5 the shear
  // moves x by 0.16 * 46.5 = 7.44, which becomes about 10.8.
  if (!fullDetail) shape = shape * QTransform::fromScale(1.45, 1);
  return shape.map(blade);
}

// Both shapes are built on the first call, whichever is asked for, and live until the program
// ends.
const QPainterPath& blade(bool fullDetail) {
  static const QPainterPath full = makeBlade(true);
  static const QPainterPath simple = makeBlade(false);
  return fullDetail ? full : simple;
}

// Six leaves surround a hexagonal opening. The points p are the hexagon's corners; each side is
// extended from p[k] past p[k + 1] until it meets the outer circle at q[k].
void paintIris(QPainter& painter, double angleDegrees) {
  constexpr double kInner = 4.6;
  constexpr double kOuter = 11.2;
  QPointF p[6];
  for (int k = 0; k < 6; ++k) {
    const double a = (angleDegrees + 60.0 * k) * M_PI / 180.0;
    p[k] = QPointF(kInner * std::cos(a), kInner * std::sin(a));
  }
  QPointF q[6];
  for (int k = 0; k < 6; ++k) {
    const QPointF d = p[(k + 1) % 6] - p[k];
    const double length = std::hypot(d.x(), d.y());
    const QPointF u = d / length;
    const double along = u.x() * p[k].x() + u.y() * p[k].y();
    const double squared = p[k].x() * p[k].x() + p[k].y() * p[k].y();
    // Solves |p + t * u| = kOuter for the positive t. With these radii along is -2.3 and squared
    // 21.16, so t = sqrt(5.29 - 21.16 + 125.44) + 2.3, about 12.8.
    const double t = std::sqrt(along * along - squared + kOuter * kOuter) - along;
    q[k] = p[k] + t * u;
  }
  // y is negated because arcTo counts angles counter-clockwise, while the painter's y axis points
  // down.
  auto angleOf = [](const QPointF& point) { return std::atan2(-point.y(), point.x()) * 180.0 / M_PI; };
  const QRectF circle(-kOuter, -kOuter, 2 * kOuter, 2 * kOuter);
  painter.setPen(Qt::NoPen);
  QPainterPath edges;
  for (int k = 0; k < 6; ++k) {
    const int next = (k + 1) % 6;
    // Neighbouring points are 60 degrees apart, but atan2 jumps at 180, so the difference can read
    // 300 instead of -60. The loops below bring it back to -60, the short arc.
    double sweep = angleOf(q[next]) - angleOf(q[k]);
    while (sweep > 0) sweep -= 360.0;
    while (sweep <= -360.0) sweep += 360.0;
    QPainterPath leaf;
    leaf.moveTo(p[k]);
    leaf.lineTo(q[k]);
    leaf.arcTo(circle, angleOf(q[k]), sweep);
    leaf.lineTo(p[next]);
    leaf.closeSubpath();
    QLinearGradient shade(q[k], p[k]);
    shade.setColorAt(0, k % 2 == 0 ? QColor(0x34, 0x2a, 0x40) : QColor(0x2a, 0x20, 0x36));
    shade.setColorAt(1, k % 2 == 0 ? QColor(0x1e, 0x1a, 0x26) : QColor(0x14, 0x10, 0x1c));
    painter.fillPath(leaf, shade);
    edges.addPath(leaf);
  }
  const QPen edge(QColor(0, 0, 0, 150), 0.35);
  // The outlines come after all the fills, otherwise a leaf would paint over its neighbour's edge.
  painter.strokePath(edges, edge);
  painter.setPen(edge);  // the lens is drawn with the iris pen
}

// Runs from blade root to tip in the blade's own coordinates, so under a rotated painter each
// blade gets the same colours along its length.
QLinearGradient bladeGradient() {
  QLinearGradient gradient(QPointF(0, -10), QPointF(0, -46.5));
  gradient.setColorAt(0, brandAmber);
  gradient.setColorAt(0.55, brandCoral);
  gradient.setColorAt(1, brandPink);
  return gradient;
}

// One cache entry. The first three fields are its key; shadows, irisArea and iris stay empty when
// full is false.
struct BladeSprites {
  double scale = 0;  // device pixels per logo unit
  bool full = false;
  int shadowAlpha = 0;
  QRectF area;     // what the sprites cover, in logo units around the centre
  QImage blades;   // the four blades at angle 0
  QImage shadows;  // their shadows at angle 0, before the offset
  QRectF irisArea;
  QImage iris;     // the iris at angle 0 (it turns as a whole too)
};

QImage paintSprite(const QRectF& area, double scale, const std::function<void(QPainter&)>& paint) {
  QImage sprite(static_cast<int>(std::ceil(area.width() * scale)), static_cast<int>(std::ceil(area.height() * scale)),
                QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it has to be cleared before painting.
  sprite.fill(Qt::transparent);
  QPainter painter(&sprite);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  // Comes after scale, so the shift is in logo units and puts the area's top left corner on pixel
  // 0,0.
  painter.translate(-area.topLeft());
  paint(painter);
  return sprite;
}

QPainterPath quarterTurned(const QPainterPath& shape, int i) {
  QTransform turn;
  turn.rotate(i * 90.0);
  return turn.map(shape);
}

// The wheel of blades turns as a whole with the angle, so it is painted once per device scale and
// drawn turned: the splash draws the mark on every frame, and filling, darkening and outlining the
// many-cornered blades anew each time costs more than the whole rest of its frame. The last few scales
// are kept (the splash grows the mark for its first 0.75 s, then keeps one size).
const BladeSprites& bladeSprites(double scale, bool full, int shadowAlpha) {
  static std::mutex mutex;
  // A deque keeps references to the remaining entries valid when it grows at the back and shrinks
  // at the front. A returned reference holds until its entry is evicted, which the third further
  // new key does.
  static std::deque<BladeSprites> cache;
  // Rounding to 1/256 lets nearly equal scales share an entry: 1.501 becomes 384 / 256 = 1.5.
  const double key = std::round(scale * 256.0) / 256.0;
  std::lock_guard<std::mutex> lock(mutex);
  for (const BladeSprites& sprites : cache)
    if (sprites.scale == key && sprites.full == full && sprites.shadowAlpha == shadowAlpha) return sprites;
  const QPainterPath& shape = blade(full);
  BladeSprites made;
  made.scale = key;
  made.full = full;
  made.shadowAlpha = shadowAlpha;
  QRectF bounds;
  for (int i = 0; i < 4; ++i) bounds = bounds.united(quarterTurned(shape, i).boundingRect());
  // The margin leaves room for the half of the 0.7 outline that lies outside the shape, and for
  // its smoothed edge.
  bounds.adjust(-1, -1, 1, 1);
  // Whole device pixels, so that the sprite lands one to one when the wheel is not turned.
  made.area = QRectF(bounds.topLeft(), QSizeF(std::ceil(bounds.width() * key) / key, std::ceil(bounds.height() * key) / key));
  const QLinearGradient gradient = bladeGradient();
  const QPen outline(QColor(0xff, 0xf0, 0xdc, 70), 0.7);
  made.blades = paintSprite(made.area, key, [&](QPainter& p) {
    for (int i = 0; i < 4; ++i) {
      p.save();
      p.rotate(i * 90.0);
      p.fillPath(shape, gradient);
      if (full) {
        // Every second blade is darkened, so that neighbours stand apart.
        if (i % 2 == 1) p.fillPath(shape, QColor(0x10, 0x05, 0x18, 50));
        p.strokePath(shape, outline);
      }
      p.restore();
    }
  });
  if (full) {
    made.shadows = paintSprite(made.area, key, [&](QPainter& p) {
      QPainterPath all;
      for (int i = 0; i < 4; ++i) all.addPath(quarterTurned(shape, i));
      p.fillPath(all, QColor(0, 0, 0, shadowAlpha));
    });
  }
  if (full) {
    // The iris reaches 11.2 units plus its thin edge, so a half side of 12 holds it at any angle.
    const QRectF irisBounds(-12, -12, 24, 24);
    made.irisArea = QRectF(irisBounds.topLeft(),
                           QSizeF(std::ceil(irisBounds.width() * key) / key, std::ceil(irisBounds.height() * key) / key));
    made.iris = paintSprite(made.irisArea, key, [](QPainter& p) { paintIris(p, 0.0); });
  }
  // Evicting the oldest entry before adding keeps the cache at three or fewer.
  if (cache.size() >= 3) cache.pop_front();
  cache.push_back(std::move(made));
  return cache.back();
}

// The tile's rounded square behind the mark, with its glow and light rim (at 100 units a side).
void paintLogoTile(QPainter& painter) {
  const QRectF square(-46, -46, 92, 92);
  QLinearGradient ground(QPointF(-46, -46), QPointF(46, 46));
  ground.setColorAt(0, QColor(0x24, 0x1b, 0x2e));
  ground.setColorAt(1, brandInk);
  painter.setBrush(ground);
  painter.drawRoundedRect(square, 22, 22);
  QRadialGradient glow(QPointF(0, 0), 44);
  glow.setColorAt(0, QColor(0xff, 0x7a, 0x45, 70));
  glow.setColorAt(1, QColor(0xff, 0x7a, 0x45, 0));
  painter.setBrush(glow);
  painter.drawRoundedRect(square, 22, 22);
  QLinearGradient rim(QPointF(0, -46), QPointF(0, 0));
  rim.setColorAt(0, QColor(255, 255, 255, 46));
  rim.setColorAt(1, QColor(255, 255, 255, 0));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QBrush(rim), 1.2));
  // The inset of 0.6 is half the pen width, so the rim stays inside the tile; the corner radius
  // shrinks equally, from 22 to 21.4.
  painter.drawRoundedRect(QRectF(-45.4, -45.4, 90.8, 90.8), 21.4, 21.4);
  painter.setPen(Qt::NoPen);
}

// The hub at the centre of the blades: its turning colour ring, the iris (full detail only) and the
// lens with its highlight.
void paintLogoHub(QPainter& painter, const BladeSprites& sprites, bool full, double angleDegrees) {
  // Conical angles grow counter-clockwise while the painter rotates clockwise, so the minus sign
  // turns the ring the same way as the blades, at 0.6 of their speed. Amber at both ends closes
  // the ring without a seam.
  QConicalGradient hub(QPointF(0, 0), 15.0 - 0.6 * angleDegrees);
  hub.setColorAt(0, brandAmber);
  hub.setColorAt(0.33, brandCoral);
  hub.setColorAt(0.66, brandPink);
  hub.setColorAt(1, brandAmber);
  painter.setPen(Qt::NoPen);
  painter.setBrush(hub);
  painter.drawEllipse(QPointF(0, 0), 14, 14);
  painter.setBrush(brandInk);
  painter.drawEllipse(QPointF(0, 0), 11.8, 11.8);

  if (full) {
    painter.save();
    painter.rotate(angleDegrees);
    painter.drawImage(sprites.irisArea, sprites.iris);
    painter.restore();
    painter.setPen(QPen(QColor(0, 0, 0, 150), 0.35));  // the lens is drawn with the iris pen
  }

  const double r = full ? 5.75 : 7.7;
  // m is 0.8 * r, the radius of the coral stop beyond which the lens fades out. The highlight is
  // placed and sized by it, so it sits alike on both lens sizes.
  const double m = full ? 4.6 : 6.16;
  QRadialGradient lens(QPointF(0, 0), r);
  lens.setColorAt(0, QColor(0xff, 0xf6, 0xe0));
  lens.setColorAt(0.35, brandAmber);
  lens.setColorAt(0.8, brandCoral);
  lens.setColorAt(1, withAlpha(brandPink, 0));
  painter.setBrush(lens);
  painter.drawEllipse(QPointF(0, 0), r, r);
  painter.setBrush(QColor(255, 255, 255, 200));
  painter.drawEllipse(QPointF(-0.35 * m, -0.4 * m), 0.22 * m, 0.16 * m);
}

}  // namespace

void paintLogo(QPainter& painter, const QRectF& target, bool tile, double angleDegrees) {
  const double side = std::min(target.width(), target.height());
  if (side <= 0) return;
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  // Counted in device pixels: a 16 unit mark gets full detail at ratio 2 (32) but the simple shape
  // at ratio 1.
  const bool full = side * ratio >= 28.0;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(target.center());
  painter.scale(side / 100.0, side / 100.0);
  painter.setPen(Qt::NoPen);

  if (tile) {
    paintLogoTile(painter);
    const double inner = full ? 0.88 : 0.97;
    painter.scale(inner, inner);
  }

  const QTransform& device = painter.deviceTransform();
  // Taken after the tile's shrink so that the sprites match the final size: a side of 200 on a
  // tile at ratio 1 gives 2 * 0.88 = 1.76. The hypot also holds when the caller's painter is
  // rotated.
  const double deviceScale = std::hypot(device.m11(), device.m12());
  // The simple mark has no shadow, so a fixed alpha of 0 lets tiled and plain marks of one scale
  // share sprites.
  const BladeSprites& sprites = bladeSprites(deviceScale, full, full ? (tile ? 110 : 80) : 0);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (full) {
    painter.save();
    // The rotation applies first and the shift second, so the shadow falls down and to the right
    // at any blade angle instead of circling with the wheel.
    painter.setTransform(QTransform().rotate(angleDegrees) * QTransform::fromTranslate(1.2, 1.8), true);
    painter.drawImage(sprites.area, sprites.shadows);
    painter.restore();
  }
  painter.save();
  painter.rotate(angleDegrees);
  painter.drawImage(sprites.area, sprites.blades);
  painter.restore();

  // Drawn last, because the hub's radius of 14 covers the blade roots, which begin at 10.
  paintLogoHub(painter, sprites, full, angleDegrees);
  painter.restore();
}

QPixmap logoPixmap(int size, bool tile, double angleDegrees) {
  // A size of 0 or less still yields a 1x1 pixmap; paintLogo then returns early and leaves it
  // transparent.
  QPixmap pixmap(std::max(1, size), std::max(1, size));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintLogo(painter, QRectF(0, 0, size, size), tile, angleDegrees);
  return pixmap;
}

void paintFilmProgress(QPainter& painter, const QRectF& rect, bool indeterminate, double progress,
                       double timeSeconds) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1a, 0x1b, 0x22));
  painter.drawRoundedRect(rect, 3, 3);

  const double bandTop = rect.y() + 9.5;
  const double bandHeight = rect.height() - 19;
  // Cells and perforations start left of the bar and run past its right end; the clip trims them
  // and keeps the clip the caller had set.
  painter.setClipRect(rect, Qt::IntersectClip);
  const double fillEnd = rect.x() + rect.width() * std::clamp(progress, 0.0, 1.0);
  double whole = 0;
  // The fraction of 0.45 * time restarts the highlight about every 2.2 seconds, beginning 30 units
  // left of the bar.
  const double sweep = rect.x() - 30 + (rect.width() + 30) * std::modf(0.45 * timeSeconds, &whole);
  const QColor lit = brandAmber;
  const QColor empty(255, 255, 255, 14);
  const double right = rect.x() + rect.width();
  // Starting up to one 30 unit slot early keeps the left end filled. The offset wraps after
  // exactly one slot, so the pattern moves on without a jump; at 0.5 s the first slot is at x -
  // 15.
  for (double slot = rect.x() - 30 + std::fmod(30 * timeSeconds, 30.0); slot < right; slot += 30) {
    const QRectF cell(slot + 2, bandTop, 26, bandHeight);
    if (indeterminate) {
      // 13 is half a cell and 15 half a slot, so no more than one cell is lit at a time.
      painter.fillRect(cell, std::abs(cell.x() + 13 - sweep) < 15 ? lit : empty);
    } else if (cell.right() <= fillEnd) {
      painter.fillRect(cell, lit);
    } else if (cell.x() < fillEnd) {
      // The cell under the progress edge is split there, so the edge stays put while the cells
      // move through it.
      painter.fillRect(QRectF(cell.x(), cell.y(), fillEnd - cell.x(), cell.height()), lit);
      painter.fillRect(QRectF(fillEnd, cell.y(), cell.right() - fillEnd, cell.height()), empty);
    } else {
      painter.fillRect(cell, empty);
    }
  }
  painter.setBrush(QColor(255, 255, 255, 46));
  // Perforations repeat every 15 units, two to a slot, and move at the cells' speed, so the strip
  // looks like one piece.
  for (double start = rect.x() - 15 + std::fmod(30 * timeSeconds, 15.0); start < right; start += 15) {
    painter.drawRoundedRect(QRectF(start + 4, rect.y() + 3, 7, 4.5), 1, 1);
    painter.drawRoundedRect(QRectF(start + 4, rect.y() + rect.height() - 7.5, 7, 4.5), 1, 1);
  }
  painter.restore();
}

QFont displayFont(int weight, double pixelSize) {
  // Display families that Linux distributions ship; the first one installed wins, once per run.
  static const QString family = []() {
    const QStringList installed = QFontDatabase::families();
    for (const char* name : {"Inter Display", "Inter", "Noto Sans Display", "Cantarell", "Fira Sans"}) {
      const QString candidate = QString::fromLatin1(name);
      if (installed.contains(candidate, Qt::CaseSensitive)) return candidate;
    }
    return QString();
  }();
  QFont font;
  // Only the search result is kept; the application font is asked on each call, so the fallback
  // follows a later change of it.
  font.setFamily(family.isEmpty() ? QApplication::font().family() : family);
  // The size is cut to whole pixels: 0.78 * 24 = 18.72 gives 18.
  font.setPixelSize(std::max(1, static_cast<int>(pixelSize)));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setLetterSpacing(QFont::PercentageSpacing, 97);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

namespace {

const QString kFirstRun = QStringLiteral("Kadre");
const QString kSecondRun = QStringLiteral("lino");

struct WordmarkFonts {
  QFont light;
  QFont bold;
  double lightWidth;
  double boldWidth;
};

WordmarkFonts wordmarkFonts(double height) {
  const double size = 0.78 * height;
  WordmarkFonts fonts{displayFont(300, size), displayFont(700, size), 0, 0};
  fonts.lightWidth = QFontMetricsF(fonts.light).horizontalAdvance(kFirstRun);
  fonts.boldWidth = QFontMetricsF(fonts.bold).horizontalAdvance(kSecondRun);
  return fonts;
}

}  // namespace

double paintWordmarkText(QPainter& painter, const QRectF& rect) {
  const WordmarkFonts fonts = wordmarkFonts(rect.height());
  const QFontMetricsF metrics(fonts.light);
  // Centres the span from ascent to descent: with ascent 20, descent 6 and height 40 the baseline
  // is at 20 + 7 = 27, and the text fills 7 to 33.
  const double baseline = rect.y() + rect.height() / 2 + (metrics.ascent() - metrics.descent()) / 2;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(fonts.light);
  painter.setPen(QColor(0xf4, 0xf0, 0xea));
  painter.drawText(QPointF(rect.x(), baseline), kFirstRun);
  QPainterPath bold;
  bold.addText(QPointF(rect.x() + fonts.lightWidth, baseline), fonts.bold, kSecondRun);
  // Winding fill keeps overlapping contours within a glyph solid; the default odd-even rule would
  // leave gaps there.
  bold.setFillRule(Qt::WindingFill);
  QLinearGradient gradient(QPointF(rect.x() + fonts.lightWidth, 0),
                           QPointF(rect.x() + fonts.lightWidth + fonts.boldWidth, 0));
  gradient.setColorAt(0, brandAmber);
  gradient.setColorAt(0.55, brandCoral);
  gradient.setColorAt(1, brandPink);
  painter.setPen(Qt::NoPen);
  painter.fillPath(bold, gradient);
  painter.restore();
  return fonts.lightWidth + fonts.boldWidth;
}

QPixmap wordmarkPixmap(int height) {
  const int h = std::max(1, height);
  const WordmarkFonts fonts = wordmarkFonts(h);
  const double textWidth = fonts.lightWidth + fonts.boldWidth;
  // The logo takes one height, the gap 0.3 and the right margin 0.1: at height 100 the text starts
  // at 130 and 10 pixels stay free after it.
  QPixmap pixmap(static_cast<int>(textWidth + 1.4 * h), h);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintLogo(painter, QRectF(0, 0, h, h), true, 0.0);
  paintWordmarkText(painter, QRectF(1.3 * h, 0, textWidth, h));
  return pixmap;
}

}  // namespace kd
