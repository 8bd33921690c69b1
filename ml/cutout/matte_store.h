#pragma once

// Cut-out mattes of clips: the per-clip matte store, smoothing over neighbouring frames, computing
// a frame's matte and cutting a picture out by it. The compositor reaches these through the service
// table of render/cutout_mattes.h, which installCutoutMatteService fills at start-up.
//
// The stores are matte files (matte_file.h, cutout_keys.h); a missing frame is worked out on the spot
// by the cut-out runs (cutout_runs.h) when the compositor asks for it.
//
// Threads: any; the functions work on their arguments and the stores lock themselves.

#include <QImage>
#include <QString>

#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/matte_file.h"

namespace kd {

struct CutoutSettings;
struct MediaItem;

// The frame's matte averaged (rounded) with the stored mattes of the same size up to radius frames
// before and after it; null when the frame has none.
QImage readSmoothedMatte(MatteStore& store, int frame, int radius);
// Cuts the picture out by the grey matte scaled smoothly to its size (edge softness in canvas units
// times pictureScale); with a blurred background the background is blurred instead of removed.
// Nothing when either image is null.
void applyCutoutMatte(QImage& picture, const QImage& matte, const CutoutSettings& settings,
                      double pictureScale);

// Hands the functions above to the compositor (start-up, GUI thread, before any render).
void installCutoutMatteService();

}  // namespace kd
