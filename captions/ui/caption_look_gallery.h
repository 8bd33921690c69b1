#pragma once

// A grid of preview cards, one per item of a look combo box, that stands in for that (hidden) combo
// box: clicking a card selects the combo box's item, and any change of the combo box's current item
// checks its card. Each card shows its look on a sample line; while the mouse is over an enabled card
// its picture plays the look's word animation (one frame per 33 ms tick).
//
// The combo box's items carry the look ids as text in Qt::UserRole; the cards are made once, from
// the items it holds when the gallery is built. The combo box is not owned. GUI thread.

#include <QImage>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QTimer;
class QToolButton;

namespace kd {

class CaptionLookGallery : public QWidget {
  Q_OBJECT
 public:
  CaptionLookGallery(QComboBox* looks, QWidget* parent = nullptr);

  bool eventFilter(QObject* watched, QEvent* event) override;
  // The hover timer's tick: the hovered card shows the next frame.
  void advanceHoverAnimation();

 private:
  QComboBox* looks;
  QButtonGroup* cards;
  QTimer* hoverTimer;
  QToolButton* hoveredCard = nullptr;
  int hoverFrame = 0;
};

// The card picture of a look at a frame of its sample line: 96 x 34 device-independent pixels at the
// given device pixel ratio, on the card colour #26292e.
QImage captionLookPreviewFrame(const QString& lookId, int frame, double devicePixelRatio);

}  // namespace kd
