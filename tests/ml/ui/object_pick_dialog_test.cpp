// Cut Out an Object's pick dialog offscreen on the object model stand-ins (their decoders keep the red
// of the picture): the view's size, the states of the status text and the buttons, the clicks, the
// tinted overlay and a dialog closed while its frame is still being encoded.

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_fixtures.h"
#include "ml/ui/object_pick_dialog.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

// An empty rectangle paints nothing, so redPicture(size, {}) is a plain black picture with no
// object in it.
QImage redPicture(QSize size, QRect red) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.fillRect(red, Qt::red);
  return image;
}

// 640 x 360 with a red 320 x 180 region at (40, 60) and a red 20 x 20 one at (560, 300).
QImage landscape() {
  QImage image = redPicture({640, 360}, {40, 60, 320, 180});
  // The unnamed painter lives until the end of this statement, so painting has ended before the
  // image is returned.
  QPainter(&image).fillRect(QRect(560, 300, 20, 20), Qt::red);
  return image;
}

// Holds the encoder of every run that starts while it lives until release().
class EncoderGate {
 public:
  // The hook gets the output names of a run. A run whose first output is not "feats0" returns at
  // once, so just the encoder is held. It sets entered before it blocks, which lets a test wait
  // until the encoder is really inside the gate, and passed once a permit has let it through.
  EncoderGate() {
    ObjectModel::setRunHookForTesting([this](const std::vector<const char*>& outputs) {
      if (outputs.empty() || std::strcmp(outputs.front(), "feats0") != 0) return;
      entered.store(true);
      gate.acquire();
      passed.store(true);
    });
  }
  // Gives out far more permits than a test takes, so a run still blocked in acquire() can go on,
  // and then removes the hook, which captures this object and must not outlive it.
  ~EncoderGate() {
    gate.release(100);
    ObjectModel::setRunHookForTesting(nullptr);
  }
  void release() { gate.release(); }
  // Starts with no permits, so an encoder run blocks until release() has been called for it.
  QSemaphore gate;
  // Both flags are atomic because the run sets them on its own thread while the test reads them.
  std::atomic<bool> entered{false};
  std::atomic<bool> passed{false};
};

// Pointers to widgets inside one dialog. The dialog owns them, so they are valid only as long as
// it lives.
struct Parts {
  ObjectPickView* view;
  QLabel* status;
  QPushButton* clear;
  QPushButton* ok;
};

// Finds the widgets by their object names, so renaming one in the dialog breaks these tests. The
// view is looked up as a plain QWidget and cast unchecked: the name must belong to an
// ObjectPickView. The button box is used straight away and must exist.
Parts partsOf(ObjectPickDialog& dialog) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  return {static_cast<ObjectPickView*>(dialog.findChild<QWidget*>(QStringLiteral("objectPickView"))),
          dialog.findChild<QLabel*>(QStringLiteral("objectPickStatus")),
          dialog.findChild<QPushButton*>(QStringLiteral("objectPickClear")), box->button(QDialogButtonBox::Ok)};
}

// True once the status has moved on from the reading text. The failure message counts as well, so
// the test with the renamed encoder output can wait on this too.
bool encoded(const Parts& parts) { return parts.status->text() != QStringLiteral("Reading the picture..."); }

// A press at a point of the view (sent directly: QTest takes the point (0, 0) for the middle).
void pressAt(ObjectPickView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  // sendEvent() handles the event before it returns, so a test can check the dialog right after a
  // click. The release that follows carries no pressed buttons, as the one button is up by then.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), view->mapToGlobal(QPointF(at)), button, button, {});
  QApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), view->mapToGlobal(QPointF(at)), button, {}, {});
  QApplication::sendEvent(view, &release);
}

// A click at a share of the view.
void click(ObjectPickView* view, double x, double y, Qt::MouseButton button = Qt::LeftButton) {
  // In a 960 x 540 view the shares 0.3 and 0.4 give the point (288, 216), which is (192, 144) in
  // the 640 x 360 frame and so inside the large red region.
  pressAt(view, QPoint(int(std::lround(x * view->width())), int(std::lround(y * view->height()))), button);
}

