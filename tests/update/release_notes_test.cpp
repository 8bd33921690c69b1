// The release history: reading it leniently, and the what's-new dialog built from it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPointer>

#include "app/core/version.h"
#include "update/manifest.h"
#include "update/release_notes.h"

namespace kd {
namespace {

using update::ReleaseNotes;
using update::Version;

// Reduces a list to its version texts, so one comparison checks count, order and spelling
// together. A key such as "1.5" comes back as "1.5.0".
QStringList versionsOf(const QList<ReleaseNotes>& releases) {
  QStringList versions;
  for (const ReleaseNotes& release : releases) versions.append(update::versionText(release.version));
  return versions;
}

// The keys stand out of order on purpose, so the order found below has to come from the reader and
// not from the text.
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
  // "about" and "later" drop out because they are no versions, "1.3.0" because its value is a
  // string. This must be an ASSERT, since the checks below index into the list.
  ASSERT_EQ(versionsOf(releases), QStringList({"1.5.0", "1.4.6", "1.4.0"}));

  // A release with only German lines is still listed.
  EXPECT_TRUE(releases[0].notes.isEmpty());
  EXPECT_EQ(releases[0].notesDe, QStringList({"Nur deutsch"}));

  const ReleaseNotes& own = releases[1];
  // The empty text between the two lines is dropped and not kept as a blank line.
  EXPECT_EQ(own.notes, QStringList({"First line", "Second line"}));
  EXPECT_EQ(own.notesDe, QStringList({"Erste Zeile"}));
  // Two highlights are given; the one with text but no title is left out.
  ASSERT_EQ(own.highlights.size(), 1);
  // Only the file name counts, and a picture given as an address is not taken.
  EXPECT_EQ(own.highlights[0].image.fileName, QStringLiteral("1.4.6-languages.jpg"));
  EXPECT_TRUE(own.highlights[0].imageDe.fileName.isEmpty());
  // Three changes are given; the one without a text is dropped. The unknown kind "odd" costs a
  // change nothing but its kind: it is kept and counts as New.
  ASSERT_EQ(own.changes.size(), 2);
  EXPECT_EQ(own.changes[0].kind, update::ChangeKind::Fixed);
  EXPECT_EQ(own.changes[1].kind, update::ChangeKind::New);
}

TEST(ReleaseHistory, KeepsToTheLimitsOfNoteLines) {
  QByteArray json = R"({"1.0.0": {"notes": [)";
  // Twenty lines of 300 letters, each line with its own letter so that no two are equal. The inner
  // parentheses matter: they build a QByteArray first, while adding the comma literal straight to
  // the quote literal would add two pointers and not compile.
  for (int i = 0; i < 20; ++i) json += (i ? "," : "") + ("\"" + QByteArray(300, char('a' + i)) + "\"");
  json += "]}}";
  const QList<ReleaseNotes> releases = update::readReleaseHistory(json);
  ASSERT_EQ(releases.size(), 1);
  // Both limits apply without refusing the release: 20 lines are cut to 12, and a line of 300
  // characters to 200.
  EXPECT_EQ(releases[0].notes.size(), 12);
  EXPECT_EQ(releases[0].notes[0].size(), 200);
}

TEST(ReleaseHistory, ABrokenDocumentGivesAnEmptyHistory) {
  // In turn: no bytes at all, JSON cut off inside a string, an array and a bare string where an
  // object is needed, and two bytes that are not UTF-8 in front of an object. None may give a
  // partial list.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("{\"1.4.6\": {\"notes\": [\"cut"),
                                  QByteArray("[{\"1.4.6\": {}}]"), QByteArray("\"1.4.6\""),
                                  QByteArray("\xff\xfe{}")})
    EXPECT_TRUE(update::readReleaseHistory(bytes).isEmpty()) << bytes.constData();
}

TEST(ReleaseHistory, ReleasesBetweenTakesTheUpperButNotTheLowerBound) {
  QList<ReleaseNotes> releases;
  // Builds 1.4.6 down to 1.4.2, newest first, the order that readReleaseHistory delivers.
  for (int patch = 6; patch >= 2; --patch) releases.append({Version{1, 4, patch}, {}, {}, {}, {}});
  // 1.4.3 stands for the version already installed, so it is left out, while the upper bound 1.4.6
  // is included.
  EXPECT_EQ(versionsOf(update::releasesBetween(releases, {1, 4, 3}, {1, 4, 6})),
            QStringList({"1.4.6", "1.4.5", "1.4.4"}));
  // With equal bounds the excluded lower one wins, so nothing is listed.
  EXPECT_TRUE(update::releasesBetween(releases, {1, 4, 4}, {1, 4, 4}).isEmpty());
}

TEST(ReleaseHistory, TheProgramCarriesNotesForItsOwnVersion) {
  const QList<ReleaseNotes> releases = update::loadReleaseHistory();
  ASSERT_FALSE(releases.isEmpty());
  // Ties the carried history to kVersion: raising the version without adding a newest entry for it
  // fails here.
  EXPECT_EQ(releases[0].version, update::parseVersion(QString::fromLatin1(kVersion)).value());
  // These are the English lines; an entry with German lines alone would not pass.
  EXPECT_FALSE(releases[0].notes.isEmpty());
}

