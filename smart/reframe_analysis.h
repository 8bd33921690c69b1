#pragma once

// The measuring half of auto reframing: the new picture size for an aspect ratio, each clip's crop
// geometry in it, and the subject of the clip measured ten times a second (analyzeReframe, on the
// caller's worker thread with a snapshot; it opens its own decoder).

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

#include "model/project.h"

namespace kd {

struct ReframeSample {
  qint64 frame = 0;  // timeline frames from the clip's start
  double x = 0.5;    // window centre, fraction of the media picture
  double y = 0.5;
  double confidence = 0.0;
  bool sceneCut = false;  // starts a new segment of the path
};

struct ReframeGeometry {
  double fitWidth = -1.0;  // the media fitted into the new picture, in picture pixels
  double fitHeight = -1.0;
  double fillScale = 1.0;  // the scale at which the fitted media covers the picture
  double visibleWidth = 1.0;  // fraction of the media visible at fillScale
  double visibleHeight = 1.0;
};

QSize pictureSizeForAspect(const QSize& current, int aspectWidth, int aspectHeight);

// The default geometry (-1, -1, 1, 1, 1) for unusable sizes.
ReframeGeometry reframeGeometry(const QSize& picture, double mediaWidth, double mediaHeight);

// Samples in frame order; empty with the reason in *error on failure or when progress answered false
// ("Cancelled."). progress gets (i, n) before each sample and (n, n) at the end.
std::vector<ReframeSample> analyzeReframe(const Project& project, const Clip& clip,
                                          const std::function<bool(qint64, qint64)>& progress, QString* error,
                                          double visibleWidth, double visibleHeight);

// The clip-local frames analyzeReframe samples: every tenth of a second (at least every frame) and the
// last frame.
std::vector<qint64> reframeSampleOffsets(qint64 duration, const FrameRate& rate);

}  // namespace kd
