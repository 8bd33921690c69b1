// Importing files into the open project (real media made by the ffmpeg tool) and the window's own
// timeline commands on a real document.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>
#include <QStatusBar>
#include <QUrl>

#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "model/invariants.h"
#include "model/ops/transitions.h"
#include "support/test_support.h"
#include "media/media_fixtures.h"
#include "ui/main_window.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::BoxAnswerer;
using test::FileAnswer;
using test::waitFor;
using MainWindowImport = test::WindowTest;

// Copies a fixture to a new name in a folder of its own, so that one test's files are its own.
QString copyTo(const QString& source, const QString& folder, const QString& name) {
  // QFile::copy never overwrites, so a file left in the folder by an earlier run has to be removed
  // first. A failed copy is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value, and the path is returned all the same.
  QDir().mkpath(folder);
  const QString target = QDir(folder).filePath(name);
  QFile::remove(target);
  EXPECT_TRUE(QFile::copy(source, target)) << source.toStdString();
  return target;
}

// Runs until the window has no import batch waiting (the queue reported the end of each).
bool importsDone(MainWindow& window, int expectedBatches) {
  // The count starts at zero on every call and takes in only batches that end after the connection
  // below is made. A test therefore calls this straight after importFiles, and passes 1 for its
  // second import just as for its first.
  int finished = 0;
  QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                   [&finished](int, int, int) { ++finished; });
  return waitFor([&]() { return finished >= expectedBatches; }, 20000);
}

TEST_F(MainWindowImport, ImportDialogBringsAClipIntoTheMediaLibraryAndTheBin) {
  const QString clip = test::media::h264Aac();
  ASSERT_FALSE(clip.isEmpty());
  MainWindow window;
  int batches = 0;
  // Connected before the action is triggered, so that a batch cannot end unseen.
  QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window, [&](int, int, int) { ++batches; });
  {
    // The prepared file choice lives only in this block, around the trigger. The wait for the
    // batch comes after it is gone.
    FileAnswer answer({clip});
    window.action(QStringLiteral("file.import"))->trigger();
  }
  ASSERT_TRUE(waitFor([&]() { return batches == 1; }, 20000));
  // ASSERT, because front() on an empty list would be undefined.
  ASSERT_EQ(window.document()->project().media.size(), 1u);
  EXPECT_EQ(window.document()->project().media.front().path, clip);
  // The folder of the chosen file is remembered, not the file itself.
  EXPECT_EQ(QSettings().value(QStringLiteral("lastImportDir")).toString(), QFileInfo(clip).absolutePath());
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 1 file."));
  // The clip count stays 0: importing through the dialog fills the library and places nothing on
  // the timeline.
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("statusCounts"))->text(), QStringLiteral("1 file  ·  0 clips"));

  // Cancelling the dialog keeps the remembered folder.
  QSettings().setValue(QStringLiteral("lastImportDir"), QStringLiteral("/somewhere"));
  // An empty list of files stands for the cancelled dialog. The made-up folder set above would be
  // replaced if the window stored a folder without a choice having been made.
  FileAnswer none({});
  window.importMediaDialog();
  EXPECT_EQ(QSettings().value(QStringLiteral("lastImportDir")).toString(), QStringLiteral("/somewhere"));
}

TEST_F(MainWindowImport, FoldersAreWalkedAndFilesAlreadyInTheProjectAreCountedApart) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("import tree"));
  // One file lies in a subfolder and one directly in the folder, so a count of 2 needs the walk to
  // go down a level.
  const QString video = copyTo(test::media::h264Aac(), QDir(folder).filePath(QStringLiteral("day one")),
                               QStringLiteral("clip.mp4"));
  copyTo(test::media::wavStereo(), folder, QStringLiteral("tone.wav"));
  // A text file found while walking a folder is passed over: the message below speaks of 2
  // imported files and of no failure. The same kind of file named directly counts as failed, as a
  // later test shows.
  QFile notes(QDir(folder).filePath(QStringLiteral("notes.txt")));
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.write("shot list");
  notes.close();

  MainWindow window;
  window.importFiles({folder});
  ASSERT_TRUE(importsDone(window, 1));
  EXPECT_EQ(window.document()->project().media.size(), 2u);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 2 files."));

  // The same clip again (once more and as a copy under another name): no new item.
  const QString copy = copyTo(video, QDir(test::scratchDir()).filePath(QStringLiteral("elsewhere")),
                              QStringLiteral("same clip.mp4"));
  // Of these three, the first has the path of an item already there, the second has its content
  // under another path, and only the picture is new. So the library goes from 2 to 3, and the
  // message counts 1 imported and 2 already in the project. Comparing paths alone would let the
  // copy in as a fourth item.
  window.importFiles({video, copy, test::media::pngAlpha()});
  ASSERT_TRUE(importsDone(window, 1));
  EXPECT_EQ(window.document()->project().media.size(), 3u);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 1 file, 2 already in project."));
}

