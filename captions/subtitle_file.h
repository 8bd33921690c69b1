#pragma once

// Subtitle files written beside an export: SubRip (.srt) or WebVTT (.vtt). Any thread.

#include <QString>

#include <vector>

#include "model/frame_rate.h"
#include "model/subtitle_track.h"

namespace kd {

// Writes WebVTT when the path's suffix is "vtt" (any case), else SubRip, as UTF-8 through a save file,
// items timed in frames of `rate` from the file's start. False with "Kadrelino could not write %1: %2".
bool writeSubtitleFile(const QString& path, const std::vector<SubtitleItem>& items, const FrameRate& rate,
                       QString* error);

}  // namespace kd
