// The document's open, save and missing-media refresh on real project folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "io_fixture.h"
#include "model/document/project_document.h"
#include "model/io/project_file.h"

namespace kd {
namespace {

// Records the document's signals in the order they arrive.
struct SignalOrder {
  // Each of the seven connected signals adds its name here, so an empty list proves that none of
  // them fired. The other two lists keep the arguments of modifiedChanged and saved.
  QStringList names;
  QList<bool> modified;
  QStringList savedFiles;

  // The lambdas hold a pointer to this recorder and the connections have no receiver object, so
  // the recorder must stay at its address while the document can emit. Tests create it after their
  // setup steps, whose signals would otherwise be counted.
  explicit SignalOrder(ProjectDocument& d) {
    QObject::connect(&d, &ProjectDocument::projectReset, [this] { names << "projectReset"; });
    QObject::connect(&d, &ProjectDocument::mediaChanged, [this] { names << "mediaChanged"; });
    QObject::connect(&d, &ProjectDocument::sequenceChanged, [this] { names << "sequenceChanged"; });
    QObject::connect(&d, &ProjectDocument::selectionChanged, [this] { names << "selectionChanged"; });
    QObject::connect(&d, &ProjectDocument::historyChanged, [this] { names << "historyChanged"; });
    QObject::connect(&d, &ProjectDocument::modifiedChanged, [this](bool m) {
      names << "modifiedChanged";
      modified << m;
    });
    QObject::connect(&d, &ProjectDocument::saved, [this](const QString& f) {
      names << "saved";
      savedFiles << f;
    });
  }
};

// The id doubles as the name; whether a file exists at the path is up to the test.
MediaItem mediaAt(const QString& id, const QString& path) {
  MediaItem m;
  m.id = id;
  m.name = id;
  m.path = path;
  return m;
}

Clip clipOf(const QString& id, ClipKind kind, qint64 start, const QString& compound = QString()) {
  Clip c;
  c.id = id;
  c.name = id;
  c.kind = kind;
  c.start = start;
  c.duration = 30;
  c.compound = compound;
  // Only media clips refer to media, and "m" must match the item nestedProject adds, or the track
  // reader would remove the clip on loading.
  if (kind == ClipKind::Media) c.mediaId = QStringLiteral("m");
  return c;
}

// Main timeline with compound clip c1 playing n1, whose compound clip c2 plays n2.
Project nestedProject(const QString& mediaPath) {
  Project p = makeNewProject();
  // Deliberately different from any folder name, so a test can tell that opening replaces the
  // stored name.
  p.name = QStringLiteral("Name in the file");
  p.media = {mediaAt(QStringLiteral("m"), mediaPath)};
  // Sequences are built from the inside out because each is copied into its parent's compounds; a
  // change to n2 after n1 has taken it would not reach the project.
  Sequence n2;
  n2.id = QStringLiteral("n2");
  n2.videoTracks.emplace_back(TrackKind::Video, 0);
  n2.videoTracks[0].clips = {clipOf(QStringLiteral("deep"), ClipKind::Media, 0)};
  n2.audioTracks.emplace_back(TrackKind::Audio, 0);
  Sequence n1;
  n1.id = QStringLiteral("n1");
  n1.videoTracks.emplace_back(TrackKind::Video, 0);
  n1.videoTracks[0].clips = {clipOf(QStringLiteral("c2"), ClipKind::Compound, 0, QStringLiteral("n2"))};
  n1.audioTracks.emplace_back(TrackKind::Audio, 0);
  n1.compounds = {n2};
  p.sequence.videoTracks[0].clips = {
      clipOf(QStringLiteral("c1"), ClipKind::Compound, 0, QStringLiteral("n1"))};
  // n1 belongs to the main sequence and n2 to n1, so each compound clip finds its sequence in the
  // compounds of the timeline it lies on.
  p.sequence.compounds = {n1};
  return p;
}

TEST(DocumentFilesTest, OpenNamesTheProjectAfterItsFolderAndAnnouncesACleanReset) {
  const QString folder = test::freshDir(QStringLiteral("Holiday"));
  ASSERT_TRUE(test::writeBytes(folder + QStringLiteral("/m.mp4"), "m"));
  ASSERT_TRUE(
      saveProjectFile(nestedProject(folder + QStringLiteral("/m.mp4")), projectFilePath(folder), nullptr));

  // Opening accepts the project folder or the project file inside it, and both must lead to the
  // same state.
  for (const QString& path : {folder, projectFilePath(folder)}) {
    SCOPED_TRACE(path.toStdString());
    ProjectDocument doc;
    ASSERT_FALSE(doc.isModified());
    SignalOrder order(doc);
    const quint64 revision = doc.revision();
    const ProjectLoadResult r = doc.open(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The expected name is taken from the folder on disk, since freshDir adds a suffix to the name
    // it is given.
    EXPECT_EQ(doc.project().name, QFileInfo(folder).fileName());
    EXPECT_EQ(doc.folderPath(), folder);
    EXPECT_EQ(doc.displayName(), QFileInfo(folder).fileName());
    EXPECT_FALSE(doc.isModified());
    // One open raises the revision by one, although it sends six signals.
    EXPECT_EQ(doc.revision(), revision + 1);
    EXPECT_EQ(doc.sequence(), r.project.sequence);
    // The order is part of the contract: the reset comes first and the modified state last.
    // modifiedChanged is sent with false even though the document was already unmodified.
    EXPECT_EQ(order.names, (QStringList{"projectReset", "mediaChanged", "sequenceChanged", "selectionChanged",
                                        "historyChanged", "modifiedChanged"}));
    EXPECT_EQ(order.modified, QList<bool>{false});
  }
}

TEST(DocumentFilesTest, FailedOpenLeavesTheDocumentAlone) {
  ProjectDocument doc;
  // An unsaved edit gives the document something to lose; an empty one could not show whether a
  // failed open had reset it.
  ASSERT_TRUE(doc.edit(QStringLiteral("Add"), [](Sequence& s) {
    s.videoTracks[0].clips.push_back(clipOf(QStringLiteral("t"), ClipKind::Text, 0));
    return true;
  }));
  // This is a copy, so later changes to the document cannot alter what it is compared with.
  const Sequence before = doc.sequence();
  SignalOrder order(doc);
  const QString folder = test::freshDir(QStringLiteral("broken"));
  ASSERT_TRUE(test::writeBytes(projectFilePath(folder), "{ not json"));
  const ProjectLoadResult r = doc.open(folder);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith(QStringLiteral("The project file ")));
  EXPECT_TRUE(order.names.isEmpty());
  EXPECT_EQ(doc.sequence(), before);
  EXPECT_TRUE(doc.isModified());
  EXPECT_TRUE(doc.folderPath().isEmpty());
}

TEST(DocumentFilesTest, FailedSavesChangeNothing) {
  ProjectDocument doc;
  ASSERT_TRUE(doc.edit(QStringLiteral("Add"), [](Sequence& s) {
    s.videoTracks[0].clips.push_back(clipOf(QStringLiteral("t"), ClipKind::Text, 0));
    return true;
  }));
  SignalOrder order(doc);
  QString error;
  // The document has no folder yet, and an empty target is refused with its own message.
  EXPECT_FALSE(doc.save(QString(), &error));
  EXPECT_EQ(error, "No project folder was specified.");

  // An ordinary file stands where a parent folder is needed, so creating the project folder fails
  // whatever the user's permissions are.
  const QString blocker = test::freshDir(QStringLiteral("blocked")) + QStringLiteral("/file");
  ASSERT_TRUE(test::writeBytes(blocker, "x"));
  EXPECT_FALSE(doc.save(blocker + QStringLiteral("/project"), &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Kadrelino could not create the project folder: ")));
  // The error pointer is optional; a failing save must cope with null.
  EXPECT_FALSE(doc.save(blocker + QStringLiteral("/project"), nullptr));
  EXPECT_TRUE(order.names.isEmpty());
  EXPECT_TRUE(doc.isModified());
  EXPECT_TRUE(doc.folderPath().isEmpty());
  // A save normally takes the name of its target folder, so the unchanged name shows that a failed
  // one leaves no trace there either.
  EXPECT_EQ(doc.project().name, "Untitled");
}

TEST(DocumentFilesTest, SavingInsideTwoCompoundLevelsWritesTheWholeTimeline) {
  const QString source = test::freshDir(QStringLiteral("source"));
  ASSERT_TRUE(test::writeBytes(source + QStringLiteral("/m.mp4"), "m"));
  ASSERT_TRUE(
      saveProjectFile(nestedProject(source + QStringLiteral("/m.mp4")), projectFilePath(source), nullptr));
  ProjectDocument doc;
  ASSERT_TRUE(doc.open(source).ok);
  // c1 is looked up on the main timeline and c2 inside n1, so the order matters. Afterwards the
  // edit works on n2, where the only clip is "deep", and moves it from frame 0 to 12.
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("c1")));
  ASSERT_TRUE(doc.enterCompound(QStringLiteral("c2")));
  ASSERT_TRUE(doc.edit(QStringLiteral("Move"), [](Sequence& s) {
    s.videoTracks[0].clips[0].start = 12;
    return true;
  }));
  ASSERT_TRUE(doc.isModified());

  const QString target = test::freshDir(QStringLiteral("Saved As"));
  SignalOrder order(doc);
  QString error;
  ASSERT_TRUE(doc.save(target, &error)) << error.toStdString();
  EXPECT_FALSE(doc.isModified());
  // Saving does not leave the compounds: the user stays two levels deep, while the file still
  // receives the timeline from the top.
  EXPECT_EQ(doc.compoundLevels().size(), 2u);
  EXPECT_EQ(doc.folderPath(), target);
  // freshDir appends a suffix that starts with a dash, so the expected name is "Saved As" plus
  // everything from the last dash in the path.
  EXPECT_EQ(doc.project().name, "Saved As" + target.mid(target.lastIndexOf(QLatin1Char('-'))));
  EXPECT_EQ(order.savedFiles, QStringList{projectFilePath(target)});
  // saved arrives after the other signals, when the folder, name and modified state are already up
  // to date.
  EXPECT_EQ(order.names.last(), "saved");

  const ProjectLoadResult r = loadProjectFile(projectFilePath(target));
  ASSERT_TRUE(r.ok);
  // The file is compared with wholeProject and not with the open sequence, which at this point is
  // only n2.
  EXPECT_EQ(r.project.sequence, doc.wholeProject().sequence);
  // Follows n1 and then n2 down to the moved clip, proving that the innermost edit was carried up
  // into the saved timeline.
  const Sequence& n2 = r.project.sequence.compounds.at(0).compounds.at(0);
  EXPECT_EQ(n2.videoTracks.at(0).clips.at(0).start, 12);
}

TEST(DocumentFilesTest, RefreshMissingMediaFlagsDeletedFilesOnly) {
  const QString folder = test::freshDir(QStringLiteral("refresh"));
  const QString media = folder + QStringLiteral("/m.mp4");
  ASSERT_TRUE(test::writeBytes(media, "m"));
  ASSERT_TRUE(saveProjectFile(nestedProject(media), projectFilePath(folder), nullptr));
  ProjectDocument doc;
  ASSERT_TRUE(doc.open(folder).ok);
  ASSERT_FALSE(doc.project().media.at(0).missing);
  // Deleted only after opening, so the document still takes the file for present until it is told
  // to look again.
  ASSERT_TRUE(QFile::remove(media));
  SignalOrder order(doc);
  const quint64 revision = doc.revision();
  doc.refreshMissingMedia();
  EXPECT_TRUE(doc.project().media.at(0).missing);
  EXPECT_EQ(order.names, QStringList{"mediaChanged"});
  // The revision rises because something visible changed, yet the document stays unmodified: a
  // file vanishing from disk is not an edit that needs saving.
  EXPECT_EQ(doc.revision(), revision + 1);
  EXPECT_FALSE(doc.isModified());
}

}  // namespace
}  // namespace kd
