/*
 * Paints each media row from its model roles as a card or a list row, depending on the flag
 * gridMode_ points at, and turns left clicks on a card's star and add button into signals. paint()
 * sets the painter up and calls paintCard or paintRow; both hand the picture to paintThumbnail and
 * draw their texts and marks themselves. The card's hit areas and its painted marks use separate
 * offsets from the same rectangle, so moving one means moving the other. setHoverScrub only stores
 * the hovered index and fraction for the next paint and asks for no repaint itself.
 */
#include "ui/library/media_card_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"
#include "ui/library/media_bin_model.h"

namespace kd {

namespace {

// Read from the theme at each call and not kept, so the next paint after a theme change already
// uses the new colour.
QColor accent() {
  return theme()[ThemeRole::accent];
}

QColor onAccent() {
  return theme()[ThemeRole::onAccent];
}

// Turns a role's value into an image. A value that is neither an image nor a pixmap, such as an
// unset role, gives a null image, which paintThumbnail takes as "no picture" and answers with a
// fallback.
QImage imageOf(const QVariant& value) {
  if (value.canConvert<QImage>()) return value.value<QImage>();
  if (value.canConvert<QPixmap>()) return value.value<QPixmap>().toImage();
  return {};
}

// The picture's last row for a card rectangle.
int pictureBottom(const QRect& card) {
  return MediaCardDelegate::thumbnailRect(card).bottom();
}

// Each arm reaches 5 pixels from the centre and the round cap of the 2 pixel pen adds 1 more, so
// the plus is 12 pixels wide inside the 22 pixel add button.
void drawPlus(QPainter* painter, QPointF centre) {
  QPen pen(onAccent(), 2);
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  painter->drawLine(QPointF(centre.x() - 5, centre.y()), QPointF(centre.x() + 5, centre.y()));
  painter->drawLine(QPointF(centre.x(), centre.y() - 5), QPointF(centre.x(), centre.y() + 5));
}

// The media-type icon of a card: a speaker, four squares or a film frame.
void drawTypeGlyph(QPainter* painter, const QRectF& box, int type, const QColor& color) {
  // Types other than audio and image fall through to the film icon, so a new media type would show
  // as video until it gets its own case here.
  const IconId id = type == int(MediaType::Audio) ? IconId::Sound : type == int(MediaType::Image) ? IconId::Grid : IconId::Video;
  iconWithColor(id, color).paint(painter, box.toRect());
}

// A font sized in pixels reports a point size of -1; scaling that would be invalid, so such a font
// keeps its size and only turns bold. A 10 point font becomes 8.2 points.
QFont pillFont(const QFont& base) {
  QFont font = base;
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.82);
  font.setWeight(QFont::Bold);
  return font;
}

QFont smallerFont(const QFont& base) {
  QFont font = base;
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 0.85);
  return font;
}

// The corner radius of 8 is half the 16 pixel height the callers pass, which makes the ends fully
// round. The painter keeps the pen and brush set here, so whatever is drawn next must set its own.
void drawPill(QPainter* painter, const QRectF& rect, const QColor& fill, const QColor& text, const QString& label) {
  painter->setPen(Qt::NoPen);
  painter->setBrush(fill);
  painter->drawRoundedRect(rect, 8, 8);
  painter->setPen(text);
  painter->drawText(rect, Qt::AlignCenter, label);
}

