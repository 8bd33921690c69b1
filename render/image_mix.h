#pragma once

// Mixing two frames: a uniform mix and the per-row or per-column weighted blend that wipes are
// drawn with. Results are new premultiplied ARGB32 images of the first image's size; the second
// is stretched smoothly to that size when it differs. None fails; any thread.

#include <QImage>

#include <vector>

namespace kd {

// (first * (256 - k) + second * k) >> 8 per channel with k = round(factor * 256); k <= 0 gives
// first, k >= 256 gives second (both converted). A null first gives a null image; a null second
// counts as a transparent image.
QImage mixImages(const QImage& first, const QImage& second, double factor);

// outgoing and incoming blended with weight W = round(256 * weights[i]) (clamped to 0..256) of
// row y (perColumn false) or column x (perColumn true), i = min(y or x, count - 1). Without
// weights the result is the outgoing picture. Null outgoing gives a null image; a null incoming
// counts as a transparent image.
QImage blendTransitionFrames(const QImage& outgoing, const QImage& incoming,
                             const std::vector<float>& weights, bool perColumn);

}  // namespace kd
