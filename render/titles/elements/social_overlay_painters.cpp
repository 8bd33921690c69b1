// Stream overlays drawn from the clip's words split at '|': a scrolling live chat, a follower alert
// card and a poll whose bars fill to their shares.

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <QRegularExpression>

#include "app/core/translation.h"
#include "render/titles/elements/element_paint_math.h"
#include "render/titles/elements/overlay_painters.h"
#include "render/titles/elements/path_sampler.h"

namespace kd {

using namespace element_paint;

namespace {

const QColor kPanel(0x0e, 0x10, 0x18, 220);

struct ChatUser {
  const char* name;
  QRgb colour;
};
// The colours carry no alpha byte; QColor ignores it when built from a QRgb and makes them opaque.
// The chat painter picks with a literal 8, so a change in the number of entries must be made there
// too.
constexpr ChatUser kChatUsers[] = {
    {"NovaPlays", 0xff6363},   {"pixel_panda", 0x5ac8ff}, {"xXSniperXx", 0x78e678}, {"mila.wav", 0xffc43c},
    {"ghost_t0ast", 0xff78dc}, {"LunaLoot", 0x96a0ff},    {"bigdan", 0xff9646},     {"kiwi", 0x5af0c8}};

// The font, shrunk by 0.9 steps (at most 12) until the text fits the width.
QFont fittedFont(const QString& text, double width, int weight, double pixelSize) {
  QFont font = elementFont(false, weight, pixelSize);
  // Twelve steps bring the size down to about 28 %, so 56 ends near 15.8. Text that is still too
  // wide then stays too wide.
  for (int i = 0; i < 12 && QFontMetricsF(font).horizontalAdvance(text) > width; ++i) {
    pixelSize *= 0.9;
    font = elementFont(false, weight, pixelSize);
  }
  return font;
}

// Leaves the painter without a pen and with the panel brush set; the chat's white dot relies on
// the missing pen.
void panel(QPainter& painter, const QPainterPath& path, int shadowAlpha = 90) {
  shadow(painter, path, 6, shadowAlpha);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPanel);
  painter.drawPath(path);
}

}  // namespace

QStringList splitElementText(const QString& text) {
  QStringList pieces;
  for (const QString& piece : text.split(QLatin1Char('|'))) {
    const QString trimmed = piece.trimmed();
    if (!trimmed.isEmpty()) pieces << trimmed;
  }
  return pieces;
}

void drawLeftAlignedText(QPainter& painter, const QRectF& rect, const QString& text, const QColor& fill,
                         int weight, double pixelSize) {
  if (text.isEmpty()) return;
  const QFont font = fittedFont(text, rect.width(), weight, pixelSize);
  const QFontMetricsF metrics(font);
  QPainterPath path;
  // The baseline lies half of ascent minus descent below the centre: with 40 and 10 it is 15
  // below, which centres the line's full height.
  path.addText(QPointF(rect.x(), rect.y() + rect.height() / 2 + (metrics.ascent() - metrics.descent()) / 2),
               font, text);
  // Winding fill keeps overlapping glyph outlines solid instead of cutting holes where they cross.
  path.setFillRule(Qt::WindingFill);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawPath(path);
  painter.restore();
}

std::pair<qint64, qint64> liveChatMessages(double time, double height) {
  // The negated test also catches NaN; {0, -1} is an empty range that the caller checks for.
  if (!(time >= 0.2)) return {0, -1};
  const qint64 n = qint64(whole((time - 0.2) / 0.7));
  // A message arrives every 0.7 s. The range covers the rows of 58 that fit, with spare ones for
  // those scrolling out. At height 324 four rows fit, so with n = 10 the range is 5 to 10.
  return {std::max<qint64>(0, n + 1 - qint64(whole((height - 92) / 58)) - 2), n};
}

