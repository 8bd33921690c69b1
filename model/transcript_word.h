#pragma once

// One recognised word of a media item's transcript.

#include <QString>

namespace kd {

struct TranscriptWord {
  QString text;
  qint64 startUs = 0;  // source microseconds
  qint64 endUs = 0;
  double certainty = 1.0;  // 1.0 = sure

  bool operator==(const TranscriptWord&) const = default;
};

}  // namespace kd
