// Input prompts: a clicking mouse pointer, a swipe-up prompt and keyboard keys pressed in turn.

#include <QLinearGradient>

#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"

namespace kd {

using namespace element_paint;

void paintClickCursor(QPainter& painter, const ElementContext& context) {
  const double w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  // The 0.75 offset puts time 0 inside the press, which lasts from u = 0.6 to 0.8, so the first
  // frame already shows a click.
  const double u = std::fmod(context.time + 0.75, 2.0);
  const QPointF S(0.74 * w, 0.7 * h), M(w / 2, h / 2);
  // d is the way from the resting place S (0) to the target M (1): there by u = 0.55, leaving at
  // 1.35 and back at 1.85. It relies on the easing holding its end values outside 0..1.
  const double d = easeInOut(u / 0.55) - easeInOut((u - 1.35) * 2);
  const QPointF P = S + d * (M - S);
  painter.setBrush(Qt::NoBrush);
  // Two rings start shortly after each other, and each lives 0.6 s. The later one ends at u =
  // 1.36, about when the pointer sets off back.
  for (const double k : {0.62, 0.76}) {
    const double b = (u - k) / 0.6;
    if (!(b > 0 && b < 1)) continue;
    painter.setPen(plainPen(withAlphaF(col, 1 - b), 2 + 9 * (1 - b)));
    const double r = 14 + 110 * easeOut(b);
    painter.drawEllipse(M, r, r);
  }
  double p = 0;
  // Half a sine wave: the press is deepest at u = 0.7, where the pointer's scale falls from 1.45
  // to about 1.23.
  if (u > 0.6 && u < 0.8) p = std::sin((u - 0.6) / 0.2 * M_PI);
  if (p > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlphaF(col, 0.55 * p));
    painter.drawEllipse(M, 26, 26);
  }
  // The tip is the point (0, 0), so translating to P puts the tip there and scaling leaves it in
  // place.
  const QPainterPath pointer = polygon({{0, 0}, {0, 62}, {15, 48}, {26, 74}, {37, 69}, {26, 44}, {46, 44}});
  painter.save();
  painter.translate(P);
  const double s = 1.45 * (1 - 0.15 * p);
  painter.scale(s, s);
  drawPathShadow(painter, pointer, QPointF(3, 5), 90);
  painter.setPen(roundPen(QColor(0x0c, 0x0c, 0x10), 4));
  painter.setBrush(col);
  painter.drawPath(pointer);
  painter.restore();
}

void paintSwipeUp(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const double bob = -8 * std::sin(4 * t);
  // The light runs from -0.5 to 3.5 every 0.625 s. Index 0 is the lowest chevron, so it travels
  // upwards. At light = 1 the middle chevron has l = 1 and its neighbours about 0.14.
  const double light = 4 * std::fmod(1.6 * t, 1.0) - 0.5;
  const double bases[] = {196, 138, 80};
  painter.setBrush(Qt::NoBrush);
  // The top chevron is painted first, so the lower ones lie over it where their wide strokes meet.
  for (int i = 2; i >= 0; --i) {
    const double l = std::exp(-2 * (i - light) * (i - light));
    const double y = bases[i] + bob - 12 * l;
    const QPainterPath chevron =
        polygon({{w / 2 - 54, y + 26}, {w / 2, y - 22}, {w / 2 + 54, y + 26}}, false);
    painter.setPen(roundPen(black(70 + 40 * l), 28));
    painter.drawPath(chevron.translated(0, 4));
    painter.setPen(roundPen(withAlphaF(col, 0.35 + 0.65 * l), 17));
    painter.drawPath(chevron);
  }
  const QPainterPath pill = roundedRect(QRectF(16, h - 96, w - 32, 66), 33);
  shadow(painter, pill, 5, 80);
  painter.setPen(Qt::NoPen);
  painter.setBrush(black(160));
  painter.drawPath(pill);
  plainWords(painter, context.text, QRectF(30, h - 94, w - 60, 62), col, 40, 900);
}

