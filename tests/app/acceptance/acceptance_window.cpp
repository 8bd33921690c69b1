/*
 * Turns an action id into mouse clicks on the real menus and keeps pictures of the result. The
 * menu tree is searched first, without opening anything, and the chain of menus found is then
 * clicked from the bar downwards, with a wait for each menu to show. A command that opens a modal
 * window blocks the click that started it, so a ModalDriver must be running before choose() is
 * called. Its timers keep firing inside the dialog's own event loop.
 */
#include "acceptance_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "playback/playback_controller.h"
#include "support/test_support.h"
#include "ui/main_window.h"

namespace kd::test::acceptance {
namespace {

// The chain of menus from a menu bar title down to the one listing the action.
bool findChain(QMenu* menu, const QString& id, QList<QMenu*>& chain) {
  // Depth-first search with backtracking: the menu is added on entry and taken off again after a
  // miss. On success the chain ends with the menu that lists the id, on failure it is as it was
  // before the call.
  chain.push_back(menu);
  for (QAction* entry : menu->actions()) {
    if (entry->objectName() == id) return true;
    if (entry->menu() && findChain(entry->menu(), id, chain)) return true;
  }
  chain.pop_back();
  return false;
}

// Looks at the menu's own entries and not into submenus. choose() passes the last menu of the
// chain, where findChain saw the id.
QAction* entryOf(QMenu* menu, const QString& id) {
  for (QAction* entry : menu->actions())
    if (entry->objectName() == id) return entry;
  return nullptr;
}

}  // namespace

QString artefactPath(const QString& name) {
  const QString base = qEnvironmentVariable("KD_TEST_BINARY_DIR");
  const QString folder = QDir(base.isEmpty() ? scratchDir() : base).filePath(QStringLiteral("acceptance"));
  QDir().mkpath(folder);
  return QDir(folder).filePath(name);
}

void keepPicture(MainWindow& window, const QString& name) {
  // Waits twice because the last change may not have asked for its frame yet: the 150 ms let the
  // event loop send that request, and the second wait sees it through. Neither result is checked,
  // so after a timeout the picture is taken anyway.
  waitFor([&]() { return !window.playback()->requestInFlight(); }, 5000);
  QTest::qWait(150);
  waitFor([&]() { return !window.playback()->requestInFlight(); }, 5000);
  const QPixmap picture = window.grab();
  EXPECT_FALSE(picture.isNull());
  EXPECT_TRUE(picture.save(artefactPath(name + QStringLiteral(".png")))) << name.toStdString();
}

void keepWidgetPicture(QWidget* widget, const QString& name) {
  if (!widget) return;
  widget->grab().save(artefactPath(name + QStringLiteral(".png")));
}

QMenu* menuHolding(MainWindow& window, const QString& id) {
  auto* bar = window.findChild<QMenuBar*>(QStringLiteral("menuBar"));
  if (!bar) return nullptr;
  for (QAction* top : bar->actions()) {
    QList<QMenu*> chain;
    if (top->menu() && findChain(top->menu(), id, chain)) return chain.back();
  }
  return nullptr;
}

bool choose(MainWindow& window, const QString& id) {
  auto* bar = window.findChild<QMenuBar*>(QStringLiteral("menuBar"));
  QList<QMenu*> chain;
  // A missing menu bar gives an empty list and so ends in the same failure as an unknown id. One
  // chain serves all titles because a miss leaves it empty.
  for (QAction* top : bar ? bar->actions() : QList<QAction*>())
    if (top->menu() && findChain(top->menu(), id, chain)) break;
  if (chain.isEmpty()) {
    ADD_FAILURE() << "no menu lists " << id.toStdString();
    return false;
  }
  // The title on the bar, then each submenu's entry, as a person clicks down to the command.
  window.activateWindow();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(chain.front()->menuAction()).center());
  if (!waitFor([&] { return chain.front()->isVisible(); }, 2000)) {
    ADD_FAILURE() << "the menu of " << id.toStdString() << " did not open";
    return false;
  }
  // Starts at 1 because the first menu is already open. An action listed directly in that menu
  // skips the loop.
  for (int i = 1; i < chain.size(); ++i) {
    QMenu* parent = chain[i - 1];
    const QRect entry = parent->actionGeometry(chain[i]->menuAction());
    QTest::mouseMove(parent, entry.center());
    QTest::mouseClick(parent, Qt::LeftButton, {}, entry.center());
    if (!waitFor([&] { return chain[i]->isVisible(); }, 2000)) {
      ADD_FAILURE() << "the submenu " << chain[i]->title().toStdString() << " did not open";
      return false;
    }
  }
  QMenu* last = chain.back();
  QAction* entry = entryOf(last, id);
  // A click on such an entry would run nothing. The menus are closed and the bar's active title is
  // cleared so that the next call starts from a closed bar.
  if (!entry->isEnabled() || !entry->isVisible()) {
    ADD_FAILURE() << id.toStdString() << " is disabled or hidden";
    for (QMenu* menu : chain) menu->close();
    bar->setActiveAction(nullptr);
    return false;
  }
  const QPoint at = last->actionGeometry(entry).center();
  QTest::mouseMove(last, at);
  QTest::mouseClick(last, Qt::LeftButton, {}, at);
  // Lets events posted by the command run before the caller checks the document.
  QApplication::processEvents();
  return true;
}

ModalDriver::ModalDriver(std::function<void(QWidget*)> answer, int giveUpMs) {
  timer_.setInterval(30);
  QObject::connect(&timer_, &QTimer::timeout, [answer]() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      answer(modal);
      return;
    }
    // Menus are top-level windows too and are left out, or those opened by choose() would be
    // answered. The callback can get several windows in one tick and the same one again in the
    // next, so it must check what it was given and bear repeats.
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->isWindow() && !qobject_cast<MainWindow*>(top) && !qobject_cast<QMenu*>(top))
        answer(top);
  });
  timer_.start();
  giveUp_.setSingleShot(true);
  QObject::connect(&giveUp_, &QTimer::timeout, []() {
    // This is a failure even when no modal window is up, so a driver has to be destroyed before
    // its time runs out. Closing the modal window ends its event loop and lets the blocked step
    // return.
    QWidget* modal = QApplication::activeModalWidget();
    ADD_FAILURE() << "a window was still open when the step gave up: "
                  << (modal ? modal->metaObject()->className() : "none") << " "
                  << (modal ? modal->objectName().toStdString() : std::string());
    if (modal) modal->close();
  });
  giveUp_.start(giveUpMs);
}

ModalDriver::~ModalDriver() {
  timer_.stop();
  giveUp_.stop();
}

}  // namespace kd::test::acceptance
