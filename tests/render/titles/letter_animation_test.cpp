/*
 * Follows a letter animation from its catalogue row through timing and pose to the drawn title.
 * letterProgress turns a letter's index and the time into progress, letterPose turns that into a
 * pose by a registered function or a built-in formula, and renderTitle draws the letters with
 * their poses. Tests that need a pose of their own register a function under a "plugin.test." id
 * and pass values to or from it through atomics. These registrations are not undone, so each such
 * test has its own id and leaves the built-in animations as they were.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <cmath>
#include <vector>

#include "model/text_style.h"
#include "render/titles/letter_animations.h"
#include "render/titles/letter_poses.h"
#include "render/titles/title_layout.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

TextStyle animated(const QString& text, const QString& animation, double duration = 1.0) {
  TextStyle style;
  style.text = text;
  style.fontFamily = QStringLiteral("DejaVu Sans");
  style.letterAnim = animation;
  style.letterAnimDuration = duration;
  return style;
}

TEST(LetterAnimationCatalogueTest, LooksUpExactIds) {
  // Must stop the test when it fails, since row 19 is read by index below.
  ASSERT_GE(letterAnimations().size(), 20u);
  // Compares addresses: the lookup returns a pointer to the row in the list, not to a copy.
  EXPECT_EQ(findLetterAnimation(QStringLiteral("fade")), &letterAnimations().front());
  EXPECT_EQ(findLetterAnimation(QStringLiteral("Fade")), nullptr);
  EXPECT_EQ(findLetterAnimation(QString()), nullptr);
  EXPECT_EQ(letterAnimations()[19].id, QStringLiteral("pulse"));
  EXPECT_TRUE(findLetterAnimation(QStringLiteral("wave"))->keepsMoving);
}

TEST(LetterAnimationCatalogueTest, RegisteringTwiceKeepsTheLastRowAtTheEnd) {
  // Measured here instead of being a fixed number, because other tests in the same process may
  // have added rows already.
  const size_t before = letterAnimations().size();
  const QString id = QStringLiteral("plugin.test.twice");
  registerLetterAnimation({id, QStringLiteral("First"), QString(), false}, [](int, int, double, double) {
    LetterPose p;
    p.opacity = 0.25;
    return p;
  });
  registerLetterAnimation({id, QStringLiteral("Second"), QString(), true}, [](int, int, double, double) {
    LetterPose p;
    p.opacity = 0.75;
    return p;
  });
  ASSERT_EQ(letterAnimations().size(), before + 1);
  EXPECT_EQ(letterAnimations().back().name, QStringLiteral("Second"));
  EXPECT_TRUE(letterAnimations().back().keepsMoving);
  // The function has to be replaced along with the row; 0.25 here would mean that the first one
  // was still in use.
  EXPECT_EQ(letterPose(id, 0, 1, false, 1, 1, 0).opacity, 0.75);
}

TEST(LetterPoseTest, StaggerAndPlayOut) {
  // Ten letters over one second, at 0.5 s.
  EXPECT_EQ(letterPose(QStringLiteral("fade"), 0, 10, false, 0.5, 1, 0).opacity, 1.0);
  // The last of the ten letters starts at 0.6 s, so it is still invisible at 0.5 s, while the
  // first has already finished.
  EXPECT_EQ(letterPose(QStringLiteral("fade"), 9, 10, false, 0.5, 1, 0).opacity, 0.0);
  // Starts are spread evenly over the first 0.6 s, so letter 5 starts at 5 / 9 * 0.6 = 1/3 s. Each
  // letter then moves for 0.4 s, which lets the last one end exactly at 1 s.
  EXPECT_NEAR(letterProgress(5, 10, false, 0.5, 1, 0), (0.5 - 1.0 / 3) / 0.4, 1e-9);
  EXPECT_NEAR(letterProgress(5, 10, false, 0.5, 1, 0), 0.4167, 1e-4);
  // One letter moves over the whole duration.
  EXPECT_DOUBLE_EQ(letterProgress(0, 1, false, 0.5, 2, 0), 0.25);
  // No duration: settled from the start.
  EXPECT_EQ(letterProgress(3, 5, false, 0, 0, 0), 1.0);
  EXPECT_EQ(letterPose(QStringLiteral("typewriter"), 4, 5, false, 0, 0, 0).opacity, 1.0);
  EXPECT_EQ(letterPose(QStringLiteral("fade"), 0, 5, false, 0, 1, 0).opacity, 0.0);
  // Playing out over a 5 s clip mirrors the entrance.
  for (int i = 0; i < 6; ++i) {
    // At 4.5 s there is 0.5 s left of the 5 s clip, so a letter leaving has the progress it had
    // 0.5 s into its entrance. The letters keep their order instead of reversing it.
    EXPECT_DOUBLE_EQ(letterProgress(i, 6, true, 4.5, 1, 5), letterProgress(i, 6, false, 0.5, 1, 5)) << i;
    EXPECT_EQ(letterProgress(i, 6, true, 5, 1, 5), 0.0) << i;
  }
}

TEST(LetterPoseTest, BuiltInFormulas) {
  EXPECT_EQ(letterPose(QStringLiteral("pop"), 0, 1, false, 1, 1, 0).scale, 1.0);
  EXPECT_NEAR(letterPose(QStringLiteral("drop"), 0, 1, false, 1, 1, 0).offsetY, 0.0, 1e-12);
  const LetterPose split = letterPose(QStringLiteral("split"), 0, 1, false, 0.2, 1, 0);
  // SplitMovesTheHalvesApart draws this same moment and relies on both values: 1.248 em for the
  // distance and 0.6 for the alpha.
  EXPECT_NEAR(split.split, 1.248, 1e-12);
  EXPECT_NEAR(split.opacity, 0.6, 1e-12);
  EXPECT_EQ(letterPose(QStringLiteral("rainbow"), 0, 1, false, 0, 1, 0).hueShift, 0.0);
  EXPECT_NEAR(letterPose(QStringLiteral("rainbow"), 2, 3, false, 1, 1, 0).hueShift, 56 + 140, 1e-9);
  // Shake holds each jitter for 1/24 s.
  const LetterPose a = letterPose(QStringLiteral("shake"), 1, 3, false, 1.0, 1, 0);
  // At 24 steps a second, 1.0 s is step 24. Half a step later is 24.5, still within step 24, and a
  // whole step later is step 25 with a new offset.
  const LetterPose b = letterPose(QStringLiteral("shake"), 1, 3, false, 1.0 + 0.5 / 24, 1, 0);
  const LetterPose c = letterPose(QStringLiteral("shake"), 1, 3, false, 1.0 + 1.0 / 24, 1, 0);
  EXPECT_EQ(a.offsetX, b.offsetX);
  EXPECT_NE(a.offsetX, c.offsetX);
  // Scatter is the same on every call; an unknown id is neutral.
  EXPECT_EQ(letterPose(QStringLiteral("scatter"), 3, 5, false, 0.3, 1, 0).offsetX,
            letterPose(QStringLiteral("scatter"), 3, 5, false, 0.3, 1, 0).offsetX);
  const LetterPose neutral = letterPose(QStringLiteral("nope"), 0, 1, false, 0, 1, 0);
  EXPECT_EQ(neutral.opacity, 1.0);
  EXPECT_EQ(neutral.scale, 1.0);
  // Flicker is off at the start and fully on at the end.
  EXPECT_EQ(letterPose(QStringLiteral("flicker"), 0, 1, false, 0, 1, 0).opacity, 0.0);
  EXPECT_EQ(letterPose(QStringLiteral("flicker"), 0, 1, false, 1, 1, 0).opacity, 1.0);
}

TEST(LetterPoseTest, RandomMatchesItsTable) {
  struct Row {
    quint32 index, salt;
    int value;  // x 16777215, computed outside the program
  };
  // Dividing by 16777215 puts the results between 0 and 1; the first row gives about 0.222. The
  // last row takes the largest quint32 for both arguments.
  const Row rows[] = {{0, 0, 3727115},     {1, 1, 7779228},    {5, 2, 6317833},
                      {9, 7919, 12345392}, {123, 456, 690109}, {4294967295u, 4294967295u, 6377715}};
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(letterRandom(r.index, r.salt), r.value / 16777215.0) << r.index;
}

TEST(LetterPoseTest, RegisteredFunctionWinsOverTheBuiltInFormula) {
  // A registered "pop" takes over the built-in one (the catalogue keeps one "pop" row).
  const LetterPoseFunction* before = findLetterPoseFunction(QStringLiteral("pop"));
  // Null shows that the built-in "pop" comes from a formula and has no registered function that
  // letterPose could find.
  EXPECT_EQ(before, nullptr);
  std::atomic<int> calls{0};
  // Registered under its own id so the other tests keep the built-in "pop".
  const QString id = QStringLiteral("plugin.test.pop");
  registerLetterAnimation({id, QStringLiteral("Pop"), QString(), false},
                          [&calls](int, int, double v, double) {
                            ++calls;
                            LetterPose p;
                            p.scale = 3 + v;
                            return p;
                          });
  // One letter halfway through a one-second animation passes 0.5 to the function, hence 3 + 0.5.
  // The call count below shows that a single pose costs a single call.
  EXPECT_EQ(letterPose(id, 0, 1, false, 0.5, 1, 0).scale, 3.5);
  EXPECT_EQ(calls, 1);
}

// A pose function that records how many letters the title has and what each letter's index is.
struct Recorder {
  static inline std::atomic<int> count{0};
  // Stays at -1 when no letter is posed, which index 0 could not tell apart from one letter.
  static inline std::atomic<int> maxIndex{-1};
};

TEST(AnimatedTitleTest, LettersAreGraphemeClustersWithoutBlanks) {
  const QString id = QStringLiteral("plugin.test.record");
  registerLetterAnimation({id, QStringLiteral("Record"), QString(), false}, [](int i, int n, double, double) {
    Recorder::count = n;
    Recorder::maxIndex = std::max(Recorder::maxIndex.load(), i);
    return LetterPose();
  });
  struct Case {
    const char* text;
    int letters;
  };
  // A letter is what a reader sees as one character: a base with its combining mark counts once,
  // and so does the emoji with its skin tone. Spaces and line breaks are not counted, and the
  // numbering runs on across lines.
  const Case cases[] = {{"A B", 2},
                        {"e\xCC\x81"
                         "a\xCC\x88",
                         2},
                        {"ab\ncd", 4},
                        {"   ", 0},
                        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1}};
  for (const Case& c : cases) {
    // Both values are reset for each text, since the pose function is not called for one made of
    // blanks. They then still hold 0 and -1, which matches the expected 0 letters and highest
    // index 0 - 1.
    Recorder::count = 0;
    Recorder::maxIndex = -1;
    (void)renderTitle(animated(QString::fromUtf8(c.text), id), 1, 1, 48, 0.5, 0);
    EXPECT_EQ(Recorder::count, c.letters) << c.text;
    EXPECT_EQ(Recorder::maxIndex, c.letters - 1) << c.text;
  }
  // Type-on hides letters but keeps their indices.
  Recorder::count = 0;
  Recorder::maxIndex = -1;
  (void)renderTitle(animated(QStringLiteral("abcd"), id), 0.5, 1, 48, 0.5, 0);
  EXPECT_EQ(Recorder::count, 4);
  // Half of "abcd" is shown, so only indices 0 and 1 are posed. The count stays 4, which keeps
  // each letter's start time the same while more of the text appears.
  EXPECT_EQ(Recorder::maxIndex, 1);
}

TEST(AnimatedTitleTest, PictureHasRoomForMovingLetters) {
  TextStyle style = animated(QStringLiteral("Room"), QStringLiteral("wave"));
  TextStyle still = style;
  still.letterAnim.clear();
  for (double scale : {1.0, 0.5}) {
    const TitleImage moving = renderTitle(style, 1, scale, 96, 0.3, 0);
    const TitleImage fixed = renderTitle(still, 1, scale, 96, 0.3, 0);
    // An animated title gets 1.4 em of room on every side, rounded up to whole pixels before
    // doubling: 134.4 becomes 135 and adds 270 at full scale, 67.2 becomes 68 and adds 136 at half
    // scale.
    const int extra = 2 * int(std::ceil(1.4 * 96 * scale));
    EXPECT_EQ(moving.image.width(), fixed.image.width() + extra) << scale;
    EXPECT_EQ(moving.image.height(), fixed.image.height() + extra) << scale;
    // The room must be added evenly, or the title would jump sideways when an animation is
    // switched on.
    EXPECT_NEAR(moving.rect.center().x(), 0, 1e-9);
  }
}

TEST(AnimatedTitleTest, SplitMovesTheHalvesApart) {
  const TextStyle style = animated(QStringLiteral("I"), QStringLiteral("split"));
  const TitleImage title = renderTitle(style, 1, 1, 96, 0.2, 0);
  const QImage& image = title.image;
  QDir().mkpath(QStringLiteral("artefacts"));
  image.save(QStringLiteral("artefacts/split_0.2.png"));
  // Supplies the margin and ascent needed to find the letter's rows within the picture.
  const TitleLayout layout(style, 1, 96, true);
  const double baseline = layout.margin + layout.metrics.ascent();
  const double pivot = baseline - 0.35 * layout.metrics.ascent();
  // 1.248 em at 96 pixels is 119.8, so each half is looked for 120 pixels from the centre.
  const int centre = image.width() / 2, shift = int(std::lround(1.248 * 96));
  // The rows lie 0.65 and 0.1 of the ascent above the baseline, one on either side of the cut at
  // 0.35. The "I" has a plain stem at both heights, so a single pixel is enough to find each half.
  const int upperRow = int(pivot - 0.3 * layout.metrics.ascent()),
            lowerRow = int(baseline - 0.1 * layout.metrics.ascent());
  // The upper half sits 1.248 em to the left, the lower half as far to the right, at opacity 0.6.
  EXPECT_NEAR(qAlpha(image.pixel(centre - shift, upperRow)), 153, 2);
  EXPECT_EQ(qAlpha(image.pixel(centre + shift, upperRow)), 0);
  EXPECT_NEAR(qAlpha(image.pixel(centre + shift, lowerRow)), 153, 2);
  EXPECT_EQ(qAlpha(image.pixel(centre - shift, lowerRow)), 0);
  // The middle is empty because the upper half has moved away from it; 153 above is 0.6 of 255.
  EXPECT_EQ(qAlpha(image.pixel(centre, upperRow)), 0);
}

TEST(AnimatedTitleTest, BlurBelowHalfAPixelDrawsSharp) {
  const QString id = QStringLiteral("plugin.test.blur");
  static std::atomic<double> blurPx{0};
  registerLetterAnimation({id, QStringLiteral("Blur"), QString(), false}, [](int, int, double, double) {
    LetterPose p;
    // A pose's blur is measured in em, so the pixel value is divided by the 48 pixel size used
    // below.
    p.blur = blurPx / 48.0;
    return p;
  });
  const TextStyle style = animated(QStringLiteral("Sharp"), id);
  blurPx = 0;
  const QImage sharp = renderTitle(style, 1, 1, 48, 0.5, 0).image;
  blurPx = 0.4;
  EXPECT_EQ(renderTitle(style, 1, 1, 48, 0.5, 0).image, sharp);
  // Exactly half a pixel already blurs; only values below it are drawn as if there were none.
  blurPx = 0.5;
  EXPECT_NE(renderTitle(style, 1, 1, 48, 0.5, 0).image, sharp);
}

TEST(AnimatedTitleTest, ExtremePluginPosesStayBounded) {
  const QString id = QStringLiteral("plugin.test.extreme");
  static std::atomic<double> tilt{0};
  registerLetterAnimation({id, QStringLiteral("Extreme"), QString(), false}, [](int, int, double, double) {
    LetterPose p;
    p.tilt = tilt;
    p.scale = 20;
    p.blur = 0.5;
    return p;
  });
  TextStyle style = animated(QStringLiteral("Tilt"), id);
  style.shadow = true;
  // Covers letters turned edge-on or nearly so, in both directions, as well as milder tilts, all
  // enlarged 20 times with blur and shadow so that the room asked for is extreme.
  for (double degrees : {89.0, 90.0, -89.0, 60.0, 30.0}) {
    tilt = degrees;
    const TitleImage title = renderTitle(style, 1, 1, 48, 0.5, 0);
    // Checked as well as the size, because a null image has zero width and would pass the limit
    // below.
    EXPECT_FALSE(title.image.isNull()) << degrees;
    // Multiplied as double so that a very large picture could not overflow int and slip under the
    // limit.
    EXPECT_LE(double(title.image.width()) * title.image.height(), kMaxTitlePixels) << degrees;
  }
}

}  // namespace
}  // namespace kd
