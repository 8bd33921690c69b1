// The rules of the last two catalogue parts' painters (ammo, bomb and coins, keys, poll, day
// counter, VS colours, the boiling line), their limits with empty and very long words, the clip
// clock that the bomb and the waypoint follow, and the rows of parts 4 and 5.

#include <gtest/gtest.h>

#include <QPainter>

#include "element_fixtures.h"
#include "render/titles/element_catalogue_parts.h"
#include "render/titles/element_drawing.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"
#include "render/titles/elements/path_sampler.h"
#include "support/qstring_printer.h"

namespace kd {
namespace {

using test::colourAt;
using test::elementContext;
using test::paintDirect;

// Walks one magazine through firing, running empty and reloading. Shot 9 leaves at 1.63 s, so 12 -
// 9 = 3 rounds are left there and still at 1.7 s, where the count has also turned from white to
// red.
TEST(OverlayRules, AmmoCycle) {
  const AmmoState full = ammoState(0.34);
  EXPECT_EQ(full.rounds, 12);
  EXPECT_EQ(full.countColour, QColor(Qt::white));
  const AmmoState low = ammoState(1.7);
  EXPECT_EQ(low.rounds, 3);
  EXPECT_EQ(low.countColour, QColor(0xff, 0x46, 0x3c));
  EXPECT_EQ(ammoState(1.63).rounds, 3) << "shot 9 leaves at 1.63 s";
  EXPECT_EQ(ammoState(2.11).rounds, 0);
  EXPECT_EQ(ammoState(2.2).rounds, 0);
  // The magazine is already empty at 2.11 s, but reloading starts later, between 2.26 s and 2.27
  // s. Empty and reloading are separate states, so one can't be worked out from the other.
  EXPECT_FALSE(ammoState(2.26).reloading);
  for (const double t : {2.27, 2.7, 3.15}) EXPECT_TRUE(ammoState(t).reloading) << t;
  EXPECT_EQ(ammoState(3.2).rounds, 12) << "the rounds are all back in";
  // The cycle is 3.37 s long, so 3.71 s is the same moment as 0.34 s in the first cycle, just
  // before a shot is missing from the count.
  EXPECT_EQ(ammoState(3.37 + 0.34).rounds, 12) << "the next cycle starts full";
}

TEST(OverlayRules, ShineSweepOnlyDuringItsSweep) {
  QPainterPath square;
  square.addRect(QRectF(10, 10, 80, 80));
  // Each call paints the same square on a fresh picture and then the sweep over it with a period
  // of 2.4 s, so two results can differ only through the time and the delay.
  const auto draw = [&](double time, double delay = 0.8) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillPath(square, QColor(40, 60, 200));
    drawShineSweep(painter, square, time, 2.4, delay);
    return image;
  };
  const QImage plain = draw(0.5);  // before the delay
  // 0.85 - 0.25 is exactly the double of 0.6 (0.8 + 0.6 - 0.8 falls just short of it).
  EXPECT_EQ(draw(0.85, 0.25), plain) << "time - delay = 0.6 ends the sweep";
  // 1.1 s less the delay of 0.8 s is 0.3 s, halfway through the 0.6 s sweep. The next check lands
  // on the same phase one period later: 3.5 - 0.8 = 2.7, and 2.7 - 2.4 = 0.3.
  EXPECT_NE(draw(0.8 + 0.3), plain);
  EXPECT_NE(draw(0.8 + 2.4 + 0.3), plain) << "the next period sweeps again";
}

TEST(OverlayRules, FuseAndCoins) {
  // The fuse burns until 0.55 s before the end of the clip, so 3 s gives 2.45 s. A 1 s clip would
  // give 0.45 s, which is raised to the shortest fuse of 0.6 s.
  EXPECT_DOUBLE_EQ(bombFuseSeconds(3), 2.45);
  EXPECT_DOUBLE_EQ(bombFuseSeconds(1), 0.6);
  // The count goes up at 0.85 s itself, not just after it, so the two probes sit on either side of
  // an inclusive limit.
  EXPECT_EQ(coinCount(0.84), 0);
  EXPECT_EQ(coinCount(0.85), 1);
  EXPECT_EQ(coinCount(2.2), 2);
}

// Pins the places, labels and size of the keys. Keys are 118 wide with gaps of 14, so columns step
// by 132: three take 3 * 118 + 2 * 14 = 382 of the 440, which leaves 29 on each side. W shares its
// column with S, one step of 132 higher.
TEST(OverlayRules, KeysLayout) {
  const KeysLayout wasd = keysLayout(QStringLiteral("wasd"), 440, 300);
  ASSERT_EQ(wasd.keys.size(), 4u);
  EXPECT_DOUBLE_EQ(wasd.keySize, 118);
  const QPointF corners[] = {{161, 18}, {29, 150}, {161, 150}, {293, 150}};
  const char* labels[] = {"W", "A", "S", "D"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wasd.keys[size_t(i)].corner, corners[i]) << i;
    EXPECT_EQ(wasd.keys[size_t(i)].label, QLatin1String(labels[i]));
  }
  // One typed character can become two when upper-cased, so the keys have to be counted after that
  // step. Counting before it would lose the second S.
  const KeysLayout sharp = keysLayout(QStringLiteral("\u00df"), 440, 300);  // upper-cases to "SS"
  ASSERT_EQ(sharp.keys.size(), 2u);
  EXPECT_EQ(sharp.keys[0].label, QStringLiteral("S"));
  EXPECT_DOUBLE_EQ(sharp.keySize, 118);
  EXPECT_EQ(keysLayout(QStringLiteral("7"), 440, 300).keys.size(), 1u);
  EXPECT_EQ(keysLayout(QStringLiteral("a b"), 440, 300).keys.size(), 2u);
  // No more than six keys are kept. They no longer fit at 118, so they share the width left after
  // margins of 20 and five gaps of 14: 350 / 6, about 58.3 each.
  const KeysLayout eight = keysLayout(QStringLiteral("abcdefgh"), 440, 300);
  EXPECT_EQ(eight.keys.size(), 6u);
  EXPECT_NEAR(eight.keySize, (440 - 20 - 14 * 5) / 6.0, 1e-9);
  // The no-break space is dropped like the ordinary space and the tab, which leaves an empty list
  // that the painter must cope with, as the last check of this test shows.
  EXPECT_TRUE(keysLayout(QStringLiteral(" \t\u00a0 "), 440, 300).keys.empty());
  // Each of these draws its keys (and nothing at all for spaces only).
  for (const char* words : {"wasd", "\u00df", "7"}) {
    const QImage image =
        paintDirect(paintKeyPresses, 440, 300, elementContext(0.5, 6, Qt::red, QString::fromUtf8(words)));
    EXPECT_GT(test::maxAlpha(image), 0) << words;
  }
  EXPECT_TRUE(
      test::fullyTransparent(paintDirect(paintKeyPresses, 440, 300, elementContext(0.5, 6, Qt::red, " "))));
}

