/*
 * Paints one row of a list as a card, taking its texts, picture and state from the index's
 * UploadRole data and never from the display text. sizeHint() fixes the row height, and paint()
 * derives the layout from the rectangle it is given: the thumbnail at the left, three lines of
 * text beside it and, during an upload, a progress track along the bottom. Nothing is kept between
 * calls, so a change shows once the row's data is set again.
 */
#include "publish/ui/upload_card_delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "publish/youtube_queue.h"
#include "ui/kit/theme.h"
#include "ui/kit/vector_icons.h"

namespace kd {
namespace {

constexpr double kThumbWidth = 96;
constexpr double kThumbHeight = 54;
constexpr int kFilmIcon = 34;

// One line of text, elided to the rectangle's width and centred vertically.
void drawLine(QPainter* painter, const QRectF& rect, const QString& text, Qt::TextElideMode mode) {
  const QString shown = painter->fontMetrics().elidedText(text, mode, int(rect.width()));
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace

UploadCardDelegate::UploadCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

UploadCardDelegate::~UploadCardDelegate() = default;

// The offsets in paint() are fitted to this height: 74 less 2.5 at each edge leaves a card of 69,
// so the 54 high thumbnail has 7.5 above and below it.
QSize UploadCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {200, 74}; }

void UploadCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto& colours = theme();
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  const QRectF card = QRectF(option.rect).adjusted(2.5, 2.5, -2.5, -2.5);
  if (option.state & QStyle::State_Selected) {
    painter->setPen(colours[ThemeRole::accent]);
    painter->setBrush(QColor(0x2c, 0x26, 0x18));
  } else {
    painter->setPen(colours[ThemeRole::line]);
    painter->setBrush(colours[ThemeRole::panel]);
  }
  painter->drawRoundedRect(card, 8, 8);

  const QRectF box(card.left() + 9, card.top() + (card.height() - kThumbHeight) / 2, kThumbWidth, kThumbHeight);
  QPainterPath clip;
  clip.addRoundedRect(box, 4, 4);
  // The clip rounds the picture's corners. It has to be lifted again before the texts, which lie
  // outside this box and would not show.
  painter->setClipPath(clip);
  painter->fillRect(box, colours[ThemeRole::raised]);
  const QPixmap picture = index.data(UploadRole::picture).value<QPixmap>();
  if (!picture.isNull()) {
    painter->drawPixmap(box.toRect(), picture);
  } else {
    // The insets leave a centred square: 96 - 34 - 35 = 27 wide and 54 - 13 - 14 = 27 high.
    const QRect iconBox = box.toRect().adjusted(34, 13, -35, -14);
    iconWithColor(kFilmIcon, colours[ThemeRole::textDisabled]).paint(painter, iconBox, Qt::AlignCenter);
  }
  painter->setClipping(false);

  const double left = box.left() + kThumbWidth + 12;
  const double top = card.top() + 8;
  // The 22 is the gap of 12 before the text plus a margin of 10 at the card's right edge.
  const double width = card.right() - (box.left() + kThumbWidth) - 22;

  QFont nameFont = option.font;
  nameFont.setWeight(QFont::DemiBold);
  painter->setFont(nameFont);
  painter->setPen(colours[ThemeRole::text]);
  drawLine(painter, QRectF(left, top, width, 18), index.data(UploadRole::fileName).toString(), Qt::ElideMiddle);

  QFont factsFont = option.font;
  // A font sized in pixels reports a point size of -1, so that one is scaled by its pixel size,
  // kept at 1 or more.
  if (factsFont.pointSizeF() > 0)
    factsFont.setPointSizeF(factsFont.pointSizeF() * 0.9);
  else
    factsFont.setPixelSize(std::max(1, int(factsFont.pixelSize() * 0.9)));
  painter->setFont(factsFont);
  painter->setPen(colours[ThemeRole::textMuted]);
  drawLine(painter, QRectF(left, top + 20, width, 16), index.data(UploadRole::facts).toString(), Qt::ElideRight);

  const int state = index.data(UploadRole::state).toInt();
  QColor statusColour = colours[ThemeRole::textMuted];
  if (state == YouTubeQueueItem::Uploaded)
    statusColour = colours[ThemeRole::success];
  else if (state == YouTubeQueueItem::Failed)
    statusColour = colours[ThemeRole::error];
  else if (state == YouTubeQueueItem::Uploading || index.data(UploadRole::planned).toBool())
    statusColour = colours[ThemeRole::accent];
  painter->setFont(option.font);
  painter->setPen(statusColour);
  drawLine(painter, QRectF(left, top + 38, width, 18), index.data(UploadRole::status).toString(), Qt::ElideRight);

  if (state == YouTubeQueueItem::Uploading) {
    painter->setPen(Qt::NoPen);
    const QRectF track(card.left() + 9, card.bottom() - 6, card.width() - 18, 3);
    painter->setBrush(colours[ThemeRole::line]);
    painter->drawRoundedRect(track, 1.5, 1.5);
    QRectF done = track;
    // At 45 percent a track 300 wide is filled for 135.
    done.setWidth(index.data(UploadRole::percent).toInt() * track.width() / 100);
    painter->setBrush(colours[ThemeRole::accent]);
    painter->drawRoundedRect(done, 1.5, 1.5);
  }
  painter->restore();
}

}  // namespace kd
