/*
 * Asks whether the tour goes on with the bundled sample clip or with the user's own files. The
 * dialog only records the answer: it neither writes the clip out nor opens a file chooser. The
 * Open button, the own-files button and a double-click on the card go through choose, which stores
 * the answer and accepts; Cancel rejects and leaves the stored answer as it was. The card's
 * picture is painted once, while the dialog is built.
 */
#include "ui/tutorial/sample_picker.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/core/translation.h"
#include "ui/kit/theme.h"
#include "ui/tutorial/sample_clip.h"

namespace kd {
namespace {

// What the sample clip is; stated here, not read from it (resources/samples/SampleClip.cmake).
constexpr int kSampleWidth = 1280;
constexpr int kSampleHeight = 720;
constexpr int kSampleSeconds = 4;
// 288 x 162 has the same 16:9 shape as 1280 x 720.
constexpr int kThumbnailWidth = 288;
constexpr int kThumbnailHeight = 162;

QString pickerColour(int role) { return theme().at(static_cast<size_t>(role)).name(); }

}  // namespace

SamplePicker::SamplePicker(QWidget* parent) : QDialog(parent) {
  setWindowTitle(kd::tr("Import Media"));
  setObjectName(QStringLiteral("samplePicker"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 20, 22, 16);
  layout->setSpacing(10);

  auto* heading = new QLabel(kd::tr("A clip for the tour"), this);
  heading->setStyleSheet(
      QStringLiteral("QLabel { font-size: 17px; font-weight: 600; color: %1; }").arg(pickerColour(ThemeRole::text)));
  layout->addWidget(heading);
  auto* intro = new QLabel(
      kd::tr("This sample clip comes with Kadrelino. Open it to go on with the tour, or take a video of your own."),
      this);
  intro->setWordWrap(true);
  intro->setProperty("role", QStringLiteral("muted"));
  layout->addWidget(intro);
  layout->addSpacing(6);

  card_ = new QWidget(this);
  card_->setObjectName(QStringLiteral("sampleClipCard"));
  card_->setCursor(Qt::PointingHandCursor);
  card_->setAttribute(Qt::WA_StyledBackground);
  // The object name in the selector keeps the border on the card itself; without it the widgets
  // inside would get one as well.
  card_->setStyleSheet(QStringLiteral("QWidget#sampleClipCard { background: %1; border: 2px solid %2; "
                                      "border-radius: 10px; }QLabel { background: transparent; }")
                           .arg(pickerColour(ThemeRole::panel), pickerColour(ThemeRole::accent)));
  // Plain labels pass mouse events on to their parent, so a double-click on the picture or the
  // texts reaches this filter too.
  card_->installEventFilter(this);
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(10, 10, 10, 10);
  cardLayout->setSpacing(4);
  auto* picture = new QLabel(card_);
  picture->setFixedSize(kThumbnailWidth, kThumbnailHeight);
  picture->setPixmap(thumbnail());
  cardLayout->addWidget(picture);
  cardLayout->addSpacing(4);
  auto* name = new QLabel(kd::tr("Kadrelino sample clip"), card_);
  name->setStyleSheet(QStringLiteral("QLabel { font-weight: 600; color: %1; }").arg(pickerColour(ThemeRole::text)));
  cardLayout->addWidget(name);
  auto* facts = new QLabel(kd::tr("%1 x %2, %3 seconds, with sound")
                               .arg(kSampleWidth)
                               .arg(kSampleHeight)
                               .arg(kSampleSeconds),
                           card_);
  facts->setProperty("role", QStringLiteral("muted"));
  cardLayout->addWidget(facts);
  // The alignment keeps the card as wide as its contents instead of stretching it across the
  // dialog.
  layout->addWidget(card_, 0, Qt::AlignLeft);
  layout->addSpacing(10);

  auto* buttons = new QHBoxLayout;
  auto* own = new QPushButton(kd::tr("Choose my own files..."), this);
  own->setObjectName(QStringLiteral("sampleOwnFiles"));
  // A focused button with autoDefault would take the Enter key; without it here and on Cancel,
  // Enter stays with Open.
  own->setAutoDefault(false);
  auto* cancel = new QPushButton(kd::tr("Cancel"), this);
  cancel->setAutoDefault(false);
  auto* open = new QPushButton(kd::tr("Open"), this);
  open->setObjectName(QStringLiteral("sampleOpen"));
  open->setProperty("primary", true);
  open->setDefault(true);
  buttons->addWidget(own);
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(open);
  layout->addLayout(buttons);
  // The answers: 1 is the sample clip, 2 the user's own files.
  connect(open, &QPushButton::clicked, this, [this] { choose(1); });
  connect(own, &QPushButton::clicked, this, [this] { choose(2); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The answer is stored first, because accept emits signals whose receivers may already read it.
void SamplePicker::choose(SampleChoice choice) {
  choice_ = choice;
  accept();
}

bool SamplePicker::eventFilter(QObject* watched, QEvent* event) {
  if (watched == card_ && event->type() == QEvent::MouseButtonDblClick) {
    choose(1);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Paints the still with rounded corners and a badge for the length. The pixmap has device pixels,
// while the drawing uses logical ones: at a ratio of 1.5 it is 432 x 243, and the coordinates
// still run to 288 x 162.
QPixmap SamplePicker::thumbnail() const {
  const double ratio = devicePixelRatioF();
  QPixmap pixmap(int(std::lround(kThumbnailWidth * ratio)), int(std::lround(kThumbnailHeight * ratio)));
  pixmap.setDevicePixelRatio(ratio);
  // A new pixmap has undefined contents, and the corners outside the rounded clip are not painted
  // later.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, kThumbnailWidth, kThumbnailHeight), 7, 7);
  painter.setClipPath(clip);
  // The empty source rectangle stands for the whole still, which is scaled to fill the thumbnail.
  painter.drawPixmap(QRectF(0, 0, kThumbnailWidth, kThumbnailHeight),
                     QPixmap(QString::fromLatin1(kSampleStillResource)), QRectF());
  // Ends at 280 and 154, so 8 pixels from the right and the bottom edge.
  const QRectF badge(242, 136, 38, 18);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 170));
  painter.drawRoundedRect(badge, 4, 4);
  QFont font = painter.font();
  font.setPixelSize(12);
  font.setWeight(QFont::DemiBold);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Pads the seconds to two digits, so 4 gives "0:04". The minute is a fixed 0, which holds for
  // clips under 60 seconds.
  painter.drawText(badge, Qt::AlignCenter, QStringLiteral("0:%1").arg(kSampleSeconds, 2, 10, QLatin1Char('0')));
  // The painter must let go of the pixmap before it is returned.
  painter.end();
  return pixmap;
}

}  // namespace kd

#include "moc_sample_picker.cpp"
