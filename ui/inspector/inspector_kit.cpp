// The inspector's form pieces. Icons are drawn on a 16-unit grid by a small icon engine, so they stay
// sharp at any size and follow the widget's mode (disabled) and state (on).

#include "ui/inspector/inspector_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd::ik {

// Builds the widgets and icons that the inspector's pages are made of, and leaves the caller to
// place them and connect their signals. The make functions return ready-styled Qt widgets that
// carry a "role" property and belong to the parent they are given. Numbered icons pass from icon()
// to GridIconEngine, which stores just the number and runs drawIcon at paint time, so colours are
// looked up in the theme at each paint. Curve icons take the other path: plotCurveIcon samples a
// function once into a pixmap, whose colours stay as they were when it was made.
ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(30, 18);
}

QSize ToggleSwitch::sizeHint() const { return {30, 18}; }

// Draws from width() and height(), with both states sharing one geometry. At 30 x 18 the track is
// 28 x 14 starting at x = 1 and the knob is 10 wide.
void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  const double h = height();
  const double r = (h - 4) / 2;
  QColor track = isChecked() ? theme()[9] : theme()[5];
  // Being disabled overrides the on colour of the track, so the knob's side is what still tells on
  // from off.
  if (!isEnabled()) track = theme()[4];
  p.setPen(Qt::NoPen);
  p.setBrush(track);
  p.drawRoundedRect(QRectF(1, 2, w - 2, h - 4), r, r);
  const double d = h - 8;
  // The knob keeps a gap of 2 to either end of the track: off it starts at 3, on at 1 + 28 - 10 -
  // 2 = 17 and ends at 27, with the track ending at 29.
  const double x = isChecked() ? 1 + (w - 2) - d - 2 : 3;
  p.setBrush(isChecked() ? theme()[10] : theme()[6]);
  p.drawEllipse(QRectF(x, 4, d, d));
  if (hasFocus()) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(theme()[9], 1));
    // The half-pixel inset keeps the 1 px outline wholly inside the widget, where it would
    // otherwise be clipped at the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r + 1, r + 1);
  }
}

int fieldLabelWidth() { return currentLanguage() == QLatin1String("en") ? 86 : 114; }

QLabel* makeMutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Without this, QLabel would guess the format and could render text that looks like markup as
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("muted"));
  label->setWordWrap(true);
  label->setContentsMargins(0, 4, 0, 4);
  return label;
}

QToolButton* makeIconButton(int iconId, const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon(iconId));
  button->setIconSize(QSize(14, 14));
  const QString shown = translate(text);
  // Tooltips detect rich text by themselves, so the text is escaped to show literally; the
  // accessible name is read as it is and must stay unescaped.
  button->setToolTip(shown.toHtmlEscaped());
  button->setAccessibleName(shown);
  button->setAutoRaise(true);
  button->setProperty("role", QStringLiteral("icon"));
  button->setFixedSize(24, 24);
  return button;
}

// The layout reparents the fields to the row, so they are deleted with it.
QWidget* makeFieldRow(const QString& label, const QList<QWidget*>& fields, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(6);
  auto* text = new QLabel(translate(label), row);
  text->setTextFormat(Qt::PlainText);
  text->setProperty("role", QStringLiteral("fieldLabel"));
  text->setFixedWidth(fieldLabelWidth());
  layout->addWidget(text);
  for (QWidget* field : fields) {
    // Just the exact Expanding policy earns a stretch factor; MinimumExpanding gets 0 like the
    // rest.
    layout->addWidget(field, field->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
  }
  // With no Expanding field in the row, this spacer takes the spare width and keeps the fields
  // packed to the left.
  layout->addStretch(0);
  return row;
}

// The labels are shown as given, so the caller translates them. A checked value outside the list,
// such as -1, leaves the whole row unselected. The group is a child of the row and goes away with
// it.
QButtonGroup* makeSegmentedControl(const QStringList& labels, const QStringList& tooltips, int checked,
                                   QWidget* parent, QWidget** rowOut) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  for (int i = 0; i < labels.size(); ++i) {
    auto* button = new QToolButton(row);
    button->setText(labels[i]);
    // The tooltip list may be shorter than the labels; the segments beyond its end get no tooltip.
    if (i < tooltips.size()) button->setToolTip(tooltips[i].toHtmlEscaped());
    button->setCheckable(true);
    button->setChecked(i == checked);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("segment"));
    // Tells the style sheet which corners a segment has. Three labels give first, middle, last; a
    // single label counts as first.
    const char* place = i == 0 ? "first" : (i == labels.size() - 1 ? "last" : "middle");
    button->setProperty("segment", QString::fromLatin1(place));
    group->addButton(button, i);
    layout->addWidget(button);
  }
  if (rowOut) *rowOut = row;
  return group;
}

