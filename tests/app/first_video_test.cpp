// The first video as a user makes it, on the real editor window: import by the File menu and by a
// drop on the media bin, drags from the bin onto the timeline, playing, edits with the mouse, the keys
// and the inspector, undo and redo through the whole history, saving and opening again. Every step
// checks the document, not only that nothing broke, and leaves a picture of the window in the test's
// artefact folder for a person to look at.

#include <algorithm>
#include <map>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>

#include "app/built_in_parts.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "model/invariants.h"
#include "model/keyframes.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_canvas.h"
#include "playback/viewer/viewer_panel.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "ui/inspector/clip_inspector.h"
#include "ui/inspector/inspector_panel.h"
#include "ui/kit/prompt_seam.h"
#include "ui/inspector/param_row.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"
#include "first_video_support.h"

namespace kd {
namespace {

using test::first_video::artefactPath;
using test::first_video::waitFor;

// The sequence's clips on one track kind, in time order.
std::vector<const Clip*> clipsOn(const Sequence& sequence, bool video, int index) {
  const auto& tracks = video ? sequence.videoTracks : sequence.audioTracks;
  std::vector<const Clip*> clips;
  if (index >= int(tracks.size())) return clips;
  for (const Clip& clip : tracks[size_t(index)].clips) clips.push_back(&clip);
  std::sort(clips.begin(), clips.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
  return clips;
}

class FirstVideo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    QSettings().clear();
    installBuiltInParts();
  }

  void SetUp() override {
    clip_ = test::first_video::counterClip();
    still_ = test::first_video::stillPicture();
    ASSERT_FALSE(clip_.isEmpty());
    ASSERT_FALSE(still_.isEmpty());
  }

  // A picture of the whole window after a step, once the viewer shows the frame of the last change.
  static void keepPicture(MainWindow& window, const QString& name) {
    waitFor([&]() { return !window.playback()->requestInFlight(); }, 5000);
    QTest::qWait(200);
    waitFor([&]() { return !window.playback()->requestInFlight(); }, 5000);
    const QPixmap picture = window.grab();
    EXPECT_FALSE(picture.isNull());
    picture.save(artefactPath(name + QStringLiteral(".png")));
  }

  static void dragFromBin(MainWindow& window, const QString& mediaId, QPoint from, QPoint to) {
    test::first_video::dragFromBin(window, mediaId, from, to);
  }

  // Files dropped from the desktop onto a widget.
  static void dropFiles(QWidget* target, const QStringList& paths) {
    QMimeData payload;
    QList<QUrl> urls;
    for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
    payload.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &payload, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
  }

  // Types a value into a row's number field and presses Enter, as a user does.
  static void typeInto(ParamRow* row, double shown) {
    QDoubleSpinBox* box = row->spinBox();
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::number(shown));
    QTest::keyClick(box, Qt::Key_Return);
  }

  static ParamRow* rowFor(MainWindow& window, const QString& paramId) {
    for (ParamRow* row : window.inspector()->findChildren<ParamRow*>())
      if (row->spec().paramId == paramId && row->isVisibleTo(window.inspector())) return row;
    return nullptr;
  }

  static void clickClip(MainWindow& window, const QString& clipId, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    TimelineView* view = window.timelineView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods, view->clipCenter(clipId));
    QApplication::processEvents();
  }

  QString clip_;
  QString still_;
};

