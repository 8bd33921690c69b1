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

// The frame's matte averaged (halves upward) with the stored mattes of the same size up to radius
// frames before and after it (none below 0); null when the frame has none.
QImage steadiedMatte(MatteStore& store, int frame, int radius);
// Cuts the picture out by the grey matte: grown or shrunk by edgeShift and feathered by edgeSoftness
// on the matte itself (d = matte width / picture width x scale matte pixels a settings unit), scaled
// smoothly to the picture; the rest made transparent, or blurred by blur x scale. Non-finite lengths
// count as 0, the shift reaches at most the matte's longer side, feather and blur at most 512 pixels.
// The picture ends premultiplied ARGB32; nothing happens when either image is null.
void applyCutout(QImage& picture, const QImage& matte, const CutoutSettings& settings, double scale);

// Hands the functions above to the compositor (start-up, GUI thread, before any render).
void installCutoutMatteService();

}  // namespace kd