void paintLiveChat(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QStringList messages = splitElementText(context.text);
  const qsizetype m = messages.size();
  if (m == 0) return;
  const QPainterPath box = roundedRect(QRectF(8, 8, w - 16, h - 16), 22);
  panel(painter, box);
  // The clip gives the coloured title strip the box's round top corners, and the restore drops it
  // before the text is drawn.
  painter.save();
  painter.setClipPath(box, Qt::IntersectClip);
  painter.fillRect(QRectF(8, 8, w - 16, 54), context.color);
  painter.restore();
  painter.setBrush(Qt::white);
  painter.drawEllipse(QRectF(29, 28, 14, 14));
  drawLeftAlignedText(painter, QRectF(52, 14, w - 80, 42), tr("LIVE CHAT"), Qt::white, 800, 28);
  const auto [first, n] = liveChatMessages(t, h);
  if (n < first) return;
  // How far the newest message has come in: 0 on arrival, 1 after 0.25 s.
  const double e = easeOut((t - 0.2 - 0.7 * double(n)) * 4);
  const QFont nameFont = elementFont(false, 800, 36), textFont = elementFont(false, 500, 36);
  const QFontMetricsF nameMetrics(nameFont), textMetrics(textFont);
  painter.save();
  painter.setClipRect(QRectF(26, 70, w - 52, h - 92), Qt::IntersectClip);
  for (qint64 i = first; i <= n; ++i) {
    // On arrival all lines sit one row lower, which is where the older ones already stood, so the
    // list scrolls up without a jump.
    const double y = 70 + (h - 92) - 14 - double(n - i) * 58 + (1 - e) * 58;
    // Noise by message number gives a message the same user in every frame; the modulo keeps the
    // index in the table.
    const ChatUser& user = kChatUsers[int(whole(noise(i, 41) * 8)) % 8];
    const QString name = QString::fromLatin1(user.name) + QLatin1Char(':');
    const double nameWidth = nameMetrics.horizontalAdvance(name);
    // The texts repeat from the start when the list runs out, and each is cut with an ellipsis to
    // the width its name leaves.
    const QString text = textMetrics.elidedText(messages[i % m], Qt::ElideRight, (w - 52) - nameWidth - 12);
    QPainterPath namePath, textPath;
    namePath.addText(QPointF(26, y), nameFont, name);
    textPath.addText(QPointF(26 + nameWidth + 10, y), textFont, text);
    painter.save();
    // Only the newest line fades in, multiplied into the opacity the painter came with.
    if (i == n) painter.setOpacity(painter.opacity() * e);
    painter.fillPath(namePath, QColor(user.colour));
    painter.fillPath(textPath, Qt::white);
    painter.restore();
  }
  painter.restore();
}

void paintFollowerAlert(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  // The card comes from 140 units to the left and is at rest at 0.45 s; halfway through that time
  // only 17.5 units are left.
  const double slide = std::pow(1 - clamp01(t / 0.45), 3);
  painter.save();
  painter.translate(-140 * slide, 0);
  const QPainterPath card = roundedRect(QRectF(10, 16, w - 20, h - 32), 26);
  drawPathShadow(painter, card, QPointF(0, 7), 100);
  painter.setPen(plainPen(col, 4));
  painter.setBrush(kPanel);
  painter.drawPath(card);
  const double cx = h / 2 + 4, cy = h / 2, r = h / 2 - 32;
  // A ring leaves the disc from 0.35 to 0.95 s, widening by 40 while it thins and fades.
  const double k = (t - 0.35) / 0.6;
  if (k > 0 && k < 1) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(plainPen(withAlphaF(col, 1 - k), 1 + 6 * (1 - k)));
    painter.drawEllipse(QPointF(cx, cy), r + 40 * k, r + 40 * k);
  }
  QRadialGradient disc(QPointF(cx - 10, cy - 14), 1.4 * r);
  disc.setColorAt(0, col.lighter(140));
  disc.setColorAt(1, col.darker(130));
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawEllipse(QPointF(cx, cy), r, r);
  painter.save();
  painter.translate(h / 2 + 4, h / 2 + 4);
  const double beat = 1 + 0.16 * heartbeat(t, 1.1);
  painter.scale(beat, beat);
  painter.setBrush(Qt::white);
  painter.drawPath(heartPath(1.05 * r));
  painter.restore();
  // Both texts start right of the disc and shrink to the width left, so a long name doesn't push
  // the layout.
  const double x0 = cx + r + 26;
  drawLeftAlignedText(painter, QRectF(x0, 24, w - x0 - 30, 64), context.text, Qt::white, 900, 56);
  drawLeftAlignedText(painter, QRectF(x0, 84, w - x0 - 30, 44), tr("just followed!"), col, 700, 34);
  painter.restore();
  // The glint starts at 0.55 s, after the slide has ended, so the card's path still fits as a clip
  // although the shift has been restored.
  const double k2 = (t - 0.55) / 0.7;
  if (k2 > 0 && k2 < 1) {
    painter.save();
    painter.setClipPath(card, Qt::IntersectClip);
    // The middle of the band runs from -80 to w + 80. As the band is 60 wide on either side, it
    // starts and ends outside the card.
    const double X = (w + 160) * k2 - 80;
    QLinearGradient shine(X - 60, 0, X + 60, 0);
    shine.setColorAt(0, white(0));
    shine.setColorAt(0.5, white(90));
    shine.setColorAt(1, white(0));
    painter.fillRect(QRectF(0, 0, w, h), shine);
    painter.restore();
  }
}

