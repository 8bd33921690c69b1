// The what's-new dialog and showing it once per version; and the dialog's look under X.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

#include "app/core/translation.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "ui/kit/theme.h"
#include "ui/tutorial/release/release_tour.h"
#include "update/release_notes.h"
#include "update/ui/update_dialog.h"
#include "update/ui/whats_new.h"
#include "update/ui/whats_new_dialog.h"

namespace kd {
namespace {

using update::ReleaseNotes;
using update::Version;

QList<UpdateDialog*> openDialogs(QWidget& parent) {
  return parent.findChildren<UpdateDialog*>();
}

TEST(WhatsNewDialog, AnswersByWhatItIsGiven) {
  QWidget parent;
  UpdateDialog* upToDate = openWhatsNewDialog({1, 4, 6}, {}, &parent);
  EXPECT_EQ(upToDate->mode(), UpdateDialog::Done);
  EXPECT_EQ(upToDate->titleText(), QStringLiteral("Kadrelino is up to date"));
  EXPECT_EQ(upToDate->subtitleText(), QStringLiteral("You are now using version 1.4.6"));
  // Shown first, since a button in a hidden window is not visible and the check on updateLater
  // would pass for the wrong reason.
  upToDate->show();
  EXPECT_EQ(upToDate->findChild<QPushButton*>("updateNow")->text(), QStringLiteral("OK"));
  EXPECT_FALSE(upToDate->findChild<QPushButton*>("updateLater")->isVisible());
  // The parent owns the dialog; deleting it early takes it off the parent's list of children, so
  // it is not deleted twice.
  delete upToDate;

  const QList<ReleaseNotes> plain = {{Version{1, 4, 6}, {"Faster export"}, {}, {}, {}},
                                     {Version{1, 4, 5}, {"Older"}, {}, {}, {}}};
  // Two releases bring a heading for each version, so 1.4.5 is listed although 1.4.6 is the one
  // running.
  UpdateDialog* updated = openWhatsNewDialog({1, 4, 6}, plain, &parent);
  EXPECT_EQ(updated->titleText(), QStringLiteral("Kadrelino was updated"));
  const QString notes = updated->findChild<QLabel*>("updateNotes")->text();
  EXPECT_TRUE(notes.contains("New in 1.4.5"));
  EXPECT_TRUE(notes.contains("Faster export"));
  delete updated;

  // Only German lines: nothing to show in English.
  UpdateDialog* german = openWhatsNewDialog({1, 4, 6}, {{Version{1, 4, 6}, {}, {"Nur deutsch"}, {}, {}}}, &parent);
  EXPECT_EQ(german->titleText(), QStringLiteral("Kadrelino is up to date"));
  delete german;
}

TEST(WhatsNewDialog, HighlightsGetTheTourWithTheBuiltInPictures) {
  ReleaseNotes release{Version{1, 4, 6}, {"Line"}, {}, {}, {}};
  // The three highlights cover a picture that exists, a name without a file and no name at all.
  // The first also has a separate German picture.
  release.highlights = {update::Highlight{"Pictures", "", "", "", {"test-highlight.png"}, {"test-highlight-de.png"}},
                        update::Highlight{"No file", "", "", "", {"missing.png"}, {}},
                        update::Highlight{"No name", "", "", "", {}, {}}};
  EXPECT_TRUE(update::whatsNewPicture("").isNull());
  EXPECT_TRUE(update::whatsNewPicture("missing.png").isNull());
  EXPECT_EQ(update::whatsNewPicture("test-highlight.png").size(), QSize(32, 20));

  QWidget parent;
  UpdateDialog* dialog = openWhatsNewDialog({1, 4, 6}, {release}, &parent);
  ASSERT_TRUE(dialog->releaseTour());
  EXPECT_EQ(dialog->titleText(), QStringLiteral("New in Kadrelino 1.4.6"));
  // The changes list is empty, so the subtitle names the highlights alone; the plain note "Line"
  // is not counted.
  EXPECT_EQ(dialog->subtitleText(), QStringLiteral("3 highlights"));
  ASSERT_FALSE(dialog->releaseTour()->shownPicture().isNull());
  // The colour tells the two pictures apart: (200, 80, 40) is the English one and (40, 80, 200)
  // the German one.
  EXPECT_EQ(dialog->releaseTour()->shownPicture().pixelColor(2, 2), QColor(200, 80, 40));
  // The second highlight names missing.png, which must leave the picture empty instead of keeping
  // the first one.
  dialog->releaseTour()->step(+1);
  EXPECT_TRUE(dialog->releaseTour()->shownPicture().isNull());
  delete dialog;

  ASSERT_TRUE(setLanguageTable("de", "{}"));
  UpdateDialog* de = openWhatsNewDialog({1, 4, 6}, {release}, &parent);
  // Fetched while German is active; English is restored before the checks so that later tests keep
  // their language.
  const QImage shown = de->releaseTour()->shownPicture();
  ASSERT_TRUE(setLanguageTable("en", "{}"));
  EXPECT_EQ(shown.pixelColor(2, 2), QColor(40, 80, 200));
  delete de;
}

TEST(WhatsNewOnce, ShownOncePerNewerVersion) {
  const QList<ReleaseNotes> history = update::loadReleaseHistory();
  ASSERT_FALSE(history.isEmpty());
  // The first entry of the built-in history plays the running version, so the test does not depend
  // on a fixed number.
  const Version running = history.first().version;
  const QString runningText = update::versionText(running);
  struct Case {
    const char* name;
    const char* seen;      // null: none stored
    bool geometry;         // "window/geometry" stored
    int dialogs;           // shown now
  };
  // Without a stored version, the window geometry tells an earlier run from a fresh start: "ran
  // before" gets the dialog, "fresh" does not.
  const Case cases[] = {{"fresh", nullptr, false, 0},
                        {"ran before", nullptr, true, 1},
                        {"older seen", "1.0.0", false, 1},
                        {"same seen", nullptr, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QSettings settings;
    // The settings outlast a case, and the call below writes update/seen itself, so each case has
    // to start empty.
    settings.clear();
    if (c.seen) settings.setValue("update/seen", c.seen);
    // The running version is known just at run time, so this case cannot hold it in the table and
    // is picked out by its name.
    if (QLatin1String(c.name) == QLatin1String("same seen")) settings.setValue("update/seen", runningText);
    if (c.geometry) settings.setValue("window/geometry", QByteArray("g"));
    QWidget parent;
    showWhatsNewOnce(&parent, running, QString(), {});
    EXPECT_EQ(openDialogs(parent).size(), c.dialogs);
    // The version is recorded in all four cases, also when no dialog opens, so that a later update
    // can be told from this one.
    EXPECT_EQ(QSettings().value("update/seen").toString(), runningText);
    if (c.dialogs) {
      EXPECT_TRUE(openDialogs(parent).first()->isVisible());
      // The next start shows nothing.
      QWidget next;
      showWhatsNewOnce(&next, running, QString(), {});
      EXPECT_TRUE(openDialogs(next).isEmpty());
    }
  }
  // After an installed update of a version the history does not hold: the recorded lines.
  QSettings().clear();
  QSettings().setValue("update/seen", runningText);
  QWidget parent;
  // One patch above the first entry is a version the history lacks. The third argument names that
  // same version as the one installed, and the line given with it supplies the notes.
  showWhatsNewOnce(&parent, Version{running.major, running.minor, running.patch + 1},
                   update::versionText(Version{running.major, running.minor, running.patch + 1}),
                   {"Recorded line"});
  ASSERT_EQ(openDialogs(parent).size(), 1);
  EXPECT_TRUE(openDialogs(parent).first()->findChild<QLabel*>("updateNotes")->text().contains("Recorded line"));
  QSettings().clear();
}

// Under Xvfb: the dialog while downloading, written as a picture for a person to look at.
TEST(UpdateDialogLook, Downloading) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);  // the program's own look, as in the editor
  update::Manifest manifest;
  manifest.version = {1, 4, 7};
  manifest.appimage = {QUrl("https://updates.example.org/a.AppImage"), QByteArray(32, 'a'), 120 * 1048576};
  manifest.history = {{Version{1, 4, 7}, {"Smoother playback of long timelines", "Captions follow cuts",
                                          "A new look for the export window"}, {}, {}, {}}};
  UpdateDialog dialog(manifest, {1, 4, 6}, false, update::InstallKind::AppImage, nullptr);
  dialog.show();
  dialog.showDownloading();
  dialog.setProgress(30 * 1048576, 120 * 1048576);
  // The condition never holds, so the wait lasts its full 1500 ms.
  test::waitFor([]() { return false; }, 1500);
  // Two samples about 1.5 s apart give a speed: 15 MB in that time is about 10 MB a second, so the
  // 75 MB left take roughly 7.5 s.
  dialog.setProgress(45 * 1048576, 120 * 1048576);
  test::waitFor([]() { return false; }, 600);
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  const QImage picture = dialog.grab().toImage();
  ASSERT_TRUE(picture.save(QDir(folder).filePath("update_dialog_downloading.png")));
  UpdateDialog offer(manifest, {1, 4, 6}, false, update::InstallKind::AppImage, nullptr);
  offer.show();
  test::waitFor([]() { return false; }, 800);
  ASSERT_TRUE(offer.grab().toImage().save(QDir(folder).filePath("update_dialog_offer.png")));

  // What is new with highlights: the tour with a built-in picture.
  ReleaseNotes release{Version{1, 4, 6}, {"Line"}, {}, {}, {}};
  release.highlights = {update::Highlight{"Pictures in the tour", "", "The highlight's text, in plain words.", "",
                                          {"test-highlight.png"}, {}},
                        update::Highlight{"Second", "", "", "", {}, {}}};
  release.changes = {update::Change{update::ChangeKind::Fixed, "A crash when closing", ""}};
  // Without a parent nothing else deletes this dialog, so the test does so at the end.
  UpdateDialog* tour = openWhatsNewDialog({1, 4, 6}, {release}, nullptr);
  tour->show();
  test::waitFor([]() { return false; }, 800);
  ASSERT_TRUE(tour->grab().toImage().save(QDir(folder).filePath("whats_new_tour.png")));
  delete tour;
}

}  // namespace
}  // namespace kd
