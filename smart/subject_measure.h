#pragma once

// Where the interesting part of a small picture lies: the point a crop window of a given size should
// be centred on, from motion the camera does not explain, skin colour and strong edges, weighted
// towards the centre. Also the scene-cut test between two pictures. Pure computation on QImages,
// reentrant, any thread; pictures wider than 192 pixels are measured at width 192.

#include <QImage>

#include <utility>
#include <vector>

namespace kd {

struct FramePlanes {
  int width = 0;
  int height = 0;
  std::vector<float> luma;  // 0..255, row-major
  std::vector<float> skin;  // 0..1
};

struct SubjectMeasure {
  double x = 0.5;  // window centre, fraction of the picture width
  double y = 0.5;
  double confidence = 0.0;
};

FramePlanes framePlanes(const QImage& picture);

// False when either picture is null; true for pictures of different sizes (at the analysis width) or a
// mean luma difference above 38.
bool isSceneCut(const QImage& previous, const QImage& current);

// windowWidth and windowHeight: the crop window as fractions of the picture (1 or more: no crop on
// that axis). previous may be null: no motion cue, and the confidence is halved.
SubjectMeasure measureSubject(const QImage& picture, const QImage& previous, double windowWidth, double windowHeight);

// The pieces of the measurement, exposed for their tests.
std::vector<float> halfResolution(const std::vector<float>& luma, int width, int height);
std::vector<float> boxMean3x3(const std::vector<float>& plane, int width, int height);
// Mean |current - previous| of the 8 x 8 block at (bx, by) displaced by (dx, dy); valid with more
// than 31 pixels inside the previous picture.
std::pair<bool, float> blockDifference(const std::vector<float>& current, const std::vector<float>& previous, int width,
                                       int height, int bx, int by, int dx, int dy);
// The best window of `length` values: its mass centre as a fraction of the profile, and its share of
// the total. Ties keep the earlier window; an empty window gives its centre.
std::pair<double, double> bestWindow(const std::vector<double>& profile, int length);

}  // namespace kd
