#pragma once

// The motion-blur transitions "zoom_in_blur", "zoom_out_blur", "spin_blur", "swipe_blur" and
// "bounce_zoom": a fast camera move, F moving away in the first half and T arriving in the second,
// with the cut at 0.5. Each output pixel averages the moving picture over a shutter window around
// the progress, so fast moves smear along their path and the cut dissolves inside the window.
//
// Settings: "blur" (shutter strength 0..2, default 1) and "direction". Any thread; the sampler runs
// in bands of at least 4 rows on the shared effects pool. Nothing fails.

#include <QImage>
#include <QSize>
#include <QString>

namespace kd {

struct Transition;

// The camera at one instant: scale (1 unchanged), angle in degrees (positive turns clockwise on the
// screen), offsets as fractions of the picture's width and height, and which picture shows (false F,
// true T).
struct MotionBlurPose {
  double scale = 1.0;
  double angle = 0.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  bool side = false;
};

// The inverse of a pose on a W x H picture: output position q (source pixel units) to source
// position, source.x = m11 q.x + m12 q.y + tx, source.y = m21 q.x + m22 q.y + ty.
struct PoseMap {
  double m11 = 1.0, m12 = 0.0, m21 = 0.0, m22 = 1.0, tx = 0.0, ty = 0.0;
};

// True exactly for the five ids above (case-sensitive).
bool isMotionBlurTransition(const QString& id);

// The pose of the kind at time t (below 0 counts as 0 on F, above 1 as 1 on T).
MotionBlurPose motionBlurPose(const QString& type, int direction, double t);

// The pose's inverse map on a W x H picture; scale is taken as at least 0.001.
PoseMap motionBlurPoseMap(const MotionBlurPose& pose, double W, double H);

// The largest distance between a(q) and b(q) over the corners and the centre of W x H.
double maxPoseTravel(const PoseMap& a, const PoseMap& b, double W, double H);

// How far, in source pixels, the picture moves inside the shutter window at the progress: 0 outside
// 0..1 or without a window, W when the window spans the cut.
double motionBlurTravel(const Transition& transition, double progress, double W, double H);

// The number of samples per pixel that renderMotionBlurFrame takes for a source of sourceSize drawn
// at outputSize.
int motionBlurSampleCount(const Transition& transition, int maxSamples, double progress, QSize sourceSize,
                          QSize outputSize);

// One frame of the given size sampled over the shutter window with up to maxSamples samples; jitter
// spreads the sample instants per pixel. F and T ARGB32 premultiplied of one size.
QImage renderMotionBlurFrame(const QImage& from, const QImage& to, const Transition& transition, int maxSamples,
                             bool jitter, double progress, QSize size);

// The pack's entry: full quality (up to 160 samples) unless fast is set on a picture at least 480
// wide, which renders at most 10 jittered samples at half or quarter size and smooths them, or draws
// a nearly still picture sharp. progress is unclamped (not finite counts as 1).
QImage renderMotionBlurTransition(const QImage& from, const QImage& to, const Transition& transition, int fast,
                                  double progress);

}  // namespace kd
