#pragma once

// Widgets the editors' pages share with the inspector pages but that live above this library (the
// collapsible section, the colour swatch, the menu question). The inspector hands its own down once
// (installInspectorEditorParts); until then plain stand-ins are used: a titled group that is always
// open, a swatch button with the system colour dialog, and QMenu::exec.
//
// Thread: GUI thread.

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace kd {

struct EditorParts {
  // A section titled with the English title; *body receives its body widget (with a QVBoxLayout).
  std::function<QWidget*(const QString& title, QWidget* parent, bool expandedByDefault, QWidget** body)> section;
  // A swatch showing color ("#rrggbb"); chosen gets the picked colour name.
  std::function<QWidget*(const QString& color, QWidget* parent, std::function<void(const QString&)> chosen)>
      colorButton;
  // Shows another colour on a swatch made by colorButton, emitting nothing.
  std::function<void(QWidget* swatch, const QString& color)> setColor;
  // Runs the menu modally at the global point; the chosen action or null.
  std::function<QAction*(QMenu* menu, const QPoint& globalPos)> menu;
};

// Replaces the parts (an empty member keeps the stand-in).
void setEditorParts(EditorParts parts);
const EditorParts& editorParts();

}  // namespace kd
