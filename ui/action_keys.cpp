/*
 * Converts action texts to and from their mnemonic form and assigns shortcuts. An action's second
 * and default keys are kept as dynamic properties on the QAction, so no separate table is needed.
 */
#include "ui/action_keys.h"

#include <QAction>

#include "ui/kit/theme.h"

namespace kd {

QString plainActionText(const QString& text) {
  QString plain = text;
  // U+0001 stands in for "&&" while single markers are removed: "Cut && &Paste" becomes "Cut &
  // Paste".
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

void updateActionToolTip(QAction* action) {
  if (action) refreshActionTooltip(action);
}

void applyShortcut(QAction* action, const QKeySequence& key) {
  if (!action) return;
  const QKeySequence second = action->property("secondShortcut").value<QKeySequence>();
  const QKeySequence defaultKey = action->property("defaultShortcut").value<QKeySequence>();
  // The key must not be empty, or clearing an action that has no default would keep its second key
  // alive.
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
