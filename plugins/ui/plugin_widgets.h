#pragma once

// Widget makers the Plugins window and its rows share.
//
// Thread: GUI thread.

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kd {

// A plain-text, word-wrapped label in the muted colour (role "muted").
QLabel* pluginMutedLabel(const QString& text, QWidget* parent);
// A flat text button that lights up in the accent colour under the pointer.
QPushButton* pluginLinkButton(const QString& text, QWidget* parent);
// "QLabel { color: <theme colour> }".
QString pluginLabelColour(int themeColour);

}  // namespace kd