std::vector<PollRow> pollRows(const QString& words) {
  // Compiled once here, before any thread shares it for matching.
  static const QRegularExpression answer = [] {
    // The label is matched lazily, so all closing digits go to the number: "Cats 64%" gives "Cats"
    // and 64.
    QRegularExpression expression(QStringLiteral("^(.*?)\\s*(\\d+)\\s*%?$"));
    expression.optimize();
    return expression;
  }();
  // Indexed by the number of answers less one, so it needs one list for each count up to the limit
  // of four below.
  static const std::vector<std::vector<double>> defaults = {{100}, {64, 36}, {48, 32, 20}, {41, 27, 19, 13}};
  const QStringList answers = splitElementText(words).mid(0, 4);
  std::vector<PollRow> rows;
  bool allNumbered = !answers.isEmpty();
  for (const QString& text : answers) {
    const QRegularExpressionMatch match = answer.match(text);
    // A bare "64%" has no label and doesn't count as numbered.
    const bool numbered = match.hasMatch() && !match.captured(1).isEmpty();
    allNumbered = allNumbered && numbered;
    // A long run of digits reads as a huge number or infinity; bounding it keeps the shares finite.
    const double value = match.hasMatch() ? match.captured(2).toDouble() : 0.0;
    rows.push_back(
        {numbered ? match.captured(1) : text, std::isfinite(value) ? std::clamp(value, 0.0, 1e9) : 1e9});
  }
  // One answer without a number drops the numbers of all: "Yes 70|No" becomes "Yes 70" with 64 and
  // "No" with 36. The labels go back to the full text. With no answers the loop doesn't run, so
  // the table isn't read.
  if (!allNumbered) {
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = {answers[qsizetype(i)], defaults[rows.size() - 1][i]};
  }
  return rows;
}

void paintPoll(QPainter& painter, const ElementContext& context) {
  const double t = context.time, w = context.size.width(), h = context.size.height();
  const QColor& col = context.color;
  const std::vector<PollRow> rows = pollRows(context.text);
  const int n = int(rows.size());
  if (n == 0) return;
  double total = 0;
  int leader = 0;
  for (int i = 0; i < n; ++i) {
    total += rows[size_t(i)].value;
    // The strict comparison leaves the lead with the first of equal answers.
    if (rows[size_t(i)].value > rows[size_t(leader)].value) leader = i;
  }
  panel(painter, roundedRect(QRectF(8, 8, w - 16, h - 16), 24));
  const double rowH = std::min((h - 52) / n, 96.0);
  const double top = (h - n * rowH) / 2 + 6, bh = rowH - 20;
  for (int i = 0; i < n; ++i) {
    const double y = top + i * rowH;
    // When all values are 0 the rows share equally, which avoids dividing by 0.
    const double share = total > 0 ? rows[size_t(i)].value / total : 1.0 / n;
    // Row i fills from 0.3 + 0.12 i seconds for 1.2 s. The leader's tick below starts at 1.5 +
    // 0.12 i, just as its bar is full, so the two timings must change together.
    const double f = easeOut((t - (0.3 + 0.12 * i)) / 1.2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white(34));
    painter.drawPath(roundedRect(QRectF(30, y, w - 60, bh), 14));
    // At least 28, twice the corner radius of 14, so a bar that is empty or just starting keeps
    // its round ends.
    const double bw = std::max(share * (w - 60) * f, 28.0);
    QLinearGradient bar(30, y, 30 + bw, y);
    bar.setColorAt(0, i == leader ? col.darker(130) : QColor(0x6e, 0x72, 0x80));
    bar.setColorAt(1, i == leader ? col.lighter(125) : QColor(0x96, 0x9a, 0xa8));
    painter.setBrush(bar);
    painter.drawPath(roundedRect(QRectF(30, y, bw, bh), 14));
    // The number counts up with the bar: a share of 0.64 reads 32% when f is 0.5.
    const QString percent = tr("%1%").arg(std::lround(share * 100 * f));
    drawLeftAlignedText(painter, QRectF(50, y, w - 210, bh), rows[size_t(i)].label, Qt::white, 800, bh / 2);
    plainWords(painter, percent, QRectF(w - 150, y, 110, bh), Qt::white, bh / 2, 900);
    if (i == leader && f >= 1) {
      const double c = easeOut((t - (1.5 + 0.12 * i)) / 0.3);
      const double cy = y + bh / 2;
      const QPainterPath tick = polygon({{w - 182, cy}, {w - 170, cy + 12}, {w - 150, cy - 12}}, false);
      painter.setBrush(Qt::NoBrush);
      painter.setPen(roundPen(Qt::white, 6));
      painter.drawPath(drawnPart(tick, c));
      painter.setPen(Qt::NoPen);
    }
  }
}

}  // namespace kd
