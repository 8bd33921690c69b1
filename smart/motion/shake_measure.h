#pragma once

// Measuring the camera shake of a stretch of video: frame to frame, the shift and turn of the
// picture content found by matching 20 x 20 blocks, first on a quarter-size picture for large moves,
// then at the working size (at most 480 x 480) for precision, summed into a camera path.
//
// Runs on the calling thread with a decoder of its own and touches no project data; cancel is
// cooperative through the progress callable, asked every tenth frame.

#include <QImage>
#include <QPointF>
#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "model/frame_rate.h"
#include "smart/motion/stabilize_effect.h"

namespace kd {

// A block's integer top-left corner in the previous frame and where it was found in the current one.
struct PointMatch {
  QPointF source;
  QPointF match;
};

// 20 x 20 pixels, zero mean and unit standard deviation, row by row.
using ShakeBlock = std::array<float, 400>;

// (done, total); false cancels.
using ShakeProgress = std::function<bool(qint64 done, qint64 total)>;

// The block of an 8-bit grayscale image at (x, y); false when it is flat (deviation below 4).
bool shakeBlockTemplate(const QImage& gray, int x, int y, ShakeBlock& block);
// Searches the block around (x0, y0) within radius; false when the window leaves the image, the best
// score is below 0.75 or lies on the window's border.
bool matchShakeBlock(const ShakeBlock& block, const QImage& gray, int x0, int y0, int radius, QPointF& position);
// The displacement most matches agree on (within 1.5 px), leaning to the prior; the others are removed
// from the list. False unless at least 4 remain.
bool consensusShift(std::vector<PointMatch>& matches, QPointF prior, QPointF& result);

// The camera path of path's frames from firstUs to lastUs at rate (30/1 when unusable). Fewer than
// two samples means failure with *error saying why (the decoder's message when the file did not open).
// A frame that cannot be read ends the measurement: the samples so far are kept and *error says where.
std::vector<ShakeSample> measureShake(const QString& path, qint64 firstUs, qint64 lastUs, FrameRate rate,
                                      const ShakeProgress& progress = {}, QString* error = nullptr);

}  // namespace kd
