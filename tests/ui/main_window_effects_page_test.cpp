// The effects page in the real window: a click on a card previews it on the viewer, a double-click
// adds it where the playhead was, and a preset saved from the Edit menu is on the page at once.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "playback/viewer/viewer_panel.h"
#include "render/effect_values.h"
#include "render/effect_catalogue.h"
#include "render/effects/built_in_effects.h"
#include "../media/media_fixtures.h"
#include "ui/effect_preview.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/category_list.h"
#include "ui/library/effects_browser.h"
#include "ui/library/library_panel.h"
#include "ui/main_window.h"
#include "media/media_import_queue.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;
using EffectsPageWindow = test::WindowTest;

// Drives a real MainWindow with synthetic mouse and key events, then reads the outcome from the
// document, the playback controller and the page's models. A global environment installs the
// built-in effect parts before the first test runs. The fixture builds a fresh window for each
// test and waits until the effects page is laid out; tests then import a generated clip, find a
// card by its title and act on the grid. The presets folder on disk outlives a window, so it is
// emptied before the window is built and again after it is gone.
class BuiltInEffects : public testing::Environment {
 public:
  void SetUp() override { installBuiltInEffectParts(); }
};
// GoogleTest takes ownership of the environment and deletes it, so the plain new needs no matching
// delete. The variable exists only to make the registration run during static initialisation.
[[maybe_unused]] testing::Environment* const builtInEffects = testing::AddGlobalTestEnvironment(new BuiltInEffects);

// 4 s of test picture at 30 fps, made by the ffmpeg tool once per run.
QString fourSecondClip() {
  // The lambda runs on the first call only, and its result is kept even when it failed, so later
  // calls do not try again.
  static const QString path = [] {
    const QString file = test::media::freshPath(QStringLiteral("four-seconds.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("testsrc2=size=320x180:rate=30:duration=4"),
                                            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), file});
    // A tool that is missing, takes over 60 s or exits with an error gives an empty path, which
    // placeClip reports. The exit code is read only once the process has finished.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0 ? file : QString();
  }();
  return path;
}

using test::artefactPath;

class EffectsWindow : public test::WindowTest {
 protected:
  void SetUp() override {
    test::WindowTest::SetUp();
    presets = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/presets"));
    // Must come before the window is built: presets left by an earlier run would upset the exact
    // counts in the preset test.
    presets.removeRecursively();
    applyTheme(qApp);  // as the program does at start, so that the pictures look as a person sees them
    window = std::make_unique<MainWindow>();
    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->showLibraryPage(QStringLiteral("effects"));
    page = window->findChild<EffectsBrowser*>();
    ASSERT_NE(page, nullptr);
    // Clicks are aimed with the grid's geometry, so no test starts before the grid has a real
    // width.
    ASSERT_TRUE(waitFor([this] { return page->isVisible() && page->grid()->width() > 100; }, 3000));
  }
  void TearDown() override {
    window.reset();
    presets.removeRecursively();
  }
  // The clip placed on V1 at frame `at`; its id.
  QString placeClip(qint64 at) {
    const QString file = fourSecondClip();
    EXPECT_FALSE(file.isEmpty());
    int batches = 0;
    // Connected before the import starts, so that a batch finishing at once is counted too.
    QObject::connect(window->importQueue(), &MediaImportQueue::batchFinished, [&batches] { ++batches; });
    window->importFiles({file}, true, at, 0, 0);
    EXPECT_TRUE(waitFor([&batches] { return batches == 1; }, 20000));
    const Track& v1 = window->document()->sequence().videoTracks.at(0);
    // An empty id means that nothing reached V1; the tests assert on it before going on.
    return v1.clips.empty() ? QString() : v1.clips.back().id;
  }
  // Gives the first card with this title, or an invalid index. The index is not persistent, so
  // look the card up again after anything that changes the model.
  QModelIndex card(const QString& name) const {
    for (int row = 0; row < page->cardModel()->rowCount(); ++row)
      if (page->cardModel()->index(row, 0).data(Qt::DisplayRole).toString() == name) return page->cardModel()->index(row, 0);
    return {};
  }
  QPoint cardCentre(const QModelIndex& index) const {
    // Scrolling comes first because visualRect is in viewport coordinates and moves with the
    // scroll position. For the same reason clicks go to the viewport, not to the grid.
    page->grid()->scrollTo(index);
    return page->grid()->visualRect(index).center();
  }
  // Reads the number stored beside the category's id; -1 tells a missing category from an empty
  // one.
  int categoryCount(const QString& id) const {
    for (int row = 0; row < page->categoryList()->count(); ++row)
      if (page->categoryList()->item(row)->data(Qt::UserRole).toString() == id)
        return page->categoryList()->item(row)->data(Qt::UserRole + 1).toInt();
    return -1;
  }
  QLabel* badge() const { return window->viewerPanel()->findChild<QLabel*>(QStringLiteral("previewBadge")); }

  QDir presets;
  std::unique_ptr<MainWindow> window;
  // Belongs to the window, so it is dangling once the window is reset.
  EffectsBrowser* page = nullptr;
};

