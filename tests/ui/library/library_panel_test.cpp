/*
 * Exercises the library panel as a shown widget: lane rows and wrapping, badges, page switching
 * with its wipe and sliding frame, warm-up of hidden card pages, and the record menu. Most tests
 * start from Panel, which fills eight lanes, shows the panel and runs the event loop once so that
 * geometry is settled before it is read. The id given to addPage is the key throughout: button,
 * badge and page are all looked up by it. Several checks read inner state such as the selection
 * frame, the slide animation and the wipe's snapshot directly, so they depend on those members
 * staying accessible.
 */
#include "ui/library/library_panel.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include "tests/ui/library/library_fixtures.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/library_lane_bar.h"
#include "ui/library/preview_library.h"

namespace kd {
namespace {

// A page holding a card grid over its own model, like the card browsers.
struct GridPage : QWidget {
  // Must stay declared before grid, whose initializer takes this model's address.
  CardModel model{kTitleMimeType, this};
  CardGrid* grid = new CardGrid(&model, this);
};

// The editor's eight lanes in their order.
struct Panel {
  LibraryPanel panel{nullptr};
  // Kept as a pointer so that tests can still change the titles model after the page has gone to
  // addPage. The constructor body relies on it being created first.
  GridPage* titles = new GridPage;

  Panel() {
    // Heights and button positions are compared in pixels, so this runs before any lane is added
    // or laid out.
    test::library::pinFont();
    // Each pair is a page id and the digit of its band; lane[1][0] - '0' below turns "2" into 2.
    // Two lanes go to band 0, four to band 1 and two to band 2.
    const char* const lanes[][2] = {{"media", "0"}, {"templates", "0"}, {"titles", "1"}, {"elements", "1"},
                                    {"effects", "1"}, {"transitions", "1"}, {"sounds", "2"}, {"music", "2"}};
    for (const auto& lane : lanes) {
      const QString id = QString::fromLatin1(lane[0]);
      // The cast gives both branches one type: GridPage* and QLabel* have no common pointer type
      // that the conditional operator would find by itself.
      QWidget* page = id == QLatin1String("titles") ? static_cast<QWidget*>(titles) : new QLabel(id);
      // The label is the id with its first letter raised, "media" to "Media", which the tooltip
      // check below expects.
      QString text = id;
      text[0] = text[0].toUpper();
      panel.addPage(id, QIcon(), text, page, {}, lane[1][0] - '0', 0);
    }
    panel.resize(520, 500);
    panel.show();
    QApplication::processEvents();
  }
};

TEST(LibraryPanel, EightLanesInThreeBandsOnOneRowEach) {
  Panel p;
  EXPECT_EQ(p.panel.pageIds(), QStringList({QStringLiteral("media"), QStringLiteral("templates"), QStringLiteral("titles"),
                                            QStringLiteral("elements"), QStringLiteral("effects"),
                                            QStringLiteral("transitions"), QStringLiteral("sounds"),
                                            QStringLiteral("music")}));
  // The same sum as in the narrow test: 31 + 3 * 34 = 133 with no wrapped rows.
  EXPECT_EQ(p.panel.laneBar()->height(), 133);
  EXPECT_EQ(p.panel.laneRowCount(), 3);
  EXPECT_EQ(p.panel.currentPageId(), QStringLiteral("media"));
  QToolButton* media = p.panel.laneButton(QStringLiteral("media"));
  ASSERT_TRUE(media);
  EXPECT_EQ(media->objectName(), QStringLiteral("library.media"));
  EXPECT_TRUE(media->isChecked());
  EXPECT_EQ(media->toolTip(), QStringLiteral("Media"));
  for (const QString& id : p.panel.pageIds()) EXPECT_GE(p.panel.laneButton(id)->x(), 64) << id.toStdString();
  test::library::saveShot(&p.panel, QStringLiteral("library_panel_lanes"));
  // The frame rests on the first lane from the start.
  EXPECT_EQ(p.panel.laneBar()->selectionFrame->frameRect, QRectF(media->geometry()).adjusted(-3, -3, 3, 3));
}

TEST(LibraryPanel, NarrowBarsDropIconsThenWrap) {
  Panel p;
  p.panel.resize(330, 500);
  // The cast is unchecked, so it holds only while laneButton hands out LaneButton objects. At this
  // width titles, in the band of four, is compact while media, in the band of two, is not:
  // compacting does not hit the whole bar at once.
  auto* titles = static_cast<LaneButton*>(p.panel.laneButton(QStringLiteral("titles")));
  EXPECT_TRUE(titles->compact);
  EXPECT_FALSE(static_cast<LaneButton*>(p.panel.laneButton(QStringLiteral("media")))->compact);
  p.panel.resize(200, 500);
  EXPECT_GT(p.panel.laneRowCount(), 3);
  // Each row beyond the three bands adds 30 instead of 34: five rows would give 31 + 102 + 60 =
  // 193.
  EXPECT_EQ(p.panel.laneBar()->height(), 31 + 3 * 34 + 30 * (p.panel.laneRowCount() - 3));
  for (const QString& id : p.panel.pageIds()) EXPECT_GE(p.panel.laneButton(id)->x(), 64);

  // With no lanes the fixed 31 of the height sum is what remains.
  LibraryPanel empty(nullptr);
  empty.show();
  EXPECT_EQ(empty.laneBar()->height(), 31);
}

TEST(LibraryPanel, BadgesFollowTheGridModelAndSetLaneBadge) {
  Panel p;
  // A page with a card grid has a badge from the start, at 0 while empty. The label page of media
  // has none, which reads as -1.
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("titles")), 0);
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("media")), -1);
  // No events are processed between these changes and the checks, so the badge has to follow the
  // model's signals directly.
  p.titles->model.appendRow(new QStandardItem(QStringLiteral("a")));
  p.titles->model.appendRow(new QStandardItem(QStringLiteral("b")));
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("titles")), 2);
  p.titles->model.clear();
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("titles")), 0);

  QToolButton* templates = p.panel.laneButton(QStringLiteral("templates"));
  const int before = templates->x();
  p.panel.setLaneBadge(QStringLiteral("media"), 12345);
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("media")), 12345);
  EXPECT_GT(templates->x(), before);  // the wider lane shifts the next one at once
  // An unknown id must not create a lane: the badge still reads -1, and the button and page
  // lookups return null.
  p.panel.setLaneBadge(QStringLiteral("nowhere"), 3);
  EXPECT_EQ(p.panel.laneBadge(QStringLiteral("nowhere")), -1);
  EXPECT_EQ(p.panel.laneButton(QStringLiteral("nowhere")), nullptr);
  EXPECT_EQ(p.panel.pageById(QStringLiteral("nowhere")), nullptr);
}

