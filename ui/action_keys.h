#pragma once

// Keys of the window's actions: how a key is shown, the tool tip that names it, and the rule for an
// action's second key (it answers while the action has its default key only).
//
// Thread: GUI thread. No failure.

#include <QKeySequence>
#include <QString>

#include "ui/kit/theme.h"

class QAction;

namespace kd {

// kd::shortcutText (the key as shown), kd::toolTipWithKey and kd::refreshActionTooltip come from the
// UI kit (ui/kit/theme.h).

// Sets the action's tool tip from its text and its first key.
void updateActionToolTip(QAction* action);

// Makes key the action's key. An action with the property "secondShortcut" also answers that second
// key while key equals its "defaultShortcut". Refreshes the tool tip.
void applyShortcut(QAction* action, const QKeySequence& key);

// Stores the second key and applies the action's current first key again.
void setSecondShortcut(QAction* action, const QKeySequence& second);

// The action's text with the "&" mnemonic markers removed ("&&" stays one "&").
QString plainActionText(const QString& text);

// Text from data (a path, a project name) made safe for an action or menu text: "&" doubled.
QString escapeMnemonic(const QString& text);

}  // namespace kd
