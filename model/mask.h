#pragma once

// One mask of a clip; geometry in fractions (0..1) of the picture. Plain value. Its keyframe tracks
// live in the clip's KeyframeMap under "mask.<id>.<field>".

#include <QPointF>
#include <QString>
#include <vector>

namespace kd {

enum class MaskShape : int { Rectangle = 0, Ellipse = 1, Polygon = 2, Freehand = 3 };

struct Mask {
  QString id;
  QString name;
  MaskShape shape = MaskShape::Rectangle;
  bool enabled = true;
  bool invert = false;
  double x = 0.25;
  double y = 0.25;
  double w = 0.5;
  double h = 0.5;
  std::vector<QPointF> points;  // outline of a polygon or freehand mask
  double offsetX = 0.0;
  double offsetY = 0.0;
  double feather = 0.0;  // >= 0
  double expansion = 0.0;
  double opacity = 1.0;

  // Exact, except the points: QPointF's fuzzy comparison (relative 1e-12, absolute 1e-12 near 0).
  bool operator==(const Mask&) const = default;
};

// "rectangle", "ellipse", "polygon", "freehand"; unknown texts read as Rectangle.
QString maskShapeId(MaskShape shape);
MaskShape maskShapeFromId(const QString& id);

}  // namespace kd
