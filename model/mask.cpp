/*
 * Converts mask shapes to text ids and back through one table indexed by the enum's value, so
 * table and enum must keep the same order.
 */
#include "model/mask.h"

namespace kd {

namespace {
constexpr const char* kShapeIds[] = {"rectangle", "ellipse", "polygon", "freehand"};
}

QString maskShapeId(MaskShape shape) {
  const int v = static_cast<int>(shape);
  return QString::fromLatin1(kShapeIds[v >= 0 && v < 4 ? v : 0]);
}

MaskShape maskShapeFromId(const QString& id) {
  for (int i = 0; i < 4; ++i) {
    if (id == QLatin1String(kShapeIds[i])) return static_cast<MaskShape>(i);
  }
  return MaskShape::Rectangle;
}

}  // namespace kd
