// The impact pack's falling kinds: "puzzle_fall" (jigsaw pieces drop out) and "domino" (strips tip
// over backwards).

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "render/image_geometry.h"
#include "render/row_bands.h"
#include "render/transitions/impact_transitions.h"
#include "render/transitions/picture_coverage.h"
#include "render/transitions/puzzle_seams.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

constexpr double kPi = std::numbers::pi;

struct FallingPiece {
  QPainterPath outline;
  QPointF home;
  double t;
  std::uint32_t n;
};

// Side types: 0 straight (the frame's border), +1 a knob out of the piece, -1 a socket.
QPainterPath pieceOutline(double pw, double ph, double knob, const int types[4]) {
  const QPointF corners[4] = {{0, 0}, {pw, 0}, {pw, ph}, {0, ph}};
  const QPointF normals[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  QPainterPath path;
  path.moveTo(corners[0]);
  for (int i = 0; i < 4; ++i) {
    const QPointF A = corners[i], B = corners[(i + 1) % 4];
    const QPointF e = B - A;
    if (types[i] != 0) {
      const QPointF v = knob * types[i] * normals[i];
      path.lineTo(A + 0.36 * e);
      path.cubicTo(A + 0.44 * e + 0.1 * v, A + 0.28 * e + v, A + 0.5 * e + v);
      path.cubicTo(A + 0.72 * e + v, A + 0.56 * e + 0.1 * v, A + 0.64 * e);
    }
    path.lineTo(B);
  }
  path.closeSubpath();
  return path;
}

QPen seamPen(QColor colour, double width) { return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin); }

double pieceDelay(std::uint32_t n, int r, int rows) { return 0.25 * cellHash(n, 21) + 0.3 * (rows - 1 - r) / rows; }

// One loose piece of the outgoing picture on its way down: it drifts, turns and lifts a little as it
// falls piece.t of the way (pieces are size large, the frame H high). Decorated, it has its shadow and
// outline.
void drawFallingPiece(QPainter& painter, const FallingPiece& piece, const QImage& from, QSizeF size, double H,
                      double knob, double lw, bool decorated, bool skipHidden) {
  const double pw = size.width(), ph = size.height();
  const double t = piece.t;
  painter.save();
  const double dx = (cellHash(piece.n, 22) - 0.5) * pw * 0.9 * t;
  const double dy = (1.25 * H + ph) * t * t;
  painter.translate(piece.home + QPointF(pw / 2 + dx, ph / 2 + dy));
  painter.rotate((cellHash(piece.n, 23) - 0.5) * 80.0 * t);
  const double lift = 3.0 * t < 1.0 ? 1.0 + 0.06 * std::sin(3.0 * t * kPi / 2.0) : 1.06;
  painter.scale(lift, lift);
  painter.translate(-pw / 2, -ph / 2);
  // A piece fallen below the frame touches no pixel (its shadow, edge softening and outline
  // included), so it is not drawn at all; the raster engine would still walk its paths.
  const QRectF reach = piece.outline.boundingRect()
                           .united(piece.outline.boundingRect().translated(0.25 * knob, 0.45 * knob))
                           .adjusted(-lw - 2.0, -lw - 2.0, lw + 2.0, lw + 2.0);
  const QRectF frame(QPointF(0, 0), QSizeF(painter.device()->width(), painter.device()->height()));
  if (skipHidden && !painter.transform().mapRect(reach).intersects(frame)) {
    painter.restore();
    return;
  }
  if (decorated) painter.fillPath(piece.outline.translated(0.25 * knob, 0.45 * knob), QColor(0, 0, 0, 110));
  painter.setClipPath(piece.outline, Qt::ReplaceClip);
  painter.drawImage(-piece.home, from);
  painter.setClipping(false);
  if (decorated) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(seamPen(QColor(0, 0, 0, 120), lw));
    painter.drawPath(piece.outline);
  }
  painter.restore();
}

// What every falling piece of one frame shares.
struct FallingScene {
  const QImage& from;
  QSizeF size;
  double H, knob, lw;
};

