#pragma once

// The areas short-video apps draw over a vertical video (header, buttons, caption), and the clear
// area none of them covers, in fractions of the picture. Constant tables; any thread.

#include <QRectF>
#include <QString>
#include <vector>

namespace kd {

struct SafeZone {
  QRectF rect;  // x, y, width, height as fractions 0..1
  QString label;
};

// "App header", "Buttons", "Name, caption, sound" in drawing order; built once.
const std::vector<SafeZone>& socialSafeZones();
// (0.06, 0.10, 0.76, 0.68).
QRectF socialClearArea();

}  // namespace kd
