#pragma once

// Following a flat, textured surface (a screen, a sign, a poster) through consecutive frames of one
// video, in one direction: corner features inside the surface are followed by optical flow, the
// surface's motion is a homography fitted robustly to them, and drift is held in check by measuring
// again against the start frame and a key frame that moves along. When the estimate breaks down the
// tracker tries to find the surface again from those references and, while it cannot, holds the last
// corners it trusted and says it is lost.
//
// Geometry is in pixels of the frames given (all of one size). A plain object for one thread.

#include <QImage>
#include <QTransform>
#include <vector>

#include "smart/motion/flow_primitives.h"
#include "smart/motion/surface_types.h"

namespace kd {

class SurfaceTracker {
 public:
  // Begins a pass on the start frame; false when the surface has 7 features or fewer.
  bool start(const QImage& image, const Quad& corners);
  // The corners in the next frame; false when they would flip or collapse (the tracker then stays as
  // it was). A true result while lost carries held corners.
  bool step(const QImage& image, Quad& corners);

  bool isLost() const { return lost; }
  const std::vector<QPointF>& featurePoints() const { return points; }
  const std::vector<QPointF>& rejectedPoints() const { return rejected; }
  const Quad& currentCorners() const { return corners; }

  Pyramid levels;
  std::vector<QPointF> points;
  std::vector<int> ages;
  std::vector<QPointF> rejected;
  bool lost = false;
  Quad corners;
  Quad confidentCorners;
  Pyramid keyLevels;
  std::vector<QPointF> keyPoints;
  Quad keyCorners;
  QTransform keyToCurrent;
  Pyramid firstLevels;
  std::vector<QPointF> firstPoints;
  QTransform firstToKey;
  double startArea = 0;
  QTransform motion;

  void addFeatures(const GrayImage& level, const Quad& quad);
  void takeKeyFrame();
  bool matchKeyFrame(const Pyramid& next, const QTransform& prediction, QTransform& result) const;
  bool recover(const Pyramid& next, Quad& result);
};

// The homography from a reference (its pyramid and points) into the next frame, checked against the
// inlier ratio and spread; outPoints (optional) receives the inliers' positions in the next frame.
bool homographyFromReference(const Pyramid& referenceLevels, const std::vector<QPointF>& referencePoints,
                             const Pyramid& next, const QTransform& prediction, const QTransform& base,
                             std::vector<QPointF>* outPoints, double minRatio, QTransform& result);

// The signed double area of a quad's corners in order (positive for clockwise on screen).
double signedDoubleArea(const Quad& quad);
// The quad's corners mapped through a transform.
Quad mapQuad(const QTransform& transform, const Quad& quad);

}  // namespace kd