TEST(OverlayRules, SplitAndPoll) {
  // Pieces are trimmed and blank ones dropped, so a leading bar or a doubled one adds no empty
  // row.
  EXPECT_EQ(splitElementText(QStringLiteral(" | a ||b ")),
            (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
  struct Case {
    const char* words;
    std::vector<std::pair<const char*, double>> rows;
  };
  // Typed numbers count only if every option has a label and a number. Otherwise the words stay
  // whole and fixed shares are used, 64 + 36 = 100 for two options. "70|30" falls back in this way
  // because its options have no label. A fifth option is dropped, and the four left share 41 + 27
  // + 19 + 13 = 100.
  const Case cases[] = {
      {"Cats 70|Dogs", {{"Cats 70", 64}, {"Dogs", 36}}},
      {"Cats 70|Dogs 30", {{"Cats", 70}, {"Dogs", 30}}},
      {"Yes 60%|No 40 %", {{"Yes", 60}, {"No", 40}}},
      {"70|30", {{"70", 64}, {"30", 36}}},
      {"a|b|c|d|e", {{"a", 41}, {"b", 27}, {"c", 19}, {"d", 13}}},
  };
  for (const Case& c : cases) {
    const std::vector<PollRow> rows = pollRows(QString::fromUtf8(c.words));
    // Stops the test on a wrong count, since the loop below indexes the expected rows by the
    // actual number of rows.
    ASSERT_EQ(rows.size(), c.rows.size()) << c.words;
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].label, QString::fromUtf8(c.rows[i].first)) << c.words;
      EXPECT_DOUBLE_EQ(rows[i].value, c.rows[i].second) << c.words;
    }
  }
}

