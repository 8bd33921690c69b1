/*
 * Paints each look on a small card picture and keeps a grid of these cards in step with a combo
 * box. Every picture comes from captionLookPreviewFrame, which lays out a sample caption and draws
 * one moment of it. The constructor makes the cards once and uses the combo index as button id, so
 * both directions of the link need no lookup table. Hovering starts a timer that asks for one
 * later frame per tick, and leaving puts the still frame back.
 */
#include "captions/ui/caption_look_gallery.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVariant>

#include <cmath>

#include "app/core/translation.h"
#include "captions/caption_drawing.h"
#include "captions/caption_looks.h"
#include "captions/caption_word_timing.h"

namespace kd {

namespace {

constexpr int kCardWidth = 96;
constexpr int kCardHeight = 46;  // room for the three lines of the capital looks
constexpr int kStillFrame = 27;  // halfway through the sample's second word
constexpr int kFramesPerWord = 18;
const QColor kCardColour(38, 41, 46);

QImage blankCard(double dpr) {
  QImage image(int(std::lround(kCardWidth * dpr)), int(std::lround(kCardHeight * dpr)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(kCardColour);
  return image;
}

const CaptionLook* lookOf(const QString& id) {
  for (const CaptionLook& look : captionLooks())
    if (look.id == id) return &look;
  return nullptr;
}

}  // namespace

QImage captionLookPreviewFrame(const QString& lookId, int frame, double devicePixelRatio) {
  const double dpr = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
  QImage image = blankCard(dpr);
  SubtitleItem sample;
  sample.text = tr("This is how it looks");
  const qsizetype words = captionWords(sample.text).size();
  // Word k starts at 18 * k and the end lies one extra word later: five words start at 0, 18, 36,
  // 54 and 72 and end at 108, so the last one stands for 36 frames.
  for (qsizetype k = 0; k < words; ++k) sample.words.push_back(kFramesPerWord * k);
  sample.end = kFramesPerWord * (words + 1);
  CaptionStyle style = captionLookStyle(lookId, 600, true);
  style.position = CaptionPosition::Middle;

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The caption is laid out on a canvas 270 units wide and shrunk to the card; the height passed
  // below, 46 * 270 / 96 = 129.375, fills the card exactly.
  painter.scale(kCardWidth / 270.0, kCardWidth / 270.0);
  const qint64 loop = sample.end - sample.start;
  // The second remainder brings negative frames into the loop too: with a loop of 108, frame -1
  // becomes 107 and frame 110 becomes 2.
  const qint64 offset = ((qint64(frame) % loop) + loop) % loop;
  drawSubtitleItem(&painter, sample, style, offset, 270, kCardHeight * 270.0 / kCardWidth, 1.0, 30.0);
  return image;
}

CaptionLookGallery::CaptionLookGallery(QComboBox* looksBox, QWidget* parent)
    : QWidget(parent), looks(looksBox), cards(new QButtonGroup(this)), hoverTimer(new QTimer(this)) {
  setObjectName(QStringLiteral("captionLookGallery"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  const double dpr = devicePixelRatioF();
  for (int i = 0; looks && i < looks->count(); ++i) {
    const QString id = looks->itemData(i, Qt::UserRole).toString();
    const CaptionLook* look = id.isEmpty() ? nullptr : lookOf(id);
    auto* card = new QToolButton(this);
    card->setObjectName(QStringLiteral("lookCard"));
    card->setProperty("look", id);
    card->setText(id.isEmpty() ? looks->itemText(i) : look ? look->name : id);
    card->setToolTip(look ? look->description : QString());
    card->setIcon(QPixmap::fromImage(id.isEmpty() ? blankCard(dpr) : captionLookPreviewFrame(id, kStillFrame, dpr)));
    card->setIconSize(QSize(kCardWidth, kCardHeight));
    card->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont font = card->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    card->setFont(font);
    card->setMinimumHeight(QFontMetrics(font).height() + kCardHeight + 16);
    card->setCheckable(true);
    card->setCursor(Qt::PointingHandCursor);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->installEventFilter(this);
    grid->addWidget(card, i / 6, i % 6);
    cards->addButton(card, i);
  }
  if (looks) {
    if (QAbstractButton* current = cards->button(looks->currentIndex())) current->setChecked(true);
    // This cannot echo: idClicked comes from clicks only, so the setChecked in the lambda below
    // does not send the index back.
    connect(cards, &QButtonGroup::idClicked, looks, &QComboBox::setCurrentIndex);
    connect(looks, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (QAbstractButton* card = cards->button(index)) card->setChecked(true);
    });
  }
  connect(hoverTimer, &QTimer::timeout, this, &CaptionLookGallery::advanceHoverAnimation);
}

bool CaptionLookGallery::eventFilter(QObject* watched, QEvent* event) {
  auto* card = qobject_cast<QToolButton*>(watched);
  if (card) {
    const QString id = card->property("look").toString();
    if (event->type() == QEvent::Enter && card->isEnabled() && !id.isEmpty()) {
      hoveredCard = card;
      // Starting at the still frame lets the animation continue from the picture already shown,
      // without a jump.
      hoverFrame = kStillFrame;
      hoverTimer->start(33);
    } else if (event->type() == QEvent::Leave && card == hoveredCard) {
      hoverTimer->stop();
      hoveredCard = nullptr;
      card->setIcon(QPixmap::fromImage(captionLookPreviewFrame(id, kStillFrame, devicePixelRatioF())));
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CaptionLookGallery::advanceHoverAnimation() {
  if (!hoveredCard) return;
  // The counter just grows; captionLookPreviewFrame wraps it into the loop.
  ++hoverFrame;
  hoveredCard->setIcon(QPixmap::fromImage(
      captionLookPreviewFrame(hoveredCard->property("look").toString(), hoverFrame, devicePixelRatioF())));
}

}  // namespace kd

#include "moc_caption_look_gallery.cpp"
