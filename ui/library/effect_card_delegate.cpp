/*
 * Draws one library card and turns mouse events on its star and add button into signals. Painting
 * runs from back to front: card background, picture with its frame, badges, star, round button,
 * title. The content comes from the model's roles and the geometry from the cell rectangle. The
 * static areas serve clicks and tool tips, while painting works out the star and the button with
 * its own numbers, so the two sets of numbers must be kept equal.
 */
#include "ui/library/effect_card_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

// These numbers are a contract with whoever fills the model. The effects browser defines the same
// tag, favourite and new roles for itself, so a change has to be made in both places.
constexpr int kTagRole = Qt::UserRole + 2;
constexpr int kFavoriteRole = Qt::UserRole + 3;
constexpr int kChosenRole = Qt::UserRole + 5;
constexpr int kNewRole = Qt::UserRole + 7;

QColor color(int role) {
  return theme()[role];
}

// Ten points 36 degrees apart, on the outer and inner radius in turn. The start angle of -90
// degrees puts the first, outer point at the top, because y grows downwards.
QPainterPath star(QPointF centre, double outer, double inner) {
  QPainterPath path;
  for (int i = 0; i < 10; ++i) {
    const double angle = i * M_PI / 5.0 - M_PI / 2.0;
    const double radius = i % 2 == 0 ? outer : inner;
    const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  path.closeSubpath();
  return path;
}

// The last pixel row of pictureRect, worked out separately. A 132 by 104 card at 0,0 has right
// 131, so the width is 118, the height 9 * 118 / 16 = 66 and the bottom 6 + 66 = 72; a rectangle
// of 66 rows from y 7 ends at 72 as well. Both formulas must change together.
int pictureBottom(const QRect& card) {
  const int width = card.right() - card.left() - 13;
  return card.top() + 6 + 9 * width / 16;
}

// The picture (grey while it has none, lighter under the mouse) in its rounded frame: thick when
// chosen, accent when new.
void paintEffectCardPicture(QPainter* painter, const QRect& picture, const QModelIndex& index, bool hovered,
                            bool chosen, bool isNew, const QColor& accent) {
  QPainterPath frame;
  frame.addRoundedRect(QRectF(picture), 5, 5);
  painter->save();
  painter->setClipPath(frame);
  const QVariant decoration = index.data(Qt::DecorationRole);
  const QPixmap pixmap = decoration.canConvert<QPixmap>() ? decoration.value<QPixmap>() : QPixmap();
  if (pixmap.isNull())
    painter->fillRect(picture, color(ThemeRole::raised));
  else
    painter->drawPixmap(QRectF(picture), pixmap, QRectF(pixmap.rect()));
  if (hovered) painter->fillRect(picture, QColor(255, 255, 255, 14));
  // The clip ends here, before the frame is stroked; otherwise the outer half of the line would be
  // cut off.
  painter->restore();

  painter->setBrush(Qt::NoBrush);
  if (chosen)
    painter->setPen(QPen(accent, 2));
  else if (isNew)
    painter->setPen(QPen(accent, 1.5));
  else
    painter->setPen(QPen(color(hovered ? ThemeRole::lineStrong : ThemeRole::line), 1));
  painter->drawPath(frame);
}

// The tag badge, and "New" beside it.
void paintEffectCardBadges(QPainter* painter, const QFont& font, const QRect& r, const QString& tag, bool isNew,
                           const QColor& accent) {
  QFont badgeFont = font;
  badgeFont.setPixelSize(10);
  badgeFont.setWeight(QFont::Bold);
  const QFontMetrics badgeMetrics(badgeFont);
  painter->setFont(badgeFont);
  int newLeft = r.left() + 11;
  if (!tag.isEmpty()) {
    const int w = badgeMetrics.horizontalAdvance(tag);
    const QRect badge(r.left() + 11, r.top() + 11, w + 10, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 165));
    painter->drawRoundedRect(QRectF(badge), 3, 3);
    painter->setPen(color(ThemeRole::text));
    painter->drawText(badge, Qt::AlignCenter, tag);
    // The tag badge ends at 21 + w, so "New" starts 3 pixels after it: a text 30 wide gives a
    // badge from 11 to 51 and "New" at 54.
    newLeft = r.left() + 24 + w;
  }
  if (isNew) {
    const QString text = EffectCardDelegate::tr("New");
    const QRect badge(newLeft, r.top() + 11, badgeMetrics.horizontalAdvance(text) + 10, 16);
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent);
    painter->drawRoundedRect(QRectF(badge), 3, 3);
    painter->setPen(color(ThemeRole::onAccent));
    painter->drawText(badge, Qt::AlignCenter, text);
  }
}

// The favourite star: filled when it is a favourite, an outline to click otherwise.
void paintEffectCardStar(QPainter* painter, const QRect& r, bool favorite, const QColor& accent) {
  // Centred in starArea: with the card's right at 131 that area starts at x 103 and is 18 wide, so
  // its middle is 112, the same as 131 - 19.
  const QPainterPath shape = star(QPointF(r.right() - 19, r.top() + 19), 7, 3.15);
  if (favorite) {
    painter->setPen(QPen(accent, 1.2));
    painter->setBrush(accent);
  } else {
    painter->setPen(QPen(QColor(255, 255, 255, 210), 1.2));
    painter->setBrush(QColor(0, 0, 0, 90));
  }
  painter->drawPath(shape);
}

