/*
 * Exercises a TransitionPicker by calling its methods directly: cards are chosen through
 * onCardClicked, setChosenIds and chooseAllShown, and the result is read back from chosenIds, the
 * roles of the card model and a spy on chosenChanged. Expected lists pass through inRowOrder, as
 * the picker answers in card order. Both tests clear QSettings before building the picker, so no
 * value stored earlier reaches it.
 */
#include "ui/library/transition_picker.h"

#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "model/ops/transition_kinds.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/effect_card_delegate.h"

namespace kd {
namespace {

QStringList ids(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* id : list) out.append(QString::fromLatin1(id));
  return out;
}

// Row order of the cards: the picker must answer in it whatever the click order.
QStringList inRowOrder(const TransitionPicker& picker, QStringList chosen) {
  // Needs ids that have a card: an invalid index has row -1 and would sort to the front.
  std::sort(chosen.begin(), chosen.end(), [&](const QString& a, const QString& b) {
    return picker.indexOfId(a).row() < picker.indexOfId(b).row();
  });
  return chosen;
}

TEST(TransitionPicker, OneOrSeveralChoicesByClicking) {
  QSettings().clear();
  PluginTransitionKind plugin;
  plugin.id = QStringLiteral("plugin.test.swirl");
  plugin.pluginId = QStringLiteral("test");
  plugin.name = QStringLiteral("Swirl");
  // Registered before the picker is built, so that its cards include the new kind, on the last
  // row.
  registerPluginTransitionKind(plugin);
  TransitionPicker picker(nullptr);
  EXPECT_EQ(picker.cardModel()->rowCount(), int(transitionKindIds().size()));
  EXPECT_TRUE(picker.chosenIds().isEmpty());
  EXPECT_FALSE(picker.multipleChoice());
  EXPECT_FALSE(picker.grid()->dragEnabled());
  EXPECT_FALSE(picker.grid()->delegate->showAdd);
  QSignalSpy changed(&picker, &TransitionPicker::chosenChanged);

  const QModelIndex a = picker.indexOfId(QStringLiteral("crossfade"));
  const QModelIndex b = picker.indexOfId(plugin.id);  // plugin kinds come last and are chosen alike
  ASSERT_TRUE(a.isValid() && b.isValid());
  EXPECT_EQ(b.row(), picker.cardModel()->rowCount() - 1);
  picker.onCardClicked(a);
  picker.onCardClicked(b);
  EXPECT_EQ(picker.chosenIds(), QStringList{plugin.id});
  // Role UserRole + 5 carries the chosen mark of a card, so the click on b must also have cleared
  // it on a.
  EXPECT_TRUE(b.data(Qt::UserRole + 5).toBool());
  EXPECT_FALSE(a.data(Qt::UserRole + 5).toBool());
  picker.onCardClicked(b);  // the chosen card again: nothing changes
  EXPECT_EQ(changed.count(), 2);

  picker.setMultipleChoice(true);
  picker.onCardClicked(a);
  const QModelIndex c = picker.indexOfId(QStringLiteral("wipe"));
  ASSERT_TRUE(c.isValid());
  picker.onCardClicked(c);
  picker.onCardClicked(a);  // toggles off
  picker.onCardClicked(a);  // and on again
  // The plugin kind chosen earlier survives the mode switch; crossfade is added, removed and
  // added, wipe is added, which leaves three ids.
  EXPECT_EQ(picker.chosenIds(), inRowOrder(picker, {plugin.id, a.data(Qt::UserRole).toString(), QStringLiteral("wipe")}));
  changed.clear();
  // Back to one choice keeps the first in row order, emitting once.
  picker.setMultipleChoice(false);
  EXPECT_EQ(picker.chosenIds().size(), 1);
  EXPECT_EQ(picker.chosenIds().first(), inRowOrder(picker, {plugin.id, QStringLiteral("crossfade"), QStringLiteral("wipe")}).first());
  EXPECT_EQ(changed.count(), 1);
  // With one id left, switching the mode both ways takes nothing away, so the count stays at 1.
  picker.setMultipleChoice(true);
  picker.setMultipleChoice(false);
  EXPECT_EQ(changed.count(), 1);
}

TEST(TransitionPicker, SetChosenAndChooseAllShown) {
  QSettings().clear();
  TransitionPicker picker(nullptr);
  QSignalSpy changed(&picker, &TransitionPicker::chosenChanged);
  // An id without a card is dropped, and a choice that stays empty emits nothing.
  picker.setChosenIds(ids({"no_such_kind"}));
  EXPECT_EQ(changed.count(), 0);
  picker.setChosenIds(ids({"wipe", "crossfade", "crossfade"}));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(picker.chosenIds(), inRowOrder(picker, ids({"wipe", "crossfade"})));
  picker.setChosenIds(ids({"crossfade", "wipe"}));  // the same choice in another order
  EXPECT_EQ(changed.count(), 1);

  // A search shows a few cards: only they are chosen or un-chosen; crossfade, hidden, stays chosen.
  picker.searchField()->setText(QStringLiteral("wipe"));
  picker.applyFilter();
  const int shown = picker.visibleCount();
  // Bounds that give the next steps a meaning: several cards match and some are hidden.
  ASSERT_GT(shown, 1);
  ASSERT_LT(shown, picker.cardModel()->rowCount());
  ASSERT_TRUE(picker.grid()->isRowHidden(picker.indexOfId(QStringLiteral("crossfade")).row()));
  picker.chooseAllShown(true);
  // The shown cards plus the hidden crossfade: with 3 matches, 4 ids.
  EXPECT_EQ(picker.chosenIds().size(), shown + 1);
  EXPECT_TRUE(picker.chosenIds().contains(QStringLiteral("crossfade")));
  picker.chooseAllShown(false);
  EXPECT_EQ(picker.chosenIds(), QStringList{QStringLiteral("crossfade")});
}

}  // namespace
}  // namespace kd
