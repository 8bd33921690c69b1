#pragma once

// What one Detect Beats job hands back to the window: the media it analysed and its beats, or the
// reason it found none.

#include <QString>
#include <vector>

#include "model/beat_analysis.h"

namespace kd {

struct BeatDetectionResult {
  QString mediaId;
  QString name;  // the media item's name, for messages
  double bpm = 0.0;
  std::vector<qint64> beats;
  int firstDownbeat = 0;
  QString error;  // empty on success
};

}  // namespace kd
