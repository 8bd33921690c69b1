#pragma once

// The image and geometry building blocks of surface following: a gray pyramid, bilinear sampling,
// pyramidal Lucas-Kanade flow of single points with a forward-backward check, homographies from point
// pairs (normalised DLT, and RANSAC around it), an affine fit, how widely points spread over a
// rectangle and a sanity test for a followed quad. Pure functions, any thread; coordinates are pixels
// of the finest level, x right and y down.

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QTransform>
#include <array>
#include <vector>

#include "smart/motion/surface_types.h"

namespace kd {

struct GrayImage {
  int width = 0;
  int height = 0;
  std::vector<float> samples;  // row by row, 0..1

  float at(int x, int y) const { return samples[size_t(y) * size_t(width) + size_t(x)]; }
  // Bilinear, clamped to the picture (no bounds checks needed by callers).
  float sample(double x, double y) const;
};

using Pyramid = std::vector<GrayImage>;

// Up to 4 levels, finest first, halving while the last level is at least 80 x 80.
Pyramid buildPyramid(const QImage& image);

// Where the content at p of prev lies in next (guess: the expected displacement); false when the
// window is flat, or the point ends within 7 px of the edge.
bool flowPoint(const Pyramid& prev, const Pyramid& next, QPointF p, QPointF guess, QPointF& q);
// flowPoint, then back again: true only when the way back ends within 1 px of p.
bool flowPointChecked(const Pyramid& prev, const Pyramid& next, QPointF p, QPointF guess, QPointF& q);

// Maps the points' centroid to 0 and their mean distance to sqrt(2).
QTransform normalizingTransform(const std::vector<QPointF>& points);
// src[i] onto dst[i] in the least-squares sense; false for fewer than 4 pairs or a singular system.
bool homographyFromPoints(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, QTransform& h);
bool solveLinear3(const std::array<std::array<double, 3>, 3>& a, const std::array<double, 3>& b,
                  std::array<double, 3>& x);
bool fitAffine(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, QTransform& affine);
// 400 samples of 4 pairs (seeded alike at every call, so repeatable); the fit over the largest set
// closer than threshold. inlierCount receives that set's size.
bool ransacHomography(const std::vector<QPointF>& src, const std::vector<QPointF>& dst, double threshold,
                      int& inlierCount, QTransform& h);
// 0..1: how much of the rectangle the middle 80 % of the points span, on both axes.
double pointSpread(const std::vector<QPointF>& points, const QRectF& rect);
// Clockwise, with an area above 16 px and below 16 frames, and less than 8 frame widths wide.
bool isPlausibleQuad(const Quad& quad, double width, double height);

}  // namespace kd
