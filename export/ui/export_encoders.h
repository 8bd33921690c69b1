#pragma once

// Which encoders the export windows see. Normally queryFfmpegInfo of this build, asked afresh at each
// call; tests install a build description of their own, since this machine has every software encoder.
//
// Thread: GUI thread.

#include <functional>

#include "export/ffmpeg_info.h"

namespace kd {

FfmpegInfo exportEncoders();
// Replaces the answer (an empty function restores queryFfmpegInfo).
void setExportEncoders(std::function<FfmpegInfo()> source);

}  // namespace kd
