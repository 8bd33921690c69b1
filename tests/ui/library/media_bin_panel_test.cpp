/*
 * Drives a media bin panel over a real project document and thumbnail cache, checking layout,
 * drops, timeline requests, menus and edits. Each test builds its own Panel fixture, changes the
 * document or sends Qt events, then reads results from the panel's signals, the document's undo
 * history or the widgets. Changes reach the widgets through the event loop, so tests run
 * processEvents() between a change and the check that depends on it. Menus and message prompts
 * would block a test, so they run under whileClosingModals or a ScriptedPrompts object that must
 * exist before the call that prompts.
 */
#include "ui/library/media_bin_panel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include "media/media_drag.h"
#include "media/thumbnail_cache.h"
#include "model/document/project_document.h"
#include "model/ops/place_media.h"
#include "ui/kit/prompt_seam.h"
#include "ui/kit/theme.h"
#include "ui/library/library_fixtures.h"
#include "ui/library/media_bin_model.h"
#include "ui/library/media_card_delegate.h"
#include "ui/library/media_folder_name.h"

namespace kd {
namespace {

using namespace kd::test::library;

// Member order matters: thumbnails takes its path from root, and panel takes pointers to document
// and thumbnails. Destruction runs in reverse, so the panel goes first and the temporary folder is
// deleted last.
struct Panel {
  QTemporaryDir root;
  ProjectDocument document;
  ThumbnailCache thumbnails{root.path()};
  MediaBinPanel panel{&document, &thumbnails};

  Panel() { pinFont(); }

  // Adds the clip, the still and the sound in that order. Tests rely on it when they use media[0]
  // for the clip, media[1] for the still and media[2] for the sound.
  void addThree() {
    document.addMedia(importedClip());
    document.addMedia(importedStill());
    document.addMedia(importedWav());
    QCoreApplication::processEvents();
  }

  void settle() {
    // One round may not be enough: handling the events of a finished thumbnail can start more
    // work, so waiting and event handling alternate three times.
    for (int i = 0; i < 3; ++i) {
      thumbnails.waitForDone();
      QCoreApplication::processEvents();
    }
  }

  // Replaces the selection with the given ids. The old selection is cleared once and each id is
  // then added with Select, so several ids end up selected together and an empty list leaves
  // nothing selected.
  void select(const QStringList& ids) {
    QItemSelectionModel* selection = panel.view()->selectionModel();
    selection->clearSelection();
    for (const QString& id : ids)
      selection->select(panel.model()->index(panel.model()->rowOf(id)), QItemSelectionModel::Select);
  }

  // Opens the context menu; inspect sees it before it is closed.
  void withMenu(const std::function<void(QMenu*)>& inspect) {
    // The first callable opens the menu and the second receives each modal widget while it is
    // open. The QMenu pointer is for use inside inspect and should not be kept afterwards.
    const int seen = whileClosingModals([&] { panel.showContextMenu(QPoint(5, 5)); },
                                        [&](QWidget* w) {
                                          if (auto* menu = qobject_cast<QMenu*>(w)) inspect(menu);
                                        });
    // Without this check a menu that failed to open would pass unnoticed, because the expectations
    // inside inspect would simply not run.
    EXPECT_GE(seen, 1);
  }
};

// Searches depth first for an entry with exactly this text, including any doubled "&". An entry
// that opens a submenu is compared by its own text before its children are searched. Returns null
// when nothing matches, so callers that dereference the result depend on the entry being there.
QAction* action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* inner = action(a->menu(), text)) return inner;
  }
  return nullptr;
}