// The pixels a falling piece may touch (its shadow, edge softening and outline), widened by two so
// that the rounding of the painter's own matrix stays inside.
QRect fallingReach(const FallingPiece& piece, const FallingScene& scene) {
  const double pw = scene.size.width(), ph = scene.size.height(), t = piece.t;
  QTransform map;
  map.translate(piece.home.x() + pw / 2 + (cellHash(piece.n, 22) - 0.5) * pw * 0.9 * t,
                piece.home.y() + ph / 2 + (1.25 * scene.H + ph) * t * t);
  map.rotate((cellHash(piece.n, 23) - 0.5) * 80.0 * t);
  const double lift = 3.0 * t < 1.0 ? 1.0 + 0.06 * std::sin(3.0 * t * kPi / 2.0) : 1.06;
  map.scale(lift, lift);
  map.translate(-pw / 2, -ph / 2);
  const double knob = scene.knob, lw = scene.lw;
  const QRectF reach = piece.outline.boundingRect()
                           .united(piece.outline.boundingRect().translated(0.25 * knob, 0.45 * knob))
                           .adjusted(-lw - 2.0, -lw - 2.0, lw + 2.0, lw + 2.0);
  return map.mapRect(reach).toAlignedRect().adjusted(-2, -2, 2, 2);
}

// The wave of each falling piece: one past the last wave of an earlier piece it overlaps on the
// frame, so every piece still lands over those drawn before it, and the pieces of one wave touch no
// common pixel; -1 for a piece below the frame, which touches none.
std::vector<int> fallingWaves(const std::vector<FallingPiece>& falling, const FallingScene& scene, QSize frame) {
  std::vector<QRect> reaches;
  std::vector<int> waves;
  for (const FallingPiece& piece : falling) {
    const QRect reach = fallingReach(piece, scene).intersected(QRect(QPoint(0, 0), frame));
    int wave = reach.isEmpty() ? -1 : 0;
    for (std::size_t i = 0; i < reaches.size() && wave >= 0; ++i)
      if (reaches[i].intersects(reach)) wave = std::max(wave, waves[i] + 1);
    reaches.push_back(reach);
    waves.push_back(wave);
  }
  return waves;
}

// The falling pieces wave by wave, the pieces of a wave side by side on threads of Qt's global pool,
// where each painter fills its spans itself. Each painter has its own picture over out's pixels at
// the frame's full size, so it rasterises exactly as a single painter over out does.
void drawFallingInWaves(QImage& out, const std::vector<FallingPiece>& falling, const std::vector<int>& waves,
                        const FallingScene& scene, bool decorated) {
  const int last = waves.empty() ? -1 : *std::max_element(waves.begin(), waves.end());
  uchar* bits = out.bits();
  std::vector<const FallingPiece*> wave;
  for (int w = 0; w <= last; ++w) {
    wave.clear();
    for (std::size_t i = 0; i < falling.size(); ++i)
      if (waves[i] == w) wave.push_back(&falling[i]);
    runPaintingInRowBands(static_cast<int>(wave.size()), 1, [&](int begin, int end) {
      QImage view(bits, out.width(), out.height(), out.bytesPerLine(), out.format());
      QPainter painter(&view);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      for (int i = begin; i < end; ++i)
        drawFallingPiece(painter, *wave[static_cast<std::size_t>(i)], scene.from, scene.size, scene.H, scene.knob,
                         scene.lw, decorated, true);
    });
  }
}

struct HomePieces {
  QPainterPath region, seams;
  std::vector<std::uint8_t> key;  // one byte a piece, 1 at home
  QColor light, dark;
};