// The length at the picture's foot (not while scrubbing) and the proxy badge (its progress while
// one is made).
void paintMediaCardPills(QPainter* painter, const QFont& font, const QRect& r, int bottom, const QModelIndex& index,
                         bool scrubbed) {
  // The widths below are measured with the same font that draws the labels; measuring with the
  // card's own larger font would make the pills too wide.
  const QFont pills = pillFont(font);
  const QFontMetrics pillMetrics(pills);
  painter->setFont(pills);
  const QString duration = index.data(MediaBinModel::DurationRole).toString();
  if (!duration.isEmpty() && !scrubbed) {
    // The pill grows to the left from a fixed right end: it starts at right - 25 - w and is w + 12
    // wide, so it ends at right - 13 for every length. The 12 extra pixels leave 6 on each side of
    // the text.
    const int w = pillMetrics.horizontalAdvance(duration);
    drawPill(painter, QRectF(r.right() - 25 - w, bottom - 21, w + 12, 16), QColor(0, 0, 0, 170),
             QColor(255, 255, 255, 235), duration);
  }
  const QString badge = index.data(MediaBinModel::ProxyBadgeRole).toString();
  if (!badge.isEmpty()) {
    const int w = pillMetrics.horizontalAdvance(badge);
    // The badge text itself tells the state: a trailing percent sign means the proxy is still
    // being made, which swaps to accent text on dark. Changing the model's badge format would
    // break this test.
    const bool making = badge.endsWith(QLatin1Char('%'));
    // Starts 4 pixels right of the type icon's box, which spans left + 13 to left + 33, and is
    // centred on that box's height.
    drawPill(painter, QRectF(r.left() + 37, r.top() + 15, w + 12, 16), making ? QColor(0, 0, 0, 190) : accent(),
             making ? accent() : onAccent(), badge);
  }
}

// The favourite star: filled when it is a favourite, an outline to click otherwise.
void paintMediaCardStar(QPainter* painter, const QRect& r, bool favorite) {
  // The 14 pixel star sits 2 pixels inside the 18 pixel starArea on every side, so the click
  // target is a little larger than the drawing.
  const QPainterPath star = starPath(QRectF(r.right() - 27, r.top() + 14, 14, 14));
  if (favorite) {
    painter->setPen(QPen(accent(), 1.2));
    painter->setBrush(accent());
  } else {
    painter->setPen(QPen(QColor(255, 255, 255, 210), 1.2));
    painter->setBrush(QColor(0, 0, 0, 100));
  }
  painter->drawPath(star);
}

// The name, elided in the middle, and the details line under it.
void paintMediaCardTexts(QPainter* painter, const QFont& font, const QRect& r, int bottom, const QModelIndex& index) {
  QFont nameFont = font;
  nameFont.setWeight(QFont::DemiBold);
  const QFontMetrics nameMetrics(nameFont);
  // Both corners of a QRect built from two points belong to it, so bottom + 5 to bottom + 4 +
  // height is exactly one text line high. The details rectangle below is built the same way and
  // starts on the row after this one.
  const QRect nameRect(QPoint(r.left() + 9, bottom + 5), QPoint(r.right() - 9, bottom + 4 + nameMetrics.height()));
  painter->setFont(nameFont);
  painter->setPen(theme()[ThemeRole::text]);
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width()));

  const QFont detailFont = smallerFont(font);
  const QFontMetrics detailMetrics(detailFont);
  const QRect detailRect(QPoint(r.left() + 9, nameRect.bottom() + 1),
                         QPoint(r.right() - 9, nameRect.bottom() + detailMetrics.height()));
  painter->setFont(detailFont);
  painter->setPen(theme()[ThemeRole::textMuted]);
  painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                    detailMetrics.elidedText(index.data(MediaBinModel::DetailRole).toString(), Qt::ElideRight,
                                             detailRect.width()));
}

}  // namespace

