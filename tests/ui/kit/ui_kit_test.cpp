#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "ui/kit/font_warm_up.h"
#include "ui/kit/splash_screen.h"
#include "ui/kit/startup_phases.h"

namespace kd {
namespace {

// Runs the event loop until done() holds or timeoutMs passed; returns done().
template <typename Done>
bool waitFor(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < timeoutMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return done();
}

TEST(StartupPhases, TakeStartsTheClockAndClearsTheList) {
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

TEST(SplashScreen, StepsSpreadOverTheMinimumTime) {
  QElapsedTimer clock;
  clock.start();
  QPointer<SplashScreen> splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->present();
  splash->setProgress(QStringLiteral("Loading"), 1.7);
  EXPECT_DOUBLE_EQ(splash->progress(), 1.0);
  splash->setProgress(QStringLiteral("Loading"), 0.55);

  splash->playFinalSteps(400, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  EXPECT_GE(clock.elapsed(), 395);
  EXPECT_EQ(splash->stepText(), QStringLiteral("c"));
  EXPECT_DOUBLE_EQ(splash->progress(), 1.0);

  // No time left: the steps show without waiting.
  clock.restart();
  splash->playFinalSteps(100, {QStringLiteral("d"), QStringLiteral("e")});
  EXPECT_LT(clock.elapsed(), 100);
  EXPECT_EQ(splash->stepText(), QStringLiteral("e"));

  splash->finish();
  EXPECT_TRUE(waitFor([&splash]() { return splash.isNull(); }, 3000));
}

TEST(SplashScreen, ClosedWhileWaitingEndsTheStepsSafely) {
  QPointer<SplashScreen> splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->present();
  splash->setProgress(QStringLiteral("Loading"), 0.2);
  QTimer::singleShot(50, splash, &QWidget::close);
  splash->playFinalSteps(2000, {QStringLiteral("a"), QStringLiteral("b")});
  waitFor([&splash]() { return splash.isNull(); }, 1000);
  EXPECT_TRUE(splash.isNull());
}

}  // namespace
}  // namespace kd