TEST_F(FirstVideo, AUserMakesAVideoWithTheMouseAndKeys) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("First Video"));
  Project saved;
  {
  MainWindow window;
  window.resize(1600, 960);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.openProjectAtStart(QString());
  ProjectDocument* document = window.document();
  ASSERT_EQ(document->project().media.size(), 0u);
  keepPicture(window, QStringLiteral("01_start"));

  // --- Import: the clip by File > Import, the still by a drop on the media bin ---
  int batches = 0;
  QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                   [&batches](int, int, int) { ++batches; });
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({clip_});
    window.action(QStringLiteral("file.import"))->trigger();
  }
  ASSERT_TRUE(waitFor([&]() { return batches == 1; }, 30000));
  dropFiles(window.mediaBin(), {still_});
  ASSERT_TRUE(waitFor([&]() { return batches == 2; }, 30000));
  ASSERT_EQ(document->project().media.size(), 2u);
  // The bin rebuilds its rows on a later turn of the event loop after the library changed.
  ASSERT_TRUE(waitFor([&]() { return window.mediaBin()->model()->rowCount() == 2; }, 5000));
  const MediaItem clipMedia = document->project().media[0];
  const QString stillMediaId = document->project().media[1].id;
  ASSERT_EQ(clipMedia.path, clip_);
  EXPECT_NEAR(double(clipMedia.info.durationUs) / 1e6, 10.0, 0.1);
  EXPECT_TRUE(clipMedia.info.hasVideo && clipMedia.info.hasAudio);
  // The bin shows each item with its length.
  const MediaBinModel* binModel = window.mediaBin()->model();
  EXPECT_EQ(binModel->index(binModel->rowOf(clipMedia.id), 0).data(MediaBinModel::DurationRole).toString(),
            QStringLiteral("0:10.00"));
  EXPECT_EQ(binModel->index(binModel->rowOf(stillMediaId), 0).data(MediaBinModel::DurationRole).toString(),
            QStringLiteral("Still"));
  keepPicture(window, QStringLiteral("02_imported"));

  // --- Place: the clip onto V1 (with its sound on A1), the still onto a new V2 ---
  TimelineView* view = window.timelineView();
  dragFromBin(window, clipMedia.id, view->lanePoint(0, 0, 30), view->lanePoint(0, 0, 0));
  ASSERT_EQ(clipsOn(document->sequence(), true, 0).size(), 1u);
  ASSERT_EQ(document->sequence().audioTracks.size(), 1u);
  ASSERT_EQ(clipsOn(document->sequence(), false, 0).size(), 1u);
  const Clip picture = *clipsOn(document->sequence(), true, 0).front();
  const Clip sound = *clipsOn(document->sequence(), false, 0).front();
  EXPECT_EQ(picture.start, 0);
  EXPECT_EQ(picture.duration, 300);  // 10 s at the sequence's 30 fps
  EXPECT_FALSE(picture.linkId.isEmpty());
  EXPECT_EQ(picture.linkId, sound.linkId);
  window.action(QStringLiteral("timeline.addVideoTrack"))->trigger();
  ASSERT_EQ(document->sequence().videoTracks.size(), 2u);
  dragFromBin(window, stillMediaId, view->lanePoint(0, 1, 0), view->lanePoint(0, 1, 60));
  ASSERT_EQ(clipsOn(document->sequence(), true, 1).size(), 1u);
  const QString stillId = clipsOn(document->sequence(), true, 1).front()->id;
  EXPECT_EQ(clipsOn(document->sequence(), true, 1).front()->start, 60);
  const Sequence placed = document->sequence();
  const int placedStep = document->history().index();
  keepPicture(window, QStringLiteral("03_placed"));

  // --- Play: Space starts and stops; the playhead stays where it stopped ---
  window.activateWindow();
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_TRUE(window.playback()->playing);
  int framesShown = 0;
  qlonglong lastShown = -1;
  bool inOrder = true;
  QObject::connect(window.playback(), &PlaybackController::frameReady, &window,
                   [&](const QImage&, qlonglong frame) {
                     if (frame < lastShown) inOrder = false;
                     lastShown = frame;
                     ++framesShown;
                   });
  ASSERT_TRUE(waitFor([&]() { return window.playheadFrame() >= 45; }, 15000));
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_FALSE(window.playback()->playing);
  EXPECT_GE(framesShown, 3);
  EXPECT_TRUE(inOrder);
  const qint64 stoppedAt = window.playheadFrame();
  QTest::qWait(300);
  EXPECT_EQ(window.playheadFrame(), stoppedAt);
  keepPicture(window, QStringLiteral("04_played"));

  // --- Edit: split at the playhead, trim, ripple delete, crossfade, the still in the inspector ---
  window.seek(90);
  clickClip(window, picture.id);
  QTest::keyClick(view, Qt::Key_K, Qt::ControlModifier);
  std::vector<const Clip*> pieces = clipsOn(document->sequence(), true, 0);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0]->duration, 90);
  EXPECT_EQ(document->history().undoText(), QStringLiteral("Split at Playhead"));

  // Drag the second piece's end 60 frames to the left.
  const QString second = pieces[1]->id;
  const QPoint edge = view->clipEdgePoint(second, false);
  const int left = edge.x() - (view->xForFrame(300) - view->xForFrame(240));
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, edge);
  QTest::mouseMove(view->viewport(), QPoint(edge.x() - 4, edge.y()));
  QTest::mouseMove(view->viewport(), QPoint(left, edge.y()));
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(left, edge.y()));
  ASSERT_NE(document->sequence().findClip(second), nullptr);
  EXPECT_EQ(document->sequence().findClip(second)->start + document->sequence().findClip(second)->duration, 240);

  // Ripple-delete the first piece: the second moves to 0.
  clickClip(window, pieces[0]->id);
  QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
  pieces = clipsOn(document->sequence(), true, 0);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->start, 0);
  EXPECT_EQ(pieces[0]->duration, 150);

  // The clip a second time, after the first, and a crossfade at the cut between them.
  dragFromBin(window, clipMedia.id, view->lanePoint(0, 0, 200), view->lanePoint(0, 0, 150));
  pieces = clipsOn(document->sequence(), true, 0);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1]->start, 150);
  window.seek(150);
  window.action(QStringLiteral("timeline.addTransition"))->trigger();
  EXPECT_EQ(document->sequence().videoTracks[0].transitions.size(), 1u);

  // The still's position and scale, then its opacity keyed from 1 at its start to 0.25 a second in.
  clickClip(window, stillId);
  ASSERT_EQ(document->selection(), QSet<QString>{stillId});
  ParamRow* scale = rowFor(window, param::ScaleX);
  ParamRow* positionX = rowFor(window, param::PositionX);
  ParamRow* opacity = rowFor(window, param::Opacity);
  ASSERT_TRUE(scale && positionX && opacity);
  typeInto(scale, 0.5 * scale->spec().displayScale);
  const Clip* still = document->sequence().findClip(stillId);
  ASSERT_NE(still, nullptr);
  EXPECT_NEAR(still->transform.scaleX, 0.5, 1e-6);
  typeInto(positionX, 200);
  still = document->sequence().findClip(stillId);
  EXPECT_NE(still->transform.positionX, 0.0);
  window.seek(60);
  QTest::mouseClick(opacity->keyButton(), Qt::LeftButton);
  window.seek(90);
  typeInto(opacity, 0.25 * opacity->spec().displayScale);
  still = document->sequence().findClip(stillId);
  ASSERT_NE(still, nullptr);
  const auto track = still->keyframes.find(param::Opacity);
  ASSERT_NE(track, still->keyframes.end());
  EXPECT_EQ(track->second.size(), 2u);

  // A title at the playhead, its text typed in the inspector.
  window.seek(30);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_T);
  ASSERT_EQ(document->selection().size(), 1u);
  const QString titleId = *document->selection().begin();
  const Clip* title = document->sequence().findClip(titleId);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->kind, ClipKind::Text);
  EXPECT_EQ(title->start, 30);
  auto* text = window.inspector()->findChild<QPlainTextEdit*>(QStringLiteral("titleTextEdit"));
  ASSERT_NE(text, nullptr);
  text->setFocus();
  text->selectAll();
  QTest::keyClicks(text, QStringLiteral("My first video"));
  QApplication::processEvents();
  title = document->sequence().findClip(titleId);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text.text, QStringLiteral("My first video"));
  keepPicture(window, QStringLiteral("05_edited"));

  // --- Undo to the start, redo to the end: the same timelines ---
  const Sequence edited = document->sequence();
  const QStringList steps = document->history().texts();
  EXPECT_GE(steps.size(), 9);
  while (document->history().index() > placedStep) window.action(QStringLiteral("edit.undo"))->trigger();
  EXPECT_EQ(document->sequence(), placed);
  while (document->history().index() < document->history().count()) window.action(QStringLiteral("edit.redo"))->trigger();
  EXPECT_EQ(document->sequence(), edited);
  EXPECT_EQ(checkSequenceInvariants(document->sequence()), QString());

  // --- Export: File > Export opens the Export window; YouTube with its defaults writes an MP4 ---
  const QString exported = QDir(test::scratchDir()).filePath(QStringLiteral("My first video.mp4"));
  test::first_video::ExportDrive drive(exported);
  window.action(QStringLiteral("file.export"))->trigger();
  drive.stop();
  EXPECT_TRUE(drive.sawDialog);
  EXPECT_TRUE(drive.sawProgressAndCancel) << "the run window showed no progress bar with a cancel button";
  EXPECT_TRUE(drive.sawResult);
  const test::first_video::Probe probe = test::first_video::probe(exported);
  EXPECT_EQ(probe.videoCodec, QStringLiteral("h264"));
  EXPECT_EQ(probe.width, 1920);
  EXPECT_EQ(probe.height, 1080);
  EXPECT_EQ(probe.audioCodec, QStringLiteral("aac"));
  EXPECT_EQ(probe.sampleRate, 48000);
  EXPECT_NEAR(probe.durationSeconds, double(document->sequence().duration()) / 30.0, 1.0 / 30.0 + 0.03);
  // The picture at 2 s in the file is the picture the viewer shows at 2 s.
  window.seek(60);
  keepPicture(window, QStringLiteral("06_exported"));
  const QImage fromViewer = window.viewerPanel()->canvas()->image();
  const QImage fromFile = test::first_video::frameOf(exported, 60);
  ASSERT_FALSE(fromViewer.isNull());
  ASSERT_FALSE(fromFile.isNull());
  EXPECT_LT(test::first_video::meanDifference(fromViewer, fromFile), 10.0);

  // --- Save, quit, start again: the recent list offers the project and it opens the same ---
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({folder});
    window.action(QStringLiteral("file.saveAs"))->trigger();
    EXPECT_EQ(prompts.unscripted(), 0);
  }
  ASSERT_FALSE(document->isModified());
  ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("project.json"))));
  saved = document->wholeProject();
  keepPicture(window, QStringLiteral("07_saved"));
  window.close();
  }

  // The second start: nothing to recover, the project first in Open Recent, and the same project.
  MainWindow again;
  again.resize(1600, 960);
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  {
    ScriptedPrompts prompts;
    again.openProjectAtStart(QString());
    EXPECT_EQ(prompts.prompts().size(), 0) << "a question came up at the start after a clean end";
  }
  auto* recent = again.findChild<QMenu*>(QStringLiteral("recentMenu"));
  ASSERT_NE(recent, nullptr);
  ASSERT_FALSE(recent->actions().isEmpty());
  QAction* first = recent->actions().first();
  EXPECT_EQ(first->text(), QDir::toNativeSeparators(QFileInfo(folder).canonicalFilePath()));
  first->trigger();
  ASSERT_EQ(QFileInfo(again.document()->folderPath()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
  const Project reopened = again.document()->wholeProject();
  EXPECT_EQ(reopened.sequence, saved.sequence);
  EXPECT_EQ(reopened.media, saved.media);
  EXPECT_FALSE(again.document()->isModified());
  keepPicture(again, QStringLiteral("07_opened_again"));
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// Played with a sound server: the picture the viewer is given at each moment is the frame of the
// sound heard at that moment, and that picture really is that frame of the file (its burnt-in counter
// matches the ffmpeg tool's decoding). Runs only where a sound output exists (the with_sound runner
// gives it a PulseAudio null sink, which records the tone).
TEST_F(FirstVideo, ThePictureFollowsTheHeardSound) {
  if (!test::first_video::soundOutputAvailable()) GTEST_SKIP() << "no sound output on this machine";
  MainWindow window;
  window.resize(1600, 960);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.openProjectAtStart(QString());
  ProjectDocument* document = window.document();
  int batches = 0;
  QObject::connect(window.importQueue(), &MediaImportQueue::batchFinished, &window,
                   [&batches](int, int, int) { ++batches; });
  dropFiles(window.mediaBin(), {clip_});
  ASSERT_TRUE(waitFor([&]() { return batches == 1; }, 30000));
  ASSERT_TRUE(waitFor([&]() { return window.mediaBin()->model()->rowCount() == 1; }, 5000));
  const QString mediaId = document->project().media.at(0).id;
  TimelineView* view = window.timelineView();
  dragFromBin(window, mediaId, view->lanePoint(0, 0, 30), view->lanePoint(0, 0, 0));
  ASSERT_EQ(clipsOn(document->sequence(), true, 0).size(), 1u);
  window.seek(0);

  // Each picture is noted twice: when the sound clock picks it (the heard frame then), and when the
  // viewer is given it (the heard frame then, and how many frames of time its drawing took).
  struct Picked {
    qint64 heardFrame = 0;
    qint64 atNs = 0;
  };
  struct Shown {
    qlonglong frame = 0;
    qint64 heardFrame = 0;
    qint64 drawingFrames = 0;
    QImage picture;
  };
  std::map<qlonglong, Picked> picked;
  std::vector<Shown> shown;
  QElapsedTimer clock;
  clock.start();
  const int sampleRate = document->sequence().sampleRate;
  QObject::connect(window.playback(), &PlaybackController::positionChanged, &window, [&](qlonglong frame) {
    const qint64 heard = window.playback()->heardSamples();
    if (heard >= 0 && window.playback()->playing) picked[frame] = {heard * 30 / sampleRate, clock.nsecsElapsed()};
  });
  QObject::connect(window.playback(), &PlaybackController::frameReady, &window,
                   [&](const QImage& image, qlonglong frame) {
                     const qint64 heard = window.playback()->heardSamples();
                     const auto pick = picked.find(frame);
                     if (heard < 0 || !window.playback()->playing || pick == picked.end()) return;
                     shown.push_back({frame, heard * 30 / sampleRate,
                                      (clock.nsecsElapsed() - pick->second.atNs) * 30 / 1000000000, image});
                   });
  view->setFocus();
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_TRUE(window.playback()->playing);
  ASSERT_TRUE(waitFor([&]() { return window.playheadFrame() >= 150; }, 30000));
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_GE(shown.size(), 20u) << "the viewer showed too few pictures while the sound played";

  // The picture is never ahead of the sound. The frame picked is the frame heard, within one; the
  // picture given trails the heard sound by at most one frame more than its drawing took. Medians,
  // not every picture: a starved machine delivers runs of pictures late, which is lateness, not a
  // picture and sound that drifted apart; a real offset moves the median.
  const auto median = [](std::vector<qint64> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  std::vector<qint64> pickLags;
  std::vector<qint64> shownLags;
  for (const Shown& s : shown) {
    EXPECT_LE(s.frame, s.heardFrame + 1) << "picture " << s.frame << " shown while frame " << s.heardFrame << " was heard";
    pickLags.push_back(std::llabs(s.frame - picked[s.frame].heardFrame));
    shownLags.push_back(std::llabs(s.frame - s.heardFrame) - s.drawingFrames);
  }
  EXPECT_LE(median(pickLags), 1) << "the median picture picked is " << median(pickLags) << " frames from the heard sound";
  EXPECT_LE(median(shownLags), 1) << "the median picture trails the heard sound by " << median(shownLags)
                                  << " frames more than its drawing took";

  // Three of the pictures are the frames their numbers say: of the file's frames around each, the
  // nearest in content is within one frame of it.
  const QString clip = clip_;
  for (size_t pick : {shown.size() / 4, shown.size() / 2, shown.size() * 3 / 4}) {
    const Shown& s = shown[pick];
    qlonglong best = -1;
    double bestDifference = 1e9;
    for (qlonglong candidate = std::max<qlonglong>(0, s.frame - 4); candidate <= s.frame + 4; ++candidate) {
      const QImage decoded = test::first_video::frameOf(clip, int(candidate));
      ASSERT_FALSE(decoded.isNull());
      const double difference = test::first_video::meanDifference(s.picture, decoded);
      if (difference < bestDifference) {
        bestDifference = difference;
        best = candidate;
      }
    }
    EXPECT_LE(std::llabs(best - s.frame), 1) << "picture " << s.frame << " looks like frame " << best;
  }
  keepPicture(window, QStringLiteral("08_played_with_sound"));
}

}  // namespace
}  // namespace kd