namespace {

// Draws one icon on the 16-unit grid in the given colour.
void drawIcon(QPainter& p, int id, const QColor& color) {
  // The width is in grid units and scales with the painter: on a 14 px icon 1.4 becomes about 1.2
  // px.
  QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); };
  auto poly = [&](std::initializer_list<QPointF> points, bool closed) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& pt : points) {
      if (first) path.moveTo(pt);
      else path.lineTo(pt);
      first = false;
    }
    if (closed) path.closeSubpath();
    p.drawPath(path);
  };
  // An id without a case draws nothing, which gives a blank icon and no error.
  switch (id) {
    case 12:  // save
      poly({{3, 3}, {11, 3}, {13, 5}, {13, 13}, {3, 13}}, true);
      p.drawRect(QRectF(5.5, 3, 5, 3.5));
      p.drawRect(QRectF(5, 9, 6, 4));
      break;
    case 32:  // bin
      line(3, 4.5, 13, 4.5);
      line(6.5, 4.5, 6.5, 2.5);
      line(6.5, 2.5, 9.5, 2.5);
      line(9.5, 2.5, 9.5, 4.5);
      poly({{4.5, 4.5}, {5.5, 13.5}, {10.5, 13.5}, {11.5, 4.5}}, false);
      line(7, 7, 7, 11);
      line(9, 7, 9, 11);
      break;
    case 42: poly({{4, 6}, {8, 10}, {12, 6}}, false); break;
    case 43: poly({{6, 4}, {10, 8}, {6, 12}}, false); break;
    case 44: poly({{10, 4}, {6, 8}, {10, 12}}, false); break;
    case 45: {  // circular arrow
      // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // runs from 60 to 350 degrees and leaves a 70 degree gap at the upper right, where the arrow
      // head sits.
      p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 290 * 16);
      poly({{10.5, 1.8}, {10.9, 4.6}, {8.2, 5.2}}, false);
      break;
    }
    case 46: line(8, 13, 8, 3); poly({{4, 7}, {8, 3}, {12, 7}}, false); break;
    case 47: line(8, 3, 8, 13); poly({{4, 9}, {8, 13}, {12, 9}}, false); break;
    case 48: line(8, 3, 8, 13); line(3, 8, 13, 8); break;
    case 49: p.drawRect(QRectF(2.5, 4, 11, 8)); break;
    case 50: p.drawEllipse(QRectF(2.5, 3.5, 11, 9)); break;
    case 51: poly({{8, 2.5}, {13.5, 6.5}, {11.5, 13}, {4.5, 13}, {2.5, 6.5}}, true); break;
    case 52: {
      QPainterPath path(QPointF(2.5, 11));
      path.cubicTo(QPointF(4, 3), QPointF(8, 3), QPointF(8, 8));
      // The control points on both sides of (8, 8) lie on x = 8, so the two halves join without a
      // kink.
      path.cubicTo(QPointF(8, 13), QPointF(12, 13), QPointF(13.5, 5));
      p.drawPath(path);
      break;
    }
    case 60: {  // mirror left-right
      p.setPen(QPen(color, 1.2, Qt::DashLine));
      line(8, 2, 8, 14);
      // Returns to the solid pen after the dashed axis, or the triangles would be dashed too.
      p.setPen(pen);
      poly({{6, 4}, {2, 12}, {6, 12}}, true);
      poly({{10, 4}, {14, 12}, {10, 12}}, true);
      break;
    }
    case 61: {  // mirror top-bottom
      p.setPen(QPen(color, 1.2, Qt::DashLine));
      line(2, 8, 14, 8);
      p.setPen(pen);
      poly({{4, 6}, {12, 2}, {12, 6}}, true);
      poly({{4, 10}, {12, 14}, {12, 10}}, true);
      break;
    }
    case 62: {  // square with a clockwise arrow
      p.drawRect(QRectF(2.5, 6.5, 7, 7));
      QPainterPath arc(QPointF(6, 4));
      arc.quadTo(QPointF(12.5, 3.5), QPointF(12.5, 10));
      p.drawPath(arc);
      poly({{10.5, 8.5}, {12.5, 10.5}, {14.5, 8.5}}, false);
      break;
    }
    default: break;
  }
}

