// The Assistant dock of the real window: a clip with pauses and one with scene cuts, analysed through
// the dock's buttons, previewed and applied one at a time or all at once, each one undo step.

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTextDocumentFragment>
#include <QTimer>

#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "model/time_base.h"
#include "playback/playback_controller.h"
#include "smart/ui/assist_panel.h"

namespace kd {
namespace {

using namespace kd::test;

// Drives a real main window over small media files that the ffmpeg tool generates, and checks what
// the assist panel suggests and what applying a suggestion does to the timeline. The fixture
// builds and shows the window, then keeps pointers to the dock and its panel. A test places a clip
// and selects it, because the analysis buttons are disabled without a usable selection, then
// starts a run, waits for it and compares suggestions, status text, playhead and undo history. The
// generated files are found again by name, so one file name must stand for one set of ffmpeg
// arguments.
QString madeMedia(const QString& name, const QStringList& arguments) {
  const QString path = scratchDir() + QLatin1Char('/') + name;
  if (QFileInfo::exists(path)) return path;
  // The output path goes last, where ffmpeg expects it after the options. A failed run gives an
  // empty path, which pauses() and cuts() hand on unchanged.
  return runFfmpeg(arguments + QStringList{path}) ? path : QString();
}

// 8 s of tone with 2 s of silence from 3 s; three such pauses when `three`.
QString pauses(bool three) {
  // In ffmpeg expressions gte and lt give 1 or 0, so a product means "and" and a sum means "or"; a
  // non-zero result selects the silent branch below. The long form silences 1-2 s, 3-4 s and 5-6
  // s, one second each; the short form silences 3-5 s.
  const QString quiet = three ? QStringLiteral("gte(t,1)*lt(t,2)+gte(t,3)*lt(t,4)+gte(t,5)*lt(t,6)")
                              : QStringLiteral("gte(t,3)*lt(t,5)");
  // Each variant has its own file name, since madeMedia() would otherwise return the first one
  // made for both.
  return madeMedia(three ? QStringLiteral("pauses3-16k.wav") : QStringLiteral("pause-16k.wav"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("aevalsrc='if(%1,0,0.5*sin(2*PI*440*t))':s=16000:d=8").arg(quiet)});
}

// Three sources that look nothing alike are joined at 25 fps: 4 s, 5 s and 3 s are 100, 125 and 75
// frames. The picture therefore changes at frames 100 and 225, and the file has 300 frames. The
// sizes match because concat needs equal inputs.
QString cuts() {
  return madeMedia(QStringLiteral("assistcuts.mp4"),
                   {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=s=320x180:r=25:d=4"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("smptebars=s=320x180:r=25:d=5"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("color=c=red:s=320x180:r=25:d=3"),
                    QStringLiteral("-filter_complex"), QStringLiteral("[0][1][2]concat=n=3:v=1:a=0"), QStringLiteral("-c:v"),
                    QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

class AssistDock : public WindowTest {
 protected:
  // A failed ASSERT in here keeps the test body from running, so the tests may use dock and panel
  // without checking them again.
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
    dock = window->findChild<QDockWidget*>(QStringLiteral("dock.assist"));
    ASSERT_NE(dock, nullptr);
    panel = dynamic_cast<AssistPanel*>(dock->widget());
    ASSERT_NE(panel, nullptr);
    // The dock is one of the View menu's panels; showing it raises its tab.
    QAction* toggle = dock->toggleViewAction();
    ASSERT_TRUE(window->findChild<QMenu*>(QStringLiteral("viewMenu"))->actions().contains(toggle));
    dock->raise();
  }
  ProjectDocument* document() { return window->document(); }
  // Finds a descendant of the panel by object name and type. A missing one is reported by name
  // through EXPECT, because ASSERT cannot be used in a function that returns a value; the caller
  // then gets null.
  template <typename T>
  T* widget(const char* name) {
    T* found = panel->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  // One sound clip of the file on A1 at 25 fps, selected.
  QString placeSound(const QString& path) {
    const MediaItem item = probed(QStringLiteral("sound"), path);
    // The clip length is counted at 25 fps, so the sequence must get the same rate below; the
    // expected frames in the tests rest on it.
    Clip clip = mediaClip(item.id, 0, item.defaultClipLength({25, 1}));
    Project project = document()->project();
    project.sequence.frameRate = {25, 1};
    project.media.push_back(item);
    project.sequence.audioTracks[0].clips.push_back(clip);
    // The edited copy replaces the project whole, and this leaves no undo step: the tests count
    // from zero afterwards. The selection has to follow, as the clip is in the document only from
    // here on.
    document()->replaceProject(project, QString());
    document()->setSelection({clip.id});
    return clip.id;
  }
  // Clicks the named button and blocks until the run has ended. A failed ASSERT leaves only this
  // helper, not the calling test, so callers check the suggestions themselves before indexing
  // them.
  void runAndWait(const char* button) {
    widget<QPushButton>(button)->click();
    ASSERT_TRUE(panel->waitForAnalysis(60000));
  }

  std::unique_ptr<MainWindow> window;
  // Owned by the window, like panel; both dangle once window is reset.
  QDockWidget* dock = nullptr;
  AssistPanel* panel = nullptr;
};

TEST_F(AssistDock, FindsAPauseAndRemovesItInOneStep) {
  EXPECT_FALSE(widget<QPushButton>("assistFindSilences")->isEnabled());
  EXPECT_EQ(panel->statusText(), QStringLiteral("Select a video or audio clip to analyze."));
  placeSound(pauses(false));
  ASSERT_TRUE(widget<QPushButton>("assistFindSilences")->isEnabled());
  // Kept to measure how much the removal shortens the sequence, and to show that undo restores it
  // exactly.
  const qint64 before = document()->sequence().duration();
  runAndWait("assistFindSilences");

  auto* list = widget<QListWidget>("assistSuggestions");
  ASSERT_EQ(list->count(), 1) << qPrintable(panel->statusText());
  // A copy, because applying the suggestion empties the list while its start is still needed for
  // the preview check.
  const Suggestion s = panel->suggestions().front();
  // The silence begins at 3 s and the default padding keeps 0.12 s of it, so the cut starts at
  // 3.12 s, frame 78. With padding at both ends 2 s shrink to 1.76 s, shown as 1.8 s.
  EXPECT_NEAR(double(s.start), 3.12 * 25, 1.0);
  EXPECT_EQ(list->item(0)->text(), formatTimecode(s.start, {25, 1}) + QStringLiteral("  \u00B7  Silence (1.8 s)  \u00B7  Local analysis"));
  // The tooltip is rich text, so it is turned into plain text first, and non-breaking spaces
  // become ordinary ones to match the literal below.
  const QString tip = QTextDocumentFragment::fromHtml(list->item(0)->toolTip()).toPlainText().replace(QChar::Nbsp, u' ');
  EXPECT_TRUE(tip.startsWith(QStringLiteral("Quiet for 1.8 s."))) << qPrintable(tip);
  EXPECT_EQ(panel->statusText(), QStringLiteral("1 suggestion. Preview it, then apply or ignore it."));
  // For the developer's eyes: the window with the dock, when a folder is named.
  if (const QString folder = qEnvironmentVariable("KD_SCREENSHOT_DIR"); !folder.isEmpty()) {
    dock->raise();
    QApplication::processEvents();
    window->grab().save(folder + QStringLiteral("/assist-window.png"));
    dock->grab().save(folder + QStringLiteral("/assist-dock.png"));
  }

  widget<QPushButton>("assistPreview")->click();
  // The preview starts one second, 25 frames, ahead of the suggestion and not before frame 0: a
  // start at 78 puts the playhead at 53.
  EXPECT_EQ(window->playback()->currentFrame, std::max<qint64>(0, s.start - 25));

  widget<QPushButton>("assistApply")->click();
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Remove Silence"));
  // 1.76 s are 44 frames. The two-frame tolerance leaves room for rounding at both ends of the
  // cut. The whole sequence gets shorter, so no gap stays behind.
  EXPECT_NEAR(double(before - document()->sequence().duration()), 1.76 * 25, 2.0);
  EXPECT_EQ(list->count(), 0);
  document()->undo();
  EXPECT_EQ(document()->sequence().duration(), before);
}

TEST_F(AssistDock, ApplyAllIsOneStepAndStaleSuggestionsAreReported) {
  const QString clipId = placeSound(pauses(true));
  runAndWait("assistFindSilences");
  ASSERT_EQ(panel->suggestions().size(), 3u) << qPrintable(panel->statusText());
  widget<QPushButton>("assistApplyAll")->click();
  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Apply 3 Suggestions"));
  EXPECT_EQ(panel->statusText(), QStringLiteral("Applied 3 suggestions as one undoable edit."));
  // Puts the removed pauses back, so that the second analysis finds three again.
  document()->undo();

  // The clip moved by one frame: the suggestions no longer match.
  runAndWait("assistFindSilences");
  ASSERT_EQ(panel->suggestions().size(), 3u);
  ASSERT_TRUE(document()->edit(QStringLiteral("Move"), [&](Sequence& seq) {
    seq.findClip(clipId)->start += 1;
    return true;
  }));
  // Counted after the move, which is a step of its own; the refused calls below must not add
  // another.
  const int movedSteps = steps(*window);
  EXPECT_FALSE(panel->previewSuggestion(panel->suggestions().front().id));
  EXPECT_EQ(panel->statusText(), QStringLiteral("This suggestion no longer matches the timeline (the clip was edited). "
                                                "Ignore it or analyze again."));
  // The return value is the number applied. With every suggestion stale it is 0, and no empty undo
  // step is left.
  EXPECT_EQ(panel->applyAll(), 0);
  EXPECT_EQ(steps(*window), movedSteps);
  EXPECT_EQ(panel->statusText(), QStringLiteral("Applied 0 of 3; the rest no longer matched the timeline."));
}

TEST_F(AssistDock, SceneChangesSplitTheClip) {
  const MediaItem item = probed(QStringLiteral("cuts"), cuts());
  // 300 frames cover the whole 12 s file, so source frames and timeline frames are the same
  // numbers here.
  Clip clip = mediaClip(item.id, 0, 300);
  Project project = document()->project();
  project.sequence.frameRate = {25, 1};
  project.media.push_back(item);
  project.sequence.videoTracks[0].clips.push_back(clip);
  document()->replaceProject(project, QString());
  document()->setSelection({clip.id});
  runAndWait("assistFindScenes");
  ASSERT_EQ(panel->suggestions().size(), 2u) << qPrintable(panel->statusText());
  EXPECT_EQ(panel->suggestions()[0].title, QStringLiteral("Scene change"));
  EXPECT_EQ(panel->suggestions()[0].start, 100);
  EXPECT_EQ(panel->suggestions()[1].start, 225);
  EXPECT_TRUE(panel->previewSuggestion(panel->suggestions()[0].id));
  EXPECT_EQ(window->playback()->currentFrame, 75);
  widget<QPushButton>("assistApply")->click();
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Split at Scene Change"));
  // Only one of the two suggestions was applied: one split gives two clips, where both would give
  // three.
  EXPECT_EQ(document()->sequence().videoTracks[0].clips.size(), 2u);
}

TEST_F(AssistDock, OptionsModeAndTitles) {
  auto* threshold = widget<QDoubleSpinBox>("assistThreshold");
  EXPECT_EQ(threshold->text(), QStringLiteral("Automatic"));
  // The argument picks the analysis: 0 is read for the silence settings and 1 for the scene
  // settings.
  EXPECT_FALSE(panel->currentOptions(0).fixedThreshold);
  threshold->setValue(-80);
  EXPECT_TRUE(panel->currentOptions(0).fixedThreshold);
  EXPECT_EQ(panel->currentOptions(0).thresholdDb, -80.0);
  // Pauses shorter than 0.7 s are not wanted by default; the generated ones last 1 s or 2 s. The
  // padding below is the 0.12 s that the first test reckons with.
  EXPECT_EQ(panel->currentOptions(0).minSilenceUs, 700000);
  EXPECT_EQ(panel->currentOptions(0).paddingUs, 120000);
  widget<QSlider>("assistScenes")->setValue(50);
  // The slider counts in hundredths: 50 becomes 0.5, which a double holds exactly, so a plain
  // comparison will do.
  EXPECT_EQ(panel->currentOptions(1).sceneSensitivity, 0.5);

  // A title alone leaves nothing to analyse.
  Clip title = mediaClip(QString(), 0, 50);
  title.kind = ClipKind::Text;
  placeClips(document(), {{0, 0, title}});
  document()->setSelection({title.id});
  EXPECT_FALSE(widget<QPushButton>("assistFindSilences")->isEnabled());
  EXPECT_FALSE(widget<QPushButton>("assistFindScenes")->isEnabled());
  // The panel refuses the run itself as well, so a direct call gets no further than the disabled
  // buttons.
  EXPECT_FALSE(panel->startAnalysis(0));

  auto* pages = widget<QStackedWidget>("assistPages");
  EXPECT_EQ(pages->currentIndex(), 1);
  panel->setAssistantOn(false);
  EXPECT_EQ(pages->currentIndex(), 0);
  // Read through a separate QSettings object, which shows that the choice was stored and not just
  // kept in the panel.
  EXPECT_EQ(QSettings().value(QStringLiteral("assist/mode")).toString(), QStringLiteral("off"));
}

TEST_F(AssistDock, CancelAndANewProjectStopTheRun) {
  placeSound(pauses(true));
  // Cancel right after the run began, before its job has opened the file.
  widget<QPushButton>("assistFindSilences")->click();
  // A widget counts as visible only while its parents are, which is why SetUp shows the window and
  // raises the dock.
  ASSERT_TRUE(widget<QPushButton>("assistCancel")->isVisible());
  widget<QPushButton>("assistCancel")->click();
  ASSERT_TRUE(panel->waitForAnalysis(60000));
  EXPECT_EQ(panel->statusText(), QStringLiteral("Analysis cancelled."));
  EXPECT_TRUE(panel->suggestions().empty());

  // A project opened during a run never receives the old project's suggestions.
  widget<QPushButton>("assistFindSilences")->click();
  // Swapped in while the run is still under way; the wait below then lets that run finish against
  // the empty project.
  document()->replaceProject(Project(), QString());
  ASSERT_TRUE(panel->waitForAnalysis(60000));
  EXPECT_TRUE(panel->suggestions().empty());
  EXPECT_EQ(widget<QListWidget>("assistSuggestions")->count(), 0);
}

// Quitting while the job runs: the dock waits for it and nothing it returns reaches a freed panel (run
// under the address sanitizer too).
TEST_F(AssistDock, ClosingTheWindowDuringARunIsSafe) {
  placeSound(pauses(true));
  widget<QPushButton>("assistFindSilences")->click();
  ASSERT_TRUE(widget<QPushButton>("assistCancel")->isVisible());
  {
    // Must exist before close(), since a box raised in there would otherwise wait for a click that
    // no one makes.
    BoxAnswerer discard(QStringLiteral("Discard Changes"));
    window->close();
  }
  EXPECT_FALSE(window->isVisible());
  // From here on dock and panel point to destroyed widgets and must not be used.
  window.reset();
  // Progress reports the job queued before it stopped arrive now, with no panel to show them.
  QCoreApplication::processEvents();
}

TEST_F(AssistDock, MediaNamesStayPlainText) {
  placeSound(pauses(false));
  Project project = document()->project();
  project.media[0].name = QStringLiteral("<b>x</b>");
  // The file does exist on disk; the flag alone makes the panel treat it as offline.
  project.media[0].missing = true;
  const QString clipId = project.sequence.audioTracks[0].clips[0].id;
  document()->replaceProject(project, QString());
  document()->setSelection({clipId});
  runAndWait("assistFindSilences");
  auto* status = widget<QLabel>("assistStatus");
  // text() returns the string as it was set, tags included, in either format. This check is the
  // one that shows the label does not render them as bold.
  EXPECT_EQ(status->textFormat(), Qt::PlainText);
  EXPECT_EQ(status->text(), QStringLiteral("<b>x</b> is offline. Relink it first."));
}

}  // namespace
}  // namespace kd
