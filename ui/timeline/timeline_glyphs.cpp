/*
 * Draws the timeline's small icons as vector shapes in a single colour. Every shape is given in a
 * 16 by 16 grid, which is scaled to the largest square that fits the target and centred in it. The
 * painter's state is saved before drawing and restored at the single exit, so a case must leave
 * the switch with break, not return.
 */
#include "ui/timeline/timeline_glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kd {

void paintTimelineGlyph(QPainter& p, TimelineGlyph glyph, const QRect& rect, const QColor& color) {
  const int side = std::min(rect.width(), rect.height());
  if (side <= 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  // The shift comes before the scaling and so is in the caller's units: a 24 by 16 rectangle moves
  // the grid 4 to the right at scale 1.
  p.translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
  p.scale(side / 16.0, side / 16.0);
  // The width is in grid units and grows with the icon: 1.5 at 16 px, 3 at 32 px.
  QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  switch (glyph) {
    case TimelineGlyph::Video: {
      p.drawRoundedRect(QRectF(1.5, 4, 9, 8), 1.5, 1.5);
      QPainterPath lens;
      lens.moveTo(11, 7);
      lens.lineTo(14.5, 5);
      lens.lineTo(14.5, 11);
      lens.lineTo(11, 9);
      lens.closeSubpath();
      p.setBrush(color);
      p.drawPath(lens);
      break;
    }
    case TimelineGlyph::Sound:
    case TimelineGlyph::Muted: {
      QPainterPath speaker;
      speaker.moveTo(2, 6);
      speaker.lineTo(5, 6);
      speaker.lineTo(9, 2.5);
      speaker.lineTo(9, 13.5);
      speaker.lineTo(5, 10);
      speaker.lineTo(2, 10);
      speaker.closeSubpath();
      p.setBrush(color);
      p.drawPath(speaker);
      p.setBrush(Qt::NoBrush);
      if (glyph == TimelineGlyph::Sound) {
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // From -60 over 120 degrees gives a wave that bulges to the right.
        p.drawArc(QRectF(8, 5, 4, 6), -60 * 16, 120 * 16);
        p.drawArc(QRectF(8, 2.5, 7, 11), -60 * 16, 120 * 16);
      } else {
        p.drawLine(QPointF(11, 6), QPointF(15, 10));
        p.drawLine(QPointF(15, 6), QPointF(11, 10));
      }
      break;
    }
    case TimelineGlyph::Visible:
    case TimelineGlyph::Hidden: {
      QPainterPath eye;
      eye.moveTo(1.5, 8);
      // The curve reaches only halfway to its control point, so the upper lid peaks at y = 4.75,
      // not 1.5.
      eye.quadTo(8, 1.5, 14.5, 8);
      eye.quadTo(8, 14.5, 1.5, 8);
      p.drawPath(eye);
      p.setBrush(color);
      p.drawEllipse(QPointF(8, 8), 2, 2);
      if (glyph == TimelineGlyph::Hidden) p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
      break;
    }
    case TimelineGlyph::Locked:
    case TimelineGlyph::Unlocked: {
      p.setBrush(color);
      p.drawRoundedRect(QRectF(3, 7.5, 10, 7), 1.5, 1.5);
      p.setBrush(Qt::NoBrush);
      if (glyph == TimelineGlyph::Locked)
        p.drawArc(QRectF(5, 2, 6, 10), 0, 180 * 16);
      else
        p.drawArc(QRectF(8, 1, 6, 10), 20 * 16, 160 * 16);
      break;
    }
    case TimelineGlyph::Solo: {
      QFont f = p.font();
      // Also in grid units, so the letter scales along with the other icons.
      f.setPixelSize(12);
      f.setBold(true);
      p.setFont(f);
      p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("S"));
      break;
    }
    case TimelineGlyph::Scissors: {
      p.drawEllipse(QPointF(4.5, 12), 2.2, 2.2);
      p.drawEllipse(QPointF(11.5, 12), 2.2, 2.2);
      p.drawLine(QPointF(6, 10.5), QPointF(12, 2));
      p.drawLine(QPointF(10, 10.5), QPointF(4, 2));
      break;
    }
    case TimelineGlyph::Transition: {
      p.drawRect(QRectF(1.5, 3.5, 8, 9));
      p.setBrush(color);
      // The filled square covers the outlined one from x = 6.5 to 9.5, which shows the overlap of
      // two clips.
      p.drawRect(QRectF(6.5, 3.5, 8, 9));
      break;
    }
    case TimelineGlyph::Effect: {
      QPainterPath star;
      star.moveTo(8, 1.5);
      star.lineTo(9.8, 6.2);
      star.lineTo(14.5, 8);
      star.lineTo(9.8, 9.8);
      star.lineTo(8, 14.5);
      star.lineTo(6.2, 9.8);
      star.lineTo(1.5, 8);
      star.lineTo(6.2, 6.2);
      star.closeSubpath();
      p.setBrush(color);
      p.drawPath(star);
      break;
    }
    case TimelineGlyph::Ellipse:
      p.drawEllipse(QRectF(2, 3.5, 12, 9));
      break;
  }
  p.restore();
}

}  // namespace kd
