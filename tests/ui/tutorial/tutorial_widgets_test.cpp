// The tour's overlay, bubble, card and placement on their own, offscreen.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/tutorial/tour_geometry.h"
#include "ui/tutorial/tutorial_bubble.h"
#include "ui/tutorial/tutorial_overlay.h"

namespace kd {
namespace {

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  // Starts at zero with each new counter, so a test counts from the moment it installs the filter.
  int paints = 0;
  // Returning false passes the event on, so the watched widget still paints as usual while it is
  // being counted.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Checks the picture without a visible window first, then the timer and the repaints, which need
// one that is exposed.
TEST(TutorialOverlay, DimsAllButTheHolesAndSettlesItsTimer) {
  QWidget window;
  window.resize(400, 300);
  TutorialOverlay overlay(&window);
  SpotlightSpec spec;
  spec.holes = {QRect(100, 100, 120, 80)};
  overlay.setSpotlight(spec, false);
  const QImage image = overlay.renderImage(0);
  // The dim is black with alpha 0x9E, about 62 percent. The hole runs from 100 to 219 across and
  // 100 to 179 down, so (160, 140) is in its middle and must be fully clear.
  EXPECT_EQ(image.pixel(10, 10), 0x9E000000u);
  EXPECT_EQ(image.pixel(160, 140), 0u);

  window.show();
  overlay.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  spec.holes = {QRect(20, 20, 50, 50)};
  overlay.setSpotlight(spec, true);
  // With true the change is animated and the timer runs. With neither ring nor drag in the spec,
  // nothing keeps it going once the glide and the fade have ended.
  EXPECT_TRUE(overlay.isTicking());
  QTest::qWait(400);  // glide (300 ms) and fade over, and neither ring nor drag
  EXPECT_FALSE(overlay.isTicking());

  // The counter goes in only after the timer has stopped, as frames left over from the animation
  // would be counted too. Setting the same spotlight again must not cause a repaint.
  PaintCounter counter;
  overlay.installEventFilter(&counter);
  overlay.setSpotlight(spec, false);
  QTest::qWait(50);
  EXPECT_EQ(counter.paints, 0);

  // A blocking spec draws neither ring nor drag: only the dim and the outlines.
  SpotlightSpec blocking = spec;
  blocking.blocking = true;
  overlay.setSpotlight(blocking, false);
  // The reference picture comes from the same blocking spec before ring and drag are added, and
  // both pictures are rendered with the same argument, so a difference could come only from those
  // two.
  const QImage plain = overlay.renderImage(500);
  blocking.ring = QRect(200, 200, 40, 40);
  blocking.drag = QLine(250, 50, 350, 250);
  overlay.setSpotlight(blocking, false);
  EXPECT_EQ(overlay.renderImage(500), plain);
}

TEST(TutorialBubble, StepsKeysAndTheFinish) {
  TutorialBubble bubble(nullptr);
  // Finds the step label by how its text begins, and gives an empty string if there is none, which
  // then fails the comparison.
  const auto stepText = [&] {
    for (QLabel* label : bubble.findChildren<QLabel*>())
      if (label->text().startsWith("Step ")) return label->text();
    return QString();
  };
  // The bubble takes the step number counted from one, unlike Tutorial::step(), which counts from
  // zero.
  bubble.setStep("Watch it", "…", 3, 8, {"Space"});
  EXPECT_EQ(stepText(), "Step 3 of 8");
  EXPECT_EQ(bubble.findChild<QPushButton*>("tutorialSkipStep")->text(), "Skip this step");
  ASSERT_EQ(bubble.findChildren<QLabel*>("tutorialKey").size(), 1);
  EXPECT_EQ(bubble.findChild<QLabel*>("tutorialKey")->text(), "Space");
  bubble.show();
  bubble.setStep("Export your video", "…", 8, 8, {});
  EXPECT_EQ(bubble.findChild<QPushButton*>("tutorialSkipStep")->text(), "Finish");
  // No event loop runs between setStep and this line, so the old key labels must be out of the
  // child list by the time setStep returns.
  EXPECT_TRUE(bubble.findChildren<QLabel*>("tutorialKey").isEmpty());

  PaintCounter counter;
  bubble.setPointer(Qt::LeftEdge, 40);
  // Lets the repaint from the first setPointer finish before counting begins. The same edge and
  // offset given again must then paint nothing.
  QTest::qWait(30);
  bubble.installEventFilter(&counter);
  bubble.setPointer(Qt::LeftEdge, 40);
  QTest::qWait(30);
  EXPECT_EQ(counter.paints, 0);
}

// The words are compared without blanks at either end. " Hello " equals the "Hello" that was
// shown, so the button stays off and Return sends nothing. "Hi " differs, and is sent as "Hi".
TEST(TutorialBubble, WordsAreConfirmedOnlyWhenTheyChanged) {
  TutorialBubble bubble(nullptr);
  bubble.show();
  QSignalSpy changed(&bubble, &TutorialBubble::wordsChanged);
  QSignalSpy confirmed(&bubble, &TutorialBubble::wordsConfirmed);
  bubble.showWords("Hello", "Your text", "Use this text");
  // Filling the field from code must not look like typing, or showing the words would already
  // report a change.
  EXPECT_EQ(changed.count(), 0);
  auto* words = bubble.findChild<QLineEdit*>("tutorialWords");
  auto* confirm = bubble.findChild<QPushButton*>("tutorialConfirm");
  // Selecting all first makes the typed keys replace the old words instead of adding to them.
  words->selectAll();
  QTest::keyClicks(words, " Hello ");
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClick(words, Qt::Key_Return);
  EXPECT_EQ(confirmed.count(), 0);
  words->selectAll();
  QTest::keyClicks(words, "Hi ");
  EXPECT_TRUE(confirm->isEnabled());
  QTest::keyClick(words, Qt::Key_Return);
  ASSERT_EQ(confirmed.count(), 1);
  EXPECT_EQ(confirmed.at(0).at(0).toString(), "Hi");
}

TEST(TutorialCard, AnEmptySecondaryHidesItsButton) {
  TutorialCard card(nullptr);
  // A child of a hidden widget is never visible, so without this the first check would fail
  // whatever setContent did.
  card.show();
  card.setContent("T", "text", "Start", "Not now", {"a", "b"}, 0);
  EXPECT_TRUE(card.findChild<QPushButton*>("tutorialCardSecondary")->isVisible());
  card.setContent("T", "text", "Done", QString(), {"a", "b"}, 2);
  EXPECT_FALSE(card.findChild<QPushButton*>("tutorialCardSecondary")->isVisible());
}

TEST(TourGeometry, BubbleAndCardPlacement) {
  const QRect window(0, 0, 1280, 800);
  const QSize bubble(370, 200);
  // A small button is tried below first, a wide target to the right.
  const QRect button(100, 100, 40, 30);
  BubblePlace place = placeTourBubble({button}, button.center(), std::nullopt, bubble, window, false);
  EXPECT_EQ(place.side, Qt::TopEdge);
  // QRect::bottom() is the last row inside, 100 + 30 - 1 = 129, so the bubble starts at 135. The
  // side names the bubble's own edge that carries the pointer: a bubble below its target points
  // from its top edge.
  EXPECT_EQ(place.position.y(), button.bottom() + 6);
  const QRect wide(0, 100, 500, 300);
  place = placeTourBubble({wide}, std::nullopt, std::nullopt, bubble, window, false);
  EXPECT_EQ(place.side, Qt::LeftEdge);
  // The last column of the wide target is 499, so the bubble starts at 505 and ends well within
  // the 1280 px window.
  EXPECT_EQ(place.position.x(), wide.right() + 6);
  // Nothing fits: top centre, no pointer.
  place = placeTourBubble({window}, std::nullopt, std::nullopt, bubble, window, false);
  EXPECT_FALSE(place.side.has_value());
  // 185 is half the bubble's width of 370. The window's last column is 1279, so x is 639 - 185 =
  // 454.
  EXPECT_EQ(place.position, QPoint(window.right() / 2 - 185, 60));

  // The compare card 16 px under the viewer, never closer than 10 px to the bottom.
  const QSize card(560, 220);
  // The viewer's last row is 50 + 300 - 1 = 349, which puts the card at 365. For the taller viewer
  // the same sum gives 765, too low for a card of 220 px, so the limit of 570 applies.
  EXPECT_EQ(placeTourCard(card, window, QRect(300, 50, 600, 300)).y(), 349 + 16);
  EXPECT_EQ(placeTourCard(card, window, QRect(300, 50, 600, 700)).y(), 800 - 220 - 10);
}

}  // namespace
}  // namespace kd
