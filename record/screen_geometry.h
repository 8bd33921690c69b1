#pragma once

// The arithmetic between Qt's logical screen coordinates and the root window's device pixels that
// x11grab records, over a plain list of screens, so it can be checked for layouts a test X server
// cannot make (screens side by side at different pixel ratios).
//
// Thread: any (pure functions).

#include <QList>
#include <QRect>

namespace kd {

struct ScreenArea {
  QRect geometry;               // logical pixels, as QScreen::geometry
  double devicePixelRatio = 1;  // as QScreen::devicePixelRatio
};

// The screen's rectangle in root-window device pixels: its origin, its size times the ratio (integer
// parts).
QRect screenDeviceRect(const ScreenArea& screen);
// A selection in a selector's logical pixels (the rectangle from one point to the other, in any order)
// in root-window device pixels of the screen it covers.
QRect selectionToDevice(const QPoint& from, const QPoint& to, const ScreenArea& screen);
// What a Screen recording of screens[index] grabs: that screen's device rectangle when there is more
// than one screen; null (the whole root window) with one screen or an index outside the list.
QRect screenCaptureRect(const QList<ScreenArea>& screens, int index);
// A recorded region in device pixels in logical pixels of the first screen holding its centre, each
// quotient rounded half away from zero; the region unchanged when no screen holds it.
QRect deviceRegionToLogical(const QList<ScreenArea>& screens, const QRect& region);

}  // namespace kd
