#include "model/media_item.h"

#include <algorithm>
#include <cmath>

#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/sequence.h"
#include "model/time_base.h"

namespace kd {

qint64 MediaItem::defaultClipLength(const FrameRate& rate) const {
  if (info.type != MediaType::Image && info.durationUs > 0) {
    return std::max<qint64>(1, frameAtMicroseconds(rate, info.durationUs));
  }
  const double seconds = editingDefaultSeconds(EditingDefault::Still);
  // The tiny addition keeps 5 s at 30/1 from landing on 149.99999... frames.
  const double frames = std::floor(static_cast<double>(rate.num) * seconds / rate.den + 0.000000001);
  return std::max<qint64>(1, static_cast<qint64>(frames));
}

bool MediaItem::matchesSequenceShape(const Sequence& sequence) const {
  if (info.width <= 0 || info.height <= 0) return true;
  if (sequence.width <= 0 || sequence.height <= 0) return true;
  const double ratio = (double(info.width) / info.height) / (double(sequence.width) / sequence.height);
  return std::abs(ratio - 1.0) <= 0.02;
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
