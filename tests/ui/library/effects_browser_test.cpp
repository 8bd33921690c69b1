#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QStandardItem>

#include <chrono>
#include <thread>
#include <vector>

#include "ui/library/card_model.h"
#include "ui/library/effects_browser.h"

namespace kd {
namespace {

QPixmap sample(int n) {
  QPixmap pixmap(64, 36);
  pixmap.fill(QColor::fromHsv((n * 37) % 360, 200, 230));
  return pixmap;
}

void runUntilStopped(const EffectsBrowser& browser) {
  QElapsedTimer guard;
  guard.start();
  while (browser.warmTimer().isActive() && guard.elapsed() < 10000) QApplication::processEvents();
}

TEST(EffectsBrowserTest, WarmUpDrawsEveryCardOnceInSlices) {
  std::vector<int> calls(50, 0);
  std::vector<EffectsBrowser::Card> cards;
  for (int i = 0; i < 50; ++i) {
    cards.push_back({QStringLiteral("fx%1").arg(i), QStringLiteral("Effect %1").arg(i), [&calls, i] {
                       ++calls[size_t(i)];
                       std::this_thread::sleep_for(std::chrono::milliseconds(3));
                       return sample(i);
                     }});
  }
  EffectsBrowser browser;
  browser.applyFilter(cards);
  EXPECT_FALSE(browser.warmTimer().isActive());  // not visible yet
  browser.resize(600, 400);
  browser.show();
  EXPECT_TRUE(browser.warmTimer().isActive());
  runUntilStopped(browser);
  EXPECT_FALSE(browser.warmTimer().isActive());
  for (int i = 0; i < 50; ++i) EXPECT_EQ(calls[size_t(i)], 1) << i;
  // Kept pictures are not drawn again, neither by the grid nor by a second showing.
  browser.hide();
  browser.show();
  runUntilStopped(browser);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(calls[size_t(i)], 1) << i;

  // A refill while visible warms the new cards from the first row.
  std::vector<int> again(3, 0);
  std::vector<EffectsBrowser::Card> fewer;
  for (int i = 0; i < 3; ++i)
    fewer.push_back({QString::number(i), QString::number(i), [&again, i] {
                       ++again[size_t(i)];
                       return sample(i);
                     }});
  browser.applyFilter(fewer);
  EXPECT_TRUE(browser.warmTimer().isActive());
  runUntilStopped(browser);
  EXPECT_EQ(again, std::vector<int>({1, 1, 1}));
  QPixmap shot = browser.grab();
  shot.save(QStringLiteral("effects_browser.png"));
}

TEST(EffectsBrowserTest, EmptyModelStopsOnTheFirstTick) {
  EffectsBrowser browser;
  browser.show();
  ASSERT_TRUE(browser.warmTimer().isActive());
  browser.warmPreviews();
  EXPECT_FALSE(browser.warmTimer().isActive());
}

TEST(LazyCardItemTest, PicturesAreMadeOnceAndHoverFramesWin) {
  int made = 0;
  bool giveNull = true;
  LazyCardItem item(QStringLiteral("Card"), [&] {
    ++made;
    return giveNull ? QPixmap() : sample(1);
  });
  EXPECT_TRUE(item.data(Qt::DecorationRole).value<QPixmap>().isNull());
  EXPECT_EQ(made, 1);
  giveNull = false;
  EXPECT_FALSE(item.data(Qt::DecorationRole).value<QPixmap>().isNull());
  (void)item.data(Qt::DecorationRole);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(item.data(Qt::DisplayRole).toString(), QStringLiteral("Card"));
  const QPixmap hover = sample(7);
  item.setData(hover, Qt::DecorationRole);
  EXPECT_EQ(item.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), hover.cacheKey());
  EXPECT_EQ(made, 2);
  LazyCardItem none(QStringLiteral("No picture"), {});
  EXPECT_TRUE(none.data(Qt::DecorationRole).value<QPixmap>().isNull());
}

}  // namespace
}  // namespace kd