TEST(OverlayRules, PollWithAHugeNumberStaysFinite) {
  // 401 digits read as infinity; bounded, the shares stay finite and the leader reads 100 %.
  const QString words = QStringLiteral("Yes 1") + QString(400, QLatin1Char('0')) + QStringLiteral("|No 5");
  // A 1 followed by 400 zeros is far past the largest double, about 1.8e308. The value is held at
  // 1e9, because infinity divided by infinity would make the leader's share not a number.
  const std::vector<PollRow> rows = pollRows(words);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[0].value, 1e9);
  EXPECT_DOUBLE_EQ(rows[1].value, 5);
  const QImage image =
      paintDirect(paintPoll, 540, 300, elementContext(2.5, 6, QColor(0x2f, 0x8c, 0xff), words));
  EXPECT_GT(test::maxAlpha(image), 0);
}

TEST(OverlayRules, DayCounterTexts) {
  struct Case {
    const char *words, *label, *number, *previous;
  };
  // The last number in the words is the one that counts, and the text before or after it becomes
  // the label. The previous number is one less but never below 0. A number too long for an integer
  // is still shown digit for digit, with "0" as its previous one, and words without digits stand
  // in the number's place with no previous text.
  const Case cases[] = {
      {"Day 1 of 30", "Day 1 of", "30", "29"},
      {"DAY 0", "DAY", "0", "0"},
      {"DAY 100", "DAY", "100", "99"},
      {"100 DAYS", "DAYS", "100", "99"},
      {"1234567890123456789012345", "", "1234567890123456789012345", "0"},
      {"no digits", "", "no digits", ""},
  };
  for (const Case& c : cases) {
    const DayCounterTexts texts = dayCounterTexts(QString::fromUtf8(c.words));
    EXPECT_EQ(texts.label, QString::fromUtf8(c.label)) << c.words;
    EXPECT_EQ(texts.number, QString::fromUtf8(c.number)) << c.words;
    EXPECT_EQ(texts.previous, QString::fromUtf8(c.previous)) << c.words;
  }
}

// The wobble is fixed within each eighth of a second: 0.51 s and 0.6 s both fall in step 4 (0.5 to
// 0.625), while 0.63 s is in step 5. The path has 65 elements because it is sampled at both ends
// of 64 equal parts.
TEST(OverlayRules, BoilingLineChangesEveryEighthSecond) {
  QPainterPath line(QPointF(0, 0));
  line.lineTo(100, 40);
  EXPECT_EQ(jitteredPath(line, 3, 0.51, 2.5), jitteredPath(line, 3, 0.6, 2.5));
  EXPECT_NE(jitteredPath(line, 3, 0.6, 2.5), jitteredPath(line, 3, 0.63, 2.5));
  EXPECT_EQ(jitteredPath(line, 3, 0.6, 2.5).elementCount(), 65);
  EXPECT_TRUE(jitteredPath(QPainterPath(), 3, 0.6, 2.5).isEmpty());
  // Without wobble the points are exactly the path's points at i / 64 of its length.
  QPainterPath horn(QPointF(150, 206));
  // A curve, a straight line and a second curve in one path make the samples cross joints between
  // different kinds of element, which a single line would not test.
  horn.cubicTo(118, 150, 70, 128, 48, 34);
  horn.lineTo(60, 60);
  horn.quadTo(110, 226, 150, 206);
  for (const QPainterPath& path : {line, heartPath(100), horn, partialPath(horn, 0.4)}) {
    const QPainterPath still = jitteredPath(path, 3, 0.6, 0);
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(QPointF(still.elementAt(i)), path.pointAtPercent(i / 64.0)) << i;
  }
  EXPECT_EQ(heartPopDashPlaces(0.2), 26);
  EXPECT_EQ(heartPopDashPlaces(0), 0);
}

