/*
 * Lays out and paints lanes in three titled groups below a small ruler, with a frame that slides
 * to the selected lane. layoutLanes places the record button and the lanes, records each group's
 * band for paintEvent and fixes the bar's height; it runs at construction and on resize, while
 * addLane and setRecordButton do not call it, so what they add is placed at the next layout.
 * selectLane moves the frame, at once or through the slide animation. The overlay draws the frame
 * and the bar draws the ruler's marker from the same frameRect, so a change to it has to repaint
 * both.
 */
#include "ui/library/library_lane_bar.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {

namespace {

constexpr int kBandLeft = 64;   // lanes never start left of the group titles
constexpr int kRulerLeft = 58;
constexpr int kLaneHeight = 26;
constexpr int kRowStep = 30;

QColor themeColour(int entry) {
  return theme()[size_t(entry)];
}

QRectF grown(const QRect& rect, double by) {
  return QRectF(rect).adjusted(-by, -by, by, by);
}

// Covers the old and the new place of the frame. The margin of 6 takes in the glow, which reaches
// 3.5 px outside the frame: 2 px offset plus half of its 3 px pen.
QRect repaintArea(const QRectF& a, const QRectF& b) {
  return a.toAlignedRect().united(b.toAlignedRect()).adjusted(-6, -6, 6, 6);
}

}  // namespace

// --- LaneButton ---

LaneButton::LaneButton(int laneGroup, const QColor& laneColour, QWidget* parent)
    : QToolButton(parent), group(laneGroup), colour(laneColour) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  // Tab focus only: a mouse click does not move the keyboard focus to the lane.
  setFocusPolicy(Qt::TabFocus);
  // Repaints the button when the mouse enters or leaves, which the underMouse test in paintEvent
  // relies on.
  setAttribute(Qt::WA_Hover);
}

int LaneButton::textWidth() const {
  return fontMetrics().horizontalAdvance(text());
}

// A negative badge means none, while 0 is shown. The 14 px are the 4 px gap after the text and the
// 10 px by which the box is wider than its number.
int LaneButton::badgeWidth() const {
  return badge >= 0 ? QFontMetrics(uiFont(7)).horizontalAdvance(QString::number(badge)) + 14 : 0;
}

// 38 is the text's start at 29 plus 9 px on the right; without the icon it is 8 plus 7.
// layoutLanes repeats this sum, so change both together with the offsets in paintEvent.
QSize LaneButton::sizeHint() const {
  return {textWidth() + (compact ? 15 : 38) + badgeWidth(), kLaneHeight};
}

void LaneButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const int w = width();
  const int h = height();
  QColor fill = colour;
  if (isDown())
    fill = colour.darker(110);
  else if (underMouse())
    fill = colour.lighter(116);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(0, 0, w, h), 3, 3);
  // Shows keyboard focus; a checked lane goes without the dashes.
  if (hasFocus() && !isChecked()) {
    painter.setPen(QPen(themeColour(ThemeRole::accent), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 2, 2);
  }
  if (!compact) icon().paint(&painter, QRect(9, (h - 14) / 2, 14, 14), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
  const int tw = textWidth();
  const int textX = compact ? 8 : 29;
  painter.setPen(QColor(0xee, 0xf0, 0xf3));
  painter.setFont(font());
  painter.drawText(QRect(textX, 0, tw + 1, h), Qt::AlignLeft | Qt::AlignVCenter, text());
  if (badge >= 0) {
    const QFont small = uiFont(7);
    const QString number = QString::number(badge);
    const QRectF box(textX + tw + 4, (h - 15) / 2, QFontMetrics(small).horizontalAdvance(number) + 10, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0f, 0x10, 0x13, 150));
    painter.drawRoundedRect(box, 3, 3);
    painter.setFont(small);
    painter.setPen(QColor(0xcf, 0xd3, 0xd9));
    painter.drawText(box, Qt::AlignCenter, number);
  }
}

// --- RecordButton ---

RecordButton::RecordButton(QWidget* parent) : QToolButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  setPopupMode(QToolButton::InstantPopup);
  setProperty("role", QStringLiteral("record"));
  pulse.setStartValue(0.0);
  pulse.setEndValue(1.0);
  pulse.setDuration(1800);
  // A count of -1 repeats until stop is called.
  pulse.setLoopCount(-1);
  connect(&pulse, &QVariantAnimation::valueChanged, this, [this]() { update(); });
}

