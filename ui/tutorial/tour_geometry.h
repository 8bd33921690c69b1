#pragma once

// Where the tour's targets are, in the main window's coordinates: null rectangles for what is missing,
// hidden or scrolled away, so a step simply leaves that part of its spotlight out.
//
// Thread: GUI thread.

#include <QList>
#include <QModelIndex>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QAbstractItemView;
class QWidget;

namespace kd {

QRect tourWidgetRect(const QWidget* widget, const QWidget* window, int margin);
QRect tourItemRect(const QAbstractItemView* view, const QModelIndex& index, const QWidget* window);
// The first card of the first list on the page large enough to be dragged.
QRect tourFirstCardRect(const QWidget* page, const QWidget* window);

// Where a bubble of that size goes beside the holes without covering them or the drag line, and
// which side its pointer leaves from (none: the top-centre fallback).
struct BubblePlace {
  QPoint position;
  std::optional<Qt::Edge> side;
  int pointer = 0;
};
BubblePlace placeTourBubble(const QList<QRect>& holes, const std::optional<QPoint>& anchor,
                            const std::optional<QLine>& drag, QSize bubble, const QRect& window, bool centreOnFirst);

// The card's place: the middle of the window, or under the viewer while the compare plays.
QPoint placeTourCard(QSize card, const QRect& window, const QRect& viewer);

}  // namespace kd