// Holds drawnPart to the same result as partialPath, element by element and type by type, so
// either can stand in for the other in a painter.
TEST(OverlayRules, DrawnPartIsPartialPath) {
  QPainterPath horn(QPointF(150, 206));
  horn.cubicTo(118, 150, 70, 128, 48, 34);
  horn.lineTo(60, 60);
  horn.quadTo(110, 226, 150, 206);
  QPainterPath two(QPointF(0, 0));
  two.lineTo(40, 0);
  // A second start point leaves a gap that must not be joined up or counted as drawn length.
  two.moveTo(50, 50);
  two.cubicTo(60, 90, 90, 10, 120, 50);
  // This path and the next have no length, so a fraction of their length can't be found by
  // dividing by it.
  QPainterPath dot(QPointF(5, 5));
  QPainterPath still(QPointF(5, 5));
  still.lineTo(5, 5);
  for (const QPainterPath& path :
       {horn, two, heartPath(100), element_paint::roundedRect(QRectF(10, 10, 200, 80), 26), dot, still,
        QPainterPath()}) {
    // The fractions go past both ends, to -1 and 3, so the two functions must also agree on how
    // they limit their input. The tiny and nearly whole ones catch differences at the first and
    // last element.
    for (const double f : {-1.0, 0.0, 1e-9, 0.013, 0.4, 0.5, 0.999, 1.0, 3.0}) {
      const QPainterPath fast = drawnPart(path, f), slow = partialPath(path, f);
      // The counts must match before the loop, which reads both paths with the index of the first.
      ASSERT_EQ(fast.elementCount(), slow.elementCount()) << f;
      for (int i = 0; i < fast.elementCount(); ++i) {
        EXPECT_EQ(QPointF(fast.elementAt(i)), QPointF(slow.elementAt(i))) << f << " " << i;
        EXPECT_EQ(fast.elementAt(i).type, slow.elementAt(i).type);
      }
    }
  }
}

TEST(OverlayRules, VsColoursAndSplit) {
  // The opposite hue at the same strength: red at 255 over 59 becomes cyan at 255 over 59. Grey
  // and black have no hue to turn, so both get one fixed blue.
  EXPECT_EQ(vsComplement(QColor(0xff, 0x3b, 0x3b)), QColor(0x3b, 0xff, 0xff));
  EXPECT_EQ(vsComplement(QColor(128, 128, 128)), QColor(0x28, 0x78, 0xff));
  EXPECT_EQ(vsComplement(Qt::black), QColor(0x28, 0x78, 0xff));
  // This input has a saturation of 85 and a value of 60, too weak for a visible tint, so the
  // result is lifted to at least 150 and 180.
  const QColor dull = vsComplement(QColor(60, 40, 40));
  EXPECT_GE(dull.hsvSaturation(), 150);
  EXPECT_GE(dull.value(), 180);
  // The tint changes sides along the line from (w/2 + 0.12 h, 0) to (w/2 - 0.12 h, h); well either
  // side of it (clear of the crackle) the halves are tinted red and cyan.
  const ElementDefinition& vs = *findElement(QStringLiteral("vs"));
  struct Shape {
    int w, h;
    double topX, bottomX;
  };
  // The x values follow from the split line. For 1920 x 1080 they are 960 + 0.12 * 1080 = 1089.6
  // at the top and 960 - 129.6 = 830.4 at the bottom; for 1080 x 1920 they are 540 plus and minus
  // 230.4.
  for (const Shape& s : {Shape{1920, 1080, 1089.6, 830.4}, Shape{1080, 1920, 770.4, 309.6}}) {
    const QImage image = test::renderRow(vs, test::elementCanvas(s.w, s.h), 2.0, 6, 1.0);
    for (const auto& [x, y] : {std::pair{s.topX, 2}, std::pair{s.bottomX, s.h - 3}}) {
      const QColor left = colourAt(image, int(x) - 70, y), right = colourAt(image, int(x) + 70, y);
      EXPECT_GT(left.red(), left.blue()) << s.w << "x" << s.h << " at y " << y;
      EXPECT_GT(right.blue(), right.red()) << s.w << "x" << s.h << " at y " << y;
    }
  }
}

