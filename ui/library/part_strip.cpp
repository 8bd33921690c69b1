/*
 * Draws the track, the part and the playhead, and turns pointer positions into times. A press or
 * drag goes through pointAt to the moveLine callback and changes nothing here; the picture follows
 * once the owner has stored the new position. pointAt and xOf are opposite mappings over width() -
 * 1 pixels.
 */
#include "ui/library/part_strip.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "ui/kit/theme.h"

namespace kd {

PartStrip::PartStrip(qint64 length, QWidget* parent) : QWidget(parent), durationUs(std::max<qint64>(1, length)) {}

PartStrip::~PartStrip() = default;

void PartStrip::mousePressEvent(QMouseEvent* event) {
  pointAt(event);
}

void PartStrip::mouseMoveEvent(QMouseEvent* event) {
  pointAt(event);
}

void PartStrip::pointAt(QMouseEvent* event) {
  const double px = std::round(event->position().x());
  // A drag can leave the strip, so the fraction is clamped: left of it reports 0, right of it the
  // full duration.
  const double f = std::clamp(px / double(width() - 1), 0.0, 1.0);
  if (moveLine) moveLine(qint64(double(durationUs) * f));
}

double PartStrip::xOf(qint64 us) const {
  // Cut to a whole pixel: at width 101, 255000 of 1000000 us gives 25.5 and so 25.
  return double(int(double(us) / double(durationUs) * (width() - 1)));
}

void PartStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const double w = width(), h = height();
  const QColor accent = theme()[ThemeRole::accent];
  painter.setBrush(theme()[ThemeRole::raised]);
  painter.drawRoundedRect(QRectF(0, 10, w, h - 16), 5, 5);

  const double in = xOf(inUs), out = xOf(outUs), line = xOf(lineUs);
  QColor band = accent;
  band.setAlpha(90);
  painter.setBrush(band);
  const QRectF part(in, 10, out - in, h - 16);
  painter.drawRects(&part, 1);
  painter.setBrush(accent);
  // Each handle is 4 px wide, 3 inside the band and 1 outside.
  painter.drawRoundedRect(QRectF(in - 1, 7, 4, h - 10), 2, 2);
  painter.drawRoundedRect(QRectF(out - 3, 7, 4, h - 10), 2, 2);

  const QColor text = theme()[ThemeRole::text];
  painter.setBrush(text);
  const QPointF marker[] = {{line - 5, 0}, {line + 5, 0}, {line, 8}};
  painter.drawPolygon(marker, 3, Qt::OddEvenFill);
  painter.setPen(QPen(QBrush(text), 2));
  painter.drawLine(QPointF(line, 6), QPointF(line, h - 2));
}

}  // namespace kd
