// The Help menu's dialogs about the program in the real window, reached as a person reaches them:
// Report a Problem (sent to the local HTTPS server), Give Feedback, Find a Command's "tell the
// developer", the crash question, Diagnostics, About, Licenses and Support; and, on an X server, the
// pictures of the report dialog and of Licenses.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "report/report_server.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/message_box.h"
#include "ui/kit/theme.h"
#include "ui/main_window.h"
#include "ui/report/about_dialog.h"
#include "ui/report/report_dialog.h"
#include "ui/report/report_widgets.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Triggers the Help menu's entry and hands the modal dialog it opens to look, then closes it.
QString throughHelpMenu(MainWindow& window, const QString& id, const std::function<void(QWidget*)>& look) {
  // Searches the menu by object name, not by asking the window for its action, so a command that
  // is missing from Help fails the test.
  QAction* entry = nullptr;
  for (QMenu* menu : window.findChildren<QMenu*>())
    if (menu->title().remove(QLatin1Char('&')) == QStringLiteral("Help"))
      for (QAction* candidate : menu->actions())
        if (candidate->objectName() == id) entry = candidate;
  EXPECT_NE(entry, nullptr) << id.toStdString() << " is not in the Help menu";
  // The empty result also fails a caller's comparison with a class name, and the trigger below is
  // not reached with a null entry.
  if (!entry) return {};
  QString seen;
  // The trigger blocks while a modal dialog is open, so the dialog is found by polling every 20 ms
  // from within its event loop. If none opens, the returned class name stays empty.
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&]() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    // Stopped before `look` runs, because `look` may wait and process events itself; another tick
    // would then call it a second time on the same dialog.
    timer.stop();
    seen = QString::fromLatin1(modal->metaObject()->className());
    look(modal);
    // `look` may have closed the dialog already. If it is still visible it is rejected here, as
    // the trigger would otherwise not return.
    if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible()) dialog->reject();
  });
  timer.start();
  entry->trigger();
  return seen;
}

class HelpDialogs : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
    window->resize(1280, 760);
    window->show();
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(HelpDialogs, ReportAndFeedbackOpenTheirDialogs) {
  const QString report = throughHelpMenu(*window, QStringLiteral("help.report"), [](QWidget* modal) {
    auto* dialog = qobject_cast<ReportDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Report a Problem"));
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("reportAddWindowPicture"))->isVisible());
    EXPECT_TRUE(dialog->collectReport().diagnostics.startsWith(QStringLiteral("Kadrelino 1.4.6\n")));
  });
  EXPECT_EQ(report, QStringLiteral("kd::ReportDialog"));
  const QString feedback = throughHelpMenu(*window, QStringLiteral("help.feedback"), [](QWidget* modal) {
    EXPECT_EQ(modal->windowTitle(), QStringLiteral("Give Feedback"));
    auto* stars = modal->findChild<ReportStars*>();
    ASSERT_NE(stars, nullptr);
    EXPECT_TRUE(stars->isVisible());
    // Feedback uses the same dialog class as the report, so the title, the stars and the absent
    // picture button are what tell the two apart.
    EXPECT_FALSE(modal->findChild<QPushButton*>(QStringLiteral("reportAddWindowPicture"))->isVisible());
  });
  EXPECT_EQ(feedback, QStringLiteral("kd::ReportDialog"));
}

