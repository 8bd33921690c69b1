// The release history: reading it leniently, and the what's-new dialog built from it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "app/core/version.h"
#include "update/release_notes.h"
#include "update/whats_new_dialog.h"

namespace kd {
namespace {

using update::ReleaseNotes;
using update::Version;

QStringList versionsOf(const QList<ReleaseNotes>& releases) {
  QStringList versions;
  for (const ReleaseNotes& release : releases) versions.append(release.version.toString());
  return versions;
}

TEST(ReleaseHistory, ReadsReleasesNewestFirstAndSkipsWhatIsNoRelease) {
  const QByteArray json = R"({
    "about": "notes for the editors of this file",
    "1.4.0": {"notes": ["Older"]},
    "1.4.6": {"notes": ["First line", "", "Second line"], "notes_de": ["Erste Zeile"], "date": "2026-12-01",
              "highlights": [{"title": "Languages", "image": "pictures/1.4.6-languages.jpg",
                              "image_de": {"url": "https://example.org/a.jpg"}},
                             {"text": "no title, left out"}],
              "changes": [{"kind": "fixed", "text": "A crash"}, {"kind": "odd", "text": "Thing"},
                          {"kind": "faster"}]},
    "1.5": {"notes_de": ["Nur deutsch"]},
    "1.3.0": "a string is no release",
    "later": {"notes": ["not a version"]}
  })";
  const QList<ReleaseNotes> releases = update::readReleaseHistory(json);
  ASSERT_EQ(versionsOf(releases), QStringList({"1.5.0", "1.4.6", "1.4.0"}));

  // A release with only German lines is still listed.
  EXPECT_TRUE(releases[0].notes.isEmpty());
  EXPECT_EQ(releases[0].notesDe, QStringList({"Nur deutsch"}));

  const ReleaseNotes& own = releases[1];
  EXPECT_EQ(own.notes, QStringList({"First line", "Second line"}));
  EXPECT_EQ(own.notesDe, QStringList({"Erste Zeile"}));
  ASSERT_EQ(own.highlights.size(), 1);
  // Only the file name counts, and a picture given as an address is not taken.
  EXPECT_EQ(own.highlights[0].image.fileName, QStringLiteral("1.4.6-languages.jpg"));
  EXPECT_TRUE(own.highlights[0].imageDe.fileName.isEmpty());
  ASSERT_EQ(own.changes.size(), 2);
  EXPECT_EQ(own.changes[0].kind, update::ChangeKind::Fixed);
  EXPECT_EQ(own.changes[1].kind, update::ChangeKind::New);
}

TEST(ReleaseHistory, KeepsToTheLimitsOfNoteLines) {
  QByteArray json = R"({"1.0.0": {"notes": [)";
  for (int i = 0; i < 20; ++i) json += (i ? "," : "") + ("\"" + QByteArray(300, char('a' + i)) + "\"");
  json += "]}}";
  const QList<ReleaseNotes> releases = update::readReleaseHistory(json);
  ASSERT_EQ(releases.size(), 1);
  EXPECT_EQ(releases[0].notes.size(), 12);
  EXPECT_EQ(releases[0].notes[0].size(), 200);
}

TEST(ReleaseHistory, ABrokenDocumentGivesAnEmptyHistory) {
  for (const QByteArray& bytes : {QByteArray(), QByteArray("{\"1.4.6\": {\"notes\": [\"cut"),
                                  QByteArray("[{\"1.4.6\": {}}]"), QByteArray("\"1.4.6\""),
                                  QByteArray("\xff\xfe{}")})
    EXPECT_TRUE(update::readReleaseHistory(bytes).isEmpty()) << bytes.constData();
}

TEST(ReleaseHistory, ReleasesBetweenTakesTheUpperButNotTheLowerBound) {
  QList<ReleaseNotes> releases;
  for (int patch = 6; patch >= 2; --patch) releases.append({Version{1, 4, patch}, {}, {}, {}, {}});
  EXPECT_EQ(versionsOf(update::releasesBetween(releases, {1, 4, 3}, {1, 4, 6})),
            QStringList({"1.4.6", "1.4.5", "1.4.4"}));
  EXPECT_TRUE(update::releasesBetween(releases, {1, 4, 4}, {1, 4, 4}).isEmpty());
}

TEST(ReleaseHistory, TheProgramCarriesNotesForItsOwnVersion) {
  const QList<ReleaseNotes> releases = update::loadReleaseHistory();
  ASSERT_FALSE(releases.isEmpty());
  EXPECT_EQ(releases[0].version, update::parseVersion(QString::fromLatin1(kVersion)));
  EXPECT_FALSE(releases[0].notes.isEmpty());
}

QString labelText(QDialog* dialog, const QString& name) {
  auto* label = dialog->findChild<QLabel*>(name);
  return label ? label->text() : QString();
}

TEST(WhatsNewDialog, ShowsTheNotesAsPlainTextAndLeavesNewerReleasesOut) {
  QList<ReleaseNotes> releases;
  releases.append({Version{1, 5, 0}, {"From the future"}, {}, {}, {}});
  releases.append({Version{1, 4, 6}, {"<b>Bold</b> & more", "Shared line"}, {}, {}, {}});
  releases.append({Version{1, 4, 0}, {"Shared line", "Older"}, {}, {}, {}});
  QPointer<QDialog> dialog = openWhatsNewDialog({1, 4, 6}, releases, nullptr);
  ASSERT_TRUE(dialog);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(labelText(dialog, "whatsNewTitle"), QStringLiteral("Kadrelino was updated"));
  auto* notes = dialog->findChild<QLabel*>("whatsNewNotes");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->textFormat(), Qt::PlainText);
  const QString text = notes->text();
  EXPECT_TRUE(text.contains("<b>Bold</b> & more"));
  EXPECT_FALSE(text.contains("From the future"));
  EXPECT_EQ(text.count("Shared line"), 1);
  EXPECT_TRUE(text.contains("New in 1.4.0"));
  delete dialog;
}

TEST(WhatsNewDialog, SaysUpToDateWhenNothingIsToShow) {
  // No release, or only releases without an English line: the answer to a check that found nothing.
  const QList<QList<ReleaseNotes>> cases = {{}, {{Version{1, 4, 6}, {}, {"Nur deutsch"}, {}, {}}}};
  for (const QList<ReleaseNotes>& releases : cases) {
    QDialog* dialog = openWhatsNewDialog({1, 4, 6}, releases, nullptr);
    EXPECT_EQ(labelText(dialog, "whatsNewTitle"), QStringLiteral("Kadrelino is up to date"));
    EXPECT_FALSE(dialog->findChild<QLabel*>("whatsNewNotes"));
    delete dialog;
  }
}

}  // namespace
}  // namespace kd