// The round button: a check when chosen, else a plus to add.
void paintEffectCardAddButton(QPainter* painter, const QRectF& circle, bool chosen, const QColor& accent) {
  const QPointF c = circle.center();
  painter->setPen(Qt::NoPen);
  painter->setBrush(accent);
  painter->drawEllipse(circle);
  QPen pen(color(ThemeRole::onAccent), 2);
  pen.setCapStyle(Qt::RoundCap);
  if (chosen) {
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QPointF check[] = {{c.x() - 5, c.y()}, {c.x() - 1.5, c.y() + 3.5}, {c.x() + 5, c.y() - 4}};
    painter->drawPolyline(check, 3);
  } else {
    painter->setPen(pen);
    painter->drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
    painter->drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
  }
}

}  // namespace

EffectCardDelegate::EffectCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect EffectCardDelegate::pictureRect(const QRect& card) {
  const int width = card.right() - card.left() - 13;
  return QRect(card.left() + 7, card.top() + 7, width, 9 * width / 16);
}

// Sits 5 pixels inside the picture's right and bottom edges: on a 132 by 104 card it covers x 98
// to 119 and y 46 to 67, while the picture ends at 124 and 72.
QRect EffectCardDelegate::addArea(const QRect& card) {
  return QRect(card.right() - 33, pictureBottom(card) - 26, 22, 22);
}

QRect EffectCardDelegate::starArea(const QRect& card) {
  return QRect(card.right() - 28, card.top() + 10, 18, 18);
}

QSize EffectCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return cardSize;
}

void EffectCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The painter is shared with the view, so save and restore keep this card's pens, fonts and
  // hints from leaking into what is drawn next.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRect& r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;
  const QColor accent = color(ThemeRole::accent);

  if (selected || hovered) {
    const QRectF card = QRectF(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 2, r.bottom() - 2)))
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(selected ? QPen(accent, 1.5) : Qt::NoPen);
    painter->setBrush(color(hovered ? ThemeRole::raised : ThemeRole::panel));
    painter->drawRoundedRect(card, 6, 6);
  }

  const QRect picture = pictureRect(r);
  const int bottom = pictureBottom(r);
  const bool chosen = index.data(kChosenRole).toBool();
  const bool isNew = index.data(kNewRole).toBool();
  paintEffectCardPicture(painter, picture, index, hovered, chosen, isNew, accent);

  paintEffectCardBadges(painter, option.font, r, index.data(kTagRole).toString(), isNew, accent);
  const bool favorite = index.data(kFavoriteRole).toBool();
  if (showFavorite && (favorite || hovered)) paintEffectCardStar(painter, r, favorite, accent);
  const QRectF circle(r.right() - 33, bottom - 26, 22, 22);
  // A card with neither an id nor a preset reference has nothing to add, so it gets no plus. A
  // chosen card shows its check even without the mouse over it.
  const bool hasTarget = !index.data(Qt::UserRole).toString().isEmpty() ||
                         !index.data(Qt::UserRole + 1).toString().isEmpty();
  if (chosen || (hovered && showAdd && hasTarget)) paintEffectCardAddButton(painter, circle, chosen, accent);
  QColor title = color(ThemeRole::text);
  if (!selected && !hovered) title.setAlpha(215);
  painter->setFont(option.font);
  painter->setPen(title);
  const QRect titleRect(QPoint(r.left() + 7, bottom + 4), QPoint(r.right() - 7, r.bottom() - 3));
  painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignTop,
                    option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, titleRect.width()));
  painter->restore();
}

// Claims left-button events inside the two areas and leaves the rest of the card to the view.
// Press and double click are swallowed and the signal goes out on release: acting on both press
// and release would turn a favourite on and straight off again.
bool EffectCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const QPoint at = mouse->position().toPoint();
  const bool onAdd = showAdd && addArea(option.rect).contains(at);
  const bool onStar = showFavorite && starArea(option.rect).contains(at);
  if (!onAdd && !onStar) return false;
  if (type != QEvent::MouseButtonRelease) return true;
  if (onAdd)
    Q_EMIT addClicked(index);
  else
    Q_EMIT favoriteToggled(index);
  return true;
}

bool EffectCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  if (event) {
    QString text;
    if (showAdd && addArea(option.rect).contains(event->pos()))
      text = tr("Add to the selected clips");
    else if (showFavorite && starArea(option.rect).contains(event->pos()))
      text = index.data(kFavoriteRole).toBool() ? tr("Remove from Favorites") : tr("Add to Favorites");
    if (!text.isEmpty()) {
      QToolTip::showText(event->globalPos(), text, view);
      return true;
    }
  }
  // Elsewhere on the card the base class takes over and shows the item's own tool tip role.
  return QAbstractItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kd

#include "moc_effect_card_delegate.cpp"
