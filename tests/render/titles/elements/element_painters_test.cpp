// The painters' fixed points (probe pixels at given times), their text rules and the two catalogue
// parts' rows.

#include <gtest/gtest.h>

#include <cmath>

#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/elements/element_painters.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

using test::colourAt;
using test::elementContext;
using test::paintDirect;

// Compares the four channels one by one, each with the same tolerance, so a failure shows which
// channel is off. A tolerance of 0 asks for the exact value and suits probes deep inside a flat
// fill.
void expectColour(const QColor& actual, int r, int g, int b, int a, int tolerance, const char* what) {
  EXPECT_NEAR(actual.red(), r, tolerance) << what;
  EXPECT_NEAR(actual.green(), g, tolerance) << what;
  EXPECT_NEAR(actual.blue(), b, tolerance) << what;
  EXPECT_NEAR(actual.alpha(), a, tolerance) << what;
}

// At 0.05 s not even the start of the stroke may show. By 0.45 s the tick has reached the probe,
// which must have the element's colour at full strength.
TEST(ElementProbes, CheckMarkDrawsItselfIn) {
  const QColor green = QColor::fromString(QStringLiteral("#3ccf6e"));
  EXPECT_TRUE(test::fullyTransparent(paintDirect(paintCheckMark, 230, 220, elementContext(0.05, 10, green))));
  const QImage done = paintDirect(paintCheckMark, 230, 220, elementContext(0.45, 10, green));
  expectColour(colourAt(done, 90, 170), 0x3c, 0xcf, 0x6e, 255, 0, "tick at 0.45 s");
}

TEST(ElementProbes, PointerLabelBoxAppearsWhenTheLineArrives) {
  const QColor pink = QColor::fromString(QStringLiteral("#ff3b6b"));
  const QString words = QStringLiteral("Look here");
  // The same point is read before and after the box appears. At 0.3 s it must be empty, which
  // shows that the box waits and does not fade in with the line.
  EXPECT_EQ(colourAt(paintDirect(paintPointerLabel, 420, 200, elementContext(0.3, 10, pink, words)), 115, 60)
                .alpha(),
            0);
  expectColour(
      colourAt(paintDirect(paintPointerLabel, 420, 200, elementContext(0.5, 10, pink, words)), 115, 60), 0xff,
      0x3b, 0x6b, 255, 0, "box at 0.5 s");
}

TEST(ElementProbes, CrosshairCentreDot) {
  const QImage image = paintDirect(paintCrosshair, 300, 300, elementContext(1, 10, QColor(0xff, 0x3b, 0x3b)));
  expectColour(colourAt(image, 150, 150), 0xff, 0x3b, 0x3b, 255, 0, "centre dot");
}

// The probe sits near the right end of the bar, the first part to empty. It must be green at full
// health although the element's colour is pink, so the fill doesn't come from that colour.
TEST(ElementProbes, HealthBarDrainsOverTheClip) {
  const QColor pink(0xff, 0x3b, 0x6b);
  const QColor full = colourAt(paintDirect(paintHealthBar, 440, 80, elementContext(1, 10, pink)), 400, 40);
  EXPECT_EQ(full.alpha(), 255);
  EXPECT_GT(full.green(), full.red());
  EXPECT_GT(full.green(), full.blue());
  // At 3 s the bar is at 84 and (400, 40) shows the empty track.
  expectColour(colourAt(paintDirect(paintHealthBar, 440, 80, elementContext(3, 10, pink)), 400, 40), 12, 12,
               18, 200, 1, "track at 3 s");
}

TEST(ElementProbes, HealthBarIgnoresTheAnimationLoop) {
  // A 10 s clip repeating its animation every 2 s: at 9.9 s the animation time is 1.9 s, but the
  // bar follows the clip and shows 36.
  ElementContext looped = elementContext(1.9, 10, Qt::red);
  looped.clipTime = 9.9;
  // A 10 s clip takes a hit of 16 every 2 s. At 9.9 s four have landed: 100 - 4 * 16 = 36.
  EXPECT_EQ(healthPercentText(healthState(looped.clipTime, looped.duration).health), QStringLiteral("36"));
  const QImage fromLoop = paintDirect(paintHealthBar, 440, 80, looped);
  const QImage unlooped = paintDirect(paintHealthBar, 440, 80, elementContext(9.9, 10, Qt::red));
  EXPECT_EQ(fromLoop, unlooped);
  // Guards the check above: at 1.9 s no hit has landed and the bar is full, so the pictures would
  // be equal here if the painter followed the animation time.
  EXPECT_NE(fromLoop, paintDirect(paintHealthBar, 440, 80, elementContext(1.9, 10, Qt::red)));
}

