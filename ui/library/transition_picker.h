#pragma once

// The transition cards as a chooser: the transitions page's cards, categories, search and animated
// previews, where a click marks a card as chosen (a 2-pixel accent border, Qt::UserRole + 5 on the
// card) instead of adding it. One card at a time, or several with setMultipleChoice(true). The cards
// cannot be dragged and show no add button. Embedded by the slideshow dialog.
//
// Thread: GUI thread.

#include "ui/library/preview_library.h"

namespace kd {

class TransitionPicker : public PreviewLibrary {
  Q_OBJECT
 public:
  explicit TransitionPicker(QWidget* parent);

  // The chosen cards' ids in card order (the order of transitionKindIds), hidden cards included.
  QStringList chosenIds() const;
  // Exactly the cards with these ids become chosen; unknown ids are ignored. chosenChanged once when
  // chosenIds changed.
  void setChosenIds(const QStringList& ids);
  // Chooses (or un-chooses) every card shown now; hidden cards keep their state.
  void chooseAllShown(bool choose);
  // Switching to one choice keeps only the first chosen card.
  void setMultipleChoice(bool multiple);
  bool multipleChoice() const { return multipleChoice_; }
  // A click: toggles the card with several choices, else makes it the one chosen.
  void onCardClicked(const QModelIndex& index);

 Q_SIGNALS:
  void chosenChanged();

 private:
  bool multipleChoice_ = false;
};

}  // namespace kd
