// Callouts of the last catalogue part: a rough censor bar, a flipping desk calendar and a rattling
// alarm clock over the words.

#include <QLinearGradient>
#include <QRegularExpression>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

using namespace element_paint;

namespace {

// The hand-cut bar; its seeds do not depend on time, so its outline never changes.
QPainterPath censorBar(double w, double h) {
  // The outline runs clockwise from the top left corner. Corners stay put and only the points
  // between them are shifted, up or down on the long edges and sideways on the short ones. With w
  // = 636 the top points lie 100 apart, at x = 118, 218 and so on to 518.
  QPainterPath bar(QPointF(18, 22));
  for (int i = 1; i <= 5; ++i) bar.lineTo(18 + i * (w - 36) / 6, 22 + (noise(i, 51) - 0.5) * 8);
  bar.lineTo(w - 18, 22);
  for (int i = 1; i <= 3; ++i) bar.lineTo(w - 18 + (noise(i, 52) - 0.5) * 18, 22 + i * (h - 44) / 4);
  bar.lineTo(w - 18, h - 22);
  // Counts down because the bottom edge is walked from right to left; counting up would make the
  // outline cross itself. The left edge below does the same.
  for (int i = 5; i >= 1; --i) bar.lineTo(18 + i * (w - 36) / 6, h - 22 + (noise(i, 53) - 0.5) * 8);
  bar.lineTo(18, h - 22);
  for (int i = 3; i >= 1; --i) bar.lineTo(18 + (noise(i, 54) - 0.5) * 18, 22 + i * (h - 44) / 4);
  bar.closeSubpath();
  return bar;
}

}  // namespace

void paintCensorBar(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double reveal = easeOut(t / 0.3);
  // Glitches last 0.12 s and come every 1.4 s, at 1.4, 2.8 and so on. The t > 0.6 test drops the
  // one that would fall at t = 0, during the reveal.
  const bool glitch = t > 0.6 && std::fmod(t, 1.4) < 0.12;
  // The seed steps 30 times a second, so the jitter holds still within a step and repeats exactly
  // when the same time is painted again.
  const qint64 g = glitch ? qint64(whole(30 * t)) : 0;
  const double jitter = glitch ? (noise(g, 3) - 0.5) * 24 : 0.0;
  const QPainterPath bar = censorBar(w, h);
  painter.save();
  painter.translate(w / 2 + jitter, h / 2);
  painter.rotate(-2);
  painter.translate(-w / 2, -h / 2);
  // Set after the rotation, so the wipe's edge tilts and jitters with the bar as it opens from
  // left to right.
  painter.setClipRect(QRectF(0, 0, reveal * w, h), Qt::IntersectClip);
  shadow(painter, bar, 6, 90);
  painter.setPen(Qt::NoPen);
  painter.setBrush(col);
  painter.drawPath(bar);
  painter.setPen(plainPen(white(150), 2));
  painter.drawLine(QPointF(34, 34), QPointF(w - 34, 34));
  painter.drawLine(QPointF(34, h - 34), QPointF(w - 34, h - 34));
  plainWords(painter, context.text, QRectF(40, 30, w - 80, h - 60), Qt::white, 58, 900);
  painter.restore();
  if (!glitch) return;
  painter.setPen(Qt::NoPen);
  // Drawn after restore, so these strips are neither tilted, shifted nor clipped with the bar.
  for (int k = 0; k < 3; ++k) {
    const double y = 20 + (h - 40) * noise(g, 60 + k), x = 18 + 40 * noise(g, 70 + k);
    painter.fillRect(QRectF(x, y, w - 80, 5), k == 1 ? white(120) : col.lighter(300));
  }
}

// Splits the words round their last number: "Day 12 of 30" gives the label "Day 12 of", the number
// "30" and the previous value "29".
DayCounterTexts dayCounterTexts(const QString& words) {
  // Compiled once here, before any thread shares it for matching.
  static const QRegularExpression lastNumber = [] {
    QRegularExpression expression(QStringLiteral("(\\d+)(?!.*\\d)"));
    expression.optimize();
    return expression;
  }();
  const QRegularExpressionMatch match = lastNumber.match(words);
  // Without a digit the words are kept whole in one field and the other two stay empty.
  if (!match.hasMatch()) return {QString(), words, QString()};
  DayCounterTexts texts;
  texts.label = QString(words.left(match.capturedStart(1)) + words.mid(match.capturedEnd(1))).simplified();
  texts.number = match.captured(1);
  bool ok = false;
  const qint64 d = texts.number.toLongLong(&ok, 10);
  // Never goes below zero, and a number too large for 64 bits also gives "0". Leading zeros are
  // lost here: "007" is preceded by "6".
  texts.previous = QString::number(ok ? std::max<qint64>(d - 1, 0) : 0);
  return texts;
}

namespace {

// w and h are the whole element's size, not the page's. The band and text boxes are placed from
// them, so page has to be the rectangle paintDayCounter builds.
void calendarPage(QPainter& painter, const QRectF& page, const QString& label, const QString& number,
                  const QColor& col, double w, double h) {
  const QPainterPath face = roundedRect(page, 16);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xfc, 0xfb, 0xf7));
  painter.drawPath(face);
  painter.save();
  // Gives the band the page's rounded top corners; restore lifts the clip before the words are
  // drawn.
  painter.setClipPath(face, Qt::IntersectClip);
  QLinearGradient band(0, 56, 0, 126);
  band.setColorAt(0, col.lighter(115));
  band.setColorAt(1, col.darker(115));
  painter.fillRect(QRectF(40, 56, w - 80, 70), band);
  painter.restore();
  plainWords(painter, label, QRectF(56, 62, w - 112, 58), Qt::white, 42, 900);
  plainWords(painter, number, QRectF(54, 132, w - 108, h - 174), QColor(0x1e, 0x1e, 0x28), 140, 900);
}

}  // namespace

