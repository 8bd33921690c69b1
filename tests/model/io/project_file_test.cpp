// The project folder, atomic saving with its failure texts, loading with its refusals, media paths
// after a moved folder and missing media.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>

#include "io_fixture.h"
#include "model/io/atomic_file.h"
#include "model/io/project_file.h"
#include "model/io/sequence_json.h"
#include "model/new_id.h"

namespace kd {
namespace {

// Hidden files are listed too, so a leftover temporary file whose name starts with a dot would
// fail the comparison. Sorting by name makes the list comparable.
QStringList filesIn(const QString& dir) {
  return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

MediaItem mediaAt(const QString& id, const QString& path) {
  MediaItem m;
  m.id = id;
  m.name = id;
  m.path = path;
  return m;
}

TEST(ProjectFolderTest, PathFunctions) {
  const QString p = test::freshDir(QStringLiteral("p"));
  // Neither project.json nor "new" exists here, and both give their parent, while the existing
  // folder on the next line gives itself.
  EXPECT_EQ(projectFolderOf(p + QStringLiteral("/project.json")), p);
  EXPECT_EQ(projectFolderOf(p), p);
  EXPECT_EQ(projectFolderOf(p + QStringLiteral("/new")), p);
  EXPECT_EQ(projectFilePath(QStringLiteral("/p")), "/p/project.json");
  EXPECT_EQ(autosaveDir(QStringLiteral("/p")), "/p/autosave");
  EXPECT_EQ(exportsDir(QStringLiteral("/p")), "/p/exports");
  EXPECT_EQ(sessionLockPath(QStringLiteral("/p")), "/p/.kadrelino-session.lock");
}

TEST(SaveProjectFileTest, CreatesMissingFoldersAndWritesSortedIndentedJson) {
  const QString root = test::freshDir(QStringLiteral("save"));
  const QString file = root + QStringLiteral("/b/c/project.json");
  // A marker text: a successful save must leave the caller's error string as it was.
  QString error = QStringLiteral("untouched");
  ASSERT_TRUE(saveProjectFile(makeNewProject(), file, &error));
  EXPECT_EQ(error, "untouched");
  const QByteArray text = test::readBytes(file);
  // The keys are sorted, so "application" comes first, and the indent is four spaces.
  // withoutSaveTime below depends on the same layout.
  EXPECT_TRUE(text.startsWith("{\n    \"application\""));
  // The exact list shows that the save leaves no temporary file beside the project.
  EXPECT_EQ(filesIn(root + QStringLiteral("/b/c")), QStringList{"project.json"});
  const ProjectLoadResult r = loadProjectFile(file);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.formatVersion, 2);
}

TEST(SaveProjectFileTest, FailuresKeepThePreviousFileAndReportTheirText) {
  const QString root = test::freshDir(QStringLiteral("fail"));
  // A regular file stands where a parent folder is needed, so "blocker/sub" cannot be created and
  // the save stops before any writing.
  ASSERT_TRUE(test::writeBytes(root + QStringLiteral("/blocker"), "a file"));
  QString error;
  EXPECT_FALSE(saveProjectFile(Project{}, root + QStringLiteral("/blocker/sub/project.json"), &error));
  EXPECT_EQ(error, QStringLiteral("Kadrelino could not create the project folder: %1")
                       .arg(QDir::toNativeSeparators(root + QStringLiteral("/blocker/sub"))));
  // The error pointer is optional: the same failure with nullptr has to return false without
  // writing through it.
  EXPECT_FALSE(saveProjectFile(Project{}, root + QStringLiteral("/blocker/sub/project.json"), nullptr));

  // Here the parent folder can be created, but the target name is taken by a folder. That gets
  // past the first failure and reaches the one for writing the file.
  ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/folder/project.json")));
  EXPECT_FALSE(saveProjectFile(Project{}, root + QStringLiteral("/folder/project.json"), &error));
  EXPECT_TRUE(error.startsWith(QStringLiteral("Kadrelino could not write the project file ")));
}

// The file-size limit makes the write come up short, as a full disk would.
TEST(SaveProjectFileTest, ShortWriteKeepsTheOldFileByteForByte) {
  const QString dir = test::freshDir(QStringLiteral("short"));
  const QString file = projectFilePath(dir);
  ASSERT_TRUE(saveProjectFile(makeNewProject(), file, nullptr));
  // Kept as bytes rather than as a loaded project, so even a change of the save time would count
  // as damage.
  const QByteArray before = test::readBytes(file);

  Project big = makeNewProject();
  // The name alone takes 200000 bytes, far above the 65536 allowed below, so the new text cannot
  // fit however the rest is written.
  big.name = QString(200000, QLatin1Char('x'));
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write returns an error that the save can report.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered; an unprivileged process may raise it again up to the unchanged
  // hard limit.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  QString error;
  const bool saved = saveProjectFile(big, file, &error);
  // The limit and the handler belong to the whole process, so they are put back before the checks.
  // The result waits in saved until then.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  const QString native = QDir::toNativeSeparators(file);
  // The system's own reason stands between the two fixed parts and varies, so only the beginning
  // and the end are compared.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Writing %1 failed: ").arg(native))) << error.toStdString();
  EXPECT_TRUE(error.endsWith(QStringLiteral(". The previous version was kept.")));
  EXPECT_EQ(test::readBytes(file), before);
  // The partly written temporary file has to be gone as well.
  EXPECT_EQ(filesIn(dir), QStringList{"project.json"});
}

TEST(SaveProjectFileTest, FailedCommitKeepsTheOldFile) {
  const QString root = test::freshDir(QStringLiteral("commit"));
  const QString dir = root + QStringLiteral("/p%2");  // a "%2" in the path must survive the message
  const QString file = projectFilePath(dir);
  ASSERT_TRUE(saveProjectFile(makeNewProject(), file, nullptr));
  const QByteArray before = test::readBytes(file);
  // Moving the folder away between writing and renaming makes the rename fail.
  detail::setBeforeCommitHookForTesting([&] { QDir().rename(dir, root + QStringLiteral("/away")); });
  QString error;
  // The hook runs inside this call, after the new content is written and before it takes the old
  // file's place, so only the last step fails.
  const bool saved = saveProjectFile(makeNewProject(), file, &error);
  // The hook is global and captures local variables by reference; left in place, it would run in
  // later saves with references to variables that no longer exist.
  detail::setBeforeCommitHookForTesting({});
  // The checks below read through the original path, so the folder has to be back first.
  ASSERT_TRUE(QDir().rename(root + QStringLiteral("/away"), dir));
  EXPECT_FALSE(saved);
  // The folder name contains "%2". If the path were filled in first and the reason by a second arg
  // call, the reason would land inside the path and this beginning would not match.
  EXPECT_TRUE(error.startsWith(QStringLiteral("Saving %1 failed while replacing the previous version: ")
                                   .arg(QDir::toNativeSeparators(file))))
      << error.toStdString();
  EXPECT_EQ(test::readBytes(file), before);
  EXPECT_EQ(filesIn(dir), QStringList{"project.json"});
}

TEST(LoadProjectFileTest, RefusalsGiveTheirTextsAndTheEmptyProject) {
  const QString dir = test::freshDir(QStringLiteral("load"));
  const auto native = [&](const char* name) {
    return QDir::toNativeSeparators(dir + QLatin1Char('/') + name);
  };
  test::writeBytes(dir + QStringLiteral("/empty.json"), "");
  test::writeBytes(dir + QStringLiteral("/array.json"), "[]");
  test::writeBytes(dir + QStringLiteral("/broken.json"), "{\"format\": ");
  QDir().mkpath(dir + QStringLiteral("/folder.json"));
  // Opening a pipe for reading normally blocks until a writer appears, and none does here. The
  // loader must find out the file type first, or the test would hang.
  ASSERT_EQ(mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo.json")).constData(), 0600), 0);

  struct Case {
    const char* name;
    QString error;  // exact, or a prefix when it ends with "*"
  };
  const QString notProject =
      QStringLiteral("This file is not a Kadrelino project (missing \"format\": \"KadrelinoProject\").");
  // Each entry stops the loader at a different stage: not found, not a regular file, not valid
  // JSON, or valid JSON that is no project. An empty array parses well, so it gets as far as the
  // format check.
  const Case cases[] = {
      {"missing.json", QStringLiteral("Project file not found: %1").arg(native("missing.json"))},
      {"folder.json",
       QStringLiteral("Kadrelino could not open %1: It is a folder.").arg(native("folder.json"))},
      {"fifo.json",
       QStringLiteral("Kadrelino could not open %1: It is not a regular file.").arg(native("fifo.json"))},
      {"empty.json",
       QStringLiteral("The project file %1 is damaged (JSON error at byte 0: *").arg(native("empty.json"))},
      {"broken.json",
       QStringLiteral("The project file %1 is damaged (JSON error at byte *").arg(native("broken.json"))},
      {"array.json", notProject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProjectLoadResult r = loadProjectFile(dir + QLatin1Char('/') + QLatin1String(c.name));
    EXPECT_FALSE(r.ok);
    // The star marks texts that end in the JSON parser's own message; chopped(1) drops it and
    // leaves the fixed part to compare.
    if (c.error.endsWith(QLatin1Char('*')))
      EXPECT_TRUE(r.error.startsWith(c.error.chopped(1))) << r.error.toStdString();
    else
      EXPECT_EQ(r.error, c.error);
    // A refused file must leave nothing behind: version 0, the default name and no tracks.
    EXPECT_EQ(r.formatVersion, 0);
    EXPECT_EQ(r.project.name, "Untitled");
    EXPECT_TRUE(r.project.sequence.videoTracks.empty());
  }
}

TEST(LoadProjectFileTest, TooLargeFilesAreRefusedBeforeReading) {
  const QString file = test::freshDir(QStringLiteral("large")) + QStringLiteral("/project.json");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_TRUE(f.resize(kMaxProjectFileBytes + 1));  // sparse: costs no disk space
  f.close();
  const ProjectLoadResult r = loadProjectFile(file);
  EXPECT_FALSE(r.ok);
  // The file is one byte over the limit, which still shows as 512 in whole megabytes, so both
  // numbers agree. Its content reads as zero bytes, so parsing it first would give the text for a
  // damaged file instead.
  EXPECT_EQ(r.error, QStringLiteral("The project file %1 is too large to open (512 MB; at most 512 MB).")
                         .arg(QDir::toNativeSeparators(file)));
}

TEST(MediaPathsTest, MovedFolderFindsItsMediaByRelativePath) {
  const QString root = test::freshDir(QStringLiteral("moved"));
  const QString old = root + QStringLiteral("/old");
  ASSERT_TRUE(test::writeBytes(old + QStringLiteral("/media/a.mp4"), "a"));
  ASSERT_TRUE(test::writeBytes(root + QStringLiteral("/beside.mp4"), "b"));
  Project p = makeNewProject();
  // One file inside the project folder, one beside it and one that never exists.
  p.media = {mediaAt(QStringLiteral("a"), old + QStringLiteral("/media/a.mp4")),
             mediaAt(QStringLiteral("b"), root + QStringLiteral("/beside.mp4")),
             mediaAt(QStringLiteral("gone"), old + QStringLiteral("/gone.mp4"))};
  ASSERT_TRUE(saveProjectFile(p, projectFilePath(old), nullptr));
  const QJsonArray media =
      QJsonDocument::fromJson(test::readBytes(projectFilePath(old))).object().value("media").toArray();
  EXPECT_EQ(media.at(0).toObject().value("relativePath").toString(), "media/a.mp4");
  EXPECT_EQ(media.at(1).toObject().value("relativePath").toString(), "../beside.mp4");

  const QString moved = root + QStringLiteral("/new");
  // This moves the project file and media/a.mp4 together, while beside.mp4 stays in root.
  ASSERT_TRUE(QDir().rename(old, moved));
  const ProjectLoadResult r = loadProjectFile(projectFilePath(moved));
  ASSERT_TRUE(r.ok);
  // The saved absolute path no longer exists, so "media/a.mp4" is resolved from the folder the
  // project file is in now.
  EXPECT_EQ(r.project.media[0].path, moved + QStringLiteral("/media/a.mp4"));
  EXPECT_FALSE(r.project.media[0].missing);
  EXPECT_EQ(r.project.media[1].path, root + QStringLiteral("/beside.mp4"));
  // With nothing found at either place, the item keeps its saved absolute path and is not pointed
  // into the new folder.
  EXPECT_EQ(r.project.media[2].path, old + QStringLiteral("/gone.mp4"));
  EXPECT_TRUE(r.project.media[2].missing);
  EXPECT_EQ(r.missingMedia, QStringList{QDir::toNativeSeparators(old + QStringLiteral("/gone.mp4"))});
}

TEST(MediaPathsTest, AutosaveRelativePathsResolveFromTheAutosaveFolder) {
  const QString root = test::freshDir(QStringLiteral("auto"));
  const QString p = root + QStringLiteral("/p");
  ASSERT_TRUE(test::writeBytes(p + QStringLiteral("/a.mp4"), "a"));
  Project project = makeNewProject();
  project.media = {mediaAt(QStringLiteral("a"), p + QStringLiteral("/a.mp4"))};
  const QString autosave = autosaveDir(p) + QStringLiteral("/autosave-1.json");
  // Relative paths count from the folder of the file being written, which is p/autosave and not p,
  // hence the "../a.mp4" below. The save also creates that folder.
  ASSERT_TRUE(saveProjectFile(project, autosave, nullptr));
  EXPECT_EQ(QJsonDocument::fromJson(test::readBytes(autosave))
                .object()
                .value("media")
                .toArray()
                .at(0)
                .toObject()
                .value("relativePath")
                .toString(),
            "../a.mp4");
  ASSERT_TRUE(QDir().rename(p, root + QStringLiteral("/q")));
  const ProjectLoadResult r = loadProjectFile(root + QStringLiteral("/q/autosave/autosave-1.json"));
  ASSERT_TRUE(r.ok);
  // From q/autosave, "../a.mp4" leads to q/a.mp4; resolving it from q would look one level too
  // high.
  EXPECT_EQ(r.project.media[0].path, root + QStringLiteral("/q/a.mp4"));
}

TEST(MediaPathsTest, FoldersAndEmptyPathsCountAsMissing) {
  const QString dir = test::freshDir(QStringLiteral("missing"));
  Project p;
  p.media = {mediaAt(QStringLiteral("dir"), dir), mediaAt(QStringLiteral("empty"), QString()),
             mediaAt(QStringLiteral("file"), dir + QStringLiteral("/f.mp4"))};
  test::writeBytes(dir + QStringLiteral("/f.mp4"), "f");
  // The list follows the order of p.media, and an empty path is reported as an empty string rather
  // than left out. The folder exists but is no file, so it counts as missing.
  EXPECT_EQ(markMissingMedia(p), (QStringList{QDir::toNativeSeparators(dir), QString()}));
  EXPECT_TRUE(p.media[0].missing);
  EXPECT_TRUE(p.media[1].missing);
  EXPECT_FALSE(p.media[2].missing);
}

TEST(LoadProjectFileTest, RichProjectSurvivesSaveAndLoad) {
  const QString folder = test::freshDir(QStringLiteral("richfile"));
  const Project p = test::makeRichProject(folder + QStringLiteral("/media"));
  ASSERT_TRUE(saveProjectFile(p, projectFilePath(folder), nullptr));
  const ProjectLoadResult r = loadProjectFile(projectFilePath(folder));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // Notes tell of repairs made while reading, so an empty list shows that the reader accepted each
  // value as it was.
  EXPECT_TRUE(r.notes.isEmpty());
  EXPECT_TRUE(test::sameProject(r.project, p));
}

// Enough tracks and clips that reading and writing share the tracks out between threads.
Project makeWideProject(const QString& mediaFolder) {
  Project p = test::makeRichProject(mediaFolder);
  const QString mediaId = p.media.front().id;
  for (int t = 0; t < 24; ++t) {
    // Even numbers make video tracks and odd ones audio, 12 of each. With those of the rich
    // project that gives 14 video and 13 audio tracks.
    const bool video = t % 2 == 0;
    Track track(video ? TrackKind::Video : TrackKind::Audio, 0);
    track.name = QStringLiteral("Wide %1").arg(t);
    for (int i = 0; i < 150; ++i) {
      Clip c;
      c.id = newId();
      c.mediaId = mediaId;
      // The quotes, the tab and the accented letter need escaping or UTF-8 encoding in the file.
      c.name = QStringLiteral("Clip %1 \"%2\"\t\u00e9").arg(i).arg(t);
      c.start = qint64(i) * 30;
      // Clips start 30 apart and last 25 to 28, so they never overlap; on track 3 clip 0 covers 0
      // to 28 and clip 1 starts at 30.
      c.duration = 25 + t % 4;
      c.sourceInUs = qint64(i) * 1000003;
      c.speed = 1.0 + (i % 3) * 0.125;
      c.volume = 0.1 * (i % 9);
      c.keyframes[param::Opacity].setKey(0, 0.0, Easing::EaseOut);
      // One third has no exact decimal form, so the file has to carry enough digits to give back
      // the same double.
      c.keyframes[param::Opacity].setKey(10, 1.0 / 3.0);
      c.keyframes[param::PositionX].setKey(3, -1e-7 * i, Easing::Bezier);
      track.clips.push_back(std::move(c));
    }
    (video ? p.sequence.videoTracks : p.sequence.audioTracks).push_back(std::move(track));
  }
  return p;
}

// The text without its "savedAt" line: two saves a second apart differ there only.
QByteArray withoutSaveTime(QByteArray text) {
  // The newline and the four spaces tie the match to a top-level key; text inside a JSON string
  // cannot match, because its newlines are escaped. Searching on from at + 1 skips the matched
  // newline, so exactly one line goes.
  const qsizetype at = text.indexOf("\n    \"savedAt\": ");
  if (at >= 0) text.remove(at, text.indexOf('\n', at + 1) - at);
  return text;
}

TEST(LoadProjectFileTest, WideProjectKeepsItsBytesTrackOrderAndNoteOrder) {
  const QString folder = test::freshDir(QStringLiteral("widefile"));
  const Project p = makeWideProject(folder + QStringLiteral("/media"));
  const QString file = projectFilePath(folder);
  ASSERT_TRUE(saveProjectFile(p, file, nullptr));
  const QByteArray saved = test::readBytes(file);

  // Every track's text is what that track alone writes, in the sequence's order.
  const QJsonObject sequence = QJsonDocument::fromJson(saved).object().value("sequence").toObject();
  for (const char* name : {"videoTracks", "audioTracks"}) {
    const QJsonArray list = sequence.value(QLatin1String(name)).toArray();
    const std::vector<Track>& tracks = name[0] == 'v' ? p.sequence.videoTracks : p.sequence.audioTracks;
    // Stops the test on a difference in size, since the loop below indexes both lists with one
    // counter.
    ASSERT_EQ(list.size(), qsizetype(tracks.size()));
    for (std::size_t t = 0; t < tracks.size(); ++t)
      EXPECT_EQ(list.at(qsizetype(t)).toObject(), writeTrackJson(tracks[t], folder)) << name << " " << t;
  }

  const ProjectLoadResult loaded = loadProjectFile(file);
  ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
  EXPECT_TRUE(loaded.notes.isEmpty());
  EXPECT_TRUE(test::sameProject(loaded.project, p));
  // Saving to the same path keeps the relative media paths the same, so the two texts can be
  // compared byte for byte.
  ASSERT_TRUE(saveProjectFile(loaded.project, file, nullptr));
  EXPECT_EQ(withoutSaveTime(test::readBytes(file)), withoutSaveTime(saved));

  // A bad clip on several tracks: one note each, in track order (video before audio).
  QJsonObject top = QJsonDocument::fromJson(saved).object();
  QJsonObject seq = top.value("sequence").toObject();
  QStringList expected;
  for (const char* name : {"videoTracks", "audioTracks"}) {
    QJsonArray list = seq.value(QLatin1String(name)).toArray();
    // Counts down from the last track in steps of five: video tracks 13, 8 and 3, then audio
    // tracks 12, 7 and 2.
    for (qsizetype t = list.size() - 1; t >= 0; t -= 5) {
      QJsonObject track = list.at(t).toObject();
      QJsonArray clips = track.value("clips").toArray();
      clips.append(QJsonObject{{"id", "bad"}, {"start", 0}, {"duration", 0}});
      track.insert("clips", clips);
      // Qt's JSON containers are values, so each changed level has to be put back into the one
      // above it: clips, track, list, sequence and top.
      list.replace(t, track);
    }
    seq.insert(QLatin1String(name), list);
    for (qsizetype t = 0; t < list.size(); ++t) {
      // Picks the same tracks as the loop above but in rising order: with 14 tracks, 13 - t is a
      // multiple of five at 3, 8 and 13. Notes have to come in track order, whichever thread
      // finishes first.
      if ((list.size() - 1 - t) % 5 == 0)
        expected.append(QStringLiteral("Removed an invalid clip on track %1 (bad position or duration).")
                            .arg(list.at(t).toObject().value("name").toString()));
    }
  }
  top.insert("sequence", seq);
  const ProjectLoadResult repaired = readProjectBytes(QJsonDocument(top).toJson(), file);
  ASSERT_TRUE(repaired.ok);
  // Comparing the whole list also rules out extra notes and repeated ones.
  EXPECT_EQ(repaired.notes, expected);
}

}  // namespace
}  // namespace kd
