// Kept stroke outlines, kept fill coverage and word layouts draw exactly what the painter's own
// strokes, fills and a fresh layout draw: a filled outline against QPainter's stroke and a kept fill
// against QPainter's fill over a table of paths, pens or colours and transforms on a noisy
// translucent picture, and every catalogue element drawn with warm caches against the same picture
// drawn with this thread's caches emptied first (whose strokes and fills are then the painter's own).

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <functional>

#include "app/core/translation.h"
#include "element_fixtures.h"
#include "render/titles/element_drawing.h"
#include "render/titles/element_fill_cache.h"
#include "render/titles/element_stroke_cache.h"

namespace kd {
namespace {

// Premultiplied noise with every alpha, so the strokes blend over what is already there.
QImage noisyPicture(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const int a = int(255 * elementNoise(quint32(x), quint32(y)));
      const auto channel = [&](quint32 salt) { return int(a * elementNoise(quint32(x * 7 + y), salt)); };
      row[x] = qRgba(channel(1), channel(2), channel(3), a);
    }
  }
  return image;
}

QPainterPath wordsPath() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  path.addText(QPointF(12, 120), elementFont(true, 900, 72), QStringLiteral("Wait, what?!"));
  return path;
}

QPainterPath loop() {
  QPainterPath path;
  for (int i = 0; i <= 120; ++i) {
    const double a = -0.65 * M_PI + 2.24 * M_PI * i / 120, w = 1 + 0.04 * std::sin(0.3 * i) - 0.05 * i / 120;
    const QPointF p(190 + w * 166 * std::cos(a), 130 + w * 106 * std::sin(a));
    if (i == 0)
      path.moveTo(p);
    else
      path.lineTo(p);
  }
  return path;
}

QPainterPath pieces() {
  QPainterPath path(QPointF(30, 220));
  path.cubicTo(60, 60, 220, 30, 320, 110);
  path.addRoundedRect(QRectF(40, 40, 200, 120), 26, 26);
  path.moveTo(300, 30);
  path.lineTo(250.5, 210.25);
  path.addPath(heartPath(140).translated(200, 140));
  return path;
}

struct Placement {
  const char* name;
  std::function<void(QPainter&)> apply;
  double opacity;
};

// A copy of background with `draw` done on it by an antialiasing painter under the placement.
QImage drawnOver(const QImage& background, const Placement& placement, const std::function<void(QPainter&)>& draw) {
  QImage image = background.copy();
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  painter.setOpacity(placement.opacity);
  placement.apply(painter);
  draw(painter);
  painter.end();
  return image;
}

// A sticker's pop: moved, enlarged and turned a little about a point off the pixel grid.
void poppedAndTurned(QPainter& p) {
  p.translate(150.5, 110.25);
  p.scale(1.1, 1.1);
  p.rotate(-8);
  p.translate(-150, -110);
}

