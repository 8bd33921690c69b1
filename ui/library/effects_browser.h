#pragma once

// The library's page of effect cards. So far it holds the card grid and the warm-up that draws card
// pictures ahead of need: whenever the event loop is idle, one card after another in model order, in
// slices that end after the first card that takes the slice past 4 ms. The warm-up starts when the
// page is shown or refilled while visible and stops by itself after the last card (hiding the page
// does not stop it). Categories, search, favourites and presets come with the effects library.
//
// Thread: GUI thread.

#include <QString>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "ui/library/lazy_card_item.h"

class QListView;

namespace kd {

class CardModel;

class EffectsBrowser : public QWidget {
  Q_OBJECT
 public:
  struct Card {
    QString id;
    QString name;
    LazyCardItem::PictureFunction picture;
  };

  explicit EffectsBrowser(QWidget* parent = nullptr);
  ~EffectsBrowser() override;

  // Refills the grid with the cards (in their order); restarts the warm-up from the first row, at
  // once when the page is visible.
  void applyFilter(const std::vector<Card>& cards);

  CardModel* cardModel() const { return cardModel_; }
  const QTimer& warmTimer() const { return warmTimer_; }

  // One warm-up slice (the timer's tick).
  void warmPreviews();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QTimer warmTimer_;
  int warmRow_ = 0;
  QListView* cardGrid_ = nullptr;
  CardModel* cardModel_ = nullptr;
};

}  // namespace kd