// The outgoing picture under the home pieces' joined outline, in row bands on the pool: each band's
// painter has a picture over out's pixels at the frame's full size and the whole outline as its clip,
// so the clip rasterises as on one painter over out, and draws only the band's rows of the picture.
// (A clip to the band's rows as well changes the coverage of the outline's edges.)
void drawHomeInBands(QImage& out, const QImage& from, const QPainterPath& region) {
  uchar* bits = out.bits();
  runPaintingInRowBands(out.height(), kRowsPerBand, [&](int begin, int end) {
    QImage view(bits, out.width(), out.height(), out.bytesPerLine(), out.format());
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A path keeps its painter form in a cache it builds on first use, unguarded: each band has
    // its own copy of the outline (setting a point where it is detaches it).
    QPainterPath own = region;
    if (own.elementCount() > 0) own.setElementPositionAt(0, region.elementAt(0).x, region.elementAt(0).y);
    painter.setClipPath(own, Qt::ReplaceClip);
    const QRectF rows(0, begin, out.width(), end - begin);
    painter.drawImage(rows, from, rows);
  });
}

// The pieces at home: the outgoing picture under their joined outline, with the seams when decorated.
void drawHomePieces(QImage& out, QPainter& painter, const QImage& from, const HomePieces& home, double lw,
                    bool decorated, bool fast) {
  // The kept coverage is that of the painter's fill of a stroke outline on a premultiplied picture;
  // a pen of one pixel or less is drawn another way (as a hairline).
  if (decorated && fast && lw > 1.0 && out.format() == QImage::Format_ARGB32_Premultiplied) {
    painter.end();
    drawHomeInBands(out, from, home.region);
    const PuzzleSeams& kept = keptPuzzleSeams(out.size(), home.key, home.region, home.seams, lw);
    blendKeptCoverage(out, kept.light, home.light.rgba64().premultiplied().toArgb32());
    blendKeptCoverage(out, kept.dark, home.dark.rgba64().premultiplied().toArgb32());
    painter.begin(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    return;
  }
  painter.save();
  painter.setClipPath(home.region, Qt::ReplaceClip);
  painter.drawImage(QPointF(0, 0), from);
  if (decorated) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(seamPen(home.light, lw));
    painter.drawPath(home.seams.translated(0.5 * lw, 0.5 * lw));
    painter.setPen(seamPen(home.dark, lw));
    painter.drawPath(home.seams);
  }
  painter.restore();
}

}  // namespace

std::vector<int> puzzleLoosePieces(double W, double H, double p) {
  const QSize grid = puzzleGrid(W, H);
  std::vector<int> loose;
  for (int r = 0; r < grid.height(); ++r)
    for (int c = 0; c < grid.width(); ++c) {
      const int n = r * grid.width() + c;
      if ((p - pieceDelay(static_cast<std::uint32_t>(n), r, grid.height())) / 0.42 > 0.0) loose.push_back(n);
    }
  return loose;
}

QSize puzzleGrid(double W, double H) {
  const int columns = static_cast<int>(std::clamp(std::round(std::sqrt(40.0 * W / std::max(H, 1.0))), 3.0, 12.0));
  const int rows = static_cast<int>(std::clamp(std::round(columns * H / std::max(W, 1.0)), 2.0, 14.0));
  return QSize(columns, rows);
}

int dominoStripCount(double W, double H) {
  return static_cast<int>(std::max(4.0, std::round(5.6 * W / std::max(H, 1.0))));
}

