// The inspector's widgets for the editors' pages, so that a transition page looks and remembers like
// every other inspector page.

#include "ui/inspector/editor_parts_install.h"

#include "ui/editors/editor_parts.h"
#include "ui/kit/color_button.h"
#include "ui/kit/inspector_prompts.h"
#include "ui/inspector/inspector_section.h"

namespace kd {

void installInspectorEditorParts() {
  EditorParts parts;
  parts.section = [](const QString& title, QWidget* parent, bool open, QWidget** body) -> QWidget* {
    auto* section = new Section(title, parent, open);
    *body = section->body();
    return section;
  };
  parts.colorButton = [](const QString& color, QWidget* parent,
                         std::function<void(const QString&)> chosen) -> QWidget* {
    auto* button = new ColorButton(color, parent);
    QObject::connect(button, &ColorButton::colorChosen, button, [chosen](const QString& c) { chosen(c); });
    return button;
  };
  parts.setColor = [](QWidget* swatch, const QString& color) {
    if (auto* button = qobject_cast<ColorButton*>(swatch)) button->setColor(color);
  };
  parts.menu = [](QMenu* menu, const QPoint& pos) { return promptMenu(menu, pos); };
  setEditorParts(std::move(parts));
}

}  // namespace kd