// Runs the painters of parts 4 and 5 with no words and with about 10,000 characters, where a
// layout could divide by zero or loop for too long. The test asks only that they finish; what they
// draw is not checked.
TEST(OverlayLimits, EmptyAndVeryLongWords) {
  std::vector<ElementDefinition> rows;
  addGameHudElements(rows);
  addStreamOverlayElements(rows);
  const QString huge =
      QString(5000, QLatin1Char('x')) + QStringLiteral("|") + QString(4999, QLatin1Char('7'));
  for (const ElementDefinition& row : rows) {
    const QSizeF size = row.fullFrame ? QSizeF(1920, 1080) : row.baseSize;
    for (const QString& words : {QString(), huge}) {
      const QImage image =
          paintDirect(row.painter, int(size.width()), int(size.height()),
                      elementContext(1.3, 6, QColor::fromString(row.defaultColor), words, size));
      EXPECT_FALSE(image.isNull()) << row.id.toStdString();
    }
  }
  // Six pieces go in here, so the limit of four rows is really reached.
  EXPECT_LE(pollRows(huge + QStringLiteral("|a|b|c|d")).size(), 4u);
  for (const double t : {0.0, 0.25, 1.0, 3.3, 30.0, 1e6}) {
    // The two ends are both included, hence the + 1. The times run up to a million seconds to show
    // that the number of messages and hits on screen doesn't grow with the clip.
    const auto [first, last] = liveChatMessages(t, 380);
    EXPECT_LE(last - first + 1, 6) << t;
    EXPECT_LE(damageHits(t).size(), 5u) << t;
  }
}

TEST(OverlayClipClock, BombGoesOffAtTheClipsEndWhileItsAnimationRepeats) {
  // A 6 s clip repeating its animation every 2 s: the bomb goes off at 5.45 s of the clip.
  const ElementDefinition& bomb = *findElement(QStringLiteral("bomb"));
  const auto draw = [&](double clipTime) {
    // elementContext sets both clocks to the wrapped time, so the clip's own time has to be put
    // back afterwards. At 5.5 s of the clip the animation time is 1.5 s.
    ElementContext context =
        elementContext(std::fmod(clipTime, 2.0), 6, QColor::fromString(bomb.defaultColor));
    context.clipTime = clipTime;
    return paintDirect(bomb.painter, 280, 320, context);
  };
  // The top of the dark body, where the explosion's orange and yellow stars land.
  const QColor before = colourAt(draw(5.4), 130, 130), after = colourAt(draw(5.5), 130, 130);
  EXPECT_LT(before.red(), 120);
  EXPECT_EQ(after.red(), 255);
  EXPECT_LT(after.blue(), 80);
  // The picture with a repeating animation equals the one without, so the bomb takes its state
  // from the clip clock alone at this moment.
  EXPECT_EQ(draw(5.5), paintDirect(bomb.painter, 280, 320,
                                   elementContext(5.5, 6, QColor::fromString(bomb.defaultColor))));
}