TEST_F(EffectsWindow, AClickOnACardPreviewsItOnTheClipAndTheOptionSwitchesItOff) {
  const QString clip = placeClip(0);
  ASSERT_FALSE(clip.isEmpty());
  const QModelIndex vignette = card(QStringLiteral("Vignette"));
  ASSERT_TRUE(vignette.isValid());
  QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, cardCentre(vignette));
  // Checked with no wait, so the preview has to start within the handling of the click.
  ASSERT_TRUE(window->effectPreview()->isActive());
  EXPECT_TRUE(badge()->isVisible());
  EXPECT_EQ(badge()->text(), QStringLiteral("▶  Preview: Vignette   ·   Esc to stop"));
  EXPECT_TRUE(window->playback()->previewActive());
  EXPECT_TRUE(window->playback()->playing);
  QTest::qWait(400);  // a few frames of the preview reach the viewer
  window->grab().save(artefactPath(QStringLiteral("effect-preview-window.png")));
  // A preview must not write to the document: the clip still has no effect of its own.
  EXPECT_TRUE(window->document()->sequence().findClip(clip)->effects.empty());
  // Esc ends it although the window has its own Esc (Deselect All); the selection stays.
  window->document()->setSelection({clip});
  QTest::keyClick(page->grid(), Qt::Key_Escape);
  EXPECT_FALSE(window->effectPreview()->isActive());
  EXPECT_FALSE(window->playback()->previewActive());
  EXPECT_FALSE(badge()->isVisible());
  // Playback ran for at least 400 ms, so frame 0 shows that stopping put the playhead back.
  EXPECT_EQ(window->playback()->currentFrame, 0);
  EXPECT_TRUE(window->document()->selection().contains(clip));

  QAction* option = window->action(QStringLiteral("view.effectPreview"));
  ASSERT_NE(option, nullptr);
  EXPECT_TRUE(option->isChecked());
  option->setChecked(false);
  QTest::mouseClick(page->grid()->viewport(), Qt::LeftButton, {}, cardCentre(card(QStringLiteral("Vignette"))));
  EXPECT_FALSE(window->effectPreview()->isActive());
  EXPECT_FALSE(badge()->isVisible());
  option->setChecked(true);
}

TEST_F(EffectsWindow, ADoubleClickAddsTheEffectWhereThePlayheadWasBeforeThePreview) {
  // The clip starts at 100 and the playhead stands at 10, over empty track, so the start of the
  // added clip tells the two positions apart.
  const QString clip = placeClip(100);
  ASSERT_FALSE(clip.isEmpty());
  window->document()->setSelection({});
  window->playback()->seek(10);
  int applied = 0;
  QObject::connect(page, &EffectsBrowser::applyRequested, [&applied] { ++applied; });
  int previews = 0;
  QObject::connect(window->effectPreview(), &EffectPreview::started, [&previews] { ++previews; });
  test::doubleClick(page->grid()->viewport(), cardCentre(card(QStringLiteral("Vignette"))));
  EXPECT_EQ(applied, 1);
  // The first click of the pair starts a preview; the second must end it and not start another.
  EXPECT_EQ(previews, 1);
  EXPECT_FALSE(window->effectPreview()->isActive());
  EXPECT_EQ(window->playback()->currentFrame, 10);
  const Clip* added = nullptr;
  // All video tracks are searched, as the test does not fix which one takes the new clip.
  for (const Track& track : window->document()->sequence().videoTracks)
    for (const Clip& c : track.clips)
      if (c.id != clip) added = &c;
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->start, 10);
}

TEST_F(EffectsWindow, SavedPresetsAreOnThePageWhenTheCommandReturns) {
  const QString clip = placeClip(0);
  ASSERT_FALSE(clip.isEmpty());
  ASSERT_TRUE(window->document()->edit(QStringLiteral("Colour"), [&clip](Sequence& sequence) {
    // Gives the clip something to save; the same effect serves both the grade and the stack.
    sequence.findClip(clip)->addEffect(QStringLiteral("color_correction"),
                                       defaultEffectValues(effectCatalogue(), QStringLiteral("color_correction")));
    return true;
  }));
  window->document()->setSelection({clip});
  const int gradesBefore = categoryCount(QStringLiteral("presets"));
  // Some presets are there from the start, so later checks compare with this number. It also rules
  // out the -1 of a missing category.
  ASSERT_GT(gradesBefore, 0);
  ScriptedPrompts prompts;

  // Answers are queued before the trigger, because the command asks for the name while trigger is
  // still running.
  prompts.answerPaths({});  // cancelled: nothing changes
  window->action(QStringLiteral("edit.saveGrade"))->trigger();
  EXPECT_EQ(categoryCount(QStringLiteral("presets")), gradesBefore);

  prompts.answerPaths({QStringLiteral("Warm look")});
  window->action(QStringLiteral("edit.saveGrade"))->trigger();
  QModelIndex saved = card(QStringLiteral("Warm look"));
  ASSERT_TRUE(saved.isValid());
  EXPECT_EQ(saved.data(Qt::UserRole + 2).toString(), QStringLiteral("Saved"));
  EXPECT_EQ(categoryCount(QStringLiteral("presets")), gradesBefore + 1);

  prompts.answerPaths({QStringLiteral("My stack")});
  window->action(QStringLiteral("edit.saveEffects"))->trigger();
  saved = card(QStringLiteral("My stack"));
  ASSERT_TRUE(saved.isValid());
  EXPECT_EQ(saved.data(Qt::UserRole + 2).toString(), QStringLiteral("Saved"));
  // Exactly 1 although two presets were saved: the grade counts under "presets", the stack here.
  EXPECT_EQ(categoryCount(QStringLiteral("saved")), 1);
}

}  // namespace
}  // namespace kd
