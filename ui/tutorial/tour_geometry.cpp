/*
 * Turns the tour's targets into rectangles in window coordinates and finds room beside them for
 * the bubble and the card. The rectangle helpers clip to what shows and give a null rectangle
 * otherwise; their results come back as the holes, drag line and viewer of the two placing
 * functions. Nothing is kept between calls, so a caller asks again when the layout moves.
 */
#include "ui/tutorial/tour_geometry.h"

#include <QAbstractItemView>
#include <QLine>
#include <QListView>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace kd {
namespace {

QPoint centreOf(const QRect& r) { return {(r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2}; }

qint64 areaOf(const QRect& r) {
  return static_cast<qint64>(r.right() - r.left() + 1) * (r.bottom() - r.top() + 1);
}

}  // namespace

QRect tourWidgetRect(const QWidget* widget, const QWidget* window, int margin) {
  if (!widget || !window || !widget->isVisibleTo(window)) return {};
  const QRect r(widget->mapTo(window, QPoint(0, 0)), widget->size());
  const QRect clipped = r.adjusted(-margin, -margin, margin, margin) & window->rect();
  return clipped.isValid() ? clipped : QRect();
}

QRect tourItemRect(const QAbstractItemView* view, const QModelIndex& index, const QWidget* window) {
  if (!view || !window || index.row() < 0 || index.column() < 0 || !index.model() || !view->isVisibleTo(window))
    return {};
  // visualRect answers in viewport coordinates, so the mapping starts at the viewport and not at
  // the view. Clipping to the view makes a card that is scrolled out come back null.
  QRect item = view->visualRect(index);
  item.moveTopLeft(view->viewport()->mapTo(window, item.topLeft()));
  const QRect clipped = item & tourWidgetRect(view, window, 0);
  return clipped.isValid() ? clipped : QRect();
}

QRect tourFirstCardRect(const QWidget* page, const QWidget* window) {
  if (!page) return {};
  for (const QListView* view : page->findChildren<QListView*>()) {
    if (!view->isVisibleTo(window) || !view->model() || view->model()->rowCount() == 0) continue;
    const QModelIndex first = view->model()->index(0, 0);
    const QRect r = view->visualRect(first);
    // The first list whose leading item is at least 80 by 50 decides, even when that item then
    // proves to be scrolled away.
    if (r.width() < 80 || r.height() < 50) continue;
    return tourItemRect(view, first, window);
  }
  return {};
}

BubblePlace placeTourBubble(const QList<QRect>& holes, const std::optional<QPoint>& anchor,
                            const std::optional<QLine>& drag, QSize bubble, const QRect& window, bool centreOnFirst) {
  const int bw = bubble.width();
  const int bh = bubble.height();
  QList<QRect> avoid = holes;
  // The drag line is sampled at 13 points, both ends included, and each becomes an 80 by 80 square
  // the bubble must keep off.
  if (drag) {
    for (int i = 0; i <= 12; ++i) {
      const QPoint at(static_cast<int>(std::lround(drag->x1() + (drag->x2() - drag->x1()) * i / 12.0)),
                      static_cast<int>(std::lround(drag->y1() + (drag->y2() - drag->y1()) * i / 12.0)));
      avoid.append(QRect(at - QPoint(40, 40), at + QPoint(39, 39)));
    }
  }
  // Smallest hole first, so the bubble lands by the most specific target; equal areas keep the
  // caller's order.
  QList<QRect> candidates = holes;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const QRect& a, const QRect& b) { return areaOf(a) < areaOf(b); });
  if (centreOnFirst && !holes.isEmpty()) candidates = {holes.first()};

  for (const QRect& c : candidates) {
    const bool inside = anchor && c.contains(*anchor);
    const int top = inside ? anchor->y() - 40 : c.top();
    int x = inside ? anchor->x() - bw / 2 : c.left() - 10;
    if (centreOnFirst) x = centreOf(c).x() - bw / 2;
    const int cx = x < 0 ? 0 : std::min(x, std::max(window.right() - bw, 0));
    struct Trial { QPoint at; Qt::Edge side; };
    const Trial below{{cx, c.bottom() + 6}, Qt::TopEdge};
    const Trial above{{cx, c.top() - 6 - bh}, Qt::BottomEdge};
    const Trial right{{c.right() + 6, std::max(top - 10, 0)}, Qt::LeftEdge};
    const Trial left{{c.left() - 6 - bw, std::max(top - 10, 0)}, Qt::RightEdge};
    // A target up to 259 by 159 tries below, above, right, left; a larger one tries right, above,
    // below, left.
    const bool small = (c.width() <= 259 && c.height() <= 159) || centreOnFirst;
    const Trial order[4] = {small ? below : right, above, small ? right : below, left};
    for (const Trial& trial : order) {
      const QRect r(trial.at, bubble);
      if (!window.contains(r)) continue;
      // The bubble may overlap a hole or the drag squares by its outer 10 pixels before a place is
      // refused.
      const QRect core = r.adjusted(10, 10, -10, -10);
      if (std::any_of(avoid.cbegin(), avoid.cend(), [&](const QRect& a) { return core.intersects(a); })) continue;
      const QPoint aim = inside ? *anchor : centreOf(c);
      BubblePlace place{trial.at, trial.side, 0};
      if (trial.side == Qt::TopEdge || trial.side == Qt::BottomEdge) {
        place.pointer = aim.x() - trial.at.x();
      } else {
        const int y = std::clamp(aim.y(), c.top() + 30, std::max(c.top() + 30, c.bottom()));
        place.pointer = y - trial.at.y();
        // Keeps the pointer near the bubble's top beside a tall hole. With a hole from 100 to 699
        // and a 200 high bubble at y 90, the centre 399 gives 309, past the bubble's end, so 60 is
        // used.
        if (c.bottom() - c.top() >= 2 * bh && place.pointer > 60) place.pointer = 60;
      }
      return place;
    }
  }
  return {{window.right() / 2 - bw / 2, 60}, std::nullopt, 0};
}

QPoint placeTourCard(QSize card, const QRect& window, const QRect& viewer) {
  const int cw = card.width();
  const int ch = card.height();
  if (viewer.isValid()) {
    // The outer max keeps the clamp's upper bound from falling below 10 when the card is wider
    // than the window.
    const int x = std::clamp(centreOf(viewer).x() - cw / 2, 10, std::max(window.width() - cw - 10, 10));
    const int y = std::min(viewer.bottom() + 16, std::max(window.height() - ch - 10, 0));
    return {x, y};
  }
  return {window.right() / 2 - cw / 2, std::max(window.bottom() / 2 - ch / 2 - 20, 0)};
}

}  // namespace kd
