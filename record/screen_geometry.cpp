/*
 * Converts rectangles both ways between logical screen pixels and root-window device pixels; a
 * screen's origin is the same number in both, and only sizes and distances from it are scaled by
 * that screen's ratio.
 */
#include "record/screen_geometry.h"

#include <algorithm>
#include <cmath>

namespace kd {

QRect screenDeviceRect(const ScreenArea& screen) {
  const QRect& g = screen.geometry;
  return {g.x(), g.y(), int(g.width() * screen.devicePixelRatio), int(g.height() * screen.devicePixelRatio)};
}

QRect selectionToDevice(const QPoint& from, const QPoint& to, const ScreenArea& screen) {
  // From the smaller to the larger corner: QRect::normalized would shift a reversed drag by a pixel.
  const QRect r(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
  const double d = screen.devicePixelRatio;
  const QRect& g = screen.geometry;
  // On a screen at x 1920 with ratio 1.5, a selection starting at 101 and 11 wide gives x 1920 +
  // 151 = 2071 and width int(16.5) = 16.
  return {g.x() + int(r.x() * d), g.y() + int(r.y() * d), int(r.width() * d), int(r.height() * d)};
}

QRect screenCaptureRect(const QList<ScreenArea>& screens, int index) {
  if (screens.size() < 2 || index < 0 || index >= screens.size()) return {};
  return screenDeviceRect(screens[index]);
}

QRect deviceRegionToLogical(const QList<ScreenArea>& screens, const QRect& region) {
  const QPoint centre((region.left() + region.right()) / 2, (region.top() + region.bottom()) / 2);
  // The centre decides for a region that spans two screens; where device rectangles overlap, the
  // first in the list wins.
  for (const ScreenArea& screen : screens) {
    if (!screenDeviceRect(screen).contains(centre)) continue;
    const double d = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1.0;
    const int ox = screen.geometry.x();
    const int oy = screen.geometry.y();
    const auto near = [d](int value) { return int(std::lround(double(value) / d)); };
    return {ox + near(region.left() - ox), oy + near(region.top() - oy), near(region.width()),
            near(region.height())};
  }
  return region;
}

}  // namespace kd
