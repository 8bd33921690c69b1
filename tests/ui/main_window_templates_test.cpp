// The Templates page in the real window: a double-click adds a template as one undo step with the
// media bin's selected clip in its placeholder, and a card dropped on the timeline starts at the drop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QStatusBar>
#include <QTest>

#include "../media/media_fixtures.h"
#include "media/media_import_queue.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "render/effects/built_in_effects.h"
#include "ui/kit/theme.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/library_browsers.h"
#include "ui/library/library_panel.h"
#include "ui/library/media_bin_panel.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"
#include "window_test_support.h"

namespace kd {
namespace {

using test::waitFor;

// Opens the Templates page of a shown window before each test. The effect parts are installed
// once, ahead of the first window. The page is a child of the window, so its pointer is good only
// until TearDown destroys the window.
class TemplatesWindow : public test::WindowTest {
 protected:
  static void SetUpTestSuite() { installBuiltInEffectParts(); }
  void SetUp() override {
    test::WindowTest::SetUp();
    applyTheme(qApp);
    window = std::make_unique<MainWindow>();
    window->resize(1280, 780);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->showLibraryPage(QStringLiteral("templates"));
    page = window->findChild<TemplatesBrowser*>();
    ASSERT_NE(page, nullptr);
    // The tests click and drag cards by their place in the grid, so wait until the grid has been
    // given a usable width.
    ASSERT_TRUE(waitFor([this] { return page->isVisible() && page->grid()->width() > 100; }, 3000));
  }
  void TearDown() override { window.reset(); }
  // Imports the file into the bin only; its media id.
  QString importToBin(const QString& file) {
    int batches = 0;
    // Importing goes on after importFiles returns, so the end is learned from this signal. Connect
    // before starting the import, or a quick batch could finish uncounted.
    QObject::connect(window->importQueue(), &MediaImportQueue::batchFinished, [&batches] { ++batches; });
    window->importFiles({file}, false);
    EXPECT_TRUE(waitFor([&batches] { return batches == 1; }, 20000));
    // The newest item is the last in the list. An empty id means that nothing was imported, and
    // the caller checks for that.
    return window->document()->project().media.empty() ? QString() : window->document()->project().media.back().id;
  }
  // Scrolls the card into view first: visualRect gives viewport coordinates, and a click at a card
  // outside the viewport would miss it.
  QModelIndex card(const QString& id) {
    const QModelIndex index = page->indexOfId(id);
    page->grid()->scrollTo(index);
    return index;
  }
  // Screenshots go to the folder named by the environment variable, or to the temporary folder
  // when it is not set.
  QString shot(const QString& name) const {
    return QDir(qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath())).filePath(name);
  }

  std::unique_ptr<MainWindow> window;
  TemplatesBrowser* page = nullptr;
};

TEST_F(TemplatesWindow, ADoubleClickFillsThePlaceholderWithTheSelectedClip) {
  EXPECT_EQ(window->findChild<LibraryPanel*>()->laneBadge(QStringLiteral("templates")), 48);
  const QString media = importToBin(test::media::h264Aac());
  ASSERT_FALSE(media.isEmpty());
  // The clip is picked in the media bin, as a person does before adding a template.
  window->showLibraryPage(QStringLiteral("media"));
  QListView* bin = window->mediaBin()->view();
  ASSERT_TRUE(waitFor([bin] { return bin->isVisible() && bin->model()->rowCount() == 1; }, 3000));
  QTest::mouseClick(bin->viewport(), Qt::LeftButton, {}, bin->visualRect(bin->model()->index(0, 0)).center());
  ASSERT_EQ(window->mediaBin()->selectedMediaIds(), QStringList{media});
  // The bin's selection must still count when its own page is no longer the one shown.
  window->showLibraryPage(QStringLiteral("templates"));
  ASSERT_TRUE(waitFor([this] { return page->isVisible(); }, 3000));
  const int steps = window->document()->history().index();
  const QModelIndex outro = card(QStringLiteral("subscribe_outro"));
  ASSERT_EQ(outro.data(Qt::DisplayRole).toString(), QStringLiteral("Subscribe End Screen"));
  test::doubleClick(page->grid()->viewport(), page->grid()->visualRect(outro).center());
  EXPECT_EQ(window->document()->history().index(), steps + 1);
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Add Template: Subscribe End Screen"));
  // Zero slots and one clip of the imported media together prove that the clip replaced the
  // placeholder. A clip merely added beside it would leave a slot, and an unfilled template would
  // show no clip of this media.
  int slots = 0;
  int ofMedia = 0;
  for (const Track& track : window->document()->sequence().videoTracks)
    for (const Clip& clip : track.clips) {
      slots += clip.element.id == QLatin1String("slot") ? 1 : 0;
      ofMedia += clip.mediaId == media ? 1 : 0;
    }
  EXPECT_EQ(slots, 0);
  EXPECT_EQ(ofMedia, 1);
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Subscribe End Screen added. Click a title to change its words in the inspector."));
  // The seek and the wait serve only the screenshot, giving the preview time to draw; nothing is
  // checked on the picture.
  window->playback()->seek(45);  // a moment in, when its titles have faded in
  QTest::qWait(1000);
  window->grab().save(shot(QStringLiteral("templates-added.png")));

  // Without a selected clip the placeholders stay empty, so the message for the next template must
  // tell the user to drag clips onto them.
  bin->selectionModel()->clearSelection();
  test::doubleClick(page->grid()->viewport(), page->grid()->visualRect(card(QStringLiteral("cinematic_intro"))).center());
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Cinematic Intro added. Drag your clips from the Media library onto the \"Drop your clip "
                           "here\" placeholders; edit the words in the inspector."));
}

TEST_F(TemplatesWindow, ACardDroppedOnTheTimelineStartsAtTheDrop) {
  TimelineView* timeline = window->timelineView();
  const int x = timeline->xForFrame(60);
  // The card model makes the drag data itself, as in a drag by hand. The events below only point
  // to it, so it has to live until the drop has been handled.
  std::unique_ptr<QMimeData> drag(page->cardModel()->mimeData({page->indexOfId(QStringLiteral("countdown"))}));
  const QPoint at(x, 40);
  // Sends enter, move and drop by hand in the order of a real drag, all at the same point, so no
  // mouse or drag loop is needed.
  QDragEnterEvent enter(at, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &enter);
  QDragMoveEvent move(at, Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(timeline->viewport(), &drop);
  // -1 stands for no clip found yet. If the drop added nothing it stays -1, and the check against
  // frame 60 fails.
  qint64 earliest = -1;
  for (const Track& track : window->document()->sequence().videoTracks)
    for (const Clip& clip : track.clips)
      if (earliest < 0 || clip.start < earliest) earliest = clip.start;
  EXPECT_EQ(window->document()->history().undoText(), QStringLiteral("Add Template: Countdown"));
  // The drop position went from frame to whole pixel and back, so one frame of rounding is
  // allowed.
  EXPECT_NEAR(double(earliest), 60.0, 1.0);
  // Counted from the drop at frame 60, which makes it frame 135 of the sequence.
  window->playback()->seek(60 + 75);  // "1", two and a half seconds in
  QTest::qWait(1000);
  window->grab().save(shot(QStringLiteral("templates-page.png")));
}

}  // namespace
}  // namespace kd
