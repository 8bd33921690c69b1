/*
 * Checks that startup phases are listed with their times and cleared when taken, and that the font
 * warm-up ends within ten seconds.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>

#include "ui/kit/font_warm_up.h"
#include "ui/kit/startup_phases.h"

namespace kd {
namespace {

TEST(StartupPhases, TakeStartsTheClockAndClearsTheList) {
  // Empties the list shared by the process, so the anchored pattern below sees two phases.
  takeStartupPhases();
  markStartupPhase(QStringLiteral("docks"));
  markStartupPhase(QStringLiteral("the rest"));
  const QString phases = takeStartupPhases();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^docks \\d+ ms, the rest \\d+ ms$")).match(phases).hasMatch())
      << phases.toStdString();
  EXPECT_EQ(takeStartupPhases(), QString());
}

TEST(FontWarmUp, FinishesOnItsThread) {
  warmUpFonts(qApp);
  EXPECT_TRUE(waitForFontWarmUp(10000));
}

}  // namespace
}  // namespace kd
