/*
 * Drives a SplashScreen through its life: progress reports, eased animation, timed closing steps,
 * rendered frames, phase marks, fade-out and screen choice. The fixture holds the splash in a
 * QPointer, because some tests end with the widget deleting itself. Timing checks mix two kinds of
 * waiting: idle waits through waitFor, while QThread::msleep blocks the GUI thread to imitate a
 * stall. The list of startup phases and the stored window geometry outlive a single test, so the
 * tests using them empty them around their own checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include "golden_image.h"
#include "support/wait_for.h"
#include "ui/kit/splash_screen.h"
#include "ui/kit/startup_phases.h"

namespace kd {
namespace {

using test::waitFor;

// The condition never holds, so waitFor gives up at its time limit and the call lasts the full
// time.
void idle(int milliseconds) {
  waitFor([] { return false; }, milliseconds);
}

// Global because a Qt message handler is a plain function pointer and cannot capture a list.
QStringList g_messages;
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message) { g_messages.append(message); }

// Splashes are shown and deleted; a fixed font keeps the painted text independent of the machine.
class Splash : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = QApplication::font();
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  }
  void TearDown() override {
    // The QPointer is null once the splash has deleted itself, so a test that closed it causes no
    // second delete here.
    if (splash) delete splash.data();
    QApplication::setFont(saved_);
  }
  QPointer<SplashScreen> splash;
  QFont saved_;
};

TEST_F(Splash, ProgressOnlyRisesAndTextsCrossfade) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  EXPECT_EQ(splash->size(), QSize(720, 420));
  EXPECT_TRUE(splash->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
  splash->setProgress(QStringLiteral("a"), 0.9);
  // The lower 0.4 leaves the target at 0.9, yet the text still moves on to "b" and "a" becomes the
  // previous step.
  splash->setProgress(QStringLiteral("b"), 0.4);
  EXPECT_DOUBLE_EQ(splash->target(), 0.9);
  EXPECT_EQ(splash->stepText(), QStringLiteral("b"));
  EXPECT_EQ(splash->previousStep(), QStringLiteral("a"));
  const double changed = splash->stepChangedSeconds();
  idle(20);
  splash->setProgress(QStringLiteral("b"), 1.7);  // the same text again: no new crossfade
  EXPECT_EQ(splash->previousStep(), QStringLiteral("a"));
  EXPECT_DOUBLE_EQ(splash->stepChangedSeconds(), changed);
  // The reported 1.7 is cut to 1.0, the top of the range.
  EXPECT_DOUBLE_EQ(splash->target(), 1.0);
}

TEST_F(Splash, ShownProgressEasesAndAStallMovesHalfTheWay) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->setProgress(QStringLiteral("a"), 1.0);
  splash->advanceAnimation();
  const double before = splash->shown();
  QThread::msleep(150);  // the GUI thread stalls
  splash->advanceAnimation();
  // After the stall one tick covers half of the remaining distance instead of jumping to the end:
  // from 0.2 it would reach 0.6.
  EXPECT_NEAR(splash->shown(), before + 0.5 * (1.0 - before), 1e-9);
  EXPECT_GE(splash->longestPauseSeconds(), 0.15);

  // Within 0.001 of the target the bar snaps onto it.
  delete splash.data();
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  // The bar starts at 0, so 0.0008 is already inside the snapping distance and a single tick has
  // to land on it exactly.
  splash->setProgress(QStringLiteral("a"), 0.0008);
  QThread::msleep(5);
  splash->advanceAnimation();
  EXPECT_DOUBLE_EQ(splash->shown(), 0.0008);
}

TEST_F(Splash, FinalStepsSpreadUntilTheTimeAfterConstruction) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  QElapsedTimer sinceConstruction;
  sinceConstruction.start();
  splash->setProgress(QStringLiteral("Preparing"), 0.55);
  // Waits for what is left of the 300 ms, so time already spent since construction is not added on
  // top.
  idle(300 - static_cast<int>(sinceConstruction.elapsed()));

  struct Seen {
    qint64 ms;
    QString step;
    double target;
  };
  QList<Seen> seen;
  QTimer watcher;
  watcher.setTimerType(Qt::PreciseTimer);
  // Stores an entry when the text differs from the last one stored. The timer can fire only while
  // playFinalSteps turns the event loop, so "Preparing" is not recorded and three entries remain.
  QObject::connect(&watcher, &QTimer::timeout, [&]() {
    if (seen.isEmpty() || seen.last().step != splash->stepText())
      seen.append({sinceConstruction.elapsed(), splash->stepText(), splash->target()});
  });
  watcher.start(2);
  // The steps spread from now to 900 ms after construction; a busy machine may start them late.
  const qint64 started = sinceConstruction.elapsed();
  splash->playFinalSteps(900, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
  const qint64 returned = sinceConstruction.elapsed();
  watcher.stop();
  EXPECT_NEAR(returned, 900, 60);
  ASSERT_EQ(seen.size(), 3);
  // The way left from 0.55 to 1.0 is 0.45, split over three steps of 0.15.
  const double targets[] = {0.7, 0.85, 1.0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(seen.at(i).target, targets[i], 1e-9) << i;
    // Started at 300 ms, the steps are due at 300, 500 and 700 ms and the call returns at 900; 60
    // ms of slack is allowed.
    EXPECT_NEAR(seen.at(i).ms, started + (900 - started) * i / 3, 60) << i;
  }

  // Past the time already: the steps follow at once.
  QElapsedTimer clock;
  clock.start();
  splash->playFinalSteps(100, {QStringLiteral("four"), QStringLiteral("five")});
  EXPECT_LT(clock.elapsed(), 50);
  EXPECT_EQ(splash->stepText(), QStringLiteral("five"));
  EXPECT_DOUBLE_EQ(splash->target(), 1.0);
}

TEST_F(Splash, ClosingDuringTheStepsEndsThemSafely) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->present();
  // Closes the splash while playFinalSteps still has most of its two seconds to go. The splash may
  // be gone when that call returns, so afterwards the test looks at nothing but the QPointer.
  QTimer::singleShot(50, splash.data(), &QWidget::close);
  splash->playFinalSteps(2000, {QStringLiteral("a"), QStringLiteral("b")});
  waitFor([this]() { return splash.isNull(); }, 1000);
  EXPECT_TRUE(splash.isNull());
}

TEST_F(Splash, FramesAtEveryRatioAndGoldenFrames) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->setProgress(QStringLiteral("Preparing the studio..."), 0.55);
  EXPECT_EQ(splash->renderFrame(1.0, 0.5, 2.0).size(), QSize(1440, 840));
  EXPECT_DOUBLE_EQ(splash->renderFrame(1.0, 0.5, 2.0).devicePixelRatio(), 2.0);
  // The ratio is held between 1 and 4: 9.0 gives 4 x 720 by 4 x 420, and 0.5 gives the plain 720 x
  // 420.
  EXPECT_EQ(splash->renderFrame(1.0, 0.5, 9.0).size(), QSize(2880, 1680));
  EXPECT_EQ(splash->renderFrame(1.0, 0.5, 0.5).size(), QSize(720, 420));
  // The card's corners stay transparent.
  EXPECT_EQ(qAlpha(splash->renderFrame(1.0, 0.5, 1.0).pixel(1, 1)), 0);

  // Time and progress are passed in, so the golden frames do not depend on the animation clock.
  const struct {
    double t;
    double progress;
    const char* name;
  } frames[] = {{0.5, 0.15, "splash_0.5s"}, {1.5, 0.55, "splash_1.5s"}, {3.0, 1.0, "splash_3s"}};
  for (const auto& frame : frames) {
    const QImage image = splash->renderFrame(frame.t, frame.progress, 1.0);
    const test::GoldenResult result = test::compareWithGolden(image, QString::fromLatin1(frame.name));
    EXPECT_TRUE(result.ok) << result.message.toStdString();
  }
}

TEST_F(Splash, PhaseMarksTickTheShownSplashAndFinishFadesItOut) {
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  splash->present();
  // Drops phases marked earlier in the process; otherwise the text taken below might not begin
  // with "viewer".
  takeStartupPhases();
  QThread::msleep(30);
  const double before = splash->lastTickSeconds();
  markStartupPhase("viewer");  // no event loop turn: the mark itself ticks and repaints
  EXPECT_GT(splash->lastTickSeconds(), before);
  EXPECT_TRUE(takeStartupPhases().startsWith(QStringLiteral("viewer ")));
  EXPECT_EQ(takeStartupPhases(), QString());

  g_messages.clear();
  // The recorder is in place just for finish(), so the pause message has to be logged during that
  // call and not after the fade.
  const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
  splash->finish();
  qInstallMessageHandler(previous);
  ASSERT_FALSE(g_messages.isEmpty());
  EXPECT_TRUE(g_messages.last().startsWith(QStringLiteral("splash: longest pause between two frames ")))
      << g_messages.last().toStdString();
  // The fade ends with the splash deleting itself, which clears the QPointer.
  EXPECT_TRUE(waitFor([this] { return splash.isNull(); }, 3000));
  markStartupPhase("after the splash");  // nothing left to repaint
  takeStartupPhases();
}

TEST_F(Splash, ScreenChoiceFallsBackWithoutAUsableGeometry) {
  QSettings().setValue(QStringLiteral("window/geometry"), QByteArray("not a geometry"));
  EXPECT_EQ(SplashScreen::chooseScreen(), QGuiApplication::primaryScreen());
  // A valid geometry lying 50 px inside the primary screen, so the stored value leads to the same
  // screen as the fallback.
  QWidget placed;
  placed.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(50, 50, -50, -50));
  QSettings().setValue(QStringLiteral("window/geometry"), placed.saveGeometry());
  EXPECT_EQ(SplashScreen::chooseScreen(), QGuiApplication::primaryScreen());
  // Settings persist, so the key is removed before the position check and is not left for later
  // tests.
  QSettings().remove(QStringLiteral("window/geometry"));
  splash = new SplashScreen(QStringLiteral("1.2.3"));
  // Half of 720 x 420 is 360 x 210, which puts the card's middle on the centre of the available
  // area.
  EXPECT_EQ(splash->pos(),
            QGuiApplication::primaryScreen()->availableGeometry().center() - QPoint(360, 210));
}

}  // namespace
}  // namespace kd
