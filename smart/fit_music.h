#pragma once

// Making a music clip end where the picture ends: whole bars taken out of its middle when its beats
// are known (it keeps its own ending), else cut with a fade-out, or repeated when it is too short.
// Model code on an edit's working copy.

#include <QString>

#include "model/media_item.h"
#include "model/sequence.h"

namespace kd::ops {

enum class FitMusicOutcome : int { Failed = 0, BarsTakenOut = 1, FadedOut = 2, Repeated = 3 };

// Fits the music clip (on an audio track, unlinked) to end at pictureEnd; `media` is its media item.
// Returns a FitMusicOutcome as int; Failed with the reason in *error leaves the sequence unchanged.
int fitMusicToPicture(Sequence& sequence, const QString& clipId, qint64 pictureEnd, const MediaItem& media,
                      QString* error);

}  // namespace kd::ops