TEST(MediaBinPanel, GridCellFollowsTheViewportWidth) {
  Panel p;
  p.addThree();
  p.panel.layout()->setSizeConstraint(QLayout::SetNoConstraint);  // narrower than the header wants
  p.panel.resize(400, 600);
  p.panel.show();
  QListView* view = p.panel.view();
  const int extent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view->verticalScrollBar());
  // The first pair needs several columns and the second just one. With a 14 pixel scroll bar, 1000
  // leaves 980, which gives 980 / 150 = 6 columns of 980 / 6 = 163 pixels; 300 leaves 280, which
  // stays whole.
  for (const auto& [viewport, width] : {std::pair{1000, 163}, std::pair{300, 280}}) {
    // The panel's width is chosen so that the view's viewport gets the wanted width.
    p.panel.resize(p.panel.width() + viewport - view->viewport()->width(), 1400);
    QCoreApplication::processEvents();
    // The sums below start from the viewport width, so a wrong width has to stop the test here and
    // not show up as a wrong cell size.
    ASSERT_EQ(view->viewport()->width(), viewport);
    // A visible scroll bar would take its extent from the viewport a second time. The height of
    // 1400 leaves room for the three cards, even in one column.
    ASSERT_FALSE(view->verticalScrollBar()->isVisible());
    // w = viewport - extent - 2 x spacing - 2, split into columns of at least 150.
    int expected = viewport - extent - 4 - 2;
    // Two columns of 150 need 300 pixels, so up to 299 the single column takes the full width.
    // Integer division drops the remainder, which stays as unused space at the right.
    if (expected > 299) expected /= expected / 150;
    // The widths in the table hold for a 14 pixel scroll bar. With another style's extent the
    // formula alone is checked.
    if (extent == 14) {
      EXPECT_EQ(expected, width);
    }
    // The view's grid and the delegate's card must agree, or cards would be painted at another
    // width than the cells they sit in.
    EXPECT_EQ(view->gridSize().width(), expected) << viewport;
    EXPECT_EQ(p.panel.delegate()->cardSize().width(), expected);
  }
}

TEST(MediaBinPanel, DropsOfLocalFilesAskForImport) {
  Panel p;
  p.panel.resize(500, 400);
  p.panel.show();
  QSignalSpy import(&p.panel, &MediaBinPanel::importRequested);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile("/footage/a.mp4"), QUrl::fromLocalFile("/footage/b.wav"),
                QUrl(QStringLiteral("https://example.com/c.mp4"))});
  // The drag enters over the panel, while the drop further down goes to the view's viewport. Both
  // receivers have to lead to the same handling.
  QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&p.panel, &enter);
  EXPECT_TRUE(enter.isAccepted());
  // The dashed frame is the drop hint. It is set on entering and has to be gone after the drop,
  // which the empty style sheet below confirms.
  EXPECT_TRUE(p.panel.view()->styleSheet().contains(QStringLiteral("dashed")));
  QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(p.panel.view()->viewport(), &drop);
  ASSERT_EQ(import.count(), 1);
  // The web address in the same payload is left out, and the local files keep their order.
  EXPECT_EQ(import.at(0).at(0).toStringList(), (QStringList{"/footage/a.mp4", "/footage/b.wav"}));
  EXPECT_TRUE(p.panel.view()->styleSheet().isEmpty());

  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/c.mp4"))});
  QDropEvent webDrop(QPointF(50, 50), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&p.panel, &webDrop);
  // A payload with web addresses alone asks for nothing, so the count stays at the one request
  // from before.
  EXPECT_EQ(import.count(), 1);
}

