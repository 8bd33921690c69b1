// The cut-out job service (no jobs yet) and the facts of a clip's cut-out.

#include "ml/cutout/cutout_jobs.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/media_item.h"
#include "model/sequence.h"

namespace kd {

CutoutJobs::CutoutJobs(QObject* parent) : QObject(parent) {}

CutoutJobs::~CutoutJobs() = default;

bool CutoutJobs::isBusyWith(const MediaItem&) const { return false; }

bool CutoutJobs::objectModelReady(const CutoutSettings&) const { return false; }

bool cutoutSupported() { return true; }

std::pair<int, int> clipSourceFrameRange(const Sequence& sequence, const Clip& clip, const MediaItem& media) {
  if (clip.duration <= 0) return {0, 0};
  const FrameRate mediaRate = media.info.frameRate;
  const bool timed = media.info.type != MediaType::Image && mediaRate.num > 0 && mediaRate.den > 0;
  const double fps = timed ? static_cast<double>(mediaRate.num) / mediaRate.den : 0.0;
  qint64 first = std::numeric_limits<qint64>::max();
  qint64 last = std::numeric_limits<qint64>::min();
  for (qint64 f = clip.start; f < clip.end(); ++f) {
    qint64 n = 0;
    if (timed) {
      const double us = static_cast<double>(clip.sourceTimeAt(f, sequence.frameRate));
      n = static_cast<qint64>(std::floor(us * fps / 1e6 + 0.001));
    }
    first = std::min(first, n);
    last = std::max(last, n);
  }
  const qint64 mediaLast =
      timed ? std::max<qint64>(0, static_cast<qint64>(std::floor(media.info.durationUs * fps / 1e6)) - 1) : 0;
  last = std::min(last, mediaLast);
  first = std::min(first, last);
  return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace kd