// Reads one point of the button on both sides of the click. Before it the point has the element's
// red exactly; after it the red has moved towards grey but keeps some of its tint.
TEST(ElementProbes, SubscribeButtonGreysAtTheClick) {
  const QString words = QStringLiteral("SUBSCRIBE");
  const QColor red = QColor::fromString(QStringLiteral("#ff0033"));
  expectColour(
      colourAt(paintDirect(paintSubscribeButton, 470, 240, elementContext(1.0, 10, red, words)), 30, 60), 255,
      0, 51, 255, 0, "before the click");
  expectColour(
      colourAt(paintDirect(paintSubscribeButton, 470, 240, elementContext(1.6, 10, red, words)), 30, 60), 131,
      67, 87, 255, 0, "after the click");
}

TEST(ElementTextRules, KillFeedNames) {
  struct Case {
    QString words, killer, victim;
  };
  // Only the first > separates the names, so later ones stay in the victim's. Spaces round each
  // name are trimmed. Words without a > name a killer and leave the victim empty, while empty
  // words give both default names.
  const Case cases[] = {
      {QStringLiteral("P>Q"), QStringLiteral("P"), QStringLiteral("Q")},
      {QStringLiteral("  A  >  B > C"), QStringLiteral("A"), QStringLiteral("B > C")},
      {QStringLiteral("Solo"), QStringLiteral("Solo"), QString()},
      {QString(), QStringLiteral("You"), QStringLiteral("Enemy")},
  };
  for (const Case& c : cases) {
    const KillFeedNames names = killFeedNames(c.words);
    EXPECT_EQ(names.killer, c.killer) << c.words.toStdString();
    EXPECT_EQ(names.victim, c.victim) << c.words.toStdString();
  }
}

TEST(ElementTextRules, ClocksAndCounters) {
  // Half a second is 15 frames, so the last field counts 30 to the second. The first field doesn't
  // take over full hours: 3725 s is 62 minutes and 5 seconds and is shown so.
  EXPECT_EQ(viewfinderTimecode(61.5), QStringLiteral("00:01:01:15"));
  EXPECT_EQ(viewfinderTimecode(65.5), QStringLiteral("00:01:05:15"));
  EXPECT_EQ(viewfinderTimecode(3725), QStringLiteral("00:62:05:00"));
  // The fraction is cut off, not rounded, so the timer doesn't reach a second before it has
  // passed.
  EXPECT_EQ(recTimerText(59.5), QStringLiteral("00:59"));
  EXPECT_EQ(recTimerText(3725), QStringLiteral("62:05"));
  // Health drops by 16 at each fifth of the clip, from 100 down to 20 after five hits.
  const char* percents[] = {"100", "84", "68", "52", "36", "20"};
  for (int step = 0; step <= 5; ++step)
    EXPECT_EQ(healthPercentText(healthState(2.0 * step, 10).health), QLatin1String(percents[step])) << step;
  // Past the end of the clip no further hit lands, so health stays at 20. In the short clip below,
  // 0.3 s at one hit every 0.1 s makes three hits: 100 - 48 = 52.
  EXPECT_EQ(healthPercentText(healthState(12, 10).health), QStringLiteral("20"));
  // A very short clip counts as half a second: a hit every 0.1 s, never down to 20 inside it.
  EXPECT_EQ(healthPercentText(healthState(0.3, 0.3).health), QStringLiteral("52"));
}

TEST(ElementTextRules, SubscribeDoneWords) {
  // The two known English words get their own ending, in capitals when the word is in capitals.
  // Other words can't be inflected, so they stay as they are behind a tick.
  const std::pair<const char*, const char*> cases[] = {
      {"SUBSCRIBE", "SUBSCRIBED"}, {"Subscribe", "Subscribed"},         {"Follow", "Following"},
      {"FOLLOW", "FOLLOWING"},     {"Abonnieren", "\u2713 Abonnieren"},
  };
  for (const auto& [words, done] : cases)
    EXPECT_EQ(subscribeDoneWords(QString::fromUtf8(words)), QString::fromUtf8(done)) << words;
}

TEST(ElementCatalogueParts, ShapeAndEmojiRowsInOrder) {
  std::vector<ElementDefinition> rows;
  addShapeAndEmojiElements(rows);
  QStringList ids;
  for (const ElementDefinition& row : rows) ids << row.id;
  // The order matters as well as the ids: these 16 rows come first in the catalogue, and another
  // test expects the first callout at index 16.
  EXPECT_EQ(
      ids.join(QLatin1Char(',')),
      QStringLiteral("arrow,arrow_hand,circle,box,underline,cross,check,burst,heart,fire,laugh,skull,bolt,"
                     "sparkles,hundred,exclaim"));
  EXPECT_EQ(rows[7].defaultText, QStringLiteral("WOW!"));
}

