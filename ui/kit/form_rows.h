#pragma once

// The shared shapes of every form: the labelled field row, the muted hint, the warning box, the small
// icon button, the segmented choice and the tiny curve icons of keyframe easings. The look comes from the style sheet,
// which selects on the "role" (and "segment") property these set.
//
// Thread: GUI thread. Every widget returned is owned by its Qt parent.

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "model/easing.h"
#include "ui/kit/vector_icons.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QToolButton;
class QWidget;

namespace kd {

// Width of a field row's label column: 86 px under English, 114 px under any other language.
int fieldLabelWidth();

// A word-wrapped hint label (text shown as given).
QLabel* makeMutedLabel(const QString& text, QWidget* parent);

// A box with a warning dot before a word-wrapped text (shown as given), for what stops a dialog from
// doing its work.
QFrame* makeWarningBox(const QString& objectName, const QString& text, QWidget* parent);

// A 24 x 24 auto-raised tool button with a 14 px icon; text is English and becomes the translated
// tooltip and accessible name.
QToolButton* makeIconButton(IconId icon, const QString& text, QWidget* parent);

// A row: the translated label (English text) in the label column, then the fields left to right
// (expanding fields share the spare width; otherwise the fields keep their width and stay left).
QWidget* makeFieldRow(const QString& label, const QList<QWidget*>& fields, QWidget* parent);

// A row of checkable buttons in one exclusive group whose ids are the indexes; the button at
// checkedIndex is checked (none when outside the list). Labels and tooltips are shown as given; a
// missing tooltip leaves the button without one. The row comes back through row; the group is its
// child.
QButtonGroup* makeSegmentedControl(const QStringList& labels, const QStringList& tooltips, int checkedIndex,
                                   QWidget* parent, QWidget** row);

// An 18 x 18 icon (36 device pixels) plotting curve(t) for t in 0..1 over a base line.
QIcon plotCurveIcon(const std::function<double(double)>& curve);
// The curve of an easing (hold: flat with a step at the right end).
QIcon interpolationIcon(Easing easing);
// The curve of custom handles.
QIcon curveIcon(const CubicBezier& handles);

}  // namespace kd