QString keptText(int percent) {
  return QStringLiteral("Kept: %1 % of the picture. Click again to add or take away.").arg(percent);
}

// The view keeps the shape of the frame inside 960 x 540, and small frames are enlarged. 640 x 360
// grows by 1.5 to fill the box, 1920 x 1080 is halved, and 405 x 720 shrinks by 0.75 to 303.75 x
// 540, where the width is cut to 303.
TEST(ObjectPickDialog, FitsTheFrameIntoTheViewBox) {
  const ObjectModel& model = test::standInObjectModel();
  const struct {
    QSize frame;
    QSize view;
  } cases[] = {{{640, 360}, {960, 540}}, {{405, 720}, {303, 540}}, {{1920, 1080}, {960, 540}}};
  for (const auto& c : cases) {
    ObjectPickDialog dialog(redPicture(c.frame, {}), &model, {});
    EXPECT_EQ(partsOf(dialog).view->size(), c.view) << c.frame.width();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Cut Out an Object"));
  }
}

// The gate holds the encoder, so the checks before release() see the dialog in its waiting state.
// The dialog opens with one take-away point at (64, 36) in the frame, outside the red region, so
// it does not disturb the object that the later click picks.
TEST(ObjectPickDialog, ClicksBeforeTheFrameIsReadAreDrawnAndTheirMatteFollows) {
  const ObjectModel& model = test::standInObjectModel();
  EncoderGate gate;
  ObjectPickDialog dialog(landscape(), &model, {{0.1, 0.1, false}});
  const Parts parts = partsOf(dialog);
  ASSERT_TRUE(test::waitFor([&] { return gate.entered.load(); }, 10000));
  EXPECT_EQ(parts.view->points.size(), 1u);  // the earlier click, at once
  click(parts.view, 0.3, 0.4);
  // While the frame is being read a click adds its dot and can be cleared, but there is no matte
  // yet: no overlay, and OK stays off.
  EXPECT_EQ(parts.status->text(), QStringLiteral("Reading the picture..."));
  EXPECT_EQ(parts.view->points.size(), 2u);
  EXPECT_TRUE(parts.view->overlay.isNull());
  EXPECT_FALSE(parts.ok->isEnabled());
  EXPECT_TRUE(parts.clear->isEnabled());
  // One permit is enough, as a single encoder run is waiting. The clicks made meanwhile are then
  // answered without another click.
  gate.release();
  ASSERT_TRUE(test::waitFor([&] { return encoded(parts); }, 10000));
  EXPECT_TRUE(parts.ok->isEnabled());
  // The region covers 57600 of 230400 pixels, a quarter, so the text begins with "Kept: 2" whether
  // the mask counts 24, 25 or 26 percent.
  EXPECT_TRUE(parts.status->text().startsWith(QStringLiteral("Kept: 2"))) << parts.status->text().toStdString();
  EXPECT_FALSE(parts.view->overlay.isNull());
}

