#include "ui/action_keys.h"

#include <QAction>

#include "ui/kit/theme.h"

namespace kd {

QString shortcutText(const QKeySequence& key) {
  if (key.isEmpty()) return {};
  QString text = key.toString(QKeySequence::NativeText);
  text.replace(QStringLiteral("Return"), QStringLiteral("Enter"));
  return text;
}

QString plainActionText(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("&&"), QString(QChar(0x0001)));
  plain.remove(QLatin1Char('&'));
  plain.replace(QChar(0x0001), QLatin1Char('&'));
  return plain;
}

QString escapeMnemonic(const QString& text) {
  QString escaped = text;
  escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return escaped;
}

QString toolTipWithKey(const QString& text, const QKeySequence& key) {
  if (key.isEmpty()) return text;
  return QStringLiteral("<span style=\"white-space:pre\">%1    <span style=\"color:%2\">%3</span></span>")
      .arg(text.toHtmlEscaped(), theme()[SecondaryTextColor].name(), shortcutText(key).toHtmlEscaped());
}

void updateActionToolTip(QAction* action) {
  if (!action) return;
  action->setToolTip(toolTipWithKey(plainActionText(action->text()), action->shortcut()));
}

void applyShortcut(QAction* action, const QKeySequence& key) {
  if (!action) return;
  const QKeySequence second = action->property("secondShortcut").value<QKeySequence>();
  const QKeySequence defaultKey = action->property("defaultShortcut").value<QKeySequence>();
  if (!second.isEmpty() && !key.isEmpty() && key == defaultKey)
    action->setShortcuts({key, second});
  else
    action->setShortcut(key);
  updateActionToolTip(action);
}

void setSecondShortcut(QAction* action, const QKeySequence& second) {
  if (!action) return;
  action->setProperty("secondShortcut", QVariant::fromValue(second));
  applyShortcut(action, action->shortcut());
}

}  // namespace kd
