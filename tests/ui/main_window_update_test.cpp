// The updater on the real window, against the local HTTPS server: Help > Check for Updates, the offer,
// an AppImage update from download to the started new version, and the next start that finishes it.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/core/log.h"
#include "app/startup_checks.h"
#include "model/document/project_document.h"
#include "support/qstring_printer.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/message_box.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "update/ui/update_dialog.h"
#include "update/ui/update_flow.h"
#include "update/update_fixture.h"
#include "update/update_service.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Takes the updater through checking, downloading, installing and restarting, with a small shell
// script playing the new AppImage. publish() puts a signed offer on the local server, startFlow()
// ties an UpdateFlow to the window, and a check from the menu leads to a dialog whose buttons the
// tests click. Checks and downloads finish later, so each step waits for a visible result before
// the next one. What one program run leaves for the next is in QSettings under "update/" and in
// the folder that holds the AppImages.
const QByteArray kNewAppImage =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "env > \"$dir/started-env.tmp\"\n"
    "pwd > \"$dir/started-pwd.txt\"\n"
    "echo $# > \"$dir/started-argc.txt\"\n"
    "mv \"$dir/started-env.tmp\" \"$dir/started-env.txt\"\n";

// Holds one window and one flow for each test, with the server and the folder they work on. The
// server and folder are declared first, so they are still there when the flow and the window are
// destroyed.
class WindowUpdate : public test::WindowTest {
 protected:
  // The old AppImage is a real file, because a later test checks that it is deleted. APPIMAGE
  // names it before the window and the flow exist. The quit function is replaced by a counter, so
  // an update that ends the program does not end the test.
  void SetUp() override {
    test::WindowTest::SetUp();
    ASSERT_TRUE(fixture.started());
    ASSERT_TRUE(folder.isValid());
    oldAppImage = folder.filePath("Kadrelino-1.4.6-x86_64.AppImage");
    test::writeFile(oldAppImage, "#!/bin/sh\n");
    qputenv("APPIMAGE", QFile::encodeName(oldAppImage));
    UpdateFlow::setQuitFunction([this]() { ++quits; });
    window = std::make_unique<MainWindow>();
    window->show();
  }
  // The flow goes before the window it was set up on. The quit function and the desktop recorder
  // are emptied because their lambdas refer to this fixture or to a test's local list. Clearing
  // the settings keeps an update record from reaching the next test.
  void TearDown() override {
    flow.reset();
    window.reset();
    UpdateFlow::setQuitFunction({});
    setDesktopRecorder({});
    qunsetenv("APPIMAGE");
    QSettings().clear();
  }

  // The update information of version, with the new AppImage (served as answer).
  void publish(const QString& version, test::HttpsServer::Answer answer = test::HttpsServer::Answer::Exact) {
    fixture.server.serve("/download/Kadrelino-" + version + "-x86_64.AppImage", kNewAppImage, answer);
    fixture.publish(fixture.document(
        version, {{"notes", QJsonArray{"Smoother playback", "Captions follow cuts"}},
                  {"appimage", test::downloadEntry(fixture.server, "/download/Kadrelino-" + version + "-x86_64.AppImage",
                                                   kNewAppImage)}}));
  }

  // The install kind decides what the "updateNow" button does: an AppImage is downloaded and
  // started, an installed copy is sent to the download page. A failed ASSERT here leaves only this
  // helper.
  void startFlow(update::InstallKind kind) {
    update::Source source = fixture.source();
    flow = setUpUpdateFlow(*window, source, kind, false);
    ASSERT_TRUE(flow);
  }

  // Help > Check for Updates, as the menu would.
  void checkFromTheMenu() { window->action(QStringLiteral("help.checkUpdates"))->trigger(); }

  // Needs an open dialog, so wait for flow->dialog() first. The buttons are found by object name
  // because their text changes with the state of the dialog.
  QPushButton* button(const char* name) const { return flow->dialog()->findChild<QPushButton*>(QLatin1String(name)); }

  test::UpdateServer fixture;
  QTemporaryDir folder{test::scratchDir() + QStringLiteral("/window-update-XXXXXX")};
  QString oldAppImage;
  int quits = 0;
  std::unique_ptr<MainWindow> window;
  std::unique_ptr<UpdateFlow> flow;
};