KeysLayout keysLayout(const QString& words, double w, double h) {
  KeysLayout layout;
  const QString upper = words.toUpper();
  for (qsizetype i = 0; i < upper.size() && layout.keys.size() < 6; ++i) {
    // A character outside the basic plane is one key, not two halves.
    const qsizetype length =
        upper[i].isHighSurrogate() && i + 1 < upper.size() && upper[i + 1].isLowSurrogate() ? 2 : 1;
    const QString key = upper.mid(i, length);
    // Together with the loop's own step this passes over both halves of a surrogate pair.
    i += length - 1;
    if (length == 1 && key[0].isSpace()) continue;
    layout.keys.push_back({key, QPointF()});
  }
  const int n = int(layout.keys.size());
  if (n == 4) {
    layout.keySize = 118;
    // Three keys of 118 with two gaps of 14 make 382. Two rows with one gap make 250, and 14 more
    // leave room for the bases below the caps. The first character goes above the middle of the
    // other three, so "WASD" puts W over S.
    const double x0 = (w - 382) / 2, y0 = (h - 264) / 2;
    const QPointF corners[] = {{x0 + 132, y0}, {x0, y0 + 132}, {x0 + 132, y0 + 132}, {x0 + 264, y0 + 132}};
    for (int i = 0; i < 4; ++i) layout.keys[size_t(i)].corner = corners[i];
  } else if (n > 0) {
    // The row leaves 20 units of margin and 14 between keys, and a key is at most 118 wide. Six
    // keys in a width of 500 get (480 - 70) / 6, about 68.3.
    const double K = std::min((w - 20 - 14 * (n - 1)) / n, 118.0);
    layout.keySize = K;
    const double x0 = (w - n * K - 14 * (n - 1)) / 2, y = (h - K - 14) / 2;
    for (int i = 0; i < n; ++i) layout.keys[size_t(i)].corner = QPointF(x0 + i * (K + 14), y);
  }
  return layout;
}

void paintKeyPresses(QPainter& painter, const ElementContext& context) {
  const double t = context.time;
  const QColor& col = context.color;
  const KeysLayout layout = keysLayout(context.text, context.size.width(), context.size.height());
  const int n = int(layout.keys.size());
  if (n == 0) return;
  const double K = layout.keySize;
  const double u = std::fmod(t, 0.24) / 0.24;
  // Within each 0.24 s slot the press goes down in the first 12 % and comes up in the last
  // quarter: u = 0.06 gives 0.5, u = 0.5 gives 1 and u = 0.9 gives 0.4.
  const double q = std::min(1.0, u / 0.12) * std::min(1.0, 4 * (1 - u));
  // The slot's number feeds the noise, so the same keys stay chosen for the whole slot and on
  // every repaint of that time.
  const qint64 g = qint64(whole(t / 0.24));
  const int a = std::min(n - 1, int(whole(n * noise(g, 9))));
  // Sometimes the next key goes down too, wrapping from the last to the first; with a single key
  // this is the same key again.
  const int b = noise(g, 10) > 0.7 ? (a + 1) % n : a;
  for (int i = 0; i < n; ++i) {
    const double p = i == a || i == b ? q : 0.0;
    const double x = layout.keys[size_t(i)].corner.x(), y = layout.keys[size_t(i)].corner.y();
    const bool lit = p > 0.3;
    // The base stays 14 units below the resting cap. A full press moves the cap down by those 14
    // units, so it covers the base.
    const QPainterPath base = roundedRect(QRectF(x, y + 14, K, K), 18);
    shadow(painter, base, 5, 80);
    painter.setPen(Qt::NoPen);
    painter.setBrush(lit ? col.darker(220) : QColor(0x28, 0x2a, 0x34));
    painter.drawPath(base);
    if (p > 0) {
      painter.setBrush(withAlphaF(col, 0.45 * p));
      painter.drawPath(roundedRect(QRectF(x - 10, y + 14 * p - 10, K + 20, K + 20), 24));
    }
    const QRectF cap(x, y + 14 * p, K, K);
    QLinearGradient fill(cap.topLeft(), cap.bottomLeft());
    fill.setColorAt(0, lit ? col.lighter(135) : QColor(0xfa, 0xfa, 0xfc));
    fill.setColorAt(1, lit ? col : QColor(0xd6, 0xd8, 0xe0));
    painter.setPen(plainPen(black(90), 2));
    painter.setBrush(fill);
    painter.drawPath(roundedRect(cap, 18));
    plainWords(painter, layout.keys[size_t(i)].label, cap.adjusted(10, 10, -10, -10),
               lit ? QColor(Qt::white) : QColor(0x28, 0x2a, 0x34), 0.52 * K, 900);
  }
}

}  // namespace kd