TEST(LibraryPanel, ShowingPagesEmitsOncePerChange) {
  Panel p;
  // Attached after Panel has selected its first page, so that initial selection is not counted.
  QSignalSpy changed(&p.panel, &LibraryPanel::currentPageChanged);
  // Neither asking for the current page nor asking for an unknown one may emit.
  p.panel.showPage(QStringLiteral("media"));
  p.panel.showPage(QStringLiteral("nowhere"));
  EXPECT_EQ(changed.count(), 0);
  p.panel.hide();
  p.panel.showPage(QStringLiteral("effects"));  // hidden panel: immediate
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed.at(0).at(0).toString(), QStringLiteral("effects"));
  EXPECT_EQ(p.panel.currentPageId(), QStringLiteral("effects"));
  QToolButton* effects = p.panel.laneButton(QStringLiteral("effects"));
  EXPECT_TRUE(effects->isChecked());
  // Read without waiting: on a hidden panel the frame has to be at its goal already.
  EXPECT_EQ(p.panel.laneBar()->selectionFrame->frameRect, QRectF(effects->geometry()).adjusted(-3, -3, 3, 3));
  p.panel.show();
  QApplication::processEvents();

  // A click takes the same route as showPage: one more signal for a new lane, none for the lane
  // that is already current.
  QTest::mouseClick(p.panel.laneButton(QStringLiteral("music")), Qt::LeftButton);
  EXPECT_EQ(p.panel.currentPageId(), QStringLiteral("music"));
  EXPECT_EQ(changed.count(), 2);
  QTest::mouseClick(p.panel.laneButton(QStringLiteral("music")), Qt::LeftButton);
  EXPECT_EQ(changed.count(), 2);
}

