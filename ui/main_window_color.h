#pragma once

// The reference picker of Match Color (main_window_color.cpp).

#include <QString>
#include <QStringList>

namespace kd {

class MainWindow;

// Asks which clip's look to take on, from a thumbnail of each other video or image clip shown
// alone; the excluded clips are not offered. The chosen clip id, or empty when cancelled or when
// there is nothing to offer (then the status bar says so).
QString chooseMatchColorReference(MainWindow* window, const QStringList& excluded);

}  // namespace kd
