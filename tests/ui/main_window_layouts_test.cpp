// Timeline > Split Screen & PiP in the real window: the submenu, its icons, the commands' messages and
// the options, and the fixed ids under another UI language.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/new_id.h"
#include "ui/main_window.h"
#include "main_window_commands_support.h"
#include "window_test_support.h"

namespace kd {
namespace {

using namespace kd::test;
using LayoutMenu = WindowTest;

// Looks through every menu bar below the window and compares titles without the mnemonic mark. The
// comparison is with the English title, so this works only while the interface is in English. With
// no match the answer is null, which the caller has to check.
QMenu* timelineMenu(MainWindow& window) {
  for (QMenuBar* bar : window.findChildren<QMenuBar*>())
    for (QAction* top : bar->actions())
      if (top->menu() && top->text().remove('&') == "Timeline") return top->menu();
  return nullptr;
}

QStringList entries(QMenu* menu) {
  // Separators appear as their heading in brackets and commands as their object name, so one list
  // comparison covers the grouping, the order and the ids.
  QStringList out;
  for (QAction* action : menu->actions())
    out.append(action->isSeparator() ? "[" + action->text() + "]" : action->objectName());
  return out;
}

TEST_F(LayoutMenu, TheSubmenuHoldsTheLayoutsOptionsAndPositions) {
  MainWindow window;
  QMenu* timeline = timelineMenu(window);
  ASSERT_TRUE(timeline);
  QMenu* layouts = nullptr;
  // In a menu title "&&" stands for a plain ampersand and a single "&" marks the shortcut letter.
  for (QAction* entry : timeline->actions())
    if (entry->menu() && entry->menu()->title() == "Split Screen && &PiP") layouts = entry->menu();
  ASSERT_TRUE(layouts);
  EXPECT_EQ(layouts, window.layoutMenu());
  EXPECT_FALSE(layouts->icon().isNull());
  EXPECT_EQ(entries(layouts),
            QStringList({"[Split screen (select 2 - 4 clips)]", "layout.split.side_by_side", "layout.split.top_bottom",
                         "layout.split.three_columns", "layout.split.three_rows", "layout.split.one_two",
                         "layout.split.two_one", "layout.split.grid", "layout.split.one_three", "layout.splitGap",
                         "layout.splitRounded", "[Picture in picture]", "layout.pip.topleft", "layout.pip.topright",
                         "layout.pip.bottomleft", "layout.pip.bottomright", "layout.pip.centre"}));
  EXPECT_EQ(window.action("layout.pip.centre")->text(), "PiP Centre");
  // The size is in logical pixels. At a ratio of 2 the 28 x 18 icon needs 56 x 36 real ones, so it
  // stays sharp on a dense screen.
  const QPixmap pixmap = window.action("layout.split.grid")->icon().pixmap(QSize(28, 18), 2.0);
  EXPECT_EQ(pixmap.size(), QSize(56, 36));
  EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
}

TEST_F(LayoutMenu, CommandsReportInTheStatusBar) {
  MainWindow window;
  const MediaItem a = videoItem("a");
  const MediaItem b = videoItem("b");
  const Clip clipA = mediaClip(a.id, 0, 90);
  // Starts at 300, well after the first clip has ended at 90, so the split screen has to move it
  // to bring the two together.
  const Clip clipB = mediaClip(b.id, 300, 90);
  Clip title;
  title.id = newId();
  title.kind = ClipKind::Text;
  title.start = 500;
  title.duration = 30;
  placeClips(window.document(), {{0, 0, clipA}, {0, 0, clipB}, {0, 0, title}}, {a, b});

  window.action("layout.split.side_by_side")->trigger();
  EXPECT_EQ(statusText(window), "Select 2 to 4 video clips for a split screen.");
  // Two clips are selected, but the title is a text clip and does not count as a video clip, so
  // the refusal is the same as with no selection.
  window.document()->setSelection({clipA.id, title.id});
  window.action("layout.split.side_by_side")->trigger();
  EXPECT_EQ(statusText(window), "Select 2 to 4 video clips for a split screen.");

  window.document()->setSelection({clipA.id, clipB.id});
  window.action("layout.split.side_by_side")->trigger();
  EXPECT_EQ(statusText(window), "Split screen \"Side by Side\": the clips are stacked on the tracks above and cropped "
                                "to their panes. Move or resize them in the viewer.");
  EXPECT_EQ(statusTimeMs(window), 5000);
  // Neither placing the clips nor the two refusals count as a step here.
  EXPECT_EQ(steps(window), 1);
  EXPECT_EQ(window.document()->sequence().findClip(clipB.id)->start, 0);
  // The same layout on the same clips changes nothing. It adds no step and gives another message
  // than a selection that does not fit.
  window.action("layout.split.side_by_side")->trigger();
  EXPECT_EQ(statusText(window), "Select 2 to 4 video clips first.");
  EXPECT_EQ(steps(window), 1);

  {
    // This refusal comes in a box and not in the status bar, so an answer has to be ready before
    // the command runs.
    BoxAnswerer answer("OK");
    window.action("layout.pip.bottomright")->trigger();  // two clips selected
    EXPECT_TRUE(PromptScript::instance().seen.detail.startsWith(
        "Select one video clip on an upper track for picture-in-picture."));
  }
  window.document()->setSelection({clipB.id});
  window.action("layout.pip.bottomright")->trigger();
  EXPECT_EQ(steps(window), 2);
  EXPECT_DOUBLE_EQ(window.document()->sequence().findClip(clipB.id)->transform.scaleX, 0.32);
}

TEST_F(LayoutMenu, TheGapOptionIsKeptAndShapesTheNextSplitScreen) {
  {
    MainWindow window;
    QAction* gap = window.action("layout.splitGap");
    ASSERT_TRUE(gap->isCheckable());
    EXPECT_TRUE(gap->isChecked());
    gap->trigger();
    // The fallback is true, so the check fails if the option was never written.
    EXPECT_FALSE(QSettings().value("layout/splitGap", true).toBool());
    const MediaItem a = videoItem("a");
    const Clip clipA = mediaClip(a.id, 0, 90);
    const Clip clipB = mediaClip(a.id, 0, 90);
    // Both clips come from the same media item and start together, so they need different tracks.
    placeClips(window.document(), {{0, 0, clipA}, {0, 1, clipB}}, {a});
    window.document()->setSelection({clipA.id, clipB.id});
    window.action("layout.split.side_by_side")->trigger();
    // Without a gap the left pane is exactly half the picture.
    EXPECT_DOUBLE_EQ(window.document()->sequence().findClip(clipA.id)->transform.positionX, -480);
  }
  // Made after the first window is gone, so the unchecked state can only come from the stored
  // settings.
  MainWindow again;
  EXPECT_FALSE(again.action("layout.splitGap")->isChecked());
}

// Ids made from translated names would change with the language (and need not be ASCII).
TEST_F(LayoutMenu, PositionIdsAreTheSameInEveryLanguage) {
  // The language table outlives the test, so it is put back by a destructor, which also runs when
  // an ASSERT returns early. Declared before the window, it is destroyed after it.
  struct EnglishAfterwards {
    ~EnglishAfterwards() { (void)setLanguageTable(QStringLiteral("en"), "{}"); }
  } english;
  ASSERT_TRUE(setLanguageTable(QStringLiteral("de"),
                               R"({"Top Left": "Oben links", "Centre": "Mitte", "PiP ": "BiB "})"));
  MainWindow window;
  ASSERT_TRUE(window.action("layout.pip.topleft"));
  // The prefix and the position are translated separately and then joined, while the id used to
  // find the action stays English.
  EXPECT_EQ(window.action("layout.pip.topleft")->text(), "BiB Oben links");
  ASSERT_TRUE(window.action("layout.pip.centre"));
  EXPECT_EQ(window.action("layout.pip.centre")->text(), "BiB Mitte");
}

}  // namespace
}  // namespace kd

