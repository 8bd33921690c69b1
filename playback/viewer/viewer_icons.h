#pragma once

// The transport and viewer icons drawn in code, by the icon engine's ids (0 play, 1 pause, 2 stop,
// 3 previous frame, 4 next frame, 5 jump to start, 6 jump to end, 7 previous cut, 8 next cut,
// 23 loudspeaker, 24 muted loudspeaker, 57 focus brackets, 59 camera, 67 render preview), and the
// UI font. Thread: GUI thread.

#include <QColor>
#include <QFont>
#include <QIcon>

namespace kd {

// The icon in the given colour (the theme's text colour when invalid).
QIcon viewerIcon(int id, const QColor& color = QColor());
// The system's general font at a point size.
QFont viewerFont(double pointSize);

}  // namespace kd