TEST_F(WindowUpdate, HelpCheckForUpdatesAlwaysAnswers) {
  QSettings().setValue("updates/checkAtStart", false);
  startFlow(update::InstallKind::AppImage);
  QSignalSpy userLines(Log::instance(), &Log::userMessage);
  ScriptedPrompts prompts;

  // An offer.
  publish("1.4.7");
  checkFromTheMenu();
  // The trigger only starts the check. The dialog appears once the server has answered, so the
  // wait has to keep events running.
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() && flow->dialog()->isVisible(); }, 15000));
  EXPECT_EQ(flow->dialog()->parentWidget(), window.get());
  EXPECT_EQ(flow->dialog()->titleText(), QStringLiteral("A new Kadrelino is ready"));
  EXPECT_EQ(button("updateNow")->text(), QStringLiteral("Update now"));
  EXPECT_TRUE(flow->dialog()->findChild<QLabel*>("updateNotes")->text().contains("Captions follow cuts"));
  EXPECT_TRUE(userLines.contains(QList<QVariant>{QStringLiteral("Kadrelino 1.4.7 is available.")}));

  // A second offer while it is open is ignored; after "Later" the next check offers again.
  QPointer<UpdateDialog> first = flow->dialog();
  flow->checkNow();
  // The condition is never true, so this is a plain pause of 300 ms with events running. It gives
  // a second dialog time to appear, if there were one.
  waitFor([]() { return false; }, 300);
  EXPECT_EQ(flow->dialog(), first.data());
  EXPECT_EQ(window->findChildren<UpdateDialog*>().size(), 1);
  QTest::mouseClick(button("updateLater"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&]() { return first.isNull(); }, 5000));
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  flow->dialog()->reject();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() == nullptr; }, 5000));

  // A flipped signature byte is refused with the reason, as a warning.
  const QByteArray document = QJsonDocument(fixture.document("1.4.8")).toJson();
  QByteArray signature = fixture.key.sign(document);
  // The signature is made correctly and then one bit is flipped, third byte from the end. Its
  // length and the document stay as they were, so only the signature check can refuse it.
  signature[signature.size() - 3] = char(signature.at(signature.size() - 3) ^ 0x10);
  fixture.publishBytes(document, signature);
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return !prompts.prompts().isEmpty(); }, 15000));
  const Prompt& warning = prompts.prompts().last();
  EXPECT_EQ(warning.kind, int(MessageKind::Warning));
  EXPECT_EQ(warning.headline, QStringLiteral("Kadrelino could not check for updates"));
  EXPECT_EQ(warning.detail, QStringLiteral("The update information is not signed by Kadrelino."));
  EXPECT_EQ(flow->dialog(), nullptr);

  // Quiet checks that fail or find nothing show nothing.
  const int asked = int(prompts.prompts().size());
  flow->checkNow();
  waitFor([&]() { return !flow->service().isChecking(); }, 15000);
  publish("1.4.6");
  // A newer version was offered earlier in this test. Forgetting it lets the older 1.4.6 be judged
  // as if it were the first one seen.
  QSettings().remove("update/newestSeen");
  flow->checkNow();
  waitFor([&]() { return !flow->service().isChecking(); }, 15000);
  waitFor([]() { return false; }, 200);
  EXPECT_EQ(int(prompts.prompts().size()), asked);
  EXPECT_TRUE(window->findChildren<UpdateDialog*>().isEmpty());

  // Up to date, asked for: the dialog says so.
  checkFromTheMenu();
  // No dialog was left a moment ago, so the one found here belongs to this check.
  ASSERT_TRUE(waitFor([&]() { return !window->findChildren<UpdateDialog*>().isEmpty(); }, 15000));
  UpdateDialog* answer = window->findChildren<UpdateDialog*>().first();
  EXPECT_EQ(answer->titleText(), QStringLiteral("Kadrelino is up to date"));
  EXPECT_EQ(answer->mode(), UpdateDialog::Done);
  answer->close();
}