// Builds a manifest with one note line, one highlight and one change of its own. The history
// entries get lines but no highlights or changes, so any highlight in a result must have come from
// the manifest itself. The entries keep the order they are given in.
update::Manifest offerWithHistory(Version version, const QList<std::pair<Version, QStringList>>& history) {
  update::Manifest manifest;
  manifest.version = version;
  manifest.notes = {QStringLiteral("own line")};
  manifest.highlights = {update::Highlight{QStringLiteral("Big"), {}, {}, {}, {}, {}}};
  manifest.changes = {update::Change{update::ChangeKind::Fixed, QStringLiteral("A crash"), {}}};
  for (const auto& [entryVersion, lines] : history) manifest.history.append({entryVersion, lines, {}, {}, {}});
  return manifest;
}

TEST(ReleaseNotes, NotesToShowForAnOffer) {
  // Newer entries take their lines first; a line is shown once.
  const update::Manifest m = offerWithHistory(
      {1, 4, 6}, {{{1, 4, 4}, {"D"}}, {{1, 4, 6}, {"A", "B"}}, {{1, 4, 5}, {"B", "C"}}, {{1, 4, 7}, {"future"}}});
  // 1.4.4 is the lower bound and drops out, 1.4.7 lies above the offered 1.4.6. The two left are
  // sorted although the history is not.
  const QList<ReleaseNotes> shown = update::notesToShow(m, {1, 4, 4});
  ASSERT_EQ(versionsOf(shown), QStringList({"1.4.6", "1.4.5"}));
  // The history covers the offered release, so the manifest's "own line" does not appear.
  EXPECT_EQ(shown[0].notes, QStringList({"A", "B"}));
  // The history entry for 1.4.6 has no highlights or changes; it takes those of the manifest
  // because it is the offered release.
  EXPECT_EQ(shown[0].highlights.size(), 1);
  EXPECT_EQ(shown[0].changes.size(), 1);
  // "B" was already shown under 1.4.6, which leaves "C" here.
  EXPECT_EQ(shown[1].notes, QStringList({"C"}));
  EXPECT_TRUE(shown[1].highlights.isEmpty());
  EXPECT_EQ(update::noteLinesToShow(m, {1, 4, 4}), QStringList({"A", "B", "C"}));

  // Twelve lines at most: ten releases of five lines give 5, 5 and 2.
  QList<std::pair<Version, QStringList>> ten;
  for (int i = 1; i <= 10; ++i) {
    QStringList lines;
    // Lines such as "3-0" and "3-1" are all different, so the cap alone shortens the result and
    // not the removal of repeats.
    for (int j = 0; j < 5; ++j) lines.append(QStringLiteral("%1-%2").arg(i).arg(j));
    ten.append({Version{1, 5, i}, lines});
  }
  const QList<ReleaseNotes> capped = update::notesToShow(offerWithHistory({1, 5, 10}, ten), {1, 5, 0});
  // Releases whose lines no longer fit are left out entirely, so three come back and not ten with
  // empty ones.
  ASSERT_EQ(capped.size(), 3);
  EXPECT_EQ(capped[0].notes.size(), 5);
  EXPECT_EQ(capped[1].notes.size(), 5);
  EXPECT_EQ(capped[2].notes.size(), 2);
  // Versions compare by number: 1.5.10 comes before 1.5.9, which a comparison of texts would turn
  // round.
  EXPECT_EQ(capped[0].version, (Version{1, 5, 10}));

  // Only older history: the manifest's own notes; without those, nothing.
  update::Manifest old = offerWithHistory({1, 4, 6}, {{{1, 4, 4}, {"D"}}});
  const QList<ReleaseNotes> own = update::notesToShow(old, {1, 4, 4});
  ASSERT_EQ(own.size(), 1);
  EXPECT_EQ(own[0].notes, QStringList({"own line"}));
  EXPECT_EQ(own[0].highlights.size(), 1);
  // The highlight and the change are still there, but without note lines they do not bring up an
  // entry.
  old.notes.clear();
  EXPECT_TRUE(update::notesToShow(old, {1, 4, 4}).isEmpty());

  // History between, but not the offered release itself: the manifest's highlights stay out.
  const QList<ReleaseNotes> between = update::notesToShow(offerWithHistory({1, 4, 6}, {{{1, 4, 5}, {"C"}}}), {1, 4, 4});
  ASSERT_EQ(between.size(), 1);
  EXPECT_TRUE(between[0].highlights.isEmpty());
  EXPECT_TRUE(update::hasHighlights(update::notesToShow(m, {1, 4, 4})));
  EXPECT_FALSE(update::hasHighlights(between));
}

// The language must match "de" exactly, including case and without a region. An empty German text
// falls back to the English one.
TEST(ReleaseNotes, GermanOnlyForExactlyDe) {
  EXPECT_EQ(update::localized("E", "G", "de"), QStringLiteral("G"));
  EXPECT_EQ(update::localized("E", "G", "de_DE"), QStringLiteral("E"));
  EXPECT_EQ(update::localized("E", "G", "DE"), QStringLiteral("E"));
  EXPECT_EQ(update::localized("E", "", "de"), QStringLiteral("E"));
}

}  // namespace
}  // namespace kd