TEST_F(MainWindowImport, FailuresAreCountedAndListedInOneBox) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("broken"));
  QStringList broken;
  // The suffixes are those of video files but the content is text, so the failure has to come from
  // reading the files and not from their names.
  for (const char* name : {"a.mp4", "b.mov", "c.mkv"}) {
    broken.append(copyTo(test::media::textAsMp4(), folder, QString::fromLatin1(name)));
  }
  MainWindow window;
  // Has to exist before the import starts, because the box comes up while the test is waiting.
  BoxAnswerer answer(QStringLiteral("OK"));
  window.importFiles(broken);
  // Waits for the box itself, not for the end of the batch. Three failures must lead to a count of
  // one box, with the number 3 in its headline.
  ASSERT_TRUE(waitFor([&]() { return answer.seen().count == 1; }, 20000));
  EXPECT_TRUE(answer.seen().headline.contains(QStringLiteral("3 files could not be imported.")))
      << answer.seen().headline.toStdString();
  EXPECT_FALSE(answer.seen().detail.isEmpty());
  EXPECT_TRUE(window.document()->project().media.empty());
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 0 files, 3 failed."));
}

// A file named directly is tried whatever its suffix: a clip under another name imports, and a text
// file is counted as failed, not passed over.
TEST_F(MainWindowImport, FilesNamedDirectlyAreTriedWhateverTheirSuffix) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("odd names"));
  // The suffix here is "take1", which says nothing about the content, yet the item has to arrive
  // under this very path.
  const QString take = copyTo(test::media::h264Aac(), folder, QStringLiteral("clip.take1"));
  QFile text(QDir(folder).filePath(QStringLiteral("x.foo")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a picture, not a sound");
  text.close();

  MainWindow window;
  // Ready in case the text file's failure brings up a box, as failures do in the test above.
  BoxAnswerer answer(QStringLiteral("OK"));
  window.importFiles({take, text.fileName()});
  ASSERT_TRUE(importsDone(window, 1));
  ASSERT_EQ(window.document()->project().media.size(), 1u);
  EXPECT_EQ(window.document()->project().media.front().path, take);
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Imported 1 file, 1 failed."));
}

// The file of an offline item imported again from its new place: the item is relinked in one step
// ("Relink Media"), and no second item is made.
TEST_F(MainWindowImport, ImportingTheFileOfAnOfflineItemRelinksIt) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("relink by import"));
  const QString first = copyTo(test::media::wavStereo(), QDir(folder).filePath(QStringLiteral("old")),
                               QStringLiteral("voice.wav"));
  MainWindow window;
  window.importFiles({first});
  ASSERT_TRUE(importsDone(window, 1));
  ASSERT_EQ(window.document()->project().media.size(), 1u);
  // Kept as a copy, to show later that the item was changed in place and not replaced by a new
  // one.
  const QString id = window.document()->project().media.front().id;

  const QString moved = QDir(folder).filePath(QStringLiteral("new/voice.wav"));
  QDir().mkpath(QFileInfo(moved).absolutePath());
  // QFile::rename fails if the target exists, so what an earlier run left there is cleared first.
  QFile::remove(moved);
  ASSERT_TRUE(QFile::rename(first, moved));
  // A copy of the project is changed and handed back whole. Moving the file on disk is not relied
  // on to mark the item as missing, so the flag is set by hand.
  Project project = window.document()->project();
  project.media.front().missing = true;
  window.document()->replaceProject(project, QString());
  // Read after replaceProject, so that the later comparison with steps + 1 covers the import
  // alone.
  const int steps = window.document()->history().count();

  window.importFiles({moved});
  ASSERT_TRUE(importsDone(window, 1));
  const std::vector<MediaItem>& media = window.document()->project().media;
  ASSERT_EQ(media.size(), 1u);
  // Clips name their media by id, so a relink has to keep the id and change only the path and the
  // missing flag.
  EXPECT_EQ(media.front().id, id);
  EXPECT_EQ(media.front().path, moved);
  EXPECT_FALSE(media.front().missing);
  EXPECT_EQ(window.document()->history().count(), steps + 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Relink Media"));
}