TEST_F(WindowUpdate, AnAppImageUpdateRunsToTheNewVersionAndTheNextStartFinishesIt) {
  QSettings().setValue("updates/checkAtStart", false);
  startFlow(update::InstallKind::AppImage);
  ScriptedPrompts prompts;
  // The server sends the script one byte short, so the first download ends in a checksum failure.
  publish("1.4.7", test::HttpsServer::Answer::OneByteShort);
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  QPointer<UpdateDialog> dialog = flow->dialog();

  // A damaged download fails with its reason; "Try again" downloads again.
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  // The mode changes within the click itself, so no wait is needed here.
  EXPECT_EQ(dialog->mode(), UpdateDialog::Downloading);
  ASSERT_TRUE(waitFor([&]() { return dialog->mode() == UpdateDialog::Failed; }, 15000));
  EXPECT_TRUE(dialog->findChild<QLabel*>("updateNotes")->text().contains("checksum mismatch"));

  // With an unsaved edit, "Cancel" keeps the window open and the dialog returns to the offer.
  publish("1.4.7");
  // An unsaved change makes closing the window ask first. The install step has to close the
  // window, so this question can stop the update.
  ASSERT_TRUE(window->document()->edit("Add Track", [](Sequence& sequence) {
    sequence.addTrack(TrackKind::Video);
    return true;
  }));
  prompts.answer("Cancel");
  // Made after the failed download, so its signals can only come from the new one.
  QSignalSpy progress(&flow->service(), &UpdateService::downloadProgress);
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&]() { return dialog->mode() == UpdateDialog::Installing; }, 15000));
  EXPECT_FALSE(progress.isEmpty());
  ASSERT_TRUE(waitFor([&]() { return dialog->mode() == UpdateDialog::Offer; }, 5000));
  EXPECT_TRUE(window->isVisible());
  // The record must not survive a refused close. The next start reads it and would finish an
  // update that never took place.
  EXPECT_FALSE(QSettings().contains("update/installing"));
  EXPECT_EQ(quits, 0);

  // Now the changes are let go: the window closes, the update is recorded, the new AppImage starts.
  prompts.answer("Discard Changes");
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&]() { return quits > 0; }, 15000));
  EXPECT_EQ(quits, 1);
  EXPECT_FALSE(window->isVisible());
  // These three values are all the next start has to go on: the version to expect, the lines to
  // show and the old AppImage to delete.
  QSettings settings;
  EXPECT_EQ(settings.value("update/installing").toString(), QStringLiteral("1.4.7"));
  EXPECT_EQ(settings.value("update/notes").toStringList(), QStringList({"Smoother playback", "Captions follow cuts"}));
  EXPECT_EQ(settings.value("update/previous").toString(), oldAppImage);
  const QString newAppImage = folder.filePath("Kadrelino-1.4.7-x86_64.AppImage");
  // The script writes the environment under a temporary name and renames it as its last step. Once
  // this name exists, the other two results are complete as well.
  ASSERT_TRUE(waitFor([&]() { return QFileInfo::exists(folder.filePath("started-env.txt")); }, 10000));
  const QString environment = QString::fromUtf8(test::readFile(folder.filePath("started-env.txt")));
  // SetUp put APPIMAGE into this process, so its absence shows that the new program is started
  // without the old path. It also gets no arguments and runs in the folder of the AppImages.
  EXPECT_FALSE(environment.contains("APPIMAGE="));
  EXPECT_EQ(test::readFile(folder.filePath("started-argc.txt")).trimmed(), "0");
  EXPECT_EQ(test::readFile(folder.filePath("started-pwd.txt")).trimmed(), QFileInfo(folder.path()).canonicalFilePath().toUtf8());
  EXPECT_TRUE(QFileInfo::exists(oldAppImage));  // the old one goes only once the new one runs
  // Ends the first program's part before the second one begins; from here only the settings and
  // the folders carry over.
  flow.reset();
  window.reset();

  // The next start: the new version, started from the new file.
  const QString staging = update::stagingFolder();
  // A file left in the staging folder shows that the clean-up removes the folder with its content,
  // not just an empty one.
  test::writeFile(QDir(staging).filePath("files/left-over"), "x");
  qputenv("APPIMAGE", QFile::encodeName(newAppImage));
  window = std::make_unique<MainWindow>();
  window->show();
  update::Source next = fixture.source();
  // The running version has to match the recorded 1.4.7 for the update to count as finished.
  next.running = {1, 4, 7};
  QSignalSpy userLines(Log::instance(), &Log::userMessage);
  // Local to the test and made after the window, so it is destroyed before TearDown resets the
  // window.
  UpdateFlow nextFlow(window.get(), next, update::InstallKind::AppImage);
  nextFlow.finishInstalledUpdate();
  EXPECT_TRUE(userLines.contains(QList<QVariant>{QStringLiteral("Kadrelino was updated to 1.4.7.")}));
  EXPECT_FALSE(QSettings().contains("update/installing"));
  EXPECT_FALSE(QSettings().contains("update/notes"));
  EXPECT_FALSE(QSettings().contains("update/previous"));
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_FALSE(QFileInfo::exists(oldAppImage));
  EXPECT_TRUE(QFileInfo::exists(newAppImage));
  // The history has no 1.4.7: the recorded lines are shown, once.
  const QList<UpdateDialog*> shown = window->findChildren<UpdateDialog*>();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown.first()->findChild<QLabel*>("updateNotes")->text().contains("Captions follow cuts"));
  shown.first()->close();
  // The first call removed the record, so a second one finds nothing to finish and shows no
  // dialog.
  nextFlow.finishInstalledUpdate();
  waitFor([]() { return false; }, 100);
  EXPECT_TRUE(window->findChildren<UpdateDialog*>().isEmpty());
}

