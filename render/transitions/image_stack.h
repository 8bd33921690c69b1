#pragma once

// A stack of pictures drawn over a transparent ground in one pass, with the same bytes as drawing
// them one after another with kd::drawImageTransformed (shade 0). Each pixel is built from its
// topmost opaque layer upwards, so the layers an opaque one hides cost nothing: "echo_slide" stacks
// eight full-frame draws whose last two cover most of the frame. Any thread; runs in row bands.

#include <QImage>
#include <QTransform>

#include <vector>

namespace kd {

// One picture of the stack, drawn through transform (source to destination pixel coordinates)
// at opacity 0..1. The picture must outlive the call.
struct StackLayer {
  const QImage* picture = nullptr;
  QTransform transform;
  double opacity = 1.0;
};

// A new transparent premultiplied picture of the size with the layers drawn bottom (first) to top.
// Layers whose transform does more than scale and move are drawn by kd::drawImageTransformed.
QImage drawImageStack(QSize size, const std::vector<StackLayer>& layers);

}  // namespace kd
