/*
 * Checks the highlight elements at three levels: the catalogue rows themselves, the pictures drawn
 * from them, and the label functions behind the counting elements. The picture tests look a row up
 * with findElement, pair it with a context built from the row's own default colour and text, and
 * pass both to renderElementImage with a canvas. Pictures are judged by size, by strongest alpha
 * or against each other, so no stored reference image is needed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "model/clip.h"
#include "model/sequence.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/highlight_painters.h"

namespace kd {
namespace {

Sequence canvas(int w, int h) {
  Sequence s;
  s.width = w;
  s.height = h;
  s.frameRate = {30, 1};
  return s;
}

// Sets the animation time and the clip time to the same value, as in a clip that does not loop; a
// test of looping overrides clipTime afterwards.
ElementContext contextFor(const ElementDefinition& d, double time, double duration = 10) {
  ElementContext c;
  c.time = c.clipTime = time;
  c.duration = duration;
  c.color = QColor::fromString(d.defaultColor);
  c.text = d.defaultText;
  return c;
}

// Zero means that every pixel is fully transparent, but an image without pixels gives zero too.
int maxAlpha(const QImage& image) {
  int best = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) best = std::max(best, qAlpha(image.pixel(x, y)));
  return best;
}

TEST(HighlightElementsTest, RowsInOrder) {
  std::vector<ElementDefinition> rows;
  addHighlightElements(rows);
  // Asserted rather than expected, because front() and back() below need a row to exist.
  ASSERT_EQ(rows.size(), 21u);
  EXPECT_EQ(rows.front().id, QStringLiteral("spotlight"));
  EXPECT_EQ(rows.back().id, QStringLiteral("sticky"));
  QStringList fullFrame;
  for (const ElementDefinition& d : rows) {
    if (d.fullFrame) fullFrame << d.id;
    EXPECT_TRUE(d.painter) << d.id.toStdString();
    EXPECT_FALSE(d.hidden);
    EXPECT_TRUE(QColor::fromString(d.defaultColor).isValid()) << d.id.toStdString();
    EXPECT_GT(d.baseSize.width(), 0);
  }
  EXPECT_EQ(fullFrame, QStringList({"spotlight", "polaroid", "filmstrip"}));
  // Whatever the other parts hold, the catalogue finds these rows.
  EXPECT_NE(findElement(QStringLiteral("views")), nullptr);
}

TEST(HighlightElementsTest, ContractAtTheStart) {
  const Sequence hd = canvas(1920, 1080);
  const ElementDefinition& stars = *findElement(QStringLiteral("stars"));
  EXPECT_EQ(maxAlpha(renderElementImage(stars, hd, contextFor(stars, 0), 1)), 0);
  const ElementDefinition& spotlight = *findElement(QStringLiteral("spotlight"));
  EXPECT_EQ(maxAlpha(renderElementImage(spotlight, hd, contextFor(spotlight, 0), 0.25)), 0);
  EXPECT_GT(maxAlpha(renderElementImage(spotlight, hd, contextFor(spotlight, 1), 0.25)), 150);
  const ElementDefinition& progress = *findElement(QStringLiteral("progress"));
  EXPECT_EQ(renderElementImage(progress, hd, contextFor(progress, 1), 1).size(), QSize(600, 70));
}

TEST(HighlightElementsTest, ViewsLabels) {
  using highlight::viewsLabel;
  // The unit is chosen before rounding: 999600 is below a million, so it becomes 999.6 thousand
  // and rounds to 1000K. Huge values are held at 2000000000 either way, which gives 2000.0M, while
  // negative numbers get no unit. Text that is not a finite number comes back as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"1000000", "1.0M"}, {"2500000", "2.5M"}, {"999600", "1000K"}, {"999999", "1000K"},
      {"1500", "1.5K"},    {"25000", "25K"},    {"812", "812"},      {"-500", "-500"},
      {"abc", "abc"},      {"nan", "nan"},      {"inf", "inf"},      {"-1e12", "-2000000000"},
      {"1e12", "2000.0M"}};
  for (const auto& [text, label] : cases) EXPECT_EQ(viewsLabel(QString::fromLatin1(text), 1), label) << text;
  EXPECT_EQ(viewsLabel(QStringLiteral("1000000"), 0), QStringLiteral("0"));
  // On a 10 s clip the count ends at the clip's end.
  EXPECT_EQ(viewsLabel(QStringLiteral("1000000"), highlight::viewsFraction(10, 10)), QStringLiteral("1.0M"));
  EXPECT_LT(highlight::viewsFraction(5, 10), 1);
}

TEST(HighlightElementsTest, ComboCounts) {
  using highlight::comboLabel;
  // The count starts at x2 and gains one every half second, so 3 s gives 2 + 6 = 8. The huge time
  // shows the steps held at 1000000000, and NaN counts as the start.
  EXPECT_EQ(comboLabel(0), QStringLiteral("x2"));
  EXPECT_EQ(comboLabel(0.5), QStringLiteral("x3"));
  EXPECT_EQ(comboLabel(3), QStringLiteral("x8"));
  EXPECT_EQ(comboLabel(1e300), QStringLiteral("x1000000002"));
  EXPECT_EQ(comboLabel(std::nan("")), QStringLiteral("x2"));
}

TEST(HighlightElementsTest, ClipStatePaintersFollowTheClipClock) {
  const Sequence hd = canvas(1920, 1080);
  const ElementDefinition& lives = *findElement(QStringLiteral("lives"));
  // A looping clip restarts its animation time; the broken heart stays broken after halfway.
  ElementContext broken = contextFor(lives, 1.0, 4);
  // Both contexts share the animation time 1.0, so only the clip time can make the pictures
  // differ: 3.0 is past the middle of the 4 s clip, 1.0 is before it.
  broken.clipTime = 3.0;
  ElementContext whole = contextFor(lives, 1.0, 4);
  EXPECT_NE(renderElementImage(lives, hd, broken, 0.5), renderElementImage(lives, hd, whole, 0.5));
  // In a card preview (a minute long) it never breaks.
  EXPECT_EQ(renderElementImage(lives, hd, contextFor(lives, 2.5, 60), 0.5),
            renderElementImage(lives, hd, contextFor(lives, 2.6, 60), 0.5));
}

}  // namespace
}  // namespace kd
