/*
 * Draws and drives three frameless windows that stay on top: a selector that turns a mouse drag
 * into a device-pixel rectangle, a draggable bar of recording buttons, and a border that takes no
 * input. The selector serves one choice: press, move and release update its two corners, and both
 * release and Escape end in finish(), which hides it, reports and schedules its deletion. The bar
 * and the border do not delete themselves, so their creator must. The bar shows the state it is
 * given; acting on a click is left to whatever is connected to its buttons.
 */
#include "record/ui/recording_overlays.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "app/core/translation.h"
#include "record/screen_geometry.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

constexpr Qt::WindowFlags kOverlayFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

}  // namespace

RegionSelector::RegionSelector(QScreen* screen) : QWidget(nullptr, kOverlayFlags), screen_(screen) {
  setAttribute(Qt::WA_TranslucentBackground);
  setCursor(Qt::CrossCursor);
  if (screen_) setGeometry(screen_->geometry());
}

void RegionSelector::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 90));
  const QRect selection(QPoint(std::min(start_.x(), current_.x()), std::min(start_.y(), current_.y())),
                        QPoint(std::max(start_.x(), current_.x()), std::max(start_.y(), current_.y())));
  if (selection.isValid()) {
    // Clear wipes the dimming inside the selection; filling with a transparent colour in the
    // normal mode would change nothing. SourceOver has to be back before the outline and the text
    // are drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(selection, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(theme()[ThemeRole::accent], 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selection);
    // The size is shown in device pixels, cut to whole numbers as selectionToDevice does: 801
    // logical pixels at ratio 1.5 read 1201.
    const double d = screen_ ? screen_->devicePixelRatio() : 1.0;
    painter.setPen(Qt::white);
    painter.drawText(
        QPoint(selection.left() + 4, selection.top() - 6),
        QStringLiteral("%1 x %2").arg(int(selection.width() * d)).arg(int(selection.height() * d)));
  }
  painter.setPen(Qt::white);
  painter.setFont(font());
  painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignHCenter | Qt::AlignTop,
                   kd::tr("Drag to select the area to record. Esc cancels."));
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
  start_ = current_ = event->position().toPoint();
  update();
}

void RegionSelector::mouseMoveEvent(QMouseEvent* event) {
  current_ = event->position().toPoint();
  update();
}

void RegionSelector::mouseReleaseEvent(QMouseEvent* event) {
  current_ = event->position().toPoint();
  // Without a screen the default area applies, origin 0 and ratio 1, so the selection passes
  // through unscaled.
  ScreenArea area;
  if (screen_) area = {screen_->geometry(), screen_->devicePixelRatio()};
  finish(selectionToDevice(start_, current_, area));
}

void RegionSelector::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) finish(QRect());
}

void RegionSelector::finish(const QRect& result) {
  hide();
  // Once: a release after Esc (or a second release) must not report again.
  auto callback = std::move(onSelected);
  // A moved-from std::function may still hold its target, so it is emptied by hand before the
  // call.
  onSelected = nullptr;
  if (callback) callback(result);
  // Deletion waits for the event loop because this runs inside one of the widget's own event
  // handlers.
  deleteLater();
}

RecordingControlBar::RecordingControlBar() : QWidget(nullptr, kOverlayFlags) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(32, 6, 6, 6);  // the wide left margin holds the recording dot
  layout->setSpacing(8);
  timeLabel = new QLabel(QStringLiteral("00:00"), this);
  timeLabel->setFont(uiFont(12));
  // On the bar's own dark face whatever the style.
  QPalette labelPalette = timeLabel->palette();
  labelPalette.setColor(QPalette::WindowText, theme()[ThemeRole::text]);
  timeLabel->setPalette(labelPalette);
  microphoneButton = new QPushButton(this);
  microphoneButton->setObjectName(QStringLiteral("barMicrophone"));
  microphoneButton->setCheckable(true);
  microphoneButton->hide();
  systemSoundButton = new QPushButton(this);
  systemSoundButton->setObjectName(QStringLiteral("barSystemSound"));
  systemSoundButton->setCheckable(true);
  systemSoundButton->hide();
  pauseButton = new QPushButton(kd::tr("Resume"), this);
  pauseButton->setObjectName(QStringLiteral("barPause"));
  // Sized for the longer text, so the bar does not jump when it changes.
  pauseButton->setMinimumWidth(pauseButton->sizeHint().width());
  stopButton = new QPushButton(kd::tr("Stop"), this);
  stopButton->setObjectName(QStringLiteral("barStop"));
  stopButton->setProperty("primary", true);
  stopButton->setToolTip(kd::tr("Stop"));
  layout->addWidget(timeLabel);
  layout->addWidget(microphoneButton);
  layout->addWidget(systemSoundButton);
  layout->addWidget(pauseButton);
  layout->addWidget(stopButton);
  // Replaces the text Resume, which was there for measuring the width, with Pause.
  setPaused(false);
}

void RecordingControlBar::setStopKeyText(const QString& keyText) {
  stopButton->setToolTip(keyText.isEmpty() ? kd::tr("Stop")
                                           : kd::tr("Stop (%1, from any program)").arg(keyText));
}

void RecordingControlBar::setPaused(bool paused) {
  paused_ = paused;
  pauseButton->setText(paused ? kd::tr("Resume") : kd::tr("Pause"));
  update();
}

void RecordingControlBar::showOnScreen(QScreen* screen) {
  // The size must be settled first, as the position is worked out from it. With the available
  // area's right edge at 1919, a bar 300 wide goes to x 1919 - 300 - 24 = 1595.
  adjustSize();
  if (screen) {
    const QRect available = screen->availableGeometry();
    move(available.right() - width() - 24, available.bottom() - height() - 24);
  }
  show();
}

void RecordingControlBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(theme()[ThemeRole::lineStrong]);
  painter.setBrush(theme()[ThemeRole::panel]);
  // The half-pixel inset centres the one-pixel outline on the outermost pixels, so it is neither
  // blurred nor cut off.
  painter.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 6, 6);
  painter.setPen(Qt::NoPen);
  painter.setBrush(paused_ ? theme()[ThemeRole::textMuted] : theme()[ThemeRole::error]);
  painter.drawEllipse(QRect(13, height() / 2 - 5, 10, 10));
}

void RecordingControlBar::mousePressEvent(QMouseEvent* event) {
  // Stays fixed for the whole drag, so the point that was grabbed remains under the pointer.
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void RecordingControlBar::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() != Qt::NoButton) move(event->globalPosition().toPoint() - dragOffset_);
}

RegionFrame::RegionFrame() : QWidget(nullptr, kOverlayFlags | Qt::WindowTransparentForInput) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void RegionFrame::showAround(const QRect& rect) {
  setGeometry(rect.adjusted(-3, -3, 3, 3));
  show();
}

void RegionFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(theme()[ThemeRole::error], 3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so an inset of 1.5 keeps all 3 pixels inside the window. Round
  // a region 100 wide the window is 106 wide, the strokes cover 0 to 3 and 103 to 106, and the 100
  // between stay clear.
  painter.drawRect(QRectF(1.5, 1.5, width() - 3, height() - 3));
}

}  // namespace kd