TEST_F(WindowUpdate, ACancelReturnsToTheOffer) {
  QSettings().setValue("updates/checkAtStart", false);
  startFlow(update::InstallKind::AppImage);
  publish("1.4.7", test::HttpsServer::Answer::Stall);
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  QSignalSpy progress(&flow->service(), &UpdateService::downloadProgress);
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  // The stalled answer sends something and then stops. Waiting for the first progress signal makes
  // sure the cancel meets a download that is under way and cannot finish by itself.
  ASSERT_TRUE(waitFor([&]() { return !progress.isEmpty(); }, 15000));
  QTest::mouseClick(button("updateLater"), Qt::LeftButton);  // "Cancel" while downloading
  ASSERT_TRUE(waitFor([&]() { return flow->dialog()->mode() == UpdateDialog::Offer; }, 5000));
  EXPECT_EQ(button("updateNow")->text(), QStringLiteral("Update now"));
  // A cancelled download leaves no partial file beside the AppImage.
  EXPECT_TRUE(QDir(folder.path()).entryList({"*.part"}).isEmpty());
}

TEST_F(WindowUpdate, AnInstalledCopyIsSentToTheDownloadPage) {
  QSettings().setValue("updates/checkAtStart", false);
  // Gives the comparison of settings below a key that has nothing to do with updates and must
  // still be there.
  QSettings().setValue("window/geometry", QByteArray("kept"));
  startFlow(update::InstallKind::Installed);
  QList<QUrl> opened;
  // Addresses are collected here and no browser opens. The lambda refers to a local list, so
  // TearDown has to remove it.
  setDesktopRecorder([&opened](const QUrl& address) { opened.append(address); });
  publish("1.4.7");
  QSettings().sync();
  const QStringList keysBefore = QSettings().allKeys();
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  QPointer<UpdateDialog> dialog = flow->dialog();
  EXPECT_EQ(button("updateNow")->text(), QStringLiteral("Open download page"));
  EXPECT_TRUE(dialog->findChild<QLabel*>("updateNotes")->text().contains("Fetch the new version from the download page."));
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://") + productDomain() + "/#download")});
  ASSERT_TRUE(waitFor([&]() { return dialog.isNull(); }, 5000));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(quits, 0);
  QStringList keysAfter = QSettings().allKeys();
  // The check itself may write this key, so it is left out on both sides. The key names that
  // remain must be equal, which rules out an install record such as "update/installing".
  keysAfter.removeAll("update/newestSeen");
  QStringList before = keysBefore;
  before.removeAll("update/newestSeen");
  EXPECT_EQ(keysAfter, before);

  // A mandatory update: once the page is open, the window closes.
  fixture.publish(fixture.document("1.4.8", {{"mandatory", true}}));
  checkFromTheMenu();
  ASSERT_TRUE(waitFor([&]() { return flow->dialog() != nullptr; }, 15000));
  EXPECT_EQ(button("updateLater")->text(), QStringLiteral("Quit Kadrelino"));
  QTest::mouseClick(button("updateNow"), Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(quits, 0);  // closing the window ends the program; the install step is not involved
}

}  // namespace
}  // namespace kd
