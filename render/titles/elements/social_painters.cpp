// The "Social" painters: a subscribe button a cursor clicks (it greys out, its words change to the
// done form and its bell rings), a thumbs-up that gets clicked and a ringing bell.

#include <QChar>
#include <QLinearGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/element_painters.h"

namespace kd {

using namespace element_paint;

namespace {

// Each painter works out its whole frame from context.time, so a frame can be drawn in any order
// or twice with the same result. In paintSubscribeButton the button comes first and the pointer is
// laid over it; both are timed so that the pointer arrives just as the button goes down. Its words
// pass through subscribeDoneWords once clicked. It restores the painter at the end, while
// paintLikeThumb and paintBell leave their transform, pen and brush on it, so a caller that draws
// on needs its own save and restore.
constexpr double kClickSeconds = 1.4;

// Plain A to Z is settled by range; the Unicode category is asked only from 128 up, so digits and
// punctuation count as not upper case.
bool isUpperCase(QChar c) {
  if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return true;
  return c.unicode() >= 128 && c.category() == QChar::Letter_Uppercase;
}

// The last character decides the case: "SUBSCRIBE" becomes "SUBSCRIBED" and "Subscribe" becomes
// "Subscribed". The words must not be empty, as back() needs a character; both callers have
// matched a whole word first.
QString withSuffix(const QString& words, const char* upper, const char* lower) {
  return words + QLatin1String(isUpperCase(words.back()) ? upper : lower);
}

}  // namespace

// Only the whole text counts, in any case: "Follow" gives "Following", but "Follow me" falls
// through and gets a check mark and a space in front.
QString subscribeDoneWords(const QString& words) {
  if (words.compare(QLatin1String("subscribe"), Qt::CaseInsensitive) == 0) return withSuffix(words, "D", "d");
  if (words.compare(QLatin1String("follow"), Qt::CaseInsensitive) == 0)
    return withSuffix(words, "ING", "ing");
  return QString(QChar(0x2713)) + QLatin1Char(' ') + words;
}

void paintSubscribeButton(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  const bool clicked = t >= kClickSeconds;
  // Pressed in from 1.3 to 1.5 s. The translate comes before the scale, so the button shrinks
  // about its own centre.
  const double s = t >= kClickSeconds - 0.1 && t < kClickSeconds + 0.1 ? 0.94 : 1.0;
  painter.save();
  painter.translate(215, 60);
  painter.scale(s, s);
  const QPainterPath button = roundedRect(QRectF(-200, -45, 400, 90), 14);
  shadow(painter, button, 5, 70);
  painter.setPen(Qt::NoPen);
  const QColor rgb = c.toRgb();
  // A quarter of the colour plus three quarters of the grey (90, 90, 100): pure red (255, 0, 0)
  // turns into (131, 67, 75). The sums stay below 139, within a channel's range.
  painter.setBrush(clicked ? QColor((rgb.red() + 270) / 4, (rgb.green() + 270) / 4, (rgb.blue() + 300) / 4)
                           : c);
  painter.drawPath(button);
  plainWords(painter, clicked ? subscribeDoneWords(context.text) : context.text, QRectF(-150, -38, 300, 76),
             Qt::white, 46, 800);
  painter.translate(165, 0);
  // The origin is now the bell's place on the button, so it turns there. The swing starts from 0
  // at the click without a jump, and a second later its reach has shrunk from 18 degrees to under
  // 1.
  if (clicked) painter.rotate(18 * std::sin(20 * (t - kClickSeconds)) * std::exp(-3 * (t - kClickSeconds)));
  QPainterPath bell(QPointF(-16, 16));
  bell.cubicTo(-16, -22, 16, -22, 16, 16);
  bell.closeSubpath();
  painter.setBrush(Qt::white);
  painter.drawPath(bell);
  painter.drawRect(QRectF(-20, 14, 40, 5));
  painter.drawEllipse(QRectF(-5, 18, 10, 10));
  painter.restore();

  // The pointer travels from 0.4 to 1.3 s, the moment the button goes down. At m = 1 its tip, the
  // polygon's (0, 0), is at (250, 80), inside the button.
  const double m = easeInOut((t - 0.4) / 0.9);
  const double q = std::max(0.0, (t - 1.9) / 0.4);
  if (!(m > 0) || q >= 1) return;
  painter.save();
  // Multiplied into the opacity already set, so a fade by the caller still counts; q runs from 0
  // at 1.9 s to 1 at 2.3 s.
  painter.setOpacity(painter.opacity() * (1 - q));
  painter.translate(430 - 180 * m, 170 - 90 * m);
  painter.setPen(roundPen(ink(), 3));
  painter.setBrush(Qt::white);
  painter.drawPath(polygon({{0, 0}, {0, 48}, {12, 37}, {21, 57}, {30, 53}, {21, 34}, {37, 34}}));
  painter.restore();
}

void paintLikeThumb(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  const bool clicked = t >= 0.8;
  const double d = t - 0.8;
  // Jumps to 1.25 at the click, then bounces back; the abs keeps it from dropping below 1.
  const double s = clicked ? 1 + 0.25 * std::exp(-6 * d) * std::abs(std::cos(12 * d)) : 1.0;
  painter.translate(100, 105);
  painter.scale(s, s);
  painter.rotate(-10);
  // The unions never change; each thread keeps its own (a drawn path is not shared across threads).
  thread_local const QPainterPath hand =
      roundedRect(QRectF(-35, -15, 90, 90), 18).united(roundedRect(QRectF(-18, -80, 40, 80), 20));
  const QPainterPath cuff = roundedRect(QRectF(-75, -10, 34, 90), 8);
  // Built from the cuff of the thread's first call, which holds only because the cuff's numbers
  // are constants. One outline for both parts gives a single shadow, with none of the cuff's
  // falling on the hand.
  thread_local const QPainterPath outline = hand.united(cuff);
  shadow(painter, outline);
  painter.setPen(roundPen(ink(), 5));
  painter.setBrush(clicked ? c : QColor(245, 245, 245));
  painter.drawPath(hand);
  painter.setBrush(clicked ? c.darker(130) : QColor(200, 200, 205));
  painter.drawPath(cuff);
  painter.setPen(pen(clicked ? c.darker(150) : QColor(150, 150, 160), 4, Qt::RoundCap, Qt::BevelJoin));
  for (const double y : {7.0, 29.0, 51.0}) painter.drawLine(QPointF(0, y), QPointF(40, y));
}

void paintBell(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& c = context.color;
  // The second factor runs between 0.4 and 1, so the swing's reach drifts between 8 and 20 degrees
  // and never dies out.
  const double swing = 20 * std::sin(9 * t) * (0.4 + 0.6 * std::abs(std::sin(1.3 * t)));
  painter.translate(90, 30);
  painter.setBrush(Qt::NoBrush);
  for (int k = 0; k < 2; ++k) {
    // The two arcs are half a cycle apart. Each widens from 140 to 200 while its alpha falls from
    // 200 to 0, so its restart comes when it can't be seen. Angles are in sixteenths of a degree:
    // 30 to 150 degrees, over the top.
    const double f = fract(1.5 * t + 0.5 * k);
    painter.setPen(plainPen(withAlpha(c, 200 * (1 - f)), 5));
    painter.drawArc(QRectF(-70 - 30 * f, 20 - 20 * f, 140 + 60 * f, 120 + 40 * f), 480, 1920);
  }
  // Comes after the arcs so that they stay upright; all that follows, the gradient included,
  // swings about the top of the bell.
  painter.rotate(swing);
  QPainterPath body(QPointF(-60, 120));
  body.cubicTo(-50, 100, -52, 20, 0, 12);
  body.cubicTo(52, 20, 50, 100, 60, 120);
  body.closeSubpath();
  shadow(painter, body);
  QLinearGradient fill(-60, 0, 60, 0);
  fill.setColorAt(0, c.lighter(140));
  fill.setColorAt(1, c.darker(120));
  painter.setPen(roundPen(Qt::white, 6));
  painter.setBrush(fill);
  painter.drawPath(body);
  painter.drawPath(roundedRect(QRectF(-72, 116, 144, 16), 8));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(-14, 132, 28, 28));
  painter.drawEllipse(QRectF(-9, -1, 18, 18));
}

}  // namespace kd
