/*
 * Exercises the frameless window chrome and the wheel guard with events sent straight to widgets.
 * ChromeFixture builds a window whose top bar mixes a draggable label with controls that need the
 * mouse themselves, and records the move and resize gestures the chrome asks for. The chrome tests
 * then compare edges, cursors, gestures and the framed or maximized state. The wheel test installs
 * a WheelGuard on the application and takes it off again at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/kit/vector_icons.h"
#include "ui/kit/window_chrome.h"

namespace kd {
namespace {

// A main window with a top bar (label, button, menu bar, fields) under a chrome whose system gestures
// are recorded instead of reaching a window manager.
struct ChromeFixture {
  // The fields are in the bar before the chrome is built, and the chrome's own buttons join the
  // row last. The recorder replaces the system gesture before the window is shown, so no press can
  // reach the window manager.
  ChromeFixture() {
    auto* central = new QWidget(&window);
    auto* column = new QVBoxLayout(central);
    topBar = new QFrame(central);
    auto* row = new QHBoxLayout(topBar);
    title = new QLabel(QStringLiteral("Project"), topBar);
    button = new QToolButton(topBar);
    menuBar = new QMenuBar(topBar);
    menuBar->addMenu(QStringLiteral("File"));
    edit = new QLineEdit(topBar);
    combo = new QComboBox(topBar);
    spin = new QSpinBox(topBar);
    for (QWidget* widget : {static_cast<QWidget*>(title), static_cast<QWidget*>(button),
                            static_cast<QWidget*>(menuBar), static_cast<QWidget*>(edit),
                            static_cast<QWidget*>(combo), static_cast<QWidget*>(spin)})
      row->addWidget(widget);
    column->addWidget(topBar);
    column->addStretch();
    window.setCentralWidget(central);
    chrome = new WindowChrome(&window, topBar);
    row->addWidget(chrome->buttons());
    chrome->setSystemGesture([this](QWindow*, Qt::Edges edges) { gestures.append(edges); });
    window.resize(600, 300);
    window.show();
  }

  // Held by value: its destructor deletes the child widgets that the pointers below refer to.
  QMainWindow window;
  QFrame* topBar;
  QLabel* title;
  QToolButton* button;
  QMenuBar* menuBar;
  QLineEdit* edit;
  QComboBox* combo;
  QSpinBox* spin;
  WindowChrome* chrome;
  QList<Qt::Edges> gestures;  // empty Edges: a move
};

// sendEvent delivers at once, so callers can check results without turning the event loop. A move
// carries no held button and so counts as hovering, not dragging.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& position) {
  QMouseEvent event(type, QPointF(position), target->mapToGlobal(QPointF(position)), Qt::LeftButton,
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(WindowChrome, EdgesAtTheResizeBand) {
  ChromeFixture f;
  // The points below are worked out for exactly this size, so another size would make them
  // meaningless.
  ASSERT_EQ(f.window.size(), QSize(600, 300));
  // The band is 5 px deep. On the left x 0 to 4 belong to it and 5 does not; on the right, in a
  // width of 600, 595 to 599 belong and 594 does not. In a corner both edges are reported
  // together.
  const struct {
    QPoint point;
    Qt::Edges edges;
  } cases[] = {
      {{4, 150}, Qt::LeftEdge},
      {{5, 150}, {}},
      {{200, 4}, Qt::TopEdge},
      {{595, 150}, Qt::RightEdge},
      {{594, 150}, {}},
      {{200, 295}, Qt::BottomEdge},
      {{0, 0}, Qt::TopEdge | Qt::LeftEdge},
      {{599, 0}, Qt::TopEdge | Qt::RightEdge},
      {{0, 299}, Qt::BottomEdge | Qt::LeftEdge},
      {{599, 299}, Qt::BottomEdge | Qt::RightEdge},
  };
  for (const auto& c : cases) EXPECT_EQ(f.chrome->edgesAt(c.point), c.edges) << c.point.x() << "," << c.point.y();

  // Cursor and press in the band go to the window.
  sendMouse(&f.window, QEvent::MouseMove, {4, 150});
  EXPECT_EQ(f.window.cursor().shape(), Qt::SizeHorCursor);
  sendMouse(&f.window, QEvent::MouseMove, {599, 0});
  EXPECT_EQ(f.window.cursor().shape(), Qt::SizeBDiagCursor);
  sendMouse(&f.window, QEvent::MouseMove, {0, 0});
  EXPECT_EQ(f.window.cursor().shape(), Qt::SizeFDiagCursor);
  sendMouse(&f.window, QEvent::MouseMove, {200, 296});
  EXPECT_EQ(f.window.cursor().shape(), Qt::SizeVerCursor);
  // Back in the middle the cursor has to return to the arrow, or the resize shape would stay on
  // over the content.
  sendMouse(&f.window, QEvent::MouseMove, {200, 150});
  EXPECT_EQ(f.window.cursor().shape(), Qt::ArrowCursor);
  sendMouse(&f.window, QEvent::MouseButtonPress, {4, 150});
  ASSERT_EQ(f.gestures.size(), 1);
  EXPECT_EQ(f.gestures.first(), Qt::LeftEdge);

  // A maximized window has no band, so even its corner reports no edge.
  f.window.showMaximized();
  ASSERT_TRUE(f.window.isMaximized());
  EXPECT_EQ(f.chrome->edgesAt({0, 0}), Qt::Edges());
}

TEST(WindowChrome, DragAreaAndItsFields) {
  ChromeFixture f;
  QWidget outside;
  EXPECT_TRUE(f.chrome->isDragArea(f.topBar));
  EXPECT_TRUE(f.chrome->isDragArea(f.title));
  // Controls that use the mouse themselves must not drag the window. A widget outside the bar and
  // a null pointer are also answered with false.
  const QList<QWidget*> notDragging = {f.button, f.menuBar, f.edit, f.combo, f.spin,
                                       f.chrome->maximizeButtonWidget(), &outside, nullptr};
  for (QWidget* widget : notDragging)
    EXPECT_FALSE(f.chrome->isDragArea(widget)) << (widget ? widget->metaObject()->className() : "null");

  sendMouse(f.title, QEvent::MouseButtonPress, {3, 3});
  ASSERT_EQ(f.gestures.size(), 1);
  EXPECT_EQ(f.gestures.first(), Qt::Edges());
  // Presses on a button or a field start no gesture, so the count stays at 1.
  sendMouse(f.button, QEvent::MouseButtonPress, {3, 3});
  sendMouse(f.edit, QEvent::MouseButtonPress, {3, 3});
  EXPECT_EQ(f.gestures.size(), 1);

  // A widget added to the top bar later behaves the same.
  auto* late = new QLabel(QStringLiteral("late"), f.topBar);
  // Added after the chrome was built, so the chrome has to cover new children of the bar as well.
  late->show();
  sendMouse(late, QEvent::MouseButtonPress, {2, 2});
  EXPECT_EQ(f.gestures.size(), 2);
}

TEST(WindowChrome, FrameStateAndDoubleClick) {
  ChromeFixture f;
  QToolButton* maximize = f.chrome->maximizeButtonWidget();
  // QIcon has no comparison operator, so the rendered pixels are compared.
  const auto sameIcon = [maximize](IconId id) {
    return maximize->icon().pixmap(QSize(16, 16)).toImage() == icon(id).pixmap(QSize(16, 16)).toImage();
  };
  // The margins are as wide as the resize band and keep the content out of it, so the mouse
  // reaches the window itself there.
  EXPECT_EQ(f.window.contentsMargins(), QMargins(5, 5, 5, 5));
  EXPECT_TRUE(f.window.property("framed").toBool());
  EXPECT_EQ(maximize->toolTip(), QStringLiteral("Maximize"));
  EXPECT_TRUE(sameIcon(IconId::Maximize));
  EXPECT_TRUE(f.window.windowFlags() & Qt::FramelessWindowHint);
  for (const char* name : {"windowMinimize", "windowMaximize", "windowClose"}) {
    // The lookup is by object name and starts at the top bar, which the fixture's row layout made
    // the home of these buttons.
    auto* windowButton = f.topBar->findChild<QToolButton*>(QString::fromLatin1(name));
    ASSERT_NE(windowButton, nullptr) << name;
    EXPECT_EQ(windowButton->size(), QSize(42, 30));
    EXPECT_EQ(windowButton->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(windowButton->property("role").toString(), QStringLiteral("windowButton"));
  }

  QTest::mouseDClick(f.title, Qt::LeftButton);
  ASSERT_TRUE(f.window.isMaximized());
  // Maximized, the margins go and "framed" turns false, so the content reaches the screen edge.
  EXPECT_EQ(f.window.contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_FALSE(f.window.property("framed").toBool());
  EXPECT_EQ(maximize->toolTip(), QStringLiteral("Restore"));
  EXPECT_TRUE(sameIcon(IconId::Restore));

  QTest::mouseDClick(f.title, Qt::LeftButton);
  EXPECT_FALSE(f.window.isMaximized());
  EXPECT_TRUE(f.window.property("framed").toBool());
  // The button goes the same way as the double click and leaves the window maximized for the next
  // check.
  maximize->click();
  EXPECT_TRUE(f.window.isMaximized());
  // A double click on a field of the top bar is the field's.
  QTest::mouseDClick(f.edit, Qt::LeftButton);
  // If the field had passed the double click on, the window would have been restored here.
  EXPECT_TRUE(f.window.isMaximized());
}

// The angle is in eighths of a degree, so 120 is one notch of a common wheel. A negative y turns
// the wheel towards the user and scrolls down.
QWheelEvent wheelBy(const QPoint& angle) {
  return QWheelEvent(QPointF(5, 5), QPointF(5, 5), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
}

TEST(WheelGuard, TheWheelScrollsThePanelNotTheField) {
  WheelGuard guard(nullptr);
  // Installed before the widgets are shown, because the focus policy is lowered while the spin box
  // is polished.
  qApp->installEventFilter(&guard);

  QScrollArea area;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* spin = new QSpinBox(content);
  spin->setValue(5);
  column->addWidget(spin);
  // Far larger than the 200 x 200 area, so both scroll bars have room to move.
  content->setMinimumSize(800, 2000);
  area.setWidget(content);
  area.resize(200, 200);
  area.show();
  EXPECT_EQ(spin->focusPolicy(), Qt::StrongFocus);  // lowered from WheelFocus when polished

  QWheelEvent down = wheelBy(QPoint(0, -120));
  QApplication::sendEvent(spin, &down);
  EXPECT_EQ(spin->value(), 5);
  EXPECT_GT(area.verticalScrollBar()->value(), 0);
  // The larger part of the angle decides: 120 sideways against 10 upright moves the horizontal
  // bar.
  QWheelEvent sideways = wheelBy(QPoint(-120, 10));
  QApplication::sendEvent(spin, &sideways);
  EXPECT_EQ(spin->value(), 5);
  EXPECT_GT(area.horizontalScrollBar()->value(), 0);

  // Outside any scrolled panel: combo boxes ignore the wheel, sliders still follow it.
  QComboBox combo;
  combo.addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
  combo.setCurrentIndex(1);
  QSlider slider(Qt::Horizontal);
  slider.setRange(0, 100);
  slider.setValue(50);
  QWheelEvent up = wheelBy(QPoint(0, 120));
  QApplication::sendEvent(&combo, &up);
  EXPECT_EQ(combo.currentIndex(), 1);
  QWheelEvent again = wheelBy(QPoint(0, 120));
  QApplication::sendEvent(&slider, &again);
  EXPECT_NE(slider.value(), 50);
  // A scroll bar is never guarded.
  const int before = area.verticalScrollBar()->value();
  // The wheel step sent to the spin box has already moved this bar off 0, so it has room to go
  // back up.
  QWheelEvent onBar = wheelBy(QPoint(0, 120));
  QApplication::sendEvent(area.verticalScrollBar(), &onBar);
  EXPECT_LT(area.verticalScrollBar()->value(), before);
  qApp->removeEventFilter(&guard);
}

}  // namespace
}  // namespace kd
