/*
 * Two constant layouts in fractions of the picture, which the viewer canvas scales to its frame
 * rectangle in guide mode 2.
 */
#include "playback/viewer/social_zones.h"

#include "app/core/translation.h"

namespace kd {

const std::vector<SafeZone>& socialSafeZones() {
  static const std::vector<SafeZone> zones{
      {QRectF(0, 0, 1, 0.09), tr("App header")},
      {QRectF(0.84, 0.36, 0.16, 0.44), QStringLiteral("Buttons")},
      {QRectF(0, 0.8, 1, 0.2), tr("Name, caption, sound")},
  };
  return zones;
}

QRectF socialClearArea() { return QRectF(0.06, 0.10, 0.76, 0.68); }

}  // namespace kd