class GridIconEngine : public QIconEngine {
 public:
  explicit GridIconEngine(int id) : id_(id) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    QColor color = theme()[6];
    if (state == QIcon::On) color = theme()[9];
    // Tested last so that a disabled icon looks disabled even when it is on.
    if (mode == QIcon::Disabled) color = theme()[8];
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Translate must come before scale, or the offset would be scaled too. In a 14 x 14 rect at x
    // = 5, grid x = 8 lands at 5 + 8 * 14 / 16 = 12.
    painter->translate(rect.topLeft());
    painter->scale(rect.width() / 16.0, rect.height() / 16.0);
    drawIcon(*painter, id_, color);
    painter->restore();
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    QPixmap pm(size);
    // A new pixmap holds undefined pixels, so it has to be cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paint(&p, QRect(QPoint(0, 0), size), mode, state);
    return pm;
  }
  QIconEngine* clone() const override { return new GridIconEngine(id_); }

 private:
  int id_;
};

QIcon plotCurveIcon(const std::function<double(double)>& f) {
  QPixmap pm(36, 36);
  // Makes the 36 px pixmap an 18 x 18 drawing area at double density; it must be set before the
  // painter opens, since the coordinates below rely on it.
  pm.setDevicePixelRatio(2);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(theme()[7], 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.drawLine(QPointF(2.5, 14.5), QPointF(15.5, 14.5));
  QPainterPath path;
  for (int i = 0; i <= 32; ++i) {
    const double t = i / 32.0;
    // Value 0 lies on the baseline at y = 14.5 and value 1 at y = 3.5. An overshoot to 1.3 reaches
    // y = 0.2; beyond about 1.32 the curve is cut off at the top.
    const QPointF pt(2.5 + 13 * t, 14.5 - 11 * f(t));
    if (i == 0) path.moveTo(pt);
    else path.lineTo(pt);
  }
  p.setPen(QPen(theme()[9], 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  // The painter has to let go of the pixmap before QIcon copies it.
  p.end();
  return QIcon(pm);
}

}  // namespace

// QIcon takes ownership of the engine.
QIcon icon(int id) { return QIcon(new GridIconEngine(id)); }

QIcon interpolationIcon(Easing easing) {
  // Of the 33 samples just the last has t = 1, so the line stays flat up to 31/32 and then jumps,
  // which looks like a step.
  if (easing == Easing::Hold) return plotCurveIcon([](double t) { return t < 1 ? 0.0 : 1.0; });
  return plotCurveIcon([easing](double t) { return easeValue(easing, t); });
}

QIcon curveIcon(const CubicBezier& handles) {
  return plotCurveIcon([handles](double t) { return handles.solve(t); });
}

}  // namespace kd::ik
