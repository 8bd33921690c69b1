#include "ui/library/effects_browser.h"

#include <QElapsedTimer>
#include <QListView>
#include <QVBoxLayout>

#include "ui/library/card_model.h"
#include "ui/library/effect_card_delegate.h"

namespace kd {

namespace {
constexpr qint64 kSliceMs = 4;
}

EffectsBrowser::EffectsBrowser(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("effectsBrowser"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  cardModel_ = new CardModel("application/x-kadrelino-effect", this);
  cardGrid_ = new QListView(this);
  cardGrid_->setObjectName(QStringLiteral("cardGrid"));
  cardGrid_->setViewMode(QListView::IconMode);
  cardGrid_->setResizeMode(QListView::Adjust);
  cardGrid_->setUniformItemSizes(true);
  cardGrid_->setItemDelegate(new EffectCardDelegate(cardGrid_));
  cardGrid_->setModel(cardModel_);
  layout->addWidget(cardGrid_);

  warmTimer_.setInterval(0);
  connect(&warmTimer_, &QTimer::timeout, this, &EffectsBrowser::warmPreviews);
}

EffectsBrowser::~EffectsBrowser() = default;

void EffectsBrowser::applyFilter(const std::vector<Card>& cards) {
  cardModel_->clear();
  warmRow_ = 0;
  // The first tick comes from the event loop, after the model below is full again.
  if (isVisible()) warmTimer_.start();
  for (const Card& card : cards) {
    auto* item = new LazyCardItem(card.name, card.picture);
    item->setData(card.id, Qt::UserRole);
    cardModel_->appendRow(item);
  }
}

void EffectsBrowser::warmPreviews() {
  QElapsedTimer elapsed;
  elapsed.start();
  for (;;) {
    if (warmRow_ >= cardModel_->rowCount(QModelIndex())) {
      warmTimer_.stop();
      return;
    }
    QStandardItem* item = cardModel_->item(warmRow_, 0);
    // Counted before the item is asked: a picture function that refills the model must not make the
    // next tick skip the new first row.
    ++warmRow_;
    if (item) (void)item->data(Qt::DecorationRole);
    if (elapsed.elapsed() > kSliceMs) return;
  }
}

void EffectsBrowser::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  warmTimer_.start();
}

}  // namespace kd
