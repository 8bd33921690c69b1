// The shared widgets of the editors' pages and their stand-ins.

#include "ui/editors/editor_parts.h"

#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/translation.h"

namespace kd {

namespace {

// The unnamed bool is expandedByDefault; it is ignored because this group cannot collapse. body is
// written without a check, so it must not be null, and callers put their rows into the layout set
// on it here.
QWidget* plainSection(const QString& title, QWidget* parent, bool, QWidget** body) {
  auto* section = new QWidget(parent);
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->setSpacing(0);
  auto* label = new QLabel(translate(title), section);
  label->setTextFormat(Qt::PlainText);
  label->setProperty("role", QStringLiteral("sectionTitle"));
  layout->addWidget(label);
  *body = new QWidget(section);
  auto* bodyLayout = new QVBoxLayout(*body);
  bodyLayout->setContentsMargins(4, 2, 2, 4);
  bodyLayout->setSpacing(1);
  layout->addWidget(*body);
  return section;
}

// Stores the colour string on the button as well as painting it, so the click handler can open the
// dialog at the colour now shown.
void paintSwatch(QPushButton* button, const QString& color) {
  button->setProperty("swatchColor", color);
  button->setStyleSheet(QStringLiteral("background: %1;").arg(QColor::fromString(color).name()));
}

QWidget* plainColorButton(const QString& color, QWidget* parent, std::function<void(const QString&)> chosen) {
  auto* button = new QPushButton(parent);
  button->setFixedSize(34, 22);
  paintSwatch(button, color);
  // Reads the colour at click time instead of capturing it, so a repaint through setColor is
  // picked up. Cancelling the dialog gives an invalid colour, and then chosen is not called.
  QObject::connect(button, &QPushButton::clicked, button, [button, chosen] {
    const QColor picked =
        QColorDialog::getColor(QColor::fromString(button->property("swatchColor").toString()), button);
    if (!picked.isValid()) return;
    paintSwatch(button, picked.name());
    chosen(picked.name());
  });
  return button;
}

EditorParts& parts() {
  static EditorParts current{
      plainSection, plainColorButton,
      [](QWidget* swatch, const QString& color) {
        // A swatch that is not a QPushButton is left alone, so a replaced colorButton usually
        // needs its own setColor too.
        if (auto* button = qobject_cast<QPushButton*>(swatch)) paintSwatch(button, color);
      },
      [](QMenu* menu, const QPoint& pos) { return menu->exec(pos); }};
  return current;
}

}  // namespace

// Writes into the one static object, so references from editorParts() see the change, while
// widgets already built stay as they are.
void setEditorParts(EditorParts replacement) {
  EditorParts& current = parts();
  if (replacement.section) current.section = std::move(replacement.section);
  if (replacement.colorButton) current.colorButton = std::move(replacement.colorButton);
  if (replacement.setColor) current.setColor = std::move(replacement.setColor);
  if (replacement.menu) current.menu = std::move(replacement.menu);
}

const EditorParts& editorParts() { return parts(); }

}  // namespace kd
