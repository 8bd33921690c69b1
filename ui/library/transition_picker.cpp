/*
 * Keeps the choice as a flag on each card in the model, with no list of its own. A click,
 * chooseAllShown and the switch to a single choice each work out a new list of ids and hand it to
 * setChosenIds, which writes the flags and reports a change. chosenIds reads the flags back row by
 * row, so its order never depends on the order of the clicks.
 */
#include "ui/library/transition_picker.h"

#include <QStandardItemModel>

#include "app/core/translation.h"
#include "ui/library/card_grid.h"
#include "ui/library/card_model.h"
#include "ui/library/card_pictures.h"
#include "ui/library/effect_card_delegate.h"
#include "ui/library/library_browsers.h"

namespace kd {
namespace {

constexpr int kPickedRole = Qt::UserRole + 5;

}  // namespace

TransitionPicker::TransitionPicker(QWidget* parent)
    : PreviewLibrary(kTransitionMimeType, QStringLiteral("Transitions"),
                     kd::tr("Rest the pointer on a transition to watch it. Click to choose it."),
                     [](const QString& id, QSize size, double progress) {
                       return transitionCardPicture(id, size, progress);
                     },
                     parent, 0.35) {
  setObjectName(QStringLiteral("transitionPicker"));
  addTransitionCards(*this);
  grid()->setDragEnabled(false);
  grid()->setSelectionMode(QAbstractItemView::NoSelection);
  grid()->delegate->showAdd = false;
  connect(grid(), &QAbstractItemView::clicked, this, &TransitionPicker::onCardClicked);
}

QStringList TransitionPicker::chosenIds() const {
  QStringList ids;
  const CardModel* model = cardModel();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    if (index.data(kPickedRole).toBool()) ids.append(index.data(Qt::UserRole).toString());
  }
  return ids;
}

void TransitionPicker::setChosenIds(const QStringList& ids) {
  // Taken before the flags are written, so that setting the ids already chosen emits nothing.
  const QStringList before = chosenIds();
  CardModel* model = cardModel();
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const bool chosen = ids.contains(index.data(Qt::UserRole).toString());
    if (index.data(kPickedRole).toBool() != chosen) model->setData(index, chosen, kPickedRole);
  }
  if (chosenIds() != before) Q_EMIT chosenChanged();
}

void TransitionPicker::chooseAllShown(bool choose) {
  QStringList ids = chosenIds();
  QStringList shown;
  const CardModel* model = cardModel();
  for (int row = 0; row < model->rowCount(); ++row)
    if (!grid()->isRowHidden(row)) shown.append(model->index(row, 0).data(Qt::UserRole).toString());
  // The shown ids are taken out even when choosing, so that adding them below lists none twice.
  // Chosen cards that are hidden stay in the list.
  ids.removeIf([&](const QString& id) { return shown.contains(id); });
  if (choose) ids += shown;
  setChosenIds(ids);
}

void TransitionPicker::setMultipleChoice(bool multiple) {
  if (multiple == multipleChoice_) return;
  multipleChoice_ = multiple;
  const QStringList ids = chosenIds();
  // First in card order, which need not be the card clicked first.
  if (!multiple && ids.size() > 1) setChosenIds({ids.first()});
}

void TransitionPicker::onCardClicked(const QModelIndex& index) {
  const QString id = index.data(Qt::UserRole).toString();
  if (id.isEmpty()) return;
  if (!multipleChoice_) {
    setChosenIds({id});
    return;
  }
  QStringList ids = chosenIds();
  // removeOne returns false when the card was not chosen, and only then is it added.
  if (!ids.removeOne(id)) ids.append(id);
  setChosenIds(ids);
}

}  // namespace kd

#include "moc_transition_picker.cpp"
