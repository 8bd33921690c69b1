// The inspector's colour swatch.

#include "ui/kit/color_button.h"

#include <QPainter>

#include "app/core/translation.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/kit/theme.h"

namespace kd {

ColorButton::ColorButton(const QString& color, QWidget* parent) : QWidget(parent), color_(color) {
  setCursor(Qt::PointingHandCursor);
  setToolTip(kd::tr("Choose colour"));
  setFixedSize(34, 22);
}

void ColorButton::setColor(const QString& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

QSize ColorButton::sizeHint() const { return {34, 22}; }

void ColorButton::mousePressEvent(QMouseEvent*) {
  const QColor picked = promptColor(this, QColor::fromString(color_), kd::tr("Choose Colour"));
  // An invalid colour means nothing was picked: the swatch keeps its colour and no signal goes
  // out.
  if (!picked.isValid()) return;
  // name() drops any alpha. The field is set before the signal, so a slot that calls color()
  // already reads the new value.
  color_ = picked.name();
  update();
  Q_EMIT colorChosen(color_);
}

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme()[5], 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.setBrush(QColor::fromString(color_));
  // The half pixel inset centres the 1 pixel border on whole pixels, which keeps it sharp and
  // inside the widget.
  p.drawRoundedRect(QRectF(0.5, 0.5, width() - 1, height() - 1), 5, 5);
}

}  // namespace kd

#include "moc_color_button.cpp"