// Walks one dialog through its states in turn. Each block starts from the points the one before it
// left, so the order of the blocks matters.
TEST(ObjectPickDialog, StatesFollowTheClicks) {
  const ObjectModel& model = test::standInObjectModel();
  ObjectPickDialog dialog(landscape(), &model, {});
  const Parts parts = partsOf(dialog);
  ASSERT_TRUE(test::waitFor([&] { return encoded(parts); }, 10000));
  EXPECT_EQ(parts.status->text(), QStringLiteral("Click the object you want to keep."));
  EXPECT_FALSE(parts.clear->isEnabled());

  // Right clicks only: still waiting for the object.
  click(parts.view, 0.3, 0.4, Qt::RightButton);
  // A take-away point alone selects nothing, so the prompt stays and OK is off, yet there is a
  // point that Start Over can remove.
  EXPECT_EQ(parts.status->text(), QStringLiteral("Click the object you want to keep."));
  EXPECT_FALSE(parts.ok->isEnabled());
  EXPECT_TRUE(parts.clear->isEnabled());
  EXPECT_FALSE(dialog.points().front().keep);

  // The middle button does nothing.
  click(parts.view, 0.3, 0.4, Qt::MiddleButton);
  EXPECT_EQ(dialog.points().size(), 1u);

  // The 320 x 180 region is a quarter of the picture, as the dialog's own mask counts it.
  parts.clear->click();
  EXPECT_TRUE(dialog.points().empty());
  EXPECT_FALSE(parts.clear->isEnabled());
  click(parts.view, 0.3, 0.4);
  ASSERT_FALSE(dialog.mask().isNull());
  // Counts the share on the mask's own pixels, with grey 128 and above as kept, and compares it
  // with the status text. The bounds of 24 and 26 leave room for the region's edges.
  int kept = 0;
  for (int y = 0; y < dialog.mask().height(); ++y)
    for (int x = 0; x < dialog.mask().width(); ++x) kept += test::greyAt(dialog.mask(), x, y) >= 128 ? 1 : 0;
  const int percent = int(std::lround(kept * 100.0 / (dialog.mask().width() * dialog.mask().height())));
  EXPECT_GE(percent, 24);
  EXPECT_LE(percent, 26);
  EXPECT_EQ(parts.status->text(), keptText(percent));
  EXPECT_TRUE(parts.ok->isEnabled());
  EXPECT_TRUE(dialog.points().front().keep);

  // Start Over takes the dots and the tint away.
  parts.clear->click();
  EXPECT_TRUE(parts.view->points.empty());
  EXPECT_TRUE(parts.view->overlay.isNull());
  EXPECT_FALSE(parts.ok->isEnabled());
  EXPECT_FALSE(parts.clear->isEnabled());

  // The 20 x 20 region is far below 1 % and still shows 1.
  click(parts.view, 570.0 / 640, 310.0 / 360);
  EXPECT_EQ(parts.status->text(), keptText(1));

}

// A click that finds nothing still leaves its point behind, so Start Over is available while OK
// stays off.
TEST(ObjectPickDialog, NothingFoundOnBlack) {
  ObjectPickDialog dialog(redPicture({640, 360}, {}), &test::standInObjectModel(), {});
  const Parts parts = partsOf(dialog);
  ASSERT_TRUE(test::waitFor([&] { return encoded(parts); }, 10000));
  click(parts.view, 0.8, 0.2);
  EXPECT_EQ(parts.status->text(), QStringLiteral("Nothing found there. Click right on the object."));
  EXPECT_FALSE(parts.ok->isEnabled());
  EXPECT_TRUE(parts.clear->isEnabled());
}

TEST(ObjectPickDialog, ClicksOnTheBorderGiveTheEdgesOfTheFrame) {
  const ObjectModel& model = test::standInObjectModel();
  ObjectPickDialog dialog(landscape(), &model, {});
  ObjectPickView* view = partsOf(dialog).view;
  // The second point is on the last pixel and may fall short of 1 by up to one pixel's share. The
  // third lies one past the last pixel in both directions and must give exactly 1.0. The points
  // are recorded without waiting for the encoder.
  const QPoint corners[] = {{0, 0}, {view->width() - 1, view->height() - 1}, {view->width(), view->height()}};
  for (const QPoint& at : corners) pressAt(view, at);
  ASSERT_EQ(dialog.points().size(), 3u);
  EXPECT_EQ(dialog.points()[0].x, 0.0);
  EXPECT_EQ(dialog.points()[0].y, 0.0);
  EXPECT_NEAR(dialog.points()[1].x, 1.0, 1.0 / view->width() + 1e-9);
  EXPECT_EQ(dialog.points()[2].x, 1.0);
  EXPECT_EQ(dialog.points()[2].y, 1.0);
}

