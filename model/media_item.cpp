/*
 * Converts between source times and frame numbers of a media item, chooses the length of a new
 * clip and names media types. Images and items with an unknown rate count as untimed, and both
 * conversions then give 0.
 */
#include "model/media_item.h"

#include <algorithm>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/time_base.h"

namespace kd {

namespace {

// Frames per second of a media item whose frames are timed; 0 for images and unknown rates.
double timedFps(const MediaItem& item) {
  const FrameRate rate = item.info.frameRate;
  if (item.info.type == MediaType::Image || rate.num <= 0 || rate.den <= 0) return 0.0;
  return static_cast<double>(rate.num) / rate.den;
}

}  // namespace

int MediaItem::sourceFrameAt(qint64 timeUs) const {
  const double fps = timedFps(*this);
  if (fps <= 0.0) return 0;
  // The small addition makes up for times rounded to whole microseconds: at 30/1 frame 1 starts at
  // 33333 us, which gives 0.99999 and would otherwise floor to 0.
  const double frame = std::floor(fps * static_cast<double>(timeUs) / 1e6 + 0.001);
  // Clamped while still a double, because casting a value outside int's range is undefined.
  return static_cast<int>(std::clamp(frame, 0.0, 2147483647.0));
}

qint64 MediaItem::sourceFrameTime(int frame) const {
  const double fps = timedFps(*this);
  if (fps <= 0.0) return 0;
  return static_cast<qint64>(std::llround(static_cast<double>(frame) * 1e6 / fps));
}

qint64 MediaItem::defaultClipLength(const FrameRate& rate) const {
  if (info.type != MediaType::Image && info.durationUs > 0) {
    return std::max<qint64>(1, frameAtMicroseconds(rate, info.durationUs));
  }
  const double seconds = editingDefaultSeconds(EditingDefault::Still);
  // The tiny addition keeps 5 s at 30/1 from landing on 149.99999... frames.
  const double frames = std::floor(static_cast<double>(rate.num) * seconds / rate.den + 0.000000001);
  return std::max<qint64>(1, static_cast<qint64>(frames));
}

QString mediaTypeLabel(int type) {
  switch (type) {
    case 0:
      return tr("Video");
    case 1:
      return tr("Audio");
    case 2:
      return tr("Image");
    default:
      return QString();
  }
}

}  // namespace kd