TEST(MediaBinPanel, NewProjectShowsItsTextFrom520Pixels) {
  Panel p;
  p.panel.show();
  auto* button = p.panel.findChild<QToolButton*>(QStringLiteral("mediaNewProject"));
  ASSERT_NE(button, nullptr);
  // 519 and 520 sit on either side of the switch, so a limit that is off by one pixel fails one of
  // the two checks.
  p.panel.resize(519, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
  p.panel.resize(520, 400);
  QCoreApplication::processEvents();
  EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
}

TEST(MediaBinPanel, DoubleClickPlusAndDragPayloadPutMediaOnTheTimeline) {
  Panel p;
  p.addThree();
  p.panel.resize(700, 600);
  p.panel.show();
  QCoreApplication::processEvents();
  QSignalSpy add(&p.panel, &MediaBinPanel::addToTimelineRequested);
  QListView* view = p.panel.view();
  const QModelIndex first = p.panel.model()->index(0);
  const QRect card = view->visualRect(first);
  ASSERT_TRUE(card.isValid());
  // A real double click begins with an ordinary click, so that is sent first.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, card.center());
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, card.center());
  ASSERT_GE(add.count(), 1);
  EXPECT_EQ(add.last().at(0).toStringList(), QStringList{p.panel.model()->idAt(0)});

  // Dropping the earlier requests lets the next check demand exactly one signal for one press and
  // release on the plus.
  add.clear();
  const QPoint plus = MediaCardDelegate::addArea(card).center();
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, plus);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, plus);
  ASSERT_EQ(add.count(), 1);
  EXPECT_EQ(add.at(0).at(0).toStringList(), QStringList{p.panel.model()->idAt(0)});

  // What a drag carries is what the timeline reads, and placing those ids works.
  std::unique_ptr<QMimeData> data(p.panel.model()->mimeData({p.panel.model()->index(2), first}));
  const QStringList ids = decodeMediaIds(data.get());
  // The indexes were passed as row 2, then row 0, yet the ids come back in row order. Media
  // dragged together therefore lands in the order shown, not in the order it was selected.
  EXPECT_EQ(ids, (QStringList{p.panel.model()->idAt(0), p.panel.model()->idAt(2)}));
  for (const QString& id : ids) {
    const MediaItem* item = p.document.project().findMedia(id);
    ASSERT_NE(item, nullptr);
    // The callback reports whether clips were placed, and edit() passes on that success.
    EXPECT_TRUE(p.document.edit(QStringLiteral("Add Clip"), [&](Sequence& sequence) {
      return !ops::placeMedia(sequence, *item, 0, 0, 0, nullptr).isEmpty();
    }));
  }
}

TEST(MediaBinPanel, ContextMenuStatesAndMediaEdits) {
  Panel p;
  p.addThree();
  p.panel.show();
  const MediaItem clip = importedClip(), still = importedStill(), wav = importedWav();

  // With nothing selected, relinking is the one entry that still makes sense, since it concerns
  // the whole project.
  p.select({});
  p.withMenu([](QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator()) continue;
      EXPECT_EQ(a->isEnabled(), a->text() == QStringLiteral("Relink Missing Media...")) << a->text().toStdString();
    }
  });
  p.select({still.id});
  p.withMenu([](QMenu* menu) { EXPECT_FALSE(action(menu, QStringLiteral("Choose a Part..."))->isEnabled()); });
  p.select({clip.id});
  p.withMenu([](QMenu* menu) {
    EXPECT_TRUE(action(menu, QStringLiteral("Choose a Part..."))->isEnabled());
    EXPECT_FALSE(action(menu, QStringLiteral("Proxy"))->isEnabled());  // no proxy manager yet
  });

  // Favourites: one step inverts each item on its own.
  EXPECT_TRUE(p.document.editMedia(QStringLiteral("prepare"), [&](std::vector<MediaItem>& media) {
    media[0].favorite = true;
    media[2].folder = QStringLiteral("Rock & Roll");
    return true;
  }));
  // Taken after the preparing edit, so the counts below cover just the panel's own steps.
  const int steps = p.document.history().count();
  // The clip is a favourite and the sound is not. Each flips, so they swap states instead of both
  // taking one common value, and a single undo step covers both.
  p.panel.toggleFavorite({clip.id, wav.id});
  EXPECT_EQ(p.document.history().count(), steps + 1);
  EXPECT_FALSE(p.document.project().findMedia(clip.id)->favorite);
  EXPECT_TRUE(p.document.project().findMedia(wav.id)->favorite);

  // Folders: a name from the project keeps its "&" in the menu; moving where they are is no step.
  QCoreApplication::processEvents();
  p.select({clip.id});
  p.withMenu([](QMenu* menu) { EXPECT_NE(action(menu, QStringLiteral("Rock && Roll")), nullptr); });
  p.panel.moveToFolder({wav.id}, QStringLiteral("Rock & Roll"));
  // The sound is already in that folder, so the history has not grown since the favourites step.
  EXPECT_EQ(p.document.history().count(), steps + 1);
  p.panel.moveToFolder({wav.id, clip.id}, QStringLiteral("B"));
  // Two items moved together make one step.
  EXPECT_EQ(p.document.history().count(), steps + 2);
  // Outer spaces are trimmed, the inner run becomes one space, and the result is cut to 60
  // characters: 30 + 1 + 29.
  EXPECT_EQ(folderNameFromInput(QStringLiteral(" ") + QString(30, 'a') + QStringLiteral("  ") + QString(40, 'b')),
            QString(30, 'a') + QStringLiteral(" ") + QString(29, 'b'));
}