TEST_F(MainWindowImport, DroppedFilesImportAndWebAddressesAreRefused) {
  MainWindow window;
  window.show();
  // The events keep only a pointer to the mime data, so it has to outlive them. The same holds for
  // the local data below.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/video.mp4"))});
  QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &refused);
  EXPECT_FALSE(refused.isAccepted());

  QMimeData local;
  local.setUrls({QUrl::fromLocalFile(test::media::wavStereo())});
  // The enter event goes before the drop, in the order in which Qt delivers a real drag.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  ASSERT_TRUE(importsDone(window, 1));
  EXPECT_EQ(window.document()->project().media.size(), 1u);
}

TEST_F(MainWindowImport, FilesPlacedOnTheTimelineLandOneAfterAnotherInOneStep) {
  MainWindow window;
  const int stepsBefore = window.document()->history().count();
  // The trailing arguments ask for the files to be placed on the timeline as well, starting at
  // frame 100. In the other imports here they are left out, and the files only reach the library.
  window.importFiles({test::media::h264Aac(), test::media::wavStereo(), test::media::pngAlpha()}, true, 100, 0, 0);
  ASSERT_TRUE(importsDone(window, 1));
  const Sequence& sequence = window.document()->sequence();
  // Three files give one step, so a single undo takes back the whole placement.
  EXPECT_EQ(window.document()->history().count(), stepsBefore + 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Add Clips"));
  std::vector<qint64> starts;
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      for (const Clip& clip : track.clips) starts.push_back(clip.start);
  // A clip with picture and sound has a part on a video track and one on an audio track with the
  // same start. Sorting and dropping duplicates leaves one start per file: 100, 100, 100 + first,
  // 100 + first + second becomes three values.
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  const std::vector<MediaItem>& media = window.document()->project().media;
  ASSERT_EQ(media.size(), 3u);
  // The library keeps the order of the import, so media[0] is the video and media[1] the sound.
  // The picture's own length is not needed, as nothing follows it.
  const qint64 first = media[0].defaultClipLength(sequence.frameRate);
  const qint64 second = media[1].defaultClipLength(sequence.frameRate);
  EXPECT_EQ(starts, (std::vector<qint64>{100, 100 + first, 100 + first + second}));
  EXPECT_FALSE(window.document()->selection().isEmpty());
}

// Tests that share one window as a member, made anew for each test. As a member of the derived
// class it is built after the WindowTest base and destroyed before it, so whatever the base sets
// up is there for the window's whole life.
class TimelineBasics : public test::WindowTest {
 protected:
  // A project with the clip (on V1 and A1 from frame 0) and the picture in its library.
  void importMedia() {
    // This fills the library only; a test that needs clips on the timeline places them itself. The
    // order matters: mediaIds()[0] is the video and mediaIds()[1] the picture. A failed ASSERT in
    // here leaves this helper, not the calling test.
    window.importFiles({test::media::h264Aac(), test::media::pngAlpha()});
    ASSERT_TRUE(importsDone(window, 1));
    ASSERT_EQ(window.document()->project().media.size(), 2u);
  }
  QStringList mediaIds() const {
    QStringList ids;
    for (const MediaItem& item : window.document()->project().media) ids.append(item.id);
    return ids;
  }
  // Runs the action, checks the sequence's invariants, undo gives back the one before, redo the one after.
  void runAndCheckUndo(const char* id) {
    // Copied by value, because the sequence in the document changes with the action, the undo and
    // the redo.
    const Sequence before = window.document()->sequence();
    window.action(QString::fromLatin1(id))->trigger();
    const Sequence after = window.document()->sequence();
    const QString problem = checkSequenceInvariants(after);
    EXPECT_TRUE(problem.isEmpty()) << id << ": " << problem.toStdString();
    // An action that leaves the sequence as it was, such as selecting all, has nothing to take
    // back. Going on would undo an earlier step instead.
    if (after == before) return;
    window.document()->undo();
    EXPECT_EQ(window.document()->sequence(), before) << id;
    // The redo also leaves the document as the action made it, so a test can carry on from there.
    window.document()->redo();
    EXPECT_EQ(window.document()->sequence(), after) << id;
  }
  MainWindow window;
};

TEST_F(TimelineBasics, InAndOutPointsAndMarkers) {
  window.seek(80);
  runAndCheckUndo("timeline.setOut");
  // The out point is exclusive: with the playhead on frame 80 it becomes 81, so frame 80 is still
  // inside the range.
  EXPECT_EQ(window.document()->sequence().outPoint, 81);
  window.seek(100);
  runAndCheckUndo("timeline.setIn");
  EXPECT_EQ(window.document()->sequence().inPoint, 100);
  // An in point of 100 lies behind the out point of 81, so the out point is dropped. The value -1
  // stands for a point that is not set.
  EXPECT_EQ(window.document()->sequence().outPoint, -1);
  runAndCheckUndo("timeline.clearInOut");
  EXPECT_EQ(window.document()->sequence().inPoint, -1);

  const int steps = window.document()->history().count();
  window.action(QStringLiteral("timeline.marker"))->trigger();
  // A second marker on the same frame adds neither a marker nor a step.
  window.action(QStringLiteral("timeline.marker"))->trigger();
  EXPECT_EQ(window.document()->history().count(), steps + 1);
  ASSERT_EQ(window.document()->sequence().markers.size(), 1u);
  EXPECT_EQ(window.document()->sequence().markers.front().name, QStringLiteral("Marker 1"));
  window.seek(10);
  window.addMarkerAtPlayhead();
  // Markers are kept in order of their frames, not of their making: the one at 10 comes before the
  // one at 100, though its name carries the later number.
  EXPECT_EQ(window.document()->sequence().markers.front().frame, 10);
  EXPECT_EQ(window.document()->sequence().markers.front().name, QStringLiteral("Marker 2"));
}

TEST_F(TimelineBasics, TracksAndASubtitleTrack) {
  runAndCheckUndo("timeline.addVideoTrack");
  runAndCheckUndo("timeline.addAudioTrack");
  runAndCheckUndo("timeline.addSubtitleTrack");
  const Sequence& sequence = window.document()->sequence();
  // A new project starts with one video and one audio track, so one more of each makes two. It has
  // no subtitle track until the action adds one.
  EXPECT_EQ(sequence.videoTracks.size(), 2u);
  EXPECT_EQ(sequence.audioTracks.size(), 2u);
  ASSERT_EQ(sequence.subtitleTracks.size(), 1u);
  EXPECT_EQ(sequence.subtitleTracks.front().name, QStringLiteral("Subtitles 1"));
  // "und" is the standard language code for undetermined.
  EXPECT_EQ(sequence.subtitleTracks.front().language, QStringLiteral("und"));
  EXPECT_DOUBLE_EQ(sequence.subtitleTracks.front().style.fontSize, 54.0);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Add Subtitle Track"));
}

TEST_F(TimelineBasics, AddClipSplitSelectAndDelete) {
  importMedia();
  window.seek(0);
  window.addClipAtPlayhead({mediaIds().first()});
  const Sequence& placed = window.document()->sequence();
  ASSERT_EQ(placed.videoTracks.front().clips.size(), 1u);
  ASSERT_EQ(placed.audioTracks.front().clips.size(), 1u);
  // Copied now, since the clips added and split below change the track.
  const qint64 length = placed.videoTracks.front().clips.front().duration;
  EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("statusCounts"))->text(), QStringLiteral("2 files  ·  2 clips"));

  // Three more at a playhead over the clip: after the last end, one after another.
  window.seek(5);
  // The playhead at 5 is inside the first clip, which covers 0 to length. Nothing is overwritten:
  // the three go behind it, so V1 reads video, picture, video, picture.
  window.addClipAtPlayhead({mediaIds()[1], mediaIds()[0], mediaIds()[1]});
  const Track& v1 = window.document()->sequence().videoTracks.front();
  ASSERT_EQ(v1.clips.size(), 4u);
  EXPECT_EQ(v1.clips[1].start, length);
  EXPECT_EQ(v1.clips[2].start, v1.clips[1].start + v1.clips[1].duration);
  EXPECT_EQ(v1.clips[3].start, v1.clips[2].start + v1.clips[2].duration);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Add Clip"));

  // Split with nothing selected splits what lies under the playhead on every unlocked track.
  window.document()->setSelection({});
  // The middle of the first clip. The split cuts only what lies there, so V1 goes from 4 clips to
  // 5 and A1 from 2 to 3.
  window.seek(length / 2);
  runAndCheckUndo("timeline.split");
  EXPECT_EQ(window.document()->sequence().videoTracks.front().clips.size(), 5u);
  window.seek(length * 100);
  window.splitAtPlayhead();
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("No clip under the playhead to split."));

  // The selection is not part of the sequence, so the helper sees no change and returns before its
  // undo.
  runAndCheckUndo("edit.selectAll");
  EXPECT_EQ(window.document()->selection().size(), 8);  // 5 pictures on V1, 3 sounds on A1
  // The first halves of picture and sound are taken together, so both tracks close up and the next
  // clip on V1 moves to frame 0.
  window.document()->setSelection({window.document()->sequence().videoTracks.front().clips.front().id,
                                   window.document()->sequence().audioTracks.front().clips.front().id});
  runAndCheckUndo("edit.rippleDelete");
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Ripple Delete"));
  EXPECT_EQ(window.document()->sequence().videoTracks.front().clips.front().start, 0);

  // Prev/next cut walk the edit points; End goes to the last frame.
  window.seek(1);
  window.action(QStringLiteral("play.prevCut"))->trigger();
  EXPECT_EQ(window.playheadFrame(), 0);
  window.action(QStringLiteral("play.nextCut"))->trigger();
  EXPECT_GT(window.playheadFrame(), 0);
  window.action(QStringLiteral("play.end"))->trigger();
  // Frames count from 0, so the last one is the duration less one.
  EXPECT_EQ(window.playheadFrame(), window.document()->sequence().duration() - 1);
}

