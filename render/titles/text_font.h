#pragma once

// The text font of titles, captions and elements, and the font checks of the inspector and the
// export preflight. A small Qt Gui library of its own, so that the caption drawing (below the
// renderer) and the title drawing share it. Pure functions; any thread with a font database.

#include <QFont>
#include <QString>

namespace kd {

// QFont(family) with an empty family replaced by the system's general font, the pixel size rounded
// (at least 1), the weight clamped to 100..900, italic or normal, unhinted and antialiased.
QFont makeTextFont(const QString& family, int weight, bool italic, double pixelSize);
// The family, or the system general font's family when it is empty.
QString fontFamilyOrDefault(const QString& family);
// True for an empty family, else whether the font database lists it (case-insensitive).
bool isFontAvailable(const QString& family);

}  // namespace kd
