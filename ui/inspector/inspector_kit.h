#pragma once

// The form pieces the inspector builds its pages from: the on/off switch, field rows, muted hints,
// icon buttons, segmented choices, code-drawn icons and easing curve icons. They follow the UI kit's
// forms (same arguments, same roles and sizes); the pages reach them only through kd::ik, so that
// they move to the kit's own pieces in one place.
//
// Thread: GUI thread. No failure.

#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include "model/easing.h"

class QButtonGroup;
class QLabel;
class QToolButton;
class QWidget;

namespace kd::ik {

// A checkable 30 x 18 on/off switch: accent track with the knob right when on.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// 86 px under English, 114 px for other languages.
int fieldLabelWidth();
// Word-wrapped hint, role "muted", the text shown as plain text.
QLabel* makeMutedLabel(const QString& text, QWidget* parent);
// 24 x 24 auto-raise button with the icon at 14 x 14; the English text (translated here) as tooltip
// and accessible name; role "icon".
QToolButton* makeIconButton(int iconId, const QString& text, QWidget* parent);
// Label (English, translated here; role "fieldLabel", fixed width) followed by the fields; Expanding
// fields take the spare width.
QWidget* makeFieldRow(const QString& label, const QList<QWidget*>& fields, QWidget* parent);
// An exclusive group of checkable segment buttons (ids = indexes) in a row handed back in *row.
QButtonGroup* makeSegmentedControl(const QStringList& labels, const QStringList& tooltips, int checked,
                                   QWidget* parent, QWidget** row);
// The numbered icon, drawn in the theme's icon colours (accent when on, muted when disabled).
QIcon icon(int id);
// A small plot of an easing's curve (hold drawn as a step) and of a custom curve.
QIcon interpolationIcon(Easing easing);
QIcon curveIcon(const CubicBezier& handles);

}  // namespace kd::ik