TEST_F(HelpDialogs, AReportTypedAndSentArrivesAtTheServer) {
  test::ReportServer endpoint;
  endpoint.answer(R"({"success":true})");
  // Set before the dialog is opened, so that the report goes to the local server.
  qputenv("KADRELINO_REPORT_URL", endpoint.address().toString().toUtf8());
  bool thanked = false;
  (void)throughHelpMenu(*window, QStringLiteral("help.report"), [&](QWidget* modal) {
    auto* message = modal->findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"));
    QTest::keyClicks(message, QStringLiteral("Export stops at 40%"));
    QTest::keyClicks(message, QStringLiteral("!"));
    auto* send = modal->findChild<QPushButton*>(QStringLiteral("reportSend"));
    ASSERT_TRUE(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    auto* done = modal->findChild<QLabel*>(QStringLiteral("reportDone"));
    // Waits inside the dialog, since it is closed as soon as this function returns. The label
    // appearing shows that the answer has been handled.
    thanked = waitFor([done] { return done->isVisible(); }, 20000);
  });
  // The variable belongs to the whole process; left set, it would point later tests at a server
  // that ends with this one.
  qunsetenv("KADRELINO_REPORT_URL");
  EXPECT_TRUE(thanked);
  // Exactly one request, so a report sent twice fails. It is an ASSERT because the next line reads
  // the first request.
  ASSERT_EQ(endpoint.requests().size(), 1);
  const QJsonObject json = QJsonDocument::fromJson(endpoint.requests().at(0).body).object();
  EXPECT_EQ(json.value(QStringLiteral("message")).toString(), QStringLiteral("Export stops at 40%!"));
  EXPECT_EQ(json.value(QStringLiteral("kind")).toString(), QStringLiteral("problem"));
  EXPECT_TRUE(json.value(QStringLiteral("diagnostics")).toString().startsWith(QStringLiteral("Kadrelino 1.4.6")));
}

TEST_F(HelpDialogs, DiagnosticsAboutLicensesAndSupport) {
  EXPECT_EQ(throughHelpMenu(*window, QStringLiteral("help.diagnostics"), [](QWidget*) {}),
            QStringLiteral("kd::DiagnosticsDialog"));
  // About and Licenses open the same class, so the class name cannot tell them apart; the tab in
  // front does, 0 for About and 1 for Licenses.
  EXPECT_EQ(throughHelpMenu(*window, QStringLiteral("help.about"),
                            [](QWidget* modal) { EXPECT_EQ(modal->findChild<QTabWidget*>()->currentIndex(), 0); }),
            QStringLiteral("kd::AboutDialog"));
  EXPECT_EQ(throughHelpMenu(*window, QStringLiteral("help.licenses"),
                            [](QWidget* modal) { EXPECT_EQ(modal->findChild<QTabWidget*>()->currentIndex(), 1); }),
            QStringLiteral("kd::AboutDialog"));

  // A build with a payment page has the command; it opens the page in the browser.
  setSupportAddressForTests(QUrl(QStringLiteral("https://pay.example.com/kadrelino")));
  QList<QUrl> opened;
  // Takes the place of the browser: the address is noted in `opened` and nothing is launched.
  setDesktopRecorder([&opened](const QUrl& url) { opened.append(url); });
  // A second window, built after the address was set; the fixture's window was built before it.
  MainWindow supported;
  supported.show();
  EXPECT_EQ(throughHelpMenu(supported, QStringLiteral("help.support"),
                            [](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); }),
            QStringLiteral("kd::SupportDialog"));
  // The recorder holds a reference to the local list, so it is taken out before the test ends, and
  // the address is cleared for the tests that follow.
  setDesktopRecorder({});
  setSupportAddressForTests(QUrl());
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://pay.example.com/kadrelino"))});
}

TEST_F(HelpDialogs, TheCrashQuestionOpensTheReportWithThePreviousLog) {
  const QString log = QDir(test::scratchDir()).filePath(QStringLiteral("kadrelino.previous.log"));
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The text ends in a line break, but the report's log is expected to end with the marker itself,
  // so the trailing break must be dropped when the log is collected.
  file.write("earlier line\n--- Kadrelino ended unexpectedly ---\n");
  file.close();
  window->offerProblemReport(log);
  QMessageBox* box = nullptr;
  // The assignment inside the condition is intended: it keeps the box that was found and ends the
  // wait once it is not null.
  ASSERT_TRUE(waitFor([&] { return (box = window->findChild<QMessageBox*>(QStringLiteral("crashQuestion"))); }, 3000));
  EXPECT_EQ(messageHeadline(*box), QStringLiteral("Kadrelino closed unexpectedly the last time."));
  QAbstractButton* report = nullptr;
  for (QAbstractButton* button : box->buttons())
    if (button->text() == QStringLiteral("Report the Problem...")) report = button;
  ASSERT_NE(report, nullptr);
  bool looked = false;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&]() {
    // The cast gives null for other modal windows, the question box included, so polling goes on
    // until the report dialog itself is in front.
    auto* dialog = qobject_cast<ReportDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer.stop();
    looked = true;
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("reportWithLog"))->isChecked());
    // The message is begun for the user and ends in a space, ready to be continued.
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"))->toPlainText(),
              QStringLiteral("Kadrelino closed unexpectedly while I was "));
    EXPECT_TRUE(dialog->collectReport().log.endsWith(QStringLiteral("--- Kadrelino ended unexpectedly ---")));
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("reportAddWindowPicture"))->isVisible());
    dialog->reject();
  });
  // Started before the click, as the report dialog may hold up the click until it is closed.
  timer.start();
  report->click();
  // Without this, a dialog that never opened would leave the checks in the timer unrun and the
  // test would pass. The wait also covers a dialog that opens after the click has returned.
  EXPECT_TRUE(waitFor([&] { return looked; }, 5000));
}

// Pictures to look at, on an X server only (the test program's xvfb run).
TEST_F(HelpDialogs, PicturesOfTheReportDialogAndLicenses) {
  // On other platforms, such as offscreen, the test is skipped and does not fail.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  // Falls back to the system's temporary folder when the variable is not set, so the test also
  // runs when started by hand.
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  (void)throughHelpMenu(*window, QStringLiteral("help.report"), [&](QWidget* modal) {
    modal->findChild<QPlainTextEdit*>(QStringLiteral("reportMessage"))
        ->setPlainText(QStringLiteral("The preview stays black after I add a title."));
    auto* dialog = qobject_cast<ReportDialog*>(modal);
    dialog->findChild<QPushButton*>(QStringLiteral("reportAddWindowPicture"))->click();
    // A pause that lets the dialog lay out and paint the added picture before it is grabbed.
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(modal->grab().save(QDir(folder).filePath(QStringLiteral("report_dialog.png"))));
  });
  (void)throughHelpMenu(*window, QStringLiteral("help.licenses"), [&](QWidget* modal) {
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(modal->grab().save(QDir(folder).filePath(QStringLiteral("licenses.png"))));
  });
}

}  // namespace
}  // namespace kd
