#include <gtest/gtest.h>

#include <QProgressDialog>
#include <QVBoxLayout>

#include "export/ui/film_progress.h"

namespace kd {
namespace {

TEST(FilmProgress, TargetsAreClampedAndEndTheBusyStrip) {
  FilmProgress strip(34);
  EXPECT_FALSE(strip.isDeterminate());
  EXPECT_EQ(strip.height(), 34);
  strip.setProgress(-0.5);
  EXPECT_TRUE(strip.isDeterminate());
  EXPECT_DOUBLE_EQ(strip.target(), 0.0);
  strip.setProgress(1.7);
  EXPECT_DOUBLE_EQ(strip.target(), 1.0);
  EXPECT_DOUBLE_EQ(strip.shown(), 0.0);  // only the next tick moves it
}

TEST(FilmProgress, EasesByTheClock) {
  double now = 10.0;
  FilmProgress strip(28);
  strip.setClock([&now]() { return now; });
  strip.setProgress(1.0);

  struct Step {
    double dt;
    double expectedShown;
  };
  // 16 ms: 6 x dt of the way; backwards: no move; a stall of a second: 60 % of what is left.
  const double afterTick = 6 * 0.016;
  for (const Step& step : {Step{0.016, afterTick}, Step{-0.5, afterTick}, Step{1.0, afterTick + (1 - afterTick) * 0.6}}) {
    now += step.dt;
    strip.tick();
    EXPECT_NEAR(strip.shown(), step.expectedShown, 1e-9) << step.dt;
  }
  EXPECT_LT(strip.shown(), 1.0);
}

TEST(FilmProgress, FinishDrawsTheTargetAtOnceAndStops) {
  FilmProgress strip(34);
  EXPECT_TRUE(strip.isAnimating());
  strip.setProgress(0.4);
  strip.finish();
  EXPECT_DOUBLE_EQ(strip.shown(), 0.4);
  EXPECT_FALSE(strip.isAnimating());
  strip.setProgress(0.9);
  strip.tick();  // a stray tick after finish: the timer no longer drives it, but tick itself eases
  EXPECT_FALSE(strip.isAnimating());
}

TEST(FilmProgress, ProgressDialogGetsTheStripFromItsRange) {
  QProgressDialog dialog(QStringLiteral("Working"), QStringLiteral("Cancel"), 0, 0);
  FilmProgressBar* bar = useFilmProgressBar(&dialog);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->parent(), &dialog);
  EXPECT_EQ(bar->height(), 28);
  EXPECT_FALSE(bar->isTextVisible());
  EXPECT_EQ(dialog.minimumWidth(), 460);
  // The dialog keeps the range it was made with: a value past 100 still reaches the strip.
  QProgressDialog ranged(QStringLiteral("Working"), QStringLiteral("Cancel"), 0, 1000);
  ranged.setValue(10);
  useFilmProgressBar(&ranged);
  EXPECT_EQ(ranged.maximum(), 1000);
  EXPECT_EQ(ranged.value(), 10);
  ranged.setValue(999);
  EXPECT_EQ(ranged.value(), 999);

  double now = 0.0;
  bar->setClock([&now]() { return now; });
  now += 0.05;
  bar->tick();
  EXPECT_DOUBLE_EQ(bar->shown(), 0.0);  // busy range: nothing fills
  dialog.setRange(0, 1000);
  dialog.setValue(500);
  now += 0.05;
  bar->tick();
  EXPECT_NEAR(bar->shown(), 0.5 * 0.3, 1e-9);
}

}  // namespace
}  // namespace kd