QImage renderPuzzleFall(const QImage& from, const QImage& to, double p, bool fast) {
  const double W = from.width(), H = from.height(), S = std::min(W, H);
  const QSize grid = puzzleGrid(W, H);
  const int nc = grid.width(), nr = grid.height();
  const double pw = W / nc, ph = H / nr, knob = 0.2 * std::min(pw, ph);
  QPainterPath home, seams;
  home.setFillRule(Qt::WindingFill);
  std::vector<FallingPiece> falling;
  std::vector<std::uint8_t> homeKey(static_cast<std::size_t>(nc * nr), 0);
  for (int r = 0; r < nr; ++r) {
    for (int c = 0; c < nc; ++c) {
      const auto k = static_cast<std::uint32_t>(r + 31 * c);
      const auto n = static_cast<std::uint32_t>(r * nc + c);
      const int types[4] = {r == 0 ? 0 : cellHash(k - 1, 4) > 0.5 ? -1 : 1,
                            c == nc - 1 ? 0 : cellHash(k, 3) > 0.5 ? 1 : -1,
                            r == nr - 1 ? 0 : cellHash(k, 4) > 0.5 ? 1 : -1,
                            c == 0 ? 0 : cellHash(k - 31, 3) > 0.5 ? -1 : 1};
      const QPainterPath outline = pieceOutline(pw, ph, knob, types);
      const QPointF corner(c * pw, r * ph);
      const double t = (p - pieceDelay(n, r, nr)) / 0.42;
      if (t <= 0.0) {
        const QPainterPath placed = outline.translated(corner);
        home.addPath(placed);
        seams.addPath(placed);
        homeKey[n] = 1;
      } else {
        falling.push_back({outline, corner, std::min(t, 1.0), n});
      }
    }
  }

  const double lw = std::max(1.0, 0.003 * S);
  const double seamStrength = smoothStep(p / 0.08);
  const HomePieces homes{home, seams, homeKey, QColor(255, 255, 255, static_cast<int>(70.0 * seamStrength)),
                         QColor(0, 0, 0, static_cast<int>(150.0 * seamStrength))};
  const FallingScene scene{from, QSizeF(pw, ph), H, knob, lw};
  const std::vector<int> waves = fast ? fallingWaves(falling, scene, from.size()) : std::vector<int>();
  // The scene, with its seams, shadows and outlines or with the pictures alone.
  const auto draw = [&](bool decorated) {
    QImage out = to.copy();
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!home.isEmpty()) drawHomePieces(out, painter, from, homes, lw, decorated, fast);
    if (fast) {
      painter.end();
      drawFallingInWaves(out, falling, waves, scene, decorated);
      return out;
    }
    for (const FallingPiece& piece : falling)
      drawFallingPiece(painter, piece, from, QSizeF(pw, ph), H, knob, lw, decorated, fast);
    painter.end();
    return out;
  };
  QImage out = draw(true);
  // Seams, shadows and outlines belong to the pictures: where neither covers the frame (an upper
  // track's smaller clip) they are held to the pictures' own coverage, so the tracks below show
  // unchanged. An opaque incoming picture covers everything and needs no second pass.
  if (!isOpaquePicture(to)) holdToCoverage(out, draw(false));
  return out;
}

QImage renderDomino(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const int N = dominoStripCount(W, H);
  const double A = 2.5 * H;
  // The stagger shrinks with the strip count, so on wide pictures too the last strip has fallen by
  // p = 0.915 instead of vanishing at the cut; up to ten strips it is 0.055 as before.
  const double stagger = std::min(0.055, 0.495 / (N - 1));
  QImage out = to.copy();
  for (int i = 0; i < N; ++i) {
    const int x0 = static_cast<int>(std::lround(W * i / N)), x1 = static_cast<int>(std::lround(W * (i + 1) / N));
    if (x1 <= x0) continue;
    const double a = (p - stagger * i) / 0.42;
    if (a > 1.0) continue;
    const double theta = a < 0.0 ? 0.0 : kPi / 2.0 * a * a * a;
    if (theta >= 1.5697963267948967) continue;
    const double w = A / (A + H * std::sin(theta));
    const double y = H / 2 + (H / 2 - H * std::cos(theta)) * w;
    QPolygonF destination, source;
    destination << QPointF(W / 2 + (x0 - W / 2) * w, y) << QPointF(W / 2 + (x1 - W / 2) * w, y) << QPointF(x1, H)
                << QPointF(x0, H);
    source << QPointF(0, 0) << QPointF(x1 - x0, 0) << QPointF(x1 - x0, H) << QPointF(0, H);
    QTransform map;
    if (!QTransform::quadToQuad(source, destination, map)) continue;
    drawImageTransformed(out, from.copy(x0, 0, x1 - x0, from.height()), map, 0.65 * std::sin(theta), 1.0);
  }
  return out;
}

}  // namespace kd