// Walks ten points 36 degrees apart, alternating outer and inner radius. Only the width of rect
// sets the size; for 14 pixels the radii are 7 and 3.15.
QPainterPath starPath(const QRectF& rect) {
  QPainterPath path;
  const QPointF centre = rect.center();
  const double outer = rect.width() / 2.0;
  for (int i = 0; i < 10; ++i) {
    // The painter's y axis points down, so starting at minus a quarter turn puts the first point
    // at the top.
    const double angle = i * M_PI / 5.0 - M_PI / 2.0;
    const double radius = i % 2 == 0 ? outer : 0.45 * outer;
    const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  // Closing the path joins the last edge to the first point; without it the outline of an unfilled
  // star would lack one edge.
  path.closeSubpath();
  return path;
}

MediaCardDelegate::MediaCardDelegate(const bool* gridMode, QObject* parent)
    : QStyledItemDelegate(parent), gridMode_(gridMode) {}

// All card geometry hangs on this rectangle. A 150 x 128 card at (0, 0) gives a picture at (8, 8)
// of 134 x 75, as 9 * 134 / 16 is cut down to 75, so its last row is 82 and the rest of the card
// is left for the two text lines.
QRect MediaCardDelegate::thumbnailRect(const QRect& card) {
  const int width = card.width() - 16;
  return QRect(card.left() + 8, card.top() + 8, width, 9 * width / 16);
}

// Measured from the picture's foot, so it moves with the card's width. On the 150 pixel card it is
// (13, 55) with 22 x 22 pixels. paintCard draws its circle from the same numbers.
QRect MediaCardDelegate::addArea(const QRect& card) {
  return QRect(card.left() + 13, pictureBottom(card) - 27, 22, 22);
}

QRect MediaCardDelegate::starArea(const QRect& card) {
  return QRect(card.right() - 29, card.top() + 12, 18, 18);
}

// The size changes with the mode flag and the card size, neither of which this class announces, so
// the view has to be laid out again after either changes.
QSize MediaCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return *gridMode_ ? cardSize_ : QSize(260, 44);
}

// An invalid index clears both values, so no card counts as scrubbed. The index is kept as a
// persistent one because rows can move or vanish through sorting and filtering while the mouse
// rests; a plain index could then point at another row.
void MediaCardDelegate::setHoverScrub(const QModelIndex& index, double fraction) {
  const bool valid = index.isValid() && index.model();
  hoverIndex_ = valid ? QPersistentModelIndex(index) : QPersistentModelIndex();
  scrubFraction_ = valid ? fraction : -1.0;
}

void MediaCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  // The view uses one painter for many items, so the changes to pen, brush, font and hints made
  // below must not reach the next one.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  if (*gridMode_)
    paintCard(painter, option, index);
  else
    paintRow(painter, option, index);
  painter->restore();
}

void MediaCardDelegate::paintCard(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const QRect& r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;

  // A card that is only hovered gets the raised fill without an outline; the accent outline marks
  // selection.
  if (selected || hovered) {
    const QRectF card = QRectF(QRect(QPoint(r.left() + 3, r.top() + 3), QPoint(r.right() - 3, r.bottom() - 3)))
                            .adjusted(0.5, 0.5, -0.5, -0.5);
    painter->setPen(selected ? QPen(accent(), 1.5) : Qt::NoPen);
    painter->setBrush(theme()[ThemeRole::raised]);
    painter->drawRoundedRect(card, 7, 7);
  }

  const QRect picture = thumbnailRect(r);
  const int bottom = picture.bottom();
  // The stored hover alone is not enough: the view must also report the mouse over this card, so a
  // leftover index or fraction does not keep a filmstrip on a card the mouse has left.
  const bool scrubbed = hovered && hoverIndex_ == index && scrubFraction_ >= 0;
  paintThumbnail(painter, picture, index, scrubbed);

  // The background above may have left the raised brush set; without clearing it, the outline
  // would fill over the picture just painted.
  painter->setBrush(Qt::NoBrush);
  painter->setPen(QPen(theme()[hovered ? ThemeRole::lineStrong : ThemeRole::line], 1));
  painter->drawRoundedRect(QRectF(picture).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

  // Media type.
  painter->setPen(Qt::NoPen);
  painter->setBrush(QColor(0, 0, 0, 150));
  painter->drawRoundedRect(QRectF(r.left() + 13, r.top() + 13, 20, 20), 5, 5);
  drawTypeGlyph(painter, QRectF(r.left() + 17, r.top() + 17, 12, 12), index.data(MediaBinModel::TypeRole).toInt(),
                QColor(255, 255, 255, 230));

  paintMediaCardPills(painter, option.font, r, bottom, index, scrubbed);
  const bool favorite = index.data(MediaBinModel::FavoriteRole).toBool();
  // An unmarked card shows the star only under the mouse, as an outline inviting a click. The
  // click test in editorEvent does not depend on what is drawn.
  if (favorite || hovered) paintMediaCardStar(painter, r, favorite);

  if (hovered) {
    // Must equal addArea, or clicks would miss the visible button.
    const QRectF circle(r.left() + 13, bottom - 27, 22, 22);
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent());
    painter->drawEllipse(circle);
    drawPlus(painter, circle.center());
  }

  paintMediaCardTexts(painter, option.font, r, bottom, index);
}

