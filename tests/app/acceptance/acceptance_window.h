#pragma once

// How the acceptance run works the real window: menus opened and entries clicked as a person does,
// modal windows answered by a driver while they are up, and a picture of the window after each step
// in the test's artefact folder.

#include <QString>
#include <QTimer>
#include <functional>

#include "support/wait_for.h"

class QMenu;
class QWidget;

namespace kd {
class MainWindow;
}

namespace kd::test::acceptance {

using kd::test::waitFor;

// A path in the artefact folder: KD_TEST_BINARY_DIR/acceptance (else the scratch folder).
QString artefactPath(const QString& name);
// Saves a picture of the window as <name>.png once the viewer shows the last change.
void keepPicture(MainWindow& window, const QString& name);
// A picture of any widget (a dialog while it is up) into the artefact folder.
void keepWidgetPicture(QWidget* widget, const QString& name);

// The menu of the window's menu bar (or one of its submenus) that lists the action with that id.
QMenu* menuHolding(MainWindow& window, const QString& id);
// Opens the menu bar's menu and its submenus down to the entry with that id with mouse clicks and
// clicks the entry. False (with a test failure) when no menu lists it or it is disabled. Returns
// once the command's handler returned (modal windows it opens are answered by a ModalDriver).
bool choose(MainWindow& window, const QString& id);

// Calls `answer` with the active modal widget (or a visible top-level window, for the modeless
// ones) every 30 ms while it lives; after `giveUpMs` it closes whatever modal window is up, so a
// step that went wrong fails instead of hanging.
class ModalDriver {
 public:
  explicit ModalDriver(std::function<void(QWidget*)> answer, int giveUpMs = 60000);
  ~ModalDriver();

 private:
  QTimer timer_;
  QTimer giveUp_;
};

}  // namespace kd::test::acceptance