void paintDayCounter(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const DayCounterTexts texts = dayCounterTexts(context.text);
  const QRectF page(40, 56, w - 80, h - 86);
  painter.save();
  painter.translate(w / 2, 56);
  painter.rotate(2 * std::sin(1.5 * t));
  painter.translate(-w / 2, -56);
  drawPathShadow(painter, roundedRect(page, 16), QPointF(4, 10), 90);
  calendarPage(painter, page, texts.label, texts.number, col, w, h);
  // The new page is already down, and the old one turns over it about its top edge at y = 56. c
  // falls from 1 through 0 to -1, and once it is no longer positive the blank back shows above the
  // hinge. At f = 0.8, c is about -0.81 and the opacity is halfway through its fade.
  const double f = easeInOut((t - 0.45) / 0.55);
  if (f < 1) {
    const double c = std::cos(M_PI * f);
    painter.save();
    painter.setOpacity(painter.opacity() * (f < 0.6 ? 1.0 : 1 - clamp01((f - 0.6) / 0.4)));
    painter.translate(0, 56);
    painter.scale(1, c);
    painter.translate(0, -56);
    if (c > 0) {
      calendarPage(painter, page, texts.label, texts.previous, col, w, h);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(0xe1, 0xde, 0xd6));
      painter.drawPath(roundedRect(page, 16));
    }
    painter.restore();
  }
  painter.setPen(Qt::NoPen);
  // The rings come last so that they stay in front of both pages.
  for (const double x : {40 + 0.28 * (w - 80), 40 + 0.72 * (w - 80)}) {
    painter.setBrush(QColor(0x28, 0x2a, 0x34));
    painter.drawPath(roundedRect(QRectF(x - 9, 30, 18, 46), 9));
    painter.setBrush(QColor(0x96, 0x9a, 0xa8));
    painter.drawPath(roundedRect(QRectF(x - 4, 34, 6, 36), 3));
  }
  painter.restore();
}

void paintTimeSkip(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const QColor dark(0x14, 0x14, 0x1a);
  painter.save();
  painter.translate(w / 2, 150);
  painter.rotate(4 * std::sin(9 * t));
  // Qt measures arc angles in sixteenths of a degree, so 640 is 40 degrees; the arcs beside the
  // clock pulse between nothing and that.
  const int span = int(whole((0.5 * std::sin(30 * t) + 0.5) * 640));
  for (const int s : {-1, 1}) {
    painter.save();
    painter.rotate(40 * s);
    painter.setPen(plainPen(dark, 4));
    painter.setBrush(col);
    painter.drawChord(QRectF(-40, -156, 80, 80), 0, 180 * 16);
    painter.restore();
    painter.setPen(pen(dark, 10, Qt::RoundCap, Qt::BevelJoin));
    // The inner end lies about 99.7 from the centre, so the face of radius 104, painted later,
    // hides it.
    painter.drawLine(QPointF(58 * s, 81.12), QPointF(78 * s, 128));
    painter.setPen(pen(white(200), 5, Qt::RoundCap, Qt::BevelJoin));
    const int start = (s < 0 ? 160 : -20) * 16;
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(QRectF(-134, -134, 268, 268), start, span);
    painter.drawArc(QRectF(-150, -150, 300, 300), start, span);
  }
  const QPainterPath face = ellipse(QRectF(-104, -104, 208, 208));
  drawPathShadow(painter, face, QPointF(0, 8), 90);
  painter.setPen(plainPen(col, 16));
  painter.setBrush(QColor(0xfc, 0xf8, 0xee));
  painter.drawPath(face);
  painter.setPen(plainPen(dark, 3));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QRectF(-112, -112, 224, 224));
  for (int i = 0; i < 12; ++i) {
    const double a = i * 2 * M_PI / 12;
    const bool major = i % 3 == 0;
    painter.setPen(pen(QColor(0x1e, 0x1e, 0x28), major ? 6 : 3, Qt::RoundCap, Qt::BevelJoin));
    const QPointF unit(std::cos(a), std::sin(a));
    painter.drawLine(unit * (major ? 78 : 88), unit * 96);
  }
  const double a = 540 * t;
  QPainterPath wedge(QPointF(0, 0));
  // arcTo counts anticlockwise from three o'clock while rotate turns clockwise, hence 90 - a. At a
  // = 90 the long hand points right and the wedge covers 0 to 55 degrees, the part just swept.
  wedge.arcTo(QRectF(-86, -86, 172, 172), 90 - a, 55);
  wedge.closeSubpath();
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor(0x1e, 0x1e, 0x28), 50));
  painter.drawPath(wedge);
  struct Hand {
    double width, length, angle;
  };
  // The short hand turns at a twelfth of the long hand's speed and is drawn first, so the long one
  // passes over it.
  for (const Hand& hand : {Hand{10, 52, a / 12}, Hand{6, 83.2, a}}) {
    painter.save();
    painter.rotate(hand.angle);
    painter.setPen(pen(QColor(0x19, 0x19, 0x20), hand.width, Qt::RoundCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, 8), QPointF(0, -hand.length));
    painter.restore();
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(col);
  painter.drawEllipse(QRectF(-10, -10, 20, 20));
  painter.restore();
  // Drawn after restore, so the words stand still while the clock rattles.
  words(painter, context.text, QRectF(10, h - 96, w - 20, 84), Qt::white, dark, 58, 6, 900, true);
}

}  // namespace kd
