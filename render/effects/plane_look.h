#pragma once

// The float colour pass of a look that reads a plane made from the luma by the resolution rule
// (the relief of emboss, the lines of the pencil sketch). Header only; any thread; row bands.

#include <QImage>

#include <cstddef>

#include "render/effects/float_look_lanes.h"
#include "render/effects/look_planes.h"

namespace kd {

// runFloatLook where the look of row y is lookOf(values, y), values being row y of the plane
// planeByRuleInRows(luma, width, height, scale, true, rowValues) would give. At scale <= 1 each band
// finds a row's values just before it passes the row, so that no whole plane is made, filled and
// read back; above 1 the plane of the reduced luma is made and resized back first.
template <class RowValues, class LookOf>
void runPlaneLook(QImage& picture, float amount, const Plane& luma, double scale, RowValues&& rowValues,
                  LookOf&& lookOf) {
  const int w = picture.width(), h = picture.height();
  if (scale > 1.0) {
    const Plane plane = planeByRuleInRows(luma, w, h, scale, true, rowValues);
    runFloatLookByRow(picture, amount, [&] {
      return [&](int y) { return lookOf(plane.data() + size_t(y) * size_t(w), y); };
    });
    return;
  }
  const float m = ruleFactor(scale);
  runFloatLookByRow(picture, amount, [&] {
    return [&, row = Plane(size_t(w))](int y) mutable {
      rowValues(luma, w, h, y, row.data());
      for (float& v : row) v = v * m;
      return lookOf(row.data(), y);
    };
  });
}

}  // namespace kd
