/*
 * Checks how a project and its files are gathered into one folder. planProjectCollection works out
 * which file goes to which relative target, and collectProject then copies the entries and writes
 * a project file that points at the copies. The tests build small projects from real files and
 * compare the targets, the copied bytes and the reopened project. Several use the progress
 * callback to cancel a run or to change the destination while it is going on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "export/ui/files/project_collection.h"
#include "model/io/project_file.h"
#include "model/project.h"
#include "render/effect_catalogue.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"

namespace kd {
namespace {

// An effect of the tests' own, registered by registerLutEffect, so that they do not depend on the
// effects of the application.
const QString kLutEffect = QStringLiteral("test.lutfile");

// The counter gives each call its own folder, even for a repeated name: "names" may become
// collect-names-1 and later collect-names-4.
QString freshFolder(const QString& name) {
  static int counter = 0;
  const QString path = test::scratchDir() + QStringLiteral("/collect-%1-%2").arg(name).arg(++counter);
  QDir().mkpath(path);
  return path;
}

// Returns the absolute path for use in mediaAt, or an empty string if the file could not be
// opened.
QString writeProjectFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(bytes);
  return QFileInfo(path).absoluteFilePath();
}

// An unreadable file gives an empty array, so a comparison with the expected content fails where a
// copy is missing.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The path is not checked, which lets a test add media whose file does not exist.
MediaItem mediaAt(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = QFileInfo(path).fileName();
  item.path = path;
  return item;
}

// A video track with one clip per media item, so that none counts as unused.
void useAll(Project& project) {
  // Call this after the media list is complete, as items added later get no clip. The clips lie
  // end to end at 0, 10, 20 and so on, and clip i uses media item i; the sequence test relies on
  // that to reach a clip by index.
  Track track;
  track.id = QStringLiteral("V1");
  qint64 start = 0;
  for (const MediaItem& item : project.media) {
    Clip clip;
    clip.id = QStringLiteral("c-") + item.id;
    clip.mediaId = item.id;
    clip.start = start;
    clip.duration = 10;
    start += 10;
    track.clips.push_back(clip);
  }
  project.sequence.videoTracks.push_back(track);
}

void registerLutEffect() {
  EffectCatalogue& catalogue = mutableEffectCatalogue();
  // The catalogue is shared by the whole process, so a second call must not register the same id
  // again.
  if (findEffect(catalogue, kLutEffect)) return;
  EffectDefinition definition;
  definition.id = kLutEffect;
  definition.name = QStringLiteral("LUT file");
  definition.parameters.push_back(fileParameter(QStringLiteral("file"), QStringLiteral("File"), QStringLiteral("3D LUT (*.cube)")));
  registerEffect(catalogue, std::move(definition));
}

// Keeps the order of the plan, so the comparisons check the order of the entries as well as the
// names.
std::vector<QString> targets(const CollectPlan& plan) {
  std::vector<QString> out;
  for (const CollectEntry& entry : plan.entries) out.push_back(entry.target);
  return out;
}

TEST(ProjectCollection, NamesClashingFilesAndFoldersApartInLowerCase) {
  const QString root = freshFolder(QStringLiteral("names"));
  Project project;
  project.media.push_back(mediaAt(QStringLiteral("a"), writeProjectFile(root + QStringLiteral("/one/clip.mp4"), "1")));
  project.media.push_back(mediaAt(QStringLiteral("b"), writeProjectFile(root + QStringLiteral("/two/clip.mp4"), "22")));
  project.media.push_back(mediaAt(QStringLiteral("c"), writeProjectFile(root + QStringLiteral("/three/clip.mp4"), "333")));
  project.media.push_back(mediaAt(QStringLiteral("d"), writeProjectFile(root + QStringLiteral("/four/Clip.MP4"), "4444")));
  project.media.push_back(mediaAt(QStringLiteral("e"), writeProjectFile(root + QStringLiteral("/five/a.b.c"), "5")));
  project.media.push_back(mediaAt(QStringLiteral("f"), writeProjectFile(root + QStringLiteral("/six/a.b.c"), "6")));
  project.media.push_back(mediaAt(QStringLiteral("g"), root + QStringLiteral("/one/clip.mp4")));  // same file again
  useAll(project);

  const CollectPlan plan = planProjectCollection(project, false);
  // Names are compared in lower case, so Clip.MP4 is the fourth "clip.mp4" but keeps its own
  // spelling. The number goes before the last dot only: a.b.c becomes "a.b (2).c". The repeated
  // file at the end gets no second entry.
  const std::vector<QString> expected{QStringLiteral("Media/clip.mp4"),     QStringLiteral("Media/clip (2).mp4"),
                                      QStringLiteral("Media/clip (3).mp4"), QStringLiteral("Media/Clip (4).MP4"),
                                      QStringLiteral("Media/a.b.c"),        QStringLiteral("Media/a.b (2).c")};
  EXPECT_EQ(targets(plan), expected);
  // The repeated one-byte file is counted once, so the sum is 12 and not 13.
  EXPECT_EQ(plan.totalBytes, 1 + 2 + 3 + 4 + 1 + 1);
  EXPECT_EQ(plan.unusedCount, 0);

  // These two names differ only in case. Without a number they would land on the same file where
  // the file system ignores case.
  Project pair;
  pair.media.push_back(mediaAt(QStringLiteral("a"), root + QStringLiteral("/one/clip.mp4")));
  pair.media.push_back(mediaAt(QStringLiteral("d"), root + QStringLiteral("/four/Clip.MP4")));
  EXPECT_EQ(targets(planProjectCollection(pair, false)),
            (std::vector<QString>{QStringLiteral("Media/clip.mp4"), QStringLiteral("Media/Clip (2).MP4")}));
  // No clip uses these items. They are counted as unused but are still part of the plan.
  EXPECT_EQ(planProjectCollection(pair, false).unusedCount, 2);
}

// A file named like an image sequence's folder used to get the folder's own path, so the copy failed
// and the whole collection was thrown away.
TEST(ProjectCollection, SequenceFoldersAndFilesShareOneSetOfNames) {
  const QString root = freshFolder(QStringLiteral("sequence"));
  // Frame i is filled with the letter i places after 'a', so shot_0002.png holds ten times 'c',
  // which the check on the copy uses.
  for (int i = 1; i <= 3; ++i)
    writeProjectFile(root + QStringLiteral("/shots/shot_%1.png").arg(i, 4, 10, QLatin1Char('0')), QByteArray(10, char('a' + i)));
  Project project;
  // Only the first frame is named; with imageSequence set, the plan has to find the other two on
  // disk.
  MediaItem frames = mediaAt(QStringLiteral("seq"), root + QStringLiteral("/shots/shot_0001.png"));
  frames.imageSequence = true;
  project.media.push_back(frames);
  // A file without an extension whose name equals the folder made for the sequence. A file and a
  // folder cannot share a path, so this one has to become "shot_0001 (2)".
  project.media.push_back(mediaAt(QStringLiteral("plain"), writeProjectFile(root + QStringLiteral("/other/shot_0001"), "plain")));
  const QString lut = writeProjectFile(root + QStringLiteral("/looks/warm.cube"), "LUT_3D_SIZE 2\n");
  useAll(project);
  registerLutEffect();
  EffectInstance effect;
  effect.id = QStringLiteral("fx1");
  effect.type = kLutEffect;
  effect.strings[QStringLiteral("file")] = lut;
  project.sequence.videoTracks[0].clips[0].effects.push_back(effect);
  project.sequence.videoTracks[0].clips[1].effects.push_back(effect);  // the same LUT once

  const CollectPlan plan = planProjectCollection(project, false);
  const std::vector<QString> expected{
      QStringLiteral("Media/shot_0001/shot_0001.png"), QStringLiteral("Media/shot_0001/shot_0002.png"),
      QStringLiteral("Media/shot_0001/shot_0003.png"), QStringLiteral("Media/shot_0001 (2)"),
      QStringLiteral("LUTs/warm.cube")};
  EXPECT_EQ(targets(plan), expected);
  // The three frames and the plain file make 4 media files. With the LUT, which two clips use but
  // which is copied once, that gives the 5 copies checked below.
  EXPECT_TRUE(describeCollectPlan(plan).startsWith(QStringLiteral("4 media files, 1 LUT \u00b7 ")));

  // Only the parent exists; the destination itself is made by the run.
  const QString destination = freshFolder(QStringLiteral("sequence-out")) + QStringLiteral("/Collected");
  // The progress callback is optional, so an empty one is passed.
  const CollectResult result = collectProject(project, plan, destination, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.copiedCount, 5);
  EXPECT_EQ(readFile(destination + QStringLiteral("/Media/shot_0001 (2)")), QByteArray("plain"));
  EXPECT_EQ(readFile(destination + QStringLiteral("/Media/shot_0001/shot_0002.png")), QByteArray(10, 'c'));
  EXPECT_TRUE(QFileInfo(destination + QStringLiteral("/LUTs/warm.cube")).isFile());
}

TEST(ProjectCollection, WritesAProjectThatReopensInsideTheDestination) {
  const QString root = freshFolder(QStringLiteral("reopen"));
  Project project;
  project.media.push_back(mediaAt(QStringLiteral("a"), writeProjectFile(root + QStringLiteral("/a/clip.mp4"), "first")));
  project.media.push_back(mediaAt(QStringLiteral("b"), writeProjectFile(root + QStringLiteral("/b/clip.mp4"), "second")));
  MediaItem proxied = mediaAt(QStringLiteral("c"), writeProjectFile(root + QStringLiteral("/c/talk.mov"), "third"));
  // A proxy is set so that the test can show it being dropped: the plan below leaves proxies out,
  // and the written project must then not refer to one.
  proxied.proxyPath = writeProjectFile(root + QStringLiteral("/proxies/talk.mp4"), "proxy");
  proxied.proxyHeight = 540;
  project.media.push_back(proxied);
  project.media.push_back(mediaAt(QStringLiteral("gone"), root + QStringLiteral("/nowhere/lost.mp4")));
  useAll(project);

  const CollectPlan plan = planProjectCollection(project, false);
  EXPECT_EQ(plan.missingCount, 1);
  // Two levels are missing here, "deep" and the folder in it, and both have to be created.
  const QString destination = freshFolder(QStringLiteral("reopen-out")) + QStringLiteral("/deep/Trip (collected)");
  const CollectResult result = collectProject(project, plan, destination, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_TRUE(result.message.startsWith(QStringLiteral("Collected 3 files ("))) << result.message.toStdString();
  EXPECT_TRUE(result.message.endsWith(QStringLiteral("relink it in the collected project."))) << result.message.toStdString();
  EXPECT_EQ(result.projectPath, projectFilePath(destination));

  const ProjectLoadResult reopened = loadProjectFile(result.projectPath);
  ASSERT_TRUE(reopened.ok) << reopened.error.toStdString();
  ASSERT_EQ(reopened.project.media.size(), 4u);
  // canonicalFilePath() resolves links and is empty for a file that does not exist, so the prefix
  // check below also proves that the copy is there. The trailing slash keeps a sibling folder with
  // a longer name from matching.
  const QString inside = QFileInfo(destination).canonicalFilePath() + QLatin1Char('/');
  // Leaves out the fourth item, whose file is missing and so cannot be inside the destination.
  for (int i = 0; i < 3; ++i) {
    const MediaItem& item = reopened.project.media[static_cast<std::size_t>(i)];
    EXPECT_TRUE(QFileInfo(item.path).canonicalFilePath().startsWith(inside)) << item.path.toStdString();
    EXPECT_TRUE(item.proxyPath.isEmpty());
    EXPECT_EQ(item.proxyHeight, 0);
  }
  EXPECT_EQ(readFile(reopened.project.media[1].path), QByteArray("second"));
  // The missing item stays in the project under its file name, so that it can be relinked.
  EXPECT_EQ(QFileInfo(reopened.project.media[3].path).fileName(), QStringLiteral("lost.mp4"));
  // The complete listing shows that no temporary file and no empty Proxies or LUTs folder is left
  // behind.
  EXPECT_EQ(QDir(destination).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("Media"), QStringLiteral("project.json")}));
  EXPECT_EQ(readFile(root + QStringLiteral("/a/clip.mp4")), QByteArray("first"));  // sources untouched

  const CollectPlan withProxies = planProjectCollection(project, true);
  // The three media files that exist take entries 0 to 2 and the proxy follows. The missing file
  // has no entry.
  EXPECT_EQ(withProxies.entries[3].target, QStringLiteral("Proxies/talk.mp4"));
  EXPECT_NE(describeCollectPlan(withProxies).indexOf(QStringLiteral(", 1 proxy file")), -1);
}

TEST(ProjectCollection, CancelRemovesOnlyWhatTheRunMade) {
  const QString root = freshFolder(QStringLiteral("cancel"));
  Project project;
  project.media.push_back(mediaAt(QStringLiteral("big"), writeProjectFile(root + QStringLiteral("/big.mp4"), QByteArray(5 * 1024 * 1024, 'b'))));
  project.media.push_back(mediaAt(QStringLiteral("small"), writeProjectFile(root + QStringLiteral("/small.mp4"), "s")));
  useAll(project);
  const CollectPlan plan = planProjectCollection(project, false);

  // A new destination goes away whole.
  const QString fresh = freshFolder(QStringLiteral("cancel-out")) + QStringLiteral("/New");
  int calls = 0;
  // Returning false cancels the run, here once 4 MiB are done.
  CollectResult result = collectProject(project, plan, fresh, [&calls](qint64 done, qint64) {
    ++calls;
    return done < 4 * 1024 * 1024;
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.ok);
  // One call means that the first report already stood at 4 MiB or more, and that the callback was
  // not asked again after it returned false.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(result.message, QStringLiteral("Collect cancelled. Nothing was kept in the destination."));
  EXPECT_FALSE(QFileInfo::exists(fresh));
  // The clean-up stops at the destination: the parent folder was there before the run and stays.
  EXPECT_TRUE(QFileInfo(QFileInfo(fresh).absolutePath()).isDir());

  // A link planted in Media/ during the run is neither followed nor its target emptied; an existing
  // empty destination stays.
  const QString userFiles = freshFolder(QStringLiteral("user-files"));
  writeProjectFile(userFiles + QStringLiteral("/precious.txt"), "keep me");
  const QString existing = freshFolder(QStringLiteral("cancel-existing"));
  result = collectProject(project, plan, existing, [&](qint64, qint64) {
    // The callback runs while the copy is under way, so the link appears between the creation of
    // Media/ and the clean-up. Deleting through it would empty userFiles.
    QFile::link(userFiles, existing + QStringLiteral("/Media/planted"));
    return false;
  });
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(readFile(userFiles + QStringLiteral("/precious.txt")), QByteArray("keep me"));
  EXPECT_TRUE(QFileInfo(existing).isDir());
  // The file that was being copied is removed too, so no partial copy stays behind in a folder
  // that is kept.
  EXPECT_FALSE(QFileInfo::exists(existing + QStringLiteral("/Media/big.mp4")));
  EXPECT_FALSE(QFileInfo::exists(existing + QStringLiteral("/project.json")));
}

TEST(ProjectCollection, AFilePlantedAtATargetIsNeverWrittenThrough) {
  const QString root = freshFolder(QStringLiteral("planted"));
  Project project;
  project.media.push_back(mediaAt(QStringLiteral("a"), writeProjectFile(root + QStringLiteral("/a.mp4"), "aaaa")));
  project.media.push_back(mediaAt(QStringLiteral("b"), writeProjectFile(root + QStringLiteral("/b.mp4"), "bbbb")));
  const CollectPlan plan = planProjectCollection(project, false);
  const QString destination = freshFolder(QStringLiteral("planted-out")) + QStringLiteral("/Out");
  const QString victim = writeProjectFile(root + QStringLiteral("/victim.txt"), "victim");
  const CollectResult result = collectProject(project, plan, destination, [&](qint64, qint64) {
    // Placed while the run is still on a.mp4, so the name is taken by the time b.mp4 is due. Later
    // calls try again and fail, which does no harm. Opening the target for writing would follow
    // the link and replace the victim's content.
    QFile::link(victim, destination + QStringLiteral("/Media/b.mp4"));
    return true;
  });
  EXPECT_FALSE(result.ok);
  // This is a failure and not a cancel, since the callback returned true throughout.
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.message.startsWith(QStringLiteral("Could not copy "))) << result.message.toStdString();
  EXPECT_EQ(readFile(victim), QByteArray("victim"));
}

TEST(ProjectCollection, DestinationCheck) {
  CollectPlan plan;
  plan.totalBytes = 10 * 1024 * 1024;
  // Blanks alone count as no folder at all.
  EXPECT_EQ(checkCollectDestination(plan, QStringLiteral("   ")), QStringLiteral("Choose a destination folder."));

  const QString hidden = freshFolder(QStringLiteral("hidden"));
  writeProjectFile(hidden + QStringLiteral("/.hidden"), "");
  EXPECT_EQ(checkCollectDestination(plan, hidden),
            QStringLiteral("The destination folder is not empty. Choose a new or empty folder so nothing is overwritten."));

  const QString base = freshFolder(QStringLiteral("space"));
  QString measured;
  qint64 available = 0;
  // The probe stands in for the real volume and notes which path it was asked about. It holds
  // references to locals, so the loop can change the free space, and it has to be taken out before
  // the test ends.
  setCollectVolumeProbe([&](const QString& path) {
    measured = path;
    return CollectVolume{available, QStringLiteral("/vol")};
  });
  struct Case {
    qint64 available;
    bool passes;
  };
  // The plan needs its 10 MiB plus a reserve of 1 MiB: exactly 11 MiB passes and one byte less
  // does not. -1 stands for an unknown amount and must not block the run.
  for (const Case& c : {Case{plan.totalBytes + 1024 * 1024, true}, Case{plan.totalBytes + 1024 * 1024 - 1, false},
                        Case{-1, true}}) {
    available = c.available;
    const QString error = checkCollectDestination(plan, base + QStringLiteral("/a/b/c"));
    EXPECT_EQ(error.isEmpty(), c.passes) << error.toStdString();
    if (!c.passes) {
      EXPECT_TRUE(error.startsWith(QStringLiteral("Not enough free space: "))) << error.toStdString();
    }
  }
  // a/b/c does not exist, so the space is measured at the nearest folder that does, which is base.
  EXPECT_EQ(measured, QFileInfo(base).absoluteFilePath());
  setCollectVolumeProbe({});
}

TEST(ProjectCollection, UnusualSourcesAreListed) {
  const QString project = freshFolder(QStringLiteral("unusual"));
  const QString outside = freshFolder(QStringLiteral("unusual-outside"));
  Project p;
  // The three sources differ in one respect each: a media file inside the project folder, a file
  // there without a media extension, and a media file outside it. The upper-case .MP3 must still
  // count as media.
  p.media.push_back(mediaAt(QStringLiteral("in"), writeProjectFile(project + QStringLiteral("/media/clip.mp4"), "1")));
  p.media.push_back(mediaAt(QStringLiteral("key"), writeProjectFile(project + QStringLiteral("/id_ed25519"), "2")));
  p.media.push_back(mediaAt(QStringLiteral("out"), writeProjectFile(outside + QStringLiteral("/song.MP3"), "3")));
  const CollectPlan plan = planProjectCollection(p, false);
  EXPECT_EQ(unusualCollectSources(plan, project), (QStringList{p.media[1].path, p.media[2].path}));
  // Without a project folder nothing can be outside it, so song.MP3 drops out and only the file
  // that does not look like media is left.
  EXPECT_EQ(unusualCollectSources(plan, QString()), QStringList{p.media[1].path});
}

}  // namespace
}  // namespace kd
