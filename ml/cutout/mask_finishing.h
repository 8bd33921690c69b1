#pragma once

// From the mask decoder's 1024 x 1024 logits to a frame-sized grey matte: resampled and turned into
// grey levels, the parts under the positive clicks kept and everything but a thin band along the edge
// made solid, and the soft band refined against the frame's colours (a guided filter that visits only
// the 64 x 64 tiles holding soft pixels).
//
// Thread: any; works on its arguments only.

#include <QImage>
#include <QSize>

#include "ml/cutout/object_model.h"

namespace kd {

// Writes width x height grey levels: the bilinearly resampled logit x as 255 x sigmoid(2x), 255 from
// 3.2 up and 0 from -3.2 down.
void logitsToMatte(const float* logits, int width, int height, uchar* destination, qsizetype bytesPerLine);
// Keeps the foreground (>= 128) components under positive points (all when none lies on one) and makes
// every pixel farther than the band reach from the kept map's edge 0 or 255; inside the band kept
// pixels stay at least 128 and removed ones at most 127.
QImage cleanMatte(const QImage& matte, const ObjectPrompt& prompt);
// Refines the soft pixels (1..254) against the guide; 0 and 255 stay. Unchanged below 4 x 4 or without
// a guide.
QImage refineMatteEdges(const QImage& matte, const QImage& guide);
// The whole chain on a decoder answer: a matte of the image's size (each side at least 2), all 0 when
// the object score is 0 or less.
QImage finishMatte(const MaskDecoderResult& decoded, const ObjectPrompt& prompt, const QImage& image);

// The band's reach in chamfer units (3 a straight step, 4 a diagonal one): 6, or min side / 270 x 3
// above 809 pixels.
int matteBandReach(QSize size);
// The guided filter's radius: 2, or min side / 4 / 55 above 659 pixels.
int matteRefineRadius(QSize size);

}  // namespace kd