TEST(KeptStrokes, FilledOutlineIsThePaintersStroke) {
  const QPainterPath segment = [] {
    QPainterPath p(QPointF(100.3, 120.7));
    p.lineTo(160.2, 190.1);
    return p;
  }();
  const QPainterPath dot = [] {
    QPainterPath p(QPointF(50.5, 60.25));
    p.lineTo(50.5, 60.25);
    return p;
  }();
  const QPainterPath dashes = [] {
    QPainterPath p;
    for (int i = 0; i < 6; ++i) {
      p.moveTo(40 + 50 * i, 60 + 7 * i);
      p.lineTo(70 + 50 * i, 200 - 9 * i);
    }
    return p;
  }();
  const std::pair<const char*, QPainterPath> paths[] = {
      {"words", wordsPath()}, {"loop", loop()}, {"pieces", pieces()}, {"segment", segment},
      {"dashes", dashes},     {"dot", dot},     {"empty", QPainterPath()}};
  const QPen pens[] = {
      QPen(QColor(20, 20, 30), 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
      QPen(QColor(0, 0, 0, 70), 40, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
      QPen(QColor(255, 200, 40, 110), 5, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin),
      QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin),
      QPen(QColor(60, 200, 255), 26, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin),
      QPen(QColor(250, 250, 250, 200), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),  // thin on the device
      QPen(QColor(250, 40, 40), 6, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin),           // drawn as it is
  };
  const Placement placements[] = {
      {"identity", [](QPainter&) {}, 1.0},
      {"preview", [](QPainter& p) { p.scale(0.5, 0.5); }, 1.0},
      {"odd scale", [](QPainter& p) { p.scale(0.37, 0.37); }, 0.8},
      {"enlarged", [](QPainter& p) { p.scale(1.6, 1.6); }, 1.0},
{"popped and turned", poppedAndTurned, 0.45},
      {"squashed", [](QPainter& p) { p.scale(0.62, 0.41); }, 1.0},
      {"almost gone", [](QPainter& p) { p.scale(0.004, 0.004); }, 1.0},
  };
  const QImage background = noisyPicture(420, 300);
  for (const auto& [pathName, path] : paths) {
    for (const QPen& pen : pens) {
      for (const Placement& placement : placements) {
        const auto draw = [&](bool kept) {
          return drawnOver(background, placement, [&](QPainter& painter) {
            painter.setBrush(QColor(1, 2, 3));
            if (kept) {
              drawKeptStroke(painter, path, pen);
              EXPECT_EQ(painter.brush().color(), QColor(1, 2, 3));
            } else {
              painter.setPen(pen);
              painter.setBrush(Qt::NoBrush);
              painter.drawPath(path);
            }
          });
        };
        const QImage plain = draw(false);
        clearElementStrokeCaches();
        // First sight: remembered and stroked plainly; then the outline is made; then it is reused.
        for (const char* use : {"first", "made", "kept"})
          EXPECT_EQ(draw(true), plain) << pathName << ", width " << pen.widthF() << ", " << placement.name << " (" << use
                                       << ")";
      }
    }
  }
}

TEST(KeptFills, KeptCoverageIsThePaintersFill) {
  QPainterPath oddRule = pieces();
  oddRule.setFillRule(Qt::OddEvenFill);
  const std::pair<const char*, QPainterPath> paths[] = {
      {"words", wordsPath()}, {"pieces", pieces()}, {"odd-even pieces", oddRule},
      {"heart", heartPath(180).translated(210, 150)}, {"star", starPath(5, 120, 50).translated(200.3, 140.6)}};
  const QColor colours[] = {QColor(0, 0, 0, 27), QColor(0, 0, 0, 110), QColor(255, 255, 255), QColor(255, 200, 40, 110),
                            QColor(0, 0, 0, 0), QColor(30, 140, 250)};
  const Placement placements[] = {
      {"identity", [](QPainter&) {}, 1.0},
      {"preview", [](QPainter& p) { p.scale(0.5, 0.5); }, 1.0},
{"popped and turned", poppedAndTurned, 1.0},
      {"translucent layer", [](QPainter& p) { p.scale(0.37, 0.37); }, 0.8},
      {"clipped", [](QPainter& p) { p.setClipRect(QRectF(30.5, 20.25, 200, 150)); }, 1.0},
      {"aliased", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }, 1.0},
  };
  const QImage background = noisyPicture(420, 300);
  for (const auto& [pathName, path] : paths) {
    for (const QColor& colour : colours) {
      for (const Placement& placement : placements) {
        const auto draw = [&](bool kept) {
          return drawnOver(background, placement, [&](QPainter& painter) {
            if (kept)
              drawKeptFill(painter, path, colour);
            else
              painter.fillPath(path, colour);
          });
        };
        const QImage plain = draw(false);
        clearElementFillCache();
        // First sight: remembered and filled plainly; then the coverage is taken; then it is reused.
        for (const char* use : {"first", "made", "kept"})
          EXPECT_EQ(draw(true), plain) << pathName << ", colour " << colour.name(QColor::HexArgb).toStdString() << ", "
                                       << placement.name << " (" << use << ")";
      }
    }
  }
}

QImage drawRow(const ElementDefinition& row, const Sequence& canvas, double t, double scale, const QString& text) {
  const ElementContext context = test::elementContext(t, 6, QColor::fromString(row.defaultColor), text);
  return renderElementImage(row, canvas, context, scale);
}

TEST(KeptStrokes, EveryElementTheSameFromWarmAndFreshCaches) {
  struct Case {
    const ElementDefinition* row;
    const Sequence* canvas;
    double time, scale;
    QString text;
  };
  const Sequence landscape = test::elementCanvas(1920, 1080), portrait = test::elementCanvas(1080, 1920);
  std::vector<Case> cases;
  for (const ElementDefinition& row : elementCatalogue()) {
    QStringList texts = {translate(row.defaultText)};
    if (!row.defaultText.isEmpty()) texts << QStringLiteral("A far longer line of words than fits");
    for (const QString& text : texts)
      for (const double scale : {0.5, 1.0})
        for (const double t : {0.17, 0.5, 1.31, 2.2}) cases.push_back({&row, &landscape, t, scale, text});
    if (row.fullFrame) cases.push_back({&row, &portrait, 1.0, 0.5, texts.first()});
  }
  std::vector<QImage> fresh;
  for (const Case& c : cases) {
    clearElementStrokeCaches();
    clearElementFillCache();
    fresh.push_back(drawRow(*c.row, *c.canvas, c.time, c.scale, c.text));
  }
  // Passes without clearing, as playback draws: the first remembers the paths, the second makes
  // their outlines and coverage, the third fills and blends kept ones; all must match the fresh
  // pictures.
  for (const int pass : {1, 2, 3}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      EXPECT_EQ(drawRow(*c.row, *c.canvas, c.time, c.scale, c.text), fresh[i])
          << c.row->id.toStdString() << " at " << c.time << " s, scale " << c.scale << ", pass " << pass;
    }
  }
}

}  // namespace
}  // namespace kd