void MediaCardDelegate::paintRow(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  const QRect& r = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;
  if (selected || hovered) {
    painter->setPen(selected ? QPen(accent(), 1.2) : Qt::NoPen);
    painter->setBrush(theme()[ThemeRole::raised]);
    painter->drawRoundedRect(
        QRectF(QRect(QPoint(r.left() + 4, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2))).adjusted(0.5, 0.5, -0.5, -0.5),
        6, 6);
  }
  // With the 44 pixel row of sizeHint, bottom - top is 43, so the picture is 32 high and 16 * 32 /
  // 9 = 56 wide, with 6 free pixels above and below.
  const int pictureHeight = r.bottom() - r.top() - 11;
  const int pictureWidth = 16 * pictureHeight / 9;
  paintThumbnail(painter, QRect(r.left() + 8, r.top() + 6, pictureWidth, pictureHeight), index, false);

  // The text starts 9 pixels after the picture, which begins 8 pixels in: 56 + 17 = 73 for the
  // standard row.
  const int x = r.left() + pictureWidth + 17;
  // Half is 20 in a 44 pixel row: the name is centred in rows 5 to 24 and the info line in rows 22
  // to 38.
  const int half = (r.bottom() - r.top() - 3) / 2;
  QFont nameFont = option.font;
  nameFont.setWeight(QFont::DemiBold);
  const QFontMetrics nameMetrics(nameFont);
  const QRect nameRect(QPoint(x, r.top() + 5), QPoint(r.right() - 9, r.top() + 4 + half));
  painter->setFont(nameFont);
  painter->setPen(theme()[ThemeRole::text]);
  painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, nameRect.width()));
  const QFont infoFont = smallerFont(option.font);
  const QFontMetrics infoMetrics(infoFont);
  const QRect infoRect(QPoint(x, r.top() + 2 + half), QPoint(r.right() - 9, r.top() + 2 * half - 2));
  painter->setFont(infoFont);
  painter->setPen(theme()[ThemeRole::textMuted]);
  painter->drawText(infoRect, Qt::AlignLeft | Qt::AlignVCenter,
                    infoMetrics.elidedText(index.data(MediaBinModel::InfoRole).toString(), Qt::ElideRight,
                                           infoRect.width()));
  // In a list row the star only shows the state: clicks on it are not handled, as editorEvent
  // looks for hit areas in grid mode only, so there is no outline for other rows.
  if (index.data(MediaBinModel::FavoriteRole).toBool()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(accent());
    painter->drawPath(starPath(QRectF(r.right() - 22, (r.top() + r.bottom()) / 2 - 6, 12, 12)));
  }
}

