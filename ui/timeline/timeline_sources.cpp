/*
 * Moves a playhead that has no player behind it, and finds the loudest stored peak in a stretch of
 * source time.
 */
#include "ui/timeline/timeline_sources.h"

#include <algorithm>

namespace kd {

void ManualTransport::seek(qint64 frame) {
  frame = std::max<qint64>(0, frame);
  if (frame == position_) return;
  position_ = frame;
  Q_EMIT positionChanged(frame);
}

float PeakTable::peakBetween(qint64 startUs, qint64 endUs) const {
  const qint64 n = qint64(peaks_.size());
  if (n == 0) return 0.0f;
  qint64 first = startUs <= -5000 ? 0 : std::min(std::max<qint64>(0, startUs / 5000), n - 1);
  // Rounds up: an end of 12000 us gives 3, so slots 0 to 2 are read.
  qint64 last = std::min(n, (200 * endUs + 999999) / 1000000);
  last = std::max(last, first + 1);
  last = std::min(last, n);
  quint8 peak = 0;
  for (qint64 i = first; i < last; ++i) peak = std::max(peak, peaks_[size_t(i)]);
  return float(peak / 255.0);
}

}  // namespace kd

#include "moc_timeline_sources.cpp"
