// Properties every element of catalogue parts 1, 2, 4 and 5 keeps, as one table over the rows:
// deterministic, thread-independent, invisible at time 0 and after the clip, never raising the
// painter's opacity, visible and moving while on screen, drawing inside its own box.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include <future>

#include "app/core/translation.h"
#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

std::vector<ElementDefinition> partRows() {
  std::vector<ElementDefinition> rows;
  addShapeAndEmojiElements(rows);
  addCalloutElements(rows);
  addGameHudElements(rows);
  addStreamOverlayElements(rows);
  return rows;
}

class ElementInvariants : public ::testing::TestWithParam<int> {
 public:
  static const std::vector<ElementDefinition>& rows() {
    static const std::vector<ElementDefinition> all = partRows();
    return all;
  }

 protected:
  const ElementDefinition& row() const { return rows()[size_t(GetParam())]; }
  QImage at(double t, double duration = 6, double scale = 0.5) const {
    return test::renderRow(row(), test::elementCanvas(1280, 720), t, duration, scale);
  }
};

TEST_P(ElementInvariants, SameTimeSameBytesOnAnyThread) {
  // Threads are compared with a thread of their own: the font engines a thread has cached from
  // earlier, differently hinted text can move glyph edges by a level or two, which is Qt's and not
  // the painter's state.
  for (const double t : {0.2, 0.9, 2.3}) {
    EXPECT_EQ(at(t), at(t)) << t;
    const QImage first = std::async(std::launch::async, [&] { return at(t); }).get();
    auto a = std::async(std::launch::async, [&] { return at(t); });
    auto b = std::async(std::launch::async, [&] { return at(t); });
    EXPECT_EQ(a.get(), first) << t;
    EXPECT_EQ(b.get(), first) << t;
  }
}

TEST_P(ElementInvariants, InvisibleAtTheStartAndAfterTheEnd) {
  EXPECT_TRUE(test::fullyTransparent(at(0)));
  EXPECT_TRUE(test::fullyTransparent(at(6, 6)));
  EXPECT_TRUE(test::fullyTransparent(at(7.5, 6)));
}

TEST_P(ElementInvariants, VisibleAndMoving) {
  const QImage first = at(0.25);
  EXPECT_GT(test::maxAlpha(at(1.0)), 0);
  bool moved = false;
  for (const double t : {0.5, 1.0, 1.7, 2.6}) moved = moved || at(t) != first;
  EXPECT_TRUE(moved);
}

TEST_P(ElementInvariants, OpacityIsOnlyEverMultiplied) {
  // A painter that set its own opacity instead of multiplying the fade would show through a fade of
  // 0, and would hand back a painter more opaque than it was given.
  const ElementDefinition& r = row();
  const QSizeF size = r.fullFrame ? QSizeF(1920, 1080) : r.baseSize;
  QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
  for (const double t : {0.3, 1.0, 1.45, 2.2}) {
    for (const double opacity : {0.0, 0.5}) {
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setOpacity(opacity);
      r.painter(painter, test::elementContext(t, 6, QColor::fromString(r.defaultColor),
                                              translate(r.defaultText), size));
      EXPECT_LE(painter.opacity(), opacity + 1e-9) << t;
      painter.end();
      if (opacity == 0) {
        EXPECT_TRUE(test::fullyTransparent(image)) << t;
      }
    }
  }
}

TEST_P(ElementInvariants, DrawsInsideItsBox) {
  // Drawn with a margin of half the element's size round it, almost all the ink lands inside the
  // element's own box (soft shadows, the fire's glow and the bouncing arrow's tail spill a little).
  const ElementDefinition& r = row();
  if (r.fullFrame) GTEST_SKIP() << "full-frame elements are their canvas";
  const QSizeF size = r.baseSize;
  QImage image((size * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
  for (const double t : {0.4, 1.0, 1.45, 2.2}) {
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(size.width() / 2, size.height() / 2);
    r.painter(painter,
              test::elementContext(t, 6, QColor::fromString(r.defaultColor), translate(r.defaultText), size));
    painter.end();
    const QRect inside(QPoint(int(size.width() / 2), int(size.height() / 2)), size.toSize());
    double in = 0, out = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) (inside.contains(x, y) ? in : out) += qAlpha(image.pixel(x, y));
    EXPECT_GT(in, 0) << t;
    // The resting click cursor sits in the corner and its tail leaves the box.
    const double allowed = r.id == QLatin1String("cursor") ? 0.12 : 0.04;
    EXPECT_LT(out, allowed * in) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, ElementInvariants, ::testing::Range(0, 60), [](const auto& info) {
  return ElementInvariants::rows()[size_t(info.param)].id.toStdString();
});

// Frame-wide elements painted in bands of rows side by side come out byte for byte as one painter
// paints them, at sizes cut into several bands and at times the bands' seams cross their fills.
TEST(ElementBands, BandsPaintTheBytesOfOnePainter) {
  std::vector<ElementDefinition> rows = partRows();
  addHighlightElements(rows);
  int banded = 0;
  for (const ElementDefinition& row : rows) {
    if (!row.paintsInRowBands) continue;
    ++banded;
    ElementDefinition whole = row;
    whole.paintsInRowBands = false;
    for (const double scale : {0.5, 1.0})
      for (const double t : {0.2, 0.9, 2.3}) {
        const Sequence canvas = test::elementCanvas(1280, 720);
        EXPECT_EQ(test::renderRow(row, canvas, t, 6, scale), test::renderRow(whole, canvas, t, 6, scale))
            << row.id.toStdString() << " at " << t << " s, scale " << scale;
      }
  }
  EXPECT_EQ(banded, 2);
}

TEST(ElementContactSheet, AllElementsAtThreeTimes) {
  // A picture for a person to look at: every row at 0.3 s, 1.0 s and 1.8 s on a 1280 x 720 canvas.
  const std::vector<ElementDefinition> rows = partRows();
  const int cell = 180, label = 16, perRow = 7;
  const double times[] = {0.3, 1.0, 1.8};
  const int lines = int((rows.size() + perRow - 1) / perRow);
  QImage sheet(perRow * cell * 3, lines * (cell + label), QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(70, 74, 82));
  QPainter painter(&sheet);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int x0 = int(i % perRow) * cell * 3, y0 = int(i / perRow) * (cell + label);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x0, y0, cell * 3, label), Qt::AlignCenter, rows[i].id);
    for (int k = 0; k < 3; ++k) {
      QImage picture = test::renderRow(rows[i], test::elementCanvas(1280, 720), times[k], 6, 0.5);
      picture = picture.scaled(cell - 6, cell - 6, Qt::KeepAspectRatio, Qt::SmoothTransformation);
      const QRect box(x0 + k * cell + 3, y0 + label + 3, cell - 6, cell - 6);
      painter.fillRect(box, QColor(95, 100, 110));
      painter.drawImage(box.x() + (box.width() - picture.width()) / 2,
                        box.y() + (box.height() - picture.height()) / 2, picture);
    }
  }
  painter.end();
  const QString folder =
      qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/artefacts");
  QDir().mkpath(folder);
  EXPECT_TRUE(sheet.save(folder + QStringLiteral("/element_contact_sheet.png")));
}

}  // namespace
}  // namespace kd