// The 53 px hold the dot, before the text at 27, and the chevron after it. layoutLanes sizes the
// button with the same numbers, so they must change together.
QSize RecordButton::sizeHint() const {
  return {fontMetrics().horizontalAdvance(text()) + 53, 24};
}

// The pulse runs only while the button is shown, so a hidden one causes no repaints. With
// animations off it never starts, and paintEvent then draws the plain dot without its ring.
void RecordButton::showEvent(QShowEvent* event) {
  QToolButton::showEvent(event);
  if (animationsEnabled()) pulse.start();
}

void RecordButton::hideEvent(QHideEvent* event) {
  pulse.stop();
  QToolButton::hideEvent(event);
}

void RecordButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double h = height();
  const QColor red = themeColour(ThemeRole::error);
  painter.setPen(QPen(red, 1.5));
  painter.setBrush(underMouse() || isDown() ? QColor(0x3a, 0x1d, 0x1a) : QColor(0x2a, 0x17, 0x15));
  painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), (h - 2) / 2, (h - 2) / 2);
  const QPointF centre(14.5, h / 2);
  painter.setPen(Qt::NoPen);
  if (pulse.state() == QAbstractAnimation::Running) {
    const double v = pulse.currentValue().toDouble();
    QColor ring = red;
    // The ring fades as it grows: at v = 0.35 its opacity is 0.5 * (1 - 0.5) = 0.25 and its radius
    // 4.5 + 2.1 = 6.6. From 0.7 on it is invisible, which makes the pause between two pulses.
    ring.setAlphaF(v / 0.7 < 1 ? 0.5 * (1 - v / 0.7) : 0.0);
    painter.setBrush(ring);
    painter.drawEllipse(centre, 4.5 + 6 * v, 4.5 + 6 * v);
  }
  painter.setBrush(red);
  painter.drawEllipse(centre, 4.5, 4.5);
  painter.setPen(QColor(0xf2, 0xd6, 0xd3));
  painter.drawText(QRectF(27, 0, w - 19 - 27, h), Qt::AlignLeft | Qt::AlignVCenter, text());
  QPainterPath chevron;
  chevron.moveTo(w - 16.5, h / 2 - 1);
  chevron.lineTo(w - 13, h / 2 + 2.5);
  chevron.lineTo(w - 9.5, h / 2 - 1);
  painter.setPen(QPen(QColor(0xc9, 0x9a, 0x95), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(chevron);
}

// --- LaneSelectionFrame ---

LaneSelectionFrame::LaneSelectionFrame(QWidget* parent) : QWidget(parent) {
  // The frame lies over the whole bar, above the lanes; without this it would take their clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void LaneSelectionFrame::paintEvent(QPaintEvent*) {
  // An empty rectangle means that no lane has been selected yet.
  if (frameRect.width() <= 0 || frameRect.height() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = themeColour(ThemeRole::accent);
  QColor glow = accent;
  glow.setAlpha(38);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(glow, 3));
  painter.drawRoundedRect(frameRect.adjusted(-2, -2, 2, 2), 5, 5);
  painter.setPen(QPen(accent, 2));
  painter.drawRoundedRect(frameRect, 4, 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  const double cy = frameRect.center().y();
  painter.drawRoundedRect(QRectF(frameRect.x() - 1.5, cy - 6, 3, 12), 1, 1);
  painter.drawRoundedRect(QRectF(frameRect.x() + frameRect.width() - 1.5, cy - 6, 3, 12), 1, 1);
}

// --- LibraryLaneBar ---

LibraryLaneBar::LibraryLaneBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("libraryLanes"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  groupTitles = {kd::tr("Footage"), kd::tr("Look"), kd::tr("Sound")};
  selectionFrame = new LaneSelectionFrame(this);
  slide.setDuration(420);
  // OutBack runs past the target and comes back, so for a moment the frame lies beyond its lane.
  QEasingCurve easing(QEasingCurve::OutBack);
  easing.setOvershoot(1.3);
  slide.setEasingCurve(easing);
  connect(&slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const QRectF old = selectionFrame->frameRect;
    selectionFrame->frameRect = value.toRectF();
    selectionFrame->update(repaintArea(old, selectionFrame->frameRect));
    // The playhead follows the frame: repaint the ruler between the old and the new centre.
    const double a = old.center().x();
    const double b = selectionFrame->frameRect.center().x();
    const int left = int(std::min(a, b)) - 8;
    const int right = int(std::max(a, b)) + 7;
    // The margins take in the marker, which is 12 px wide and drawn from y 19 to 28: a centre
    // moving from 100 to 140 repaints x 92 to 147.
    update(QRect(QPoint(left, 8), QPoint(right, 29)));
  });
  layoutLanes();
}

// A child added later is stacked on top of earlier ones, so the frame is raised again to stay
// above the lanes.
void LibraryLaneBar::addLane(LaneButton* lane) {
  lanes.append(lane);
  selectionFrame->raise();
}

void LibraryLaneBar::setRecordButton(RecordButton* button) {
  recordButton = button;
  selectionFrame->raise();
}

void LibraryLaneBar::layoutLanes() {
  const int W = width();
  const int L = W - 6;
  if (recordButton) {
    const int bw = recordButton->fontMetrics().horizontalAdvance(recordButton->text()) + 53;
    recordButton->setGeometry(W - 6 - bw, 3, bw, 24);
  }
  // Bands start out null, and a group without lanes keeps its null band: it takes no height and
  // paintEvent skips it.
  bands = {};
  rowCount = 0;
  int y = 30;
  for (int g = 0; g < 3; ++g) {
    QList<LaneButton*> members;
    for (LaneButton* lane : lanes)
      if (lane->group == g) members.append(lane);
    if (members.isEmpty()) continue;
    // The group's width in one row with icons, including 4 px between neighbours. In whole pixels,
    // full + 63 >= L says the same as 64 + full > L, so it agrees with the wrap test below, where
    // x starts at 64.
    int full = 4 * (int(members.size()) - 1);
    for (LaneButton* lane : members) full += lane->textWidth() + 38 + lane->badgeWidth();
    // Lanes that do not fit one row with their icons drop the icons, then wrap.
    const bool compact = full + 63 >= L;
    int x = kBandLeft;
    int row = 0;
    bool placed = false;
    for (LaneButton* lane : members) {
      lane->compact = compact;
      lane->update();
      const int w = lane->textWidth() + (compact ? 15 : 38) + lane->badgeWidth();
      // With L = 200 and three lanes of 60 px, the first two end at 124 and 188; the third would
      // end at 252 and starts the next row at 64. placed keeps a first lane that is too wide in
      // its row instead of leaving that row empty.
      if (placed && x + w > L) {
        ++row;
        x = kBandLeft;
      }
      lane->setGeometry(x, y + kRowStep * row + 4, w, kLaneHeight);
      placed = true;
      x += w + 4;
    }
    // One row takes 4 + 26 + 4 = 34 px, and each further row adds 30.
    const int height = 34 + kRowStep * row;
    bands[size_t(g)] = QRect(0, y, W, height);
    y += height;
    rowCount += row + 1;
  }
  // May resize the bar and so run layoutLanes again through resizeEvent. That settles because the
  // height follows from the width and the lanes, never from the current height; keep it so.
  setFixedHeight(y + 1);
  // Gives the overlay the bar's own coordinates, so frameRect can be taken from a lane's geometry
  // and read directly in paintEvent.
  selectionFrame->setGeometry(rect());
  // While a slide runs its next step would overwrite the frame, so it is set here only when none
  // is running.
  if (currentLane && slide.state() != QAbstractAnimation::Running) {
    const QRectF old = selectionFrame->frameRect;
    selectionFrame->frameRect = grown(currentLane->geometry(), 3);
    selectionFrame->update(repaintArea(old, selectionFrame->frameRect));
  }
  update();
}

void LibraryLaneBar::selectLane(LaneButton* lane) {
  if (!lane) return;
  lane->setChecked(true);
  currentLane = lane;
  const QRectF target = grown(lane->geometry(), 3);
  // Stopped before the frame is read, so a selection made during a slide continues from where the
  // frame is now.
  slide.stop();
  const QRectF from = selectionFrame->frameRect;
  // The first selection has no frame to start from and appears at its lane at once, as it does
  // when the bar is hidden or animations are off.
  if (isVisible() && animationsEnabled() && from.width() > 0 && from.height() > 0) {
    slide.setStartValue(from);
    slide.setEndValue(target);
    slide.start();
  } else {
    moveFrame(target);
  }
}

void LibraryLaneBar::moveFrame(const QRectF& target) {
  const QRectF old = selectionFrame->frameRect;
  selectionFrame->frameRect = target;
  selectionFrame->update(old.toAlignedRect().united(target.toAlignedRect()).adjusted(-6, -6, 6, 6));
  // The marker on the ruler is painted by the bar itself, so the overlay's update is not enough.
  update();
}

// Ends 9 px before the record button. The lower limit of 57 gives a ruler of zero width on a
// narrow bar instead of a negative one.
int LibraryLaneBar::rulerRight() const {
  const int right = recordButton ? recordButton->x() - 9 : width() - 1;
  return std::max(right, kRulerLeft - 1);
}

void LibraryLaneBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutLanes();
}

void LibraryLaneBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int W = width();
  painter.fillRect(rect(), themeColour(ThemeRole::panel));
  const int R = rulerRight();
  painter.fillRect(QRect(QPoint(kRulerLeft, 8), QPoint(R, 27)), themeColour(ThemeRole::ruler));
  painter.setPen(themeColour(ThemeRole::line));
  painter.drawLine(kRulerLeft, 27, R, 27);
  painter.setPen(themeColour(ThemeRole::lineStrong));
  // A tick every 10 px, with a longer one every 50.
  for (int off = 0; off <= R - kRulerLeft; off += 10)
    painter.drawLine(kRulerLeft + off, 27, kRulerLeft + off, 27 - (off % 50 == 0 ? 6 : 3));
  painter.setFont(uiFont(7));
  painter.setPen(themeColour(ThemeRole::textDisabled));
  // One label per 100 px, 5 s apart, as long as 30 px remain for it: a ruler 250 px long shows
  // 00:00, 00:05 and 00:10.
  for (int j = 0; R - kRulerLeft >= 100 * j + 30; ++j)
    painter.drawText(QPoint(61 + 100 * j, 18), QStringLiteral("00:%1").arg(5 * j, 2, 10, QLatin1Char('0')));
  // A title wider than its 48 px column steps down in size (to 6 pt at the least) before it is elided.
  const auto fitting = [this](const QString& title) {
    // A font set in pixels reports a point size of -1, so the loop leaves it as it is and a long
    // title is elided at full size.
    QFont small = font();
    while (QFontMetrics(small).horizontalAdvance(title) >= 47 && small.pointSizeF() > 6.0)
      small.setPointSizeF(std::max(6.0, small.pointSizeF() - 0.5));
    return small;
  };
  for (int g = 0; g < 3; ++g) {
    const QRect band = bands[size_t(g)];
    if (band.isNull()) continue;
    painter.fillRect(band, themeColour(g == 1 ? ThemeRole::subtitleLane : ThemeRole::trackArea));
    painter.setPen(QColor(0x15, 0x17, 0x1a));
    painter.drawLine(0, band.bottom(), W - 1, band.bottom());
    painter.setPen(themeColour(ThemeRole::line));
    painter.drawLine(kRulerLeft, band.top(), kRulerLeft, band.bottom());
    painter.setPen(themeColour(ThemeRole::textMuted));
    painter.setFont(fitting(groupTitles[size_t(g)]));
    const QString title = painter.fontMetrics().elidedText(groupTitles[size_t(g)], Qt::ElideRight, 48);
    painter.drawText(QRect(QPoint(8, band.top()), QPoint(55, band.top() + 33)), Qt::AlignLeft | Qt::AlignVCenter,
                     title);
  }
  const QRectF frame = selectionFrame->frameRect;
  if (frame.width() > 0 && frame.height() > 0) {
    // Keeps the 12 px marker inside the ruler: at 64 its left corner is at 58, the ruler's start.
    // max is applied last, so the left limit wins on a ruler too short for both.
    const double c = std::max(64.0, std::min(frame.center().x(), double(R - 6)));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(themeColour(ThemeRole::accent));
    const QPointF triangle[] = {{c - 6, 19}, {c + 6, 19}, {c, 28}};
    painter.drawPolygon(triangle, 3);
  }
}

}  // namespace kd
