// Pictures of the settings dialog's pages and of the shortcuts dialog, for a person to look at once,
// and the navigation buttons' colours.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QTest>

#include "support/test_support.h"
#include "tests/ui/settings/settings_fixture.h"
#include "ui/kit/theme.h"
#include "ui/settings/shortcuts_dialog.h"

namespace kd {
namespace {

using test::SettingsCase;

// Draws the settings dialog page by page, and the shortcuts dialog, into PNG files, and checks the
// navigation buttons by sampling single pixels of grabbed images. A saved picture is tested for
// having been written, not compared with a reference. The pictures go to a settings_look folder
// made on demand, under KD_TEST_BINARY_DIR if that is set and otherwise under the scratch
// directory. The colour checks depend on their order: page 0 is shown first, then the second
// button is hovered, then the first takes focus.
QString artefactFolder() {
  const QString folder = qEnvironmentVariableIsSet("KD_TEST_BINARY_DIR") ? qEnvironmentVariable("KD_TEST_BINARY_DIR")
                                                                         : test::scratchDir();
  QDir().mkpath(folder + QStringLiteral("/settings_look"));
  return folder + QStringLiteral("/settings_look");
}

// Compares the channels one by one and ignores alpha; the bound is inclusive, so with tolerance 1
// a wanted 0xc8 accepts 0xc7 to 0xc9.
void expectNear(const QColor& got, const QColor& want, int tolerance, const char* what) {
  EXPECT_LE(std::abs(got.red() - want.red()), tolerance) << what << " " << got.name().toStdString();
  EXPECT_LE(std::abs(got.green() - want.green()), tolerance) << what << " " << got.name().toStdString();
  EXPECT_LE(std::abs(got.blue() - want.blue()), tolerance) << what << " " << got.name().toStdString();
}

TEST_F(SettingsCase, PagesPicturesAndNavigationColours) {
  applyTheme(qApp);
  qputenv("KADRELINO_AI", "1");
  QAction snap;
  snap.setCheckable(true);
  SettingsHost host;
  // Whatever id is asked for, the same action comes back. It is captured by reference, so snap is
  // declared before the host and the dialog and outlives both.
  host.findAction = [&](const QString&) { return &snap; };
  host.openDiagnostics = [] {};
  host.previewStatus = QStringLiteral("Preview: original files  ·  decoded by the processor");
  host.aiStatus = QStringLiteral("No AI program is connected right now.");
  host.cacheKinds = {{QStringLiteral("thumbnails"), QStringLiteral("Thumbnails"),
                      QStringLiteral("The small pictures of clips in the library and on the timeline."),
                      [] { return qint64(123456); }, [] {}}};
  host.folders = {{QStringLiteral("Logs"), QStringLiteral("What Kadrelino wrote down while running."), QDir::homePath()}};
  SettingsDialog dialog(host);
  dialog.resize(820, 620);
  dialog.show();
  ASSERT_EQ(dialog.pageCount(), 6);
  for (int page = 0; page < 6; ++page) {
    dialog.showPage(page);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(artefactFolder() + QStringLiteral("/settings_page_%1.png").arg(page)));
  }
  // The loop ended on page 5; going back to page 0 is what makes settingsNav0 the checked button
  // and settingsNav1 an unchecked one.
  dialog.showPage(0);
  auto* first = dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav0"));
  auto* second = dialog.findChild<SettingsNavButton*>(QStringLiteral("settingsNav1"));
  QImage checked = first->grab().toImage();
  expectNear(checked.pixelColor(170, 10), theme()[ThemeRole::raised], 1, "checked fill");
  expectNear(checked.pixelColor(15, 18), QColor(0xff, 0xc8, 0x4a), 1, "checked marker");
  QImage unchecked = second->grab().toImage();
  expectNear(unchecked.pixelColor(15, 18), theme()[ThemeRole::lineStrong], 1, "unchecked marker");

  // Hovered, an unchecked button lays white at alpha 10 over the dialog's own background (the
  // application style sheet's window colour).
  const QPoint hoverPoint(170, 10);
  // Taken before the mouse moves, since the blend below starts from the unhovered colour.
  const QImage before = dialog.grab().toImage();
  // A grab holds device pixels, so the point is scaled: at a ratio of 2, (200, 50) is read at
  // (400, 100).
  const QPoint inDialog = second->mapTo(&dialog, hoverPoint) * before.devicePixelRatio();
  const QColor ground = before.pixelColor(inDialog);
  QTest::mouseMove(second, hoverPoint);
  ASSERT_TRUE(QTest::qWaitFor([second] { return second->underMouse(); }, 2000));
  // Integer division drops the fraction: channel 27 gives 27 + 228 * 10 / 255 = 35, where the
  // exact value is nearly 36. The tolerance of 2 covers that.
  const auto whiteOver = [](int channel) { return channel + (255 - channel) * 10 / 255; };
  const QColor expected(whiteOver(ground.red()), whiteOver(ground.green()), whiteOver(ground.blue()));
  expectNear(dialog.grab().toImage().pixelColor(inDialog), expected, 2, "hovered fill");
  // The button alone is grabbed over the palette's window colour, the theme's #1b1d21: about #24262a.
  expectNear(second->grab().toImage().pixelColor(hoverPoint), QColor(0x24, 0x26, 0x2a), 2, "hovered over #1b1d21");

  // Focused, the checked button carries the accent outline along its left edge.
  dialog.activateWindow();
  // A widget has focus only while its window is active, so hasFocus() below would fail without
  // this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  first->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(first->hasFocus());
  const QImage focused = first->grab().toImage();
  expectNear(focused.pixelColor(0, first->height() / 2), theme()[AccentColor], 2, "focus outline");
  const QImage unfocused = second->grab().toImage();
  EXPECT_NE(unfocused.pixelColor(0, second->height() / 2).name(), theme()[AccentColor].name());
}

TEST(ShortcutsLook, Picture) {
  applyTheme(qApp);
  QMenuBar bar;
  QMenu* file = bar.addMenu(QStringLiteral("&File"));
  QList<QAction*> actions;
  for (const char* text : {"&New Project", "&Open Project...", "&Save", "Save &As...", "&Export..."}) {
    QAction* action = file->addAction(QString::fromLatin1(text));
    // The size is read before the action is appended, so the keys run from Ctrl+1 to Ctrl+5 and no
    // two commands clash in the picture.
    action->setShortcut(QKeySequence(QStringLiteral("Ctrl+%1").arg(actions.size() + 1)));
    actions << action;
  }
  ShortcutsDialog dialog(&bar, actions);
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.grab().save(artefactFolder() + QStringLiteral("/shortcuts.png")));
}

}  // namespace
}  // namespace kd