TEST(MediaBinPanel, RemovingMediaInUseKeepsItAndSaysWhy) {
  Panel p;
  p.addThree();
  const MediaItem clip = importedClip(), still = importedStill(), wav = importedWav();
  ASSERT_TRUE(p.document.edit(QStringLiteral("Add Clip"), [&](Sequence& sequence) {
    return !ops::placeMedia(sequence, clip, 0, 0, 0, nullptr).isEmpty();
  }));  // a picture clip and a sound clip
  const int steps = p.document.history().count();
  ScriptedPrompts prompts;
  prompts.answer(QStringLiteral("OK"));
  // The clip in use stands between two unused items, which shows that refusing it does not stop
  // the sound after it from being removed.
  p.panel.removeMedia({still.id, clip.id, wav.id});
  ASSERT_EQ(prompts.prompts().size(), 1);
  // The still and the sound each leave their own undo step; the clip that stays adds none.
  EXPECT_EQ(p.document.history().count(), steps + 2);
  EXPECT_EQ(p.document.project().media.size(), 1u);
  EXPECT_EQ(prompts.prompts().at(0).headline, QStringLiteral("Some files stay in the project"));
  EXPECT_EQ(prompts.prompts().at(0).detail,
            QStringLiteral("\"holiday clip.mp4\" is used by 2 clips on the timeline. Remove those clips first."));
}

TEST(MediaBinPanel, EmptyStateAndCardsOnScreen) {
  applyTheme(qApp);
  pinFont();
  Panel p;
  p.panel.resize(640, 520);
  p.panel.show();
  QCoreApplication::processEvents();
  auto* title = p.panel.findChild<QLabel*>(QStringLiteral("mediaEmptyTitle"));
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->isVisible());
  EXPECT_EQ(title->text(), QStringLiteral("Bring in your footage"));
  saveShot(&p.panel, QStringLiteral("media-bin-empty"));

  p.addThree();
  p.settle();
  // The title found while the bin was empty is checked again, so it must be hidden and not
  // destroyed once media arrives.
  EXPECT_FALSE(title->isVisible());
  EXPECT_EQ(p.panel.model()->rowCount(), 3);
  p.select({importedClip().id});
  QCoreApplication::processEvents();
  saveShot(&p.panel, QStringLiteral("media-bin-cards"));
  p.panel.setThumbnailMode(false);
  QCoreApplication::processEvents();
  saveShot(&p.panel, QStringLiteral("media-bin-list"));

  // Everything the header and cards can show at once: a folder, the proxy hint, an offline file, a
  // favourite and a card scrubbed through its filmstrip.
  p.panel.setThumbnailMode(true);
  // suggestProxies takes media ids, and importedClip() yields the same id as the item added
  // earlier.
  const MediaItem clip = importedClip();
  EXPECT_TRUE(p.document.editMedia(QStringLiteral("look"), [&](std::vector<MediaItem>& media) {
    media[0].folder = QStringLiteral("Day 1");
    media[1].favorite = true;
    media[2].missing = true;
    return true;
  }));
  QCoreApplication::processEvents();
  p.panel.suggestProxies({clip.id});
  p.settle();
  EXPECT_TRUE(p.panel.findChild<QComboBox*>(QStringLiteral("mediaFolders"))->isVisible());
  saveShot(&p.panel, QStringLiteral("media-bin-busy"));
}

}  // namespace
}  // namespace kd
