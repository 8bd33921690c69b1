#pragma once

// The few small icons of the media bin, drawn in code in one colour at any size. GUI thread.

#include <QColor>
#include <QIcon>

namespace kd {

enum class LibraryIcon { Import, NewProject, Grid, List, Remove };

QIcon libraryIcon(LibraryIcon which, const QColor& color);
// The same at one size, for labels.
QPixmap libraryPixmap(LibraryIcon which, const QColor& color, int size, qreal devicePixelRatio = 1.0);

}  // namespace kd