#include "media/media_probe.h"
#include "render/decoder_pool.h"
#include "render/effects/built_in_effects.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "support/test_support.h"

namespace kd {
namespace {

// A still picture of one colour, 1920 x 1080, as a media item of the project.
MediaItem stillOf(const QString& id, const char* colour) {
  const QString path = QDir(test::scratchDir()).filePath(id + ".png");
  // The colour source has no end of its own, so the output is limited to one frame.
  EXPECT_TRUE(test::runFfmpeg({"-f", "lavfi", "-i", QStringLiteral("color=c=%1:size=1920x1080").arg(colour),
                               "-frames:v", "1", path}));
  return test::probed(id, path);
}

// Adds up the differences of the three channels and ignores alpha. Full green against (0, 220, 0)
// gives 35 and still passes; a difference of 40 does not.
bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) < 40;
}

TEST_F(LayoutMenu, ASplitScreenAndAWindowAsRendered) {
  installBuiltInEffectParts();
  MainWindow window;
  const MediaItem red = stillOf("red", "red");
  const MediaItem blue = stillOf("blue", "blue");
  // In ffmpeg "green" is a darker shade; "lime" is full green.
  const MediaItem green = stillOf("green", "lime");
  const Clip left = mediaClip(red.id, 0, 90);
  const Clip right = mediaClip(blue.id, 200, 90);
  const Clip pip = mediaClip(green.id, 0, 90);
  // The green clip goes on the third track, which leaves the second free for the right-hand clip
  // when the split screen stacks it. After that all three cover frame 0, the frame rendered below.
  placeClips(window.document(), {{0, 0, left}, {0, 0, right}, {0, 2, pip}}, {red, blue, green});
  window.document()->setSelection({left.id, right.id});
  window.action("layout.split.side_by_side")->trigger();
  ASSERT_EQ(steps(window), 1);
  // The window goes on V3's clip.
  window.document()->setSelection({pip.id});
  window.action("layout.pip.bottomright")->trigger();
  ASSERT_EQ(steps(window), 2);

  DecoderPool pool;
  RenderContext context{&pool};
  QStringList problems;
  const QImage frame =
      renderFrame(context, window.document()->project(), 0, QSize(1920, 1080), 1, &problems, RenderOptions{});
  ASSERT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
  // Three gaps of 12 leave (1920 - 36) / 2 = 942 pixels for each pane: the left one covers 12 to
  // 954 and the right one 966 to 1908. The columns 4, 957, 963 and 1915 all fall outside them.
  const QRgb black = qRgb(0, 0, 0);
  // The 12-pixel gaps: at the edges and between the panes.
  for (const int x : {4, 957, 963, 1915}) EXPECT_TRUE(near(frame.pixel(x, 300), black)) << x;
  EXPECT_TRUE(near(frame.pixel(480, 300), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(frame.pixel(20, 1060), qRgb(255, 0, 0)));  // the pane filled to its corner
  EXPECT_TRUE(near(frame.pixel(1440, 300), qRgb(0, 0, 255)));
  // The window: a white frame ending 48 pixels from the corner, green inside.
  const int row = 1080 - 48 - 100;
  // Keeps the last white column, which is the outer edge of the frame. With no white at all it
  // stays -1 and the check below fails.
  int lastWhite = -1;
  for (int x = 1800; x < 1920; ++x)
    if (near(frame.pixel(x, row), qRgb(255, 255, 255))) lastWhite = x;
  EXPECT_NEAR(lastWhite, 1920 - 48 - 1, 2);
  EXPECT_TRUE(near(frame.pixel(1920 - 48 - 100, row), qRgb(0, 220, 0)));
  frame.save(QDir(test::scratchDir()).filePath("split.png"));
  if (qEnvironmentVariableIsSet("KD_SAVE_LAYOUT_FRAME")) frame.save(qEnvironmentVariable("KD_SAVE_LAYOUT_FRAME"));
}

}  // namespace
}  // namespace kd