TEST(LibraryPanel, AShownPanelWipesThePageAndSlidesTheFrame) {
  Panel p;
  PageWipe* wipe = p.panel.pageWipe();
  ASSERT_NE(wipe, nullptr);
  EXPECT_FALSE(wipe->isVisible());
  p.panel.showPage(QStringLiteral("music"));
  EXPECT_EQ(p.panel.currentPageId(), QStringLiteral("music"));  // the page changes at once
  EXPECT_TRUE(wipe->isVisible());
  EXPECT_FALSE(wipe->snapshot.isNull());
  EXPECT_EQ(p.panel.laneBar()->slide.state(), QAbstractAnimation::Running);
  p.panel.showPage(QStringLiteral("effects"));  // a second change restarts the wipe
  EXPECT_TRUE(wipe->isVisible());
  // qWaitFor keeps the event loop running, which the animation needs to advance; 2000 ms is an
  // upper limit, not a fixed delay.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !wipe->isVisible(); }, 2000));
  EXPECT_TRUE(wipe->snapshot.isNull());  // the picture is freed when the wipe ends
  ASSERT_TRUE(QTest::qWaitFor([&] { return p.panel.laneBar()->slide.state() == QAbstractAnimation::Stopped; }, 2000));
  // The frame rests 3 pixels outside the button on each side, so a 40x28 button gets a 46x34
  // frame. The slide is waited for separately, since the end of the wipe says nothing about it.
  const QRectF rest = QRectF(p.panel.laneButton(QStringLiteral("effects"))->geometry()).adjusted(-3, -3, 3, 3);
  EXPECT_EQ(p.panel.laneBar()->selectionFrame->frameRect, rest);
}

TEST(LibraryPanel, HiddenCardPagesWarmUpAfterTheFirstShow) {
  LibraryPanel panel(nullptr);
  int drawn = 0;
  auto* first = new QLabel(QStringLiteral("first"));
  auto* cards = new PreviewLibrary(kTitleMimeType, QStringLiteral("Cards"), {},
                                   [&drawn](const QString&, QSize size, double) {
                                     ++drawn;
                                     // A QImage made from a size holds uninitialized pixels, so it
                                     // is filled before it is returned.
                                     QImage image(size, QImage::Format_ARGB32_Premultiplied);
                                     image.fill(Qt::gray);
                                     return image;
                                   },
                                   nullptr, 0.5);
  cards->addItem(QStringLiteral("a"), QStringLiteral("A"), {}, {}, {}, {});
  cards->addItem(QStringLiteral("b"), QStringLiteral("B"), {}, {}, {}, {});
  panel.addPage(QStringLiteral("first"), QIcon(), QStringLiteral("First"), first, {}, 0, 0);
  panel.addPage(QStringLiteral("cards"), QIcon(), QStringLiteral("Cards"), cards, {}, 1, 1);
  // Both items were there before addPage, so the count has to be taken when the page is added, not
  // just on later changes.
  EXPECT_EQ(panel.laneBadge(QStringLiteral("cards")), 2);
  panel.show();
  QTest::qWait(1000);
  // The warm-up leaves the first second after the show free of drawing. The cards page is never
  // opened, so both drawings that follow come from the warm-up.
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return drawn == 2; }, 3000));
  EXPECT_FALSE(cards->warmingUp());
}

TEST(LibraryPanel, RecordMenuRowsTriggerTheirActions) {
  Panel p;
  // The ampersand marks the mnemonic; the menu row's text is expected without it.
  QAction voice(QStringLiteral("Record &Voice-over"));
  QSignalSpy triggered(&voice, &QAction::triggered);
  p.panel.addMenuAction(&voice, QStringLiteral("ignored"));  // before the button: nothing
  EXPECT_EQ(p.panel.recordMenu(), nullptr);
  QToolButton* record = p.panel.addLaneButton(QIcon(), QStringLiteral("Record"), {});
  p.panel.addMenuAction(&voice, QStringLiteral("Your voice from the microphone"));
  ASSERT_TRUE(p.panel.recordMenu());
  EXPECT_EQ(record->menu(), p.panel.recordMenu());
  // QRect::right() is the last column inside the rectangle, so six columns stay free: in a bar 520
  // wide the button ends at column 513.
  EXPECT_EQ(record->geometry().right(), p.panel.laneBar()->width() - 7);
  // value(0) gives null for an empty menu, so the assertion below fails cleanly instead of reading
  // past the list.
  auto* entry = qobject_cast<QWidgetAction*>(p.panel.recordMenu()->actions().value(0));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->text(), QStringLiteral("Record Voice-over"));
  QWidget* row = entry->defaultWidget();
  EXPECT_GE(row->sizeHint().width(), 300);
  EXPECT_EQ(row->sizeHint().height(), 50);
  // The menu is never opened, so nothing has sized the row; mouseClick aims at the widget's center
  // and needs a real size.
  row->resize(row->sizeHint());
  QTest::mouseClick(row, Qt::RightButton);
  EXPECT_EQ(triggered.count(), 0);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(triggered.count(), 1);
}

}  // namespace
}  // namespace kd
