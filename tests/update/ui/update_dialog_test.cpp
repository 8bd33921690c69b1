// The update dialog offscreen: notes, texts, buttons, signals, status, size and its painted layer.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/core/translation.h"
#include "support/qstring_printer.h"
#include "ui/kit/desktop_services.h"
#include "ui/tutorial/release/release_tour.h"
#include "update/ui/update_dialog.h"

namespace kd {
namespace {

using update::InstallKind;
using update::Version;

QStringList lines(const QString& prefix, int count) {
  QStringList result;
  for (int i = 0; i < count; ++i) result.append(QStringLiteral("%1 %2").arg(prefix).arg(i));
  return result;
}

// An offer of 1.4.7 to 1.4.6 with history entries of the given line counts (newest first).
update::Manifest offer(const QList<int>& counts = {3}, bool highlights = false) {
  update::Manifest manifest;
  manifest.version = {1, 4, 7};
  manifest.installer = {QUrl("https://updates.example.org/setup.exe"), QByteArray(32, 'i'), 50 * 1048576};
  // 10485759 is one byte short of 10 * 1048576; StatusSizesAndTimeLeft needs exactly this size to
  // check the text just below the limit.
  manifest.appimage = {QUrl("https://updates.example.org/a.AppImage"), QByteArray(32, 'a'), 10485759};
  for (int i = 0; i < counts.size(); ++i)
    manifest.history.append({Version{1, 4, 7 - i}, lines(QStringLiteral("v%1 line").arg(7 - i), counts[i]), {}, {}, {}});
  if (highlights) {
    // Two highlights and three changes become the "2 highlights and 3 more changes" of the
    // subtitle. In the tour they are items 0 and 1, followed by the changes page at 2.
    manifest.highlights = {update::Highlight{"First", "Erste", "One", "", {}, {}},
                           update::Highlight{"Second", "", "Two", "", {}, {}}};
    manifest.changes = {update::Change{update::ChangeKind::Fixed, "A crash", ""},
                        update::Change{update::ChangeKind::Faster, "Export", ""},
                        update::Change{update::ChangeKind::New, "Tracks", ""}};
  }
  return manifest;
}

QString notesOf(const UpdateDialog& dialog) {
  // Found by object name: if the label were renamed, findChild would return null and the test
  // would crash here instead of failing a check.
  return dialog.findChild<QLabel*>("updateNotes")->text();
}

QPushButton* button(const UpdateDialog& dialog, const char* name) {
  return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(UpdateDialog, NotesWithoutATour) {
  // Eight lines at most: 3 and 4 and 1, then the rest counted.
  UpdateDialog three(offer({3, 4, 5}), {1, 4, 4}, false, InstallKind::AppImage, nullptr);
  // 1.4.7, 1.4.6 and 1.4.5 are all newer than the running 1.4.4, so three headings appear. The
  // first two releases use 3 + 4 = 7 of the eight lines, which leaves one for 1.4.5; of the 12
  // lines in total, 4 go into the closing count.
  const QString notes = notesOf(three);
  EXPECT_EQ(notes.count("New in "), 3);
  EXPECT_EQ(notes.count("&#9642;"), 8);
  EXPECT_TRUE(notes.contains("v5 line 0"));
  EXPECT_FALSE(notes.contains("v5 line 1"));
  EXPECT_TRUE(notes.contains(QStringLiteral(">and 4 more, on ") + productDomain() + "</p>"));
  EXPECT_FALSE(notes.contains("What is new"));

  UpdateDialog one(offer({2}), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_TRUE(notesOf(one).contains("What is new"));
  EXPECT_FALSE(notesOf(one).contains("New in"));

  // Text from the server stays text.
  update::Manifest marked = offer({0});
  marked.history.first().notes = {"<b>x</b> & y"};
  UpdateDialog escaped(marked, {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_TRUE(notesOf(escaped).contains("&lt;b&gt;x&lt;/b&gt; &amp; y"));
  // A failure message takes the place of the notes in the same label, so it has to be escaped too.
  escaped.showFailed("<i>no</i>");
  EXPECT_EQ(notesOf(escaped), QStringLiteral("<p>&lt;i&gt;no&lt;/i&gt;</p>"));

  // In German the German lines show, while the count comes from the English ones.
  update::Manifest german = offer({3, 4, 5});
  german.history[0].notesDe = {"Eins"};
  ASSERT_TRUE(setLanguageTable("de", "{}"));
  UpdateDialog de(german, {1, 4, 4}, false, InstallKind::AppImage, nullptr);
  // The text is taken while German is active, and English is set back before the checks so that
  // later tests do not run in German.
  const QString deNotes = notesOf(de);
  ASSERT_TRUE(setLanguageTable("en", "{}"));
  EXPECT_TRUE(deNotes.contains("Eins"));
  EXPECT_FALSE(deNotes.contains("v7 line 0"));
  // "Eins" stands in for the three English lines of 1.4.7; the other releases have no German and
  // keep their English lines. That makes 8 bullets. The closing count is 12 - 8 = 4 from the
  // English total, although just two of the five 1.4.5 lines are left out.
  EXPECT_EQ(deNotes.count("&#9642;"), 1 + 4 + 3);
  EXPECT_TRUE(deNotes.contains(">and 4 more, on "));
}

TEST(UpdateDialog, TitlesAndSubtitles) {
  UpdateDialog plain(offer(), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_EQ(plain.titleText(), QStringLiteral("A new Kadrelino is ready"));
  EXPECT_EQ(plain.subtitleText(), QStringLiteral("Version 1.4.7   \u00b7   you have 1.4.6"));
  const struct {
    void (*to)(UpdateDialog&);
    const char* title;
  } modes[] = {{[](UpdateDialog& d) { d.showDownloading(); }, "Downloading the update"},
               {[](UpdateDialog& d) { d.showInstalling(); }, "Installing the update"},
               {[](UpdateDialog& d) { d.showFailed("x"); }, "The update did not work"}};
  for (const auto& m : modes) {
    m.to(plain);
    EXPECT_EQ(plain.titleText(), QLatin1String(m.title));
  }
  UpdateDialog tour(offer({3}, true), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  ASSERT_TRUE(tour.releaseTour());
  EXPECT_EQ(tour.titleText(), QStringLiteral("Kadrelino 1.4.7 is ready"));
  EXPECT_EQ(tour.subtitleText(), QStringLiteral("You have 1.4.6   \u00b7   2 highlights and 3 more changes"));
  EXPECT_FALSE(notesOf(tour).contains("&#9642;"));  // the tour shows the release instead
}

TEST(UpdateDialog, ButtonsAndSignalsByMode) {
  struct Case {
    const char* name;
    bool mandatory;
    InstallKind kind;
    void (*to)(UpdateDialog&);
    const char* primary;    // null: hidden
    const char* secondary;  // null: hidden
  };
  const auto offerMode = [](UpdateDialog&) {};
  const Case cases[] = {
      {"offer", false, InstallKind::AppImage, offerMode, "Update now", "Later"},
      {"mandatory", true, InstallKind::AppImage, offerMode, "Update now", "Quit Kadrelino"},
      {"download page", false, InstallKind::UnpackedFolder, offerMode, "Open download page", "Later"},
      {"downloading", false, InstallKind::AppImage, [](UpdateDialog& d) { d.showDownloading(); }, nullptr, "Cancel"},
      {"installing", false, InstallKind::AppImage, [](UpdateDialog& d) { d.showInstalling(); }, nullptr, nullptr},
      {"failed", false, InstallKind::AppImage, [](UpdateDialog& d) { d.showFailed("x"); }, "Try again",
       "Continue for now"},
      {"done", false, InstallKind::Installed,
       [](UpdateDialog& d) {
         // The mode is set directly for this case, and refresh() then brings the texts and buttons
         // in line with it.
         d.setMode(UpdateDialog::Done);
         d.refresh();
       },
       "OK", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateDialog dialog(offer(), {1, 4, 6}, c.mandatory, c.kind, nullptr);
    c.to(dialog);
    // isVisible() is false for the children of a hidden window, so without show() the checks for
    // visible buttons would fail and those for hidden ones would prove nothing.
    dialog.show();
    EXPECT_EQ(button(dialog, "updateNow")->isVisible(), c.primary != nullptr);
    EXPECT_EQ(button(dialog, "updateLater")->isVisible(), c.secondary != nullptr);
    if (c.primary) {
      EXPECT_EQ(button(dialog, "updateNow")->text(), QLatin1String(c.primary));
    }
    if (c.secondary) {
      EXPECT_EQ(button(dialog, "updateLater")->text(), QLatin1String(c.secondary));
    }
  }

  // What the keys and buttons report.
  UpdateDialog mandatory(offer(), {1, 4, 6}, true, InstallKind::AppImage, nullptr);
  mandatory.show();
  QSignalSpy any(&mandatory, &UpdateDialog::postponed), quit(&mandatory, &UpdateDialog::quitRequested);
  // Escape does not dismiss a mandatory update and reports neither signal; quitting takes a click
  // on the second button.
  QTest::keyClick(&mandatory, Qt::Key_Escape);
  EXPECT_TRUE(mandatory.isVisible());
  EXPECT_TRUE(any.isEmpty());
  EXPECT_TRUE(quit.isEmpty());
  QTest::mouseClick(button(mandatory, "updateLater"), Qt::LeftButton);
  EXPECT_EQ(quit.size(), 1);

  mandatory.showDownloading();
  QSignalSpy cancel(&mandatory, &UpdateDialog::cancelRequested);
  QTest::keyClick(&mandatory, Qt::Key_Escape);
  EXPECT_EQ(cancel.size(), 1);
  mandatory.showInstalling();
  // Called directly, so the test does not depend on how a key reaches the dialog. During the
  // installation it neither closes the dialog nor adds a second cancel: the count stays at 1.
  mandatory.reject();
  EXPECT_EQ(cancel.size(), 1);
  EXPECT_TRUE(mandatory.isVisible());

  UpdateDialog page(offer(), {1, 4, 6}, false, InstallKind::UnpackedFolder, nullptr);
  page.show();
  QSignalSpy pageRequested(&page, &UpdateDialog::downloadPageRequested);
  // Return acts as the primary button, which for an unpacked folder asks for the download page
  // instead of an update.
  QTest::keyClick(&page, Qt::Key_Return);
  EXPECT_EQ(pageRequested.size(), 1);
  EXPECT_TRUE(page.statusText().isEmpty());
  EXPECT_TRUE(notesOf(page).contains("<p>Fetch the new version from the download page.</p>"));
  page.setRunsAsAppImage(true);
  EXPECT_TRUE(notesOf(page).contains("<p>This is the AppImage: fetch the new one from the download page.</p>"));

  UpdateDialog failed(offer(), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  failed.showFailed("broken");
  QSignalSpy again(&failed, &UpdateDialog::updateRequested);
  QTest::mouseClick(button(failed, "updateNow"), Qt::LeftButton);
  EXPECT_EQ(again.size(), 1);
}

TEST(UpdateDialog, StatusSizesAndTimeLeft) {
  update::Manifest manifest = offer();
  UpdateDialog below(manifest, {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  // 10485759 / 1048576 is about 9.999999, which one decimal rounds to 10.0. At 10485760 the
  // decimal is gone, so two sizes one byte apart pin the limit.
  EXPECT_EQ(below.statusText(),
            QStringLiteral("10.0 MB. The new AppImage takes the place of this one and starts by itself."));
  manifest.appimage.size = 10485760;
  UpdateDialog at(manifest, {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_TRUE(at.statusText().startsWith(QStringLiteral("10 MB. ")));

  // The expected estimates are rounded up: 59 becomes 60 s, 61 becomes 2 min, and 0.4 is shown as
  // 5 s rather than 0.
  EXPECT_EQ(UpdateDialog::timeLeftText(59), QStringLiteral("about 60 s left"));
  EXPECT_EQ(UpdateDialog::timeLeftText(61), QStringLiteral("about 2 min left"));
  EXPECT_EQ(UpdateDialog::timeLeftText(0.4), QStringLiteral("about 5 s left"));

  at.setClockForTesting(10.0);
  at.showDownloading();
  EXPECT_EQ(at.statusText(), QStringLiteral("Looking at what has changed..."));
  at.setProgress(0, 10485760);
  EXPECT_EQ(at.statusText(), QStringLiteral("0.0 MB of 10 MB"));  // one sample: no speed yet
  at.setClockForTesting(11.0);
  // 1 MB arrived in the second between 10.0 and 11.0, so the 9 MB left take 9 s, shown as about 10
  // s.
  at.setProgress(1048576, 10485760);
  EXPECT_EQ(at.statusText(), QStringLiteral("1.0 MB of 10 MB  \u00b7  about 10 s left"));
  EXPECT_EQ(at.findChild<QLabel*>("updateStatus")->text(), at.statusText());
}

TEST(UpdateDialog, SizeDragAndTourKeys) {
  UpdateDialog plain(offer({1}), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_EQ(plain.size(), QSize(640, 504));
  update::Manifest tall = offer({12});
  for (QString& line : tall.history[0].notes) line += QStringLiteral(" and a long story to tell").repeated(7);
  UpdateDialog grown(tall, {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  EXPECT_GT(grown.height(), 504);
  EXPECT_LE(grown.height(), 780);
  const int height = grown.height();
  grown.showInstalling();
  EXPECT_EQ(grown.height(), height);  // never shrinks

  // The parent is declared first and so destroyed last. In the other order it would delete the
  // dialog, which lives on the stack.
  QWidget parent;
  UpdateDialog tour(offer({3}, true), {1, 4, 6}, false, InstallKind::AppImage, &parent);
  EXPECT_EQ(tour.size(), QSize(960, 716));

  // Offscreen refuses system moves: a press in the header drags by hand, one below does nothing.
  plain.show();
  plain.move(100, 100);
  const QPoint start = plain.pos();
  QTest::mousePress(&plain, Qt::LeftButton, {}, QPoint(300, 300));
  QTest::mouseMove(&plain, QPoint(340, 320));
  QTest::mouseRelease(&plain, Qt::LeftButton, {}, QPoint(340, 320));
  EXPECT_EQ(plain.pos(), start);
  QTest::mousePress(&plain, Qt::LeftButton, {}, QPoint(300, 100));
  // Built by hand to say that the left button is held and to give a global position that fits the
  // local one. From (300, 100) the pointer travels (40, 20), and the dialog must follow by the
  // same amount.
  QMouseEvent move(QEvent::MouseMove, QPointF(340, 120), plain.mapToGlobal(QPointF(340, 120)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&plain, &move);
  QTest::mouseRelease(&plain, Qt::LeftButton, {}, QPoint(340, 120));
  EXPECT_EQ(plain.pos(), start + QPoint(40, 20));

  tour.show();
  QTest::keyClick(&tour, Qt::Key_Right);
  EXPECT_EQ(tour.releaseTour()->currentItem(), 1);
  QTest::keyClick(&tour, Qt::Key_Down);
  EXPECT_EQ(tour.releaseTour()->currentItem(), 2);  // the changes page
  QTest::keyClick(&tour, Qt::Key_Up);
  EXPECT_EQ(tour.releaseTour()->currentItem(), 1);
  tour.showInstalling();  // the tour is hidden: the keys do nothing
  // Item 1 has a neighbour on the left, so a key that still worked would show up as 0.
  QTest::keyClick(&tour, Qt::Key_Left);
  EXPECT_EQ(tour.releaseTour()->currentItem(), 1);
}

TEST(UpdateDialog, PaintsItsChrome) {
  UpdateDialog dialog(offer(), {1, 4, 6}, false, InstallKind::AppImage, nullptr);
  const QImage one = dialog.renderChrome(1.0, 1);
  EXPECT_EQ(one.size(), QSize(640, 504));
  EXPECT_EQ(one.pixelColor(600, 20).name(), QStringLiteral("#0d0e13"));
  EXPECT_EQ(one.pixelColor(600, 300).name(), QStringLiteral("#1b1d21"));
  EXPECT_EQ(one.pixelColor(0, 0).alpha(), 0);  // the rounded corner is clear
  EXPECT_EQ(dialog.renderChrome(1.0, 2).size(), QSize(1280, 1008));
  // The scale stops at 4: asking for 5 gives 640 * 4 by 504 * 4.
  EXPECT_EQ(dialog.renderChrome(1.0, 5).size(), QSize(2560, 2016));

  // A pause of half a second turns the logo as for 0.1 s at the resting speed.
  dialog.setClockForTesting(1.0);
  dialog.tick();
  // Read after a first tick at 1.0, so the difference holds just the turn of the second tick: 26 *
  // 0.1 = 2.6, where the full half second would give 13.
  const double before = dialog.logoAngle();
  dialog.setClockForTesting(1.5);
  dialog.tick();
  EXPECT_NEAR(dialog.logoAngle() - before, 26 * 0.1, 1e-9);

  // Downloading draws the film-strip bar where the offer shows the plain background.
  dialog.show();
  // Worked out from the status label so that the sample follows the layout; the dialog is shown
  // first so that the label has its final place.
  const int barMiddle = dialog.findChild<QLabel*>("updateStatus")->y() - 12 - 17;
  EXPECT_EQ(dialog.renderChrome(2.0, 1).pixelColor(320, barMiddle).name(), QStringLiteral("#1b1d21"));
  dialog.showDownloading();
  dialog.setProgress(5, 10);
  EXPECT_NE(dialog.renderChrome(2.0, 1).pixelColor(320, barMiddle).name(), QStringLiteral("#1b1d21"));
}

}  // namespace
}  // namespace kd