TEST(ObjectPickDialog, TheOverlayIsATintInsideASolidOutline) {
  QImage mask(100, 50, QImage::Format_Grayscale8);
  mask.fill(0);
  // Marks columns 20 to 59 of rows 10 to 29 as kept. Grayscale8 has one byte per pixel, so the
  // offset and the length are columns.
  for (int y = 10; y < 30; ++y) std::memset(mask.scanLine(y) + 20, 255, 40);
  const QImage overlay = ObjectPickDialog::overlayFor(mask, {100, 50});
  const QColor accent = theme()[ThemeRole::accent];
  EXPECT_EQ(overlay.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(overlay.pixel(40, 20)), 105);
  // The overlay stores premultiplied colour, and turning it back at alpha 105 loses a little to
  // rounding, hence the tolerance of 2.
  EXPECT_NEAR(overlay.pixelColor(40, 20).red(), accent.red(), 2);
  // The outermost kept pixels on the left, right, top and bottom: these belong to the solid
  // outline, not to the tint.
  for (const QPoint& edge : {QPoint(20, 20), QPoint(59, 20), QPoint(40, 10), QPoint(40, 29)})
    EXPECT_EQ(qAlpha(overlay.pixel(edge)), 255) << edge.x() << "," << edge.y();
  EXPECT_EQ(qAlpha(overlay.pixel(5, 5)), 0);
  // Kept pixels in the first and last column are outline too.
  mask.fill(255);
  const QImage full = ObjectPickDialog::overlayFor(mask, {100, 50});
  EXPECT_EQ(qAlpha(full.pixel(0, 25)), 255);
  EXPECT_EQ(qAlpha(full.pixel(99, 25)), 255);
  EXPECT_EQ(qAlpha(full.pixel(50, 0)), 105);  // the row above the first counts as the first
}

// The model still loads with the changed encoder, so the failure shows up only when the dialog has
// its frame read.
TEST(ObjectPickDialog, AnEncoderWithAnotherOutputNameLeavesOnlyCancel) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("object"));
  ASSERT_TRUE(test::placeObjectStandIns(folder));
  const QString encoder = QDir(folder).filePath(QStringLiteral("sam2-vision_encoder.onnx"));
  QFile::remove(encoder);
  ASSERT_TRUE(QFile::copy(test::objectStandInVariant(QStringLiteral("renamed-vision_encoder.onnx")), encoder));
  ObjectModel model;
  QString error;
  ASSERT_TRUE(model.load(folder, &error)) << error.toStdString();
  ObjectPickDialog dialog(landscape(), &model, {});
  const Parts parts = partsOf(dialog);
  ASSERT_TRUE(test::waitFor([&] { return encoded(parts); }, 10000));
  EXPECT_EQ(parts.status->text(), QStringLiteral("The picture could not be read by the object model."));
  // A click after the failure must neither replace the message nor enable OK.
  click(parts.view, 0.3, 0.4);
  EXPECT_EQ(parts.status->text(), QStringLiteral("The picture could not be read by the object model."));
  EXPECT_FALSE(parts.ok->isEnabled());
  EXPECT_EQ(parts.status->textFormat(), Qt::PlainText);
}

TEST(ObjectPickDialog, ClosingWhileTheFrameIsReadWaitsForTheEncoder) {
  const ObjectModel& model = test::standInObjectModel();
  EncoderGate gate;
  auto dialog = std::make_unique<ObjectPickDialog>(landscape(), &model, std::vector<PromptPoint>{});
  ASSERT_TRUE(test::waitFor([&] { return gate.entered.load(); }, 10000));
  // dialog.reset() blocks the test's thread until the encoder is through, so the permit has to
  // come from another thread.
  std::thread releaser([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.release();
  });
  QElapsedTimer timer;
  timer.start();
  dialog.reset();
  // passed is set after the gate, so seeing it true here shows that the dialog's destructor did
  // not return ahead of the encoder run.
  EXPECT_TRUE(gate.passed.load());
  // The other thread may begin its 200 ms before the timer starts, so the measured time can be a
  // little shorter.
  EXPECT_GE(timer.elapsed(), 150);
  releaser.join();
}

}  // namespace
}  // namespace kd
