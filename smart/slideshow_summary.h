#pragma once

// The Create Slideshow dialog's live summary line and its seconds-to-frames rule, without widgets.

#include <QString>

#include "model/frame_rate.h"

namespace kd {

struct SlideshowSummaryInput {
  int photos = 0;
  double photoSeconds = 5.0;  // the "Each photo" value
  double songSeconds = 0.0;   // 0 without a song
  bool hasSong = false;
  bool fitting = false;       // spread over the song
  int mode = 1;               // 0 plain cuts, 1 one transition, 2 several taking turns
  int chosen = 0;             // transitions chosen
  int photosPerTransition = 1;
};

// "12 photos, 5.0 s each: 1:00 in all." and its added sentences; empty without photos.
QString slideshowSummary(const SlideshowSummaryInput& input);
// "m:ss", the minutes not limited to 59.
QString minutesAndSeconds(double seconds);
// llround(seconds x rate), at least 1.
qint64 slideshowFrames(double seconds, const FrameRate& rate);

}  // namespace kd
