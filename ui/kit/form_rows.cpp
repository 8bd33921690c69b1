/*
 * Builds small form widgets and curve icons in one shared look. The widget builders set dynamic
 * properties such as "role" for the style sheet to select on, and parent what they create, so that
 * Qt's ownership frees it. The icon functions turn an easing or custom handles into a function of
 * t and let one plotter draw it in the theme's colours.
 */
#include "ui/kit/form_rows.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "app/core/translation.h"
#include "ui/kit/theme.h"

namespace kd {

// Rows read this once when they are built, so existing rows keep their width after a change of
// language.
int fieldLabelWidth() { return currentLanguage() == QStringLiteral("en") ? 86 : 114; }

QLabel* makeMutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setProperty("role", QStringLiteral("muted"));
  label->setWordWrap(true);
  label->setContentsMargins(0, 4, 0, 4);
  return label;
}

QFrame* makeWarningBox(const QString& objectName, const QString& text, QWidget* parent) {
  auto* box = new QFrame(parent);
  box->setObjectName(objectName);
  box->setProperty("role", QStringLiteral("stateBox"));
  box->setProperty("state", QStringLiteral("warning"));
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(10);
  auto* dot = new QLabel(box);
  dot->setFixedSize(10, 10);
  dot->setProperty("role", QStringLiteral("stateDot"));
  dot->setProperty("state", QStringLiteral("warning"));
  // Aligned to the top, the dot stays beside the first line when the text wraps; the label's
  // stretch of 1 takes the remaining width.
  row->addWidget(dot, 0, Qt::AlignTop);
  auto* label = new QLabel(text, box);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return box;
}

QToolButton* makeIconButton(IconId iconId, const QString& text, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(icon(iconId));
  button->setIconSize(QSize(14, 14));
  // An icon has no text of its own, so the one translation serves both the tooltip and assistive
  // tools.
  const QString translated = translate(text);
  button->setToolTip(translated);
  button->setAccessibleName(translated);
  button->setAutoRaise(true);
  button->setProperty("role", QStringLiteral("icon"));
  button->setFixedSize(24, 24);
  return button;
}

QWidget* makeFieldRow(const QString& label, const QList<QWidget*>& fields, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(6);
  auto* name = new QLabel(translate(label), row);
  name->setProperty("role", QStringLiteral("fieldLabel"));
  name->setFixedWidth(fieldLabelWidth());
  layout->addWidget(name);
  for (QWidget* field : fields) {
    // Null entries are skipped, so a caller can leave an optional field out without building a
    // second list.
    if (!field) continue;
    layout->addWidget(field, field->sizePolicy().horizontalPolicy() == QSizePolicy::Expanding ? 1 : 0);
  }
  // The spacer has stretch 0: an expanding field with stretch 1 takes the spare width before it.
  // Without such a field the spacer takes it and keeps the others to the left.
  layout->addStretch(0);
  return row;
}

QButtonGroup* makeSegmentedControl(const QStringList& labels, const QStringList& tooltips, int checkedIndex,
                                   QWidget* parent, QWidget** rowOut) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The group belongs to the row, so it must not be used after the row is deleted.
  auto* group = new QButtonGroup(row);
  group->setExclusive(true);
  const int count = static_cast<int>(labels.size());
  for (int i = 0; i < count; ++i) {
    auto* button = new QToolButton(row);
    button->setText(labels.at(i));
    if (i < tooltips.size()) button->setToolTip(tooltips.at(i));
    button->setCheckable(true);
    button->setChecked(i == checkedIndex);
    button->setCursor(Qt::PointingHandCursor);
    button->setProperty("role", QStringLiteral("segment"));
    // Tells the style sheet where a button sits: three labels give first, middle, last, and two
    // give first, last.
    const char* place = i == 0 ? "first" : (i == count - 1 ? "last" : "middle");
    button->setProperty("segment", QString::fromLatin1(place));
    group->addButton(button, i);
    layout->addWidget(button);
  }
  if (rowOut) *rowOut = row;
  return group;
}

QIcon plotCurveIcon(const std::function<double(double)>& curve) {
  // 36 device pixels at ratio 2 leave 18 x 18 logical units, which the coordinates below use.
  QPixmap pixmap(36, 36);
  pixmap.setDevicePixelRatio(2.0);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(theme()[ThemeRole::textMuted], 0.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  painter.drawLine(QPointF(2.5, 14.5), QPointF(15.5, 14.5));
  QPainterPath path;
  for (int i = 0; i <= 32; ++i) {
    const double t = i / 32.0;
    // y grows downwards, so the value is subtracted: t = 0 with value 0 lands at (2.5, 14.5), t =
    // 1 with value 1 at (15.5, 3.5). A value above 1 rises past that, 1.2 giving y = 1.3. Without
    // a curve the plot is the straight diagonal.
    const QPointF point(2.5 + 13 * t, 14.5 - 11 * (curve ? curve(t) : t));
    if (i == 0)
      path.moveTo(point);
    else
      path.lineTo(point);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(theme()[ThemeRole::accent], 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPath(path);
  painter.end();
  return QIcon(pixmap);
}

QIcon interpolationIcon(Easing easing) {
  // The plotter samples t in steps of 1/32, so the value is 0 up to t = 31/32 and 1 at the last
  // point, which draws the step as a steep line at the right edge.
  if (easing == Easing::Hold) return plotCurveIcon([](double t) { return t < 1.0 ? 0.0 : 1.0; });
  return plotCurveIcon([easing](double t) { return easeValue(easing, t); });
}

QIcon curveIcon(const CubicBezier& handles) {
  return plotCurveIcon([handles](double t) { return handles.solve(t); });
}

}  // namespace kd