// Picks the first available of filmstrip, poster, drawn waveform for audio, and plain dark fill,
// then lays the offline veil on top. It saves the painter itself because the rounded clip would
// otherwise cut off everything its callers draw afterwards.
void MediaCardDelegate::paintThumbnail(QPainter* painter, const QRect& picture, const QModelIndex& index,
                                       bool scrubbed) const {
  painter->save();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(picture), 5, 5);
  painter->setClipPath(clip);
  const QRectF target(picture);
  const QImage strip = scrubbed ? imageOf(index.data(MediaBinModel::FilmstripRole)) : QImage();
  // The poster is fetched only if there is no strip, so a scrubbed card whose filmstrip is empty
  // still shows its poster.
  const QImage poster = strip.isNull() ? imageOf(index.data(Qt::DecorationRole)) : QImage();
  if (!strip.isNull()) {
    // The strip holds ten frames of 96 x 54 side by side. A fraction of 0.37 gives frame 3, cut
    // from x = 288; the clamp keeps a fraction of 1.0 on the last frame instead of reading past
    // the strip.
    const int frame = std::clamp(int(scrubFraction_ * 10), 0, 9);
    painter->drawImage(target, strip, QRectF(96 * frame, 0, 96, 54));
    // The marker is 2 pixels wide around the mouse position; at fraction 0 its left half falls
    // outside the picture and is removed by the clip.
    const int x = picture.left() + int(picture.width() * scrubFraction_);
    painter->fillRect(QRect(x - 1, picture.top(), 2, picture.height()), QColor(255, 255, 255, 200));
  } else if (!poster.isNull()) {
    painter->drawImage(target, poster);
  } else if (index.data(MediaBinModel::TypeRole).toInt() == int(MediaType::Audio)) {
    QLinearGradient gradient(target.topLeft(), target.bottomLeft());
    gradient.setColorAt(0, QColor(0x1f, 0x33, 0x2d));
    gradient.setColorAt(1, QColor(0x14, 0x20, 0x1c));
    painter->fillRect(target, gradient);
    // About 32 bars across, but at least 3 pixels apart, which takes effect below a width of 96,
    // as in list rows.
    const double step = std::max(target.width() / 32.0, 3.0);
    const double middle = (target.top() + target.bottom()) / 2.0;
    for (double x = target.left() + step; x < target.right() - step; x += step) {
      // A decorative pattern, not the file's sound: the height depends only on the bar's x
      // position, so cards in different columns look different. The factor stays between 0.25 and
      // 1, so no bar vanishes.
      const double a = std::fabs(std::sin(0.37 * x) * std::cos(0.11 * x)) * 0.75 + 0.25;
      const double h = a * target.height() * 0.32;
      painter->fillRect(QRectF(x, middle - h, 0.55 * step, 2 * h), theme()[ThemeRole::audioClipEdge]);
    }
  } else {
    painter->fillRect(target, QColor(16, 17, 19));
  }
  // Drawn last so that it covers the poster, strip or waveform alike, yet inside the clip so its
  // corners stay round. The veil is slightly transparent and the picture remains faintly visible.
  if (index.data(MediaBinModel::OfflineRole).toBool()) {
    painter->fillRect(target, QColor(138, 46, 46, 200));
    QFont font = painter->font();
    font.setWeight(QFont::Bold);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(target, Qt::AlignCenter, tr("OFFLINE"));
  }
  painter->restore();
}

// Handles left clicks on the two hit areas of a card. The model is not touched here; whoever
// receives the signals makes the change.
bool MediaCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) {
  const QEvent::Type type = event->type();
  const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                     type == QEvent::MouseButtonDblClick;
  if (!mouse || !*gridMode_) return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouseEvent = static_cast<QMouseEvent*>(event);
  // Other buttons are left unhandled, so a right click on the star does not toggle it.
  if (mouseEvent->button() != Qt::LeftButton) return false;
  const QPoint at = mouseEvent->position().toPoint();
  const bool onAdd = addArea(option.rect).contains(at);
  const bool onStar = starArea(option.rect).contains(at);
  if (!onAdd && !onStar) return false;
  // Press and double-click are consumed without acting; the release emits the signal. A fast
  // double click ends in two releases and so can emit twice, which toggles a favourite back.
  if (type != QEvent::MouseButtonRelease) return true;
  if (onAdd)
    Q_EMIT addClicked(index);
  else
    Q_EMIT favoriteToggled(index);
  return true;
}

bool MediaCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event && *gridMode_) {
    QString text;
    if (addArea(option.rect).contains(event->pos()))
      text = tr("Add to the timeline");
    else if (starArea(option.rect).contains(event->pos()))
      text = index.data(MediaBinModel::FavoriteRole).toBool() ? tr("Remove from favorites") : tr("Mark as favorite");
    if (!text.isEmpty()) {
      QToolTip::showText(event->globalPos(), text, view);
      return true;
    }
  }
  // Away from the two areas, and in list mode, the base class shows the tooltip the model supplies
  // for the row.
  return QAbstractItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kd

#include "moc_media_card_delegate.cpp"