TEST(ElementCatalogueParts, CalloutRowsAndCategories) {
  std::vector<ElementDefinition> rows;
  addCalloutElements(rows);
  ASSERT_EQ(rows.size(), 19u);
  EXPECT_EQ(rows.front().id, QStringLiteral("bubble"));
  EXPECT_EQ(rows.back().id, QStringLiteral("slot"));
  for (const ElementDefinition& row : rows) {
    // The one hidden row can still be found by its id, as checked below, but its category must not
    // appear in the list of categories.
    EXPECT_EQ(row.hidden, row.id == QLatin1String("slot")) << row.id.toStdString();
    EXPECT_EQ(row.fullFrame, row.category == QLatin1String("Frames") ||
                                 row.category == QLatin1String("Backgrounds") ||
                                 row.category == QLatin1String("Templates"))
        << row.id.toStdString();
  }
  const QStringList categories = elementCategories();
  const QStringList expected = {QStringLiteral("Arrows & Shapes"), QStringLiteral("Emoji & Icons"),
                                QStringLiteral("Callouts"),        QStringLiteral("Gaming"),
                                QStringLiteral("Social"),          QStringLiteral("Frames"),
                                QStringLiteral("Backgrounds")};
  // Only the first seven are compared, so a category added after them doesn't break this test,
  // while one put between them does.
  EXPECT_EQ(categories.mid(0, 7), expected);
  EXPECT_FALSE(categories.contains(QStringLiteral("Templates")));
  ASSERT_NE(findElement(QStringLiteral("slot")), nullptr);
  EXPECT_TRUE(findElement(QStringLiteral("slot"))->hidden);
  // Parts 1 and 2 alone give 16 + 19 = 35 rows. The check has to stop the test, since the next
  // line indexes the catalogue.
  ASSERT_GE(elementCatalogue().size(), 35u);
  EXPECT_EQ(elementCatalogue()[16].id, QStringLiteral("bubble"));
}

TEST(FullFrameElements, CinemaBarsLeaveAWidescreenPicture) {
  const ElementDefinition& bars = *findElement(QStringLiteral("cinebars"));
  const QImage image = test::renderRow(bars, test::elementCanvas(1920, 1080), 1.0, 10, 1.0);
  const double bar = (1080 - 1920 / 2.39) / 2;  // about 138.33
  // The bar ends inside row 138, which is only partly covered, so the probes avoid that row: 137
  // must be full black and 139 clear. The lower bar starts at about 941.67, so row 942 is full and
  // 940 clear.
  const int full = int(std::floor(bar));
  EXPECT_EQ(colourAt(image, 960, full - 1), QColor(0, 0, 0, 255));
  EXPECT_EQ(colourAt(image, 960, full + 1).alpha(), 0);
  EXPECT_EQ(colourAt(image, 960, 1080 - full).alpha(), 255);
  EXPECT_EQ(colourAt(image, 960, 1080 - full - 2).alpha(), 0);
  // Halfway through the slide the bars are half as high.
  const QImage half = test::renderRow(bars, test::elementCanvas(1920, 1080), 0.4, 10, 1.0);
  // Half of 138.33 is about 69.2, so the edge lies in row 69, and rows 68 and 70 are read.
  EXPECT_EQ(colourAt(half, 960, int(bar / 2) - 1).alpha(), 255);
  EXPECT_EQ(colourAt(half, 960, int(bar / 2) + 1).alpha(), 0);
  // Nothing on a canvas already 2.39:1, and the element colour is ignored.
  EXPECT_TRUE(test::fullyTransparent(test::renderRow(bars, test::elementCanvas(2390, 1000), 1.0, 10, 0.5)));
  const Sequence canvas = test::elementCanvas(1920, 1080);
  // Canvas, time and scale are the same, so equal pictures show that the colour has no effect.
  EXPECT_EQ(renderElementImage(bars, canvas, elementContext(1, 10, Qt::red), 0.5),
            renderElementImage(bars, canvas, elementContext(1, 10, Qt::black), 0.5));
}

TEST(FullFrameElements, ViewfinderCornersSitSixtyUnitsIn) {
  // Both orientations are drawn, so a mark placed from the wrong side of the frame misses its
  // probe in at least one of them.
  for (const QSize size : {QSize(1920, 1080), QSize(1080, 1920)}) {
    const ElementDefinition& finder = *findElement(QStringLiteral("viewfinder"));
    const QImage image =
        test::renderRow(finder, test::elementCanvas(size.width(), size.height()), 1.0, 10, 1.0);
    const int W = size.width(), H = size.height();
    // Along each mark's horizontal arm, 50 units from its corner: white; just outside: clear.
    const QPoint arms[] = {{110, 60}, {W - 110, 60}, {110, H - 60}, {W - 110, H - 60}};
    for (const QPoint& p : arms) {
      const QColor c = colourAt(image, p.x(), p.y());
      EXPECT_GT(c.alpha(), 200) << W << "x" << H << " at " << p.x() << "," << p.y();
      EXPECT_GT(c.red(), 200);
      // The step of 12 goes away from the middle of the frame, up for the top marks and down for
      // the lower ones, so it leaves the arm on its outer side.
      EXPECT_EQ(colourAt(image, p.x(), p.y() + (p.y() < H / 2 ? -12 : 12)).alpha(), 0);
    }
  }
}

}  // namespace
}  // namespace kd