TEST(OverlayClipClock, WaypointDistanceFollowsTheClip) {
  // The distance falls evenly from 250 m to 0 over the clip: at 9 s of 10 a tenth is left, 25 m. A
  // 0.5 s clip is counted as 1 s long, so its end comes at half the distance, 125 m.
  EXPECT_EQ(objectiveMetres(0, 10), 250);
  EXPECT_EQ(objectiveMetres(9, 10), 25);
  EXPECT_EQ(objectiveMetres(10, 10), 0);
  EXPECT_EQ(objectiveMetres(0.5, 0.5), 125) << "a short clip counts down over 1 s";
  // On a clip repeating every 2 s, 9 s in: the animation time is 1 s, the distance still 25 m.
  const ElementDefinition& marker = *findElement(QStringLiteral("objective"));
  ElementContext looped =
      elementContext(1.0, 10, QColor::fromString(marker.defaultColor), QStringLiteral("DEFEND"));
  looped.clipTime = 9.0;
  ElementContext plain = looped;
  plain.clipTime = 1.0;
  // The two contexts differ in nothing but clipTime, so a difference between the pictures can come
  // only from the clip clock.
  EXPECT_NE(paintDirect(marker.painter, 260, 320, looped), paintDirect(marker.painter, 260, 320, plain));
}

TEST(OverlayCatalogue, PartsFourAndFive) {
  std::vector<ElementDefinition> four, five;
  addGameHudElements(four);
  addStreamOverlayElements(five);
  ASSERT_EQ(four.size(), 12u);
  ASSERT_EQ(five.size(), 13u);
  EXPECT_EQ(four.front().id, QStringLiteral("damage"));
  EXPECT_EQ(four.back().id, QStringLiteral("trophy"));
  EXPECT_EQ(five.front().id, QStringLiteral("cursor"));
  EXPECT_EQ(five.back().id, QStringLiteral("vs"));
  for (const ElementDefinition& row : four) {
    EXPECT_FALSE(row.fullFrame);
    const bool emoji = row.id == QLatin1String("bomb") || row.id == QLatin1String("trophy");
    EXPECT_EQ(row.category, emoji ? QStringLiteral("Emoji & Icons") : QStringLiteral("Gaming"));
  }
  for (const ElementDefinition& row : five) EXPECT_EQ(row.fullFrame, row.id == QLatin1String("vs"));

  const std::vector<ElementDefinition>& all = elementCatalogue();
  QSet<QString> ids;
  for (const ElementDefinition& row : all) ids.insert(row.id);
  // The set merges equal ids, so its size matches the catalogue's only if no id occurs twice.
  EXPECT_EQ(qsizetype(ids.size()), qsizetype(all.size())) << "ids are unique";
  EXPECT_EQ(elementCategories(), (QStringList{"Arrows & Shapes", "Emoji & Icons", "Callouts", "Gaming",
                                              "Social", "Frames", "Backgrounds"}));
  // The ids the built-in templates and the sticker tools place.
  QStringList named = {"bg_gradient", "bg_neon", "chat", "cinebars",  "day",      "like",
                       "live",        "rank",    "slot", "subscribe", "time_skip"};
  const QStringList partThree = {"confetti_pop", "loading", "location", "xpbar"};
  // These ids are in the catalogue only when it has all 81 rows. Looking them up in the one with
  // 60 would fail the test.
  if (all.size() == 81) named += partThree;
  for (const QString& id : named) EXPECT_NE(findElement(id), nullptr) << id.toStdString();
}

TEST(OverlayCatalogue, AllFivePartsMakeEightyOneRows) {
  const size_t rows = elementCatalogue().size();
  // Parts 1, 2, 4 and 5 make 16 + 19 + 12 + 13 = 60 rows. Exactly that count is skipped; any other
  // than 81 fails, so a part that is added incompletely is noticed.
  if (rows == 60) GTEST_SKIP() << "the highlight elements are not in this build yet";
  EXPECT_EQ(rows, 81u);
}

}  // namespace
}  // namespace kd