TEST_F(TimelineBasics, DeletingOnlyATransitionIsOneStepCalledDelete) {
  importMedia();
  window.addClipAtPlayhead({mediaIds()[0], mediaIds()[1]});
  const Sequence& sequence = window.document()->sequence();
  const Track& v1 = sequence.videoTracks.front();
  ASSERT_EQ(v1.clips.size(), 2u);
  QString transitionId;
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Add Transition"), [&](Sequence& copy) {
    // The cut is where the second clip starts. The function answers with an empty id when it makes
    // no transition, and the edit then reports false.
    transitionId = ops::addTransitionAtCut(copy, copy.videoTracks.front().id, v1.clips[1].start,
                                           QStringLiteral("crossfade"), 10);
    return !transitionId.isEmpty();
  }));
  ASSERT_FALSE(transitionId.isEmpty());
  // Transitions are selected by id through the same set as clips.
  window.document()->setSelection({transitionId});
  const int steps = window.document()->history().count();
  runAndCheckUndo("edit.delete");
  EXPECT_EQ(window.document()->history().count(), steps + 1);
  EXPECT_EQ(window.document()->history().undoText(), QStringLiteral("Delete"));
  EXPECT_TRUE(window.document()->sequence().videoTracks.front().transitions.empty());
  // Both clips have to outlive the transition between them.
  EXPECT_EQ(window.document()->sequence().videoTracks.front().clips.size(), 2u);
}

TEST_F(TimelineBasics, SelectAllSkipsLockedTracks) {
  importMedia();
  window.addClipAtPlayhead({mediaIds()[0]});
  // The lock comes after the clip is placed, so V1 holds a clip that select all has to leave out.
  ASSERT_TRUE(window.document()->edit(QStringLiteral("Lock"), [](Sequence& sequence) {
    sequence.videoTracks.front().locked = true;
    return true;
  }));
  window.selectAllClips();
  // ASSERT, because begin() of an empty set must not be dereferenced below.
  ASSERT_EQ(window.document()->selection().size(), 1);
  EXPECT_EQ(*window.document()->selection().begin(),
            window.document()->sequence().audioTracks.front().clips.front().id);
}

}  // namespace
}  // namespace kd
