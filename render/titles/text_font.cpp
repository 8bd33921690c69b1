/*
 * Builds the font for text and answers whether a family can be used, with an empty family standing
 * for the system's general font in both.
 */
#include "render/titles/text_font.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kd {

QString fontFamilyOrDefault(const QString& family) {
  return family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont).family() : family;
}

bool isFontAvailable(const QString& family) {
  if (family.isEmpty()) return true;
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QFont makeTextFont(const QString& family, int weight, bool italic, double pixelSize) {
  QFont font(fontFamilyOrDefault(family), -1, -1, false);
  // Clamping comes before the conversion to int, which a huge value would overflow. NaN and
  // infinity become 0, and like 0.4, which rounds to 0, they end as 1 pixel.
  const double rounded = std::isfinite(pixelSize) ? std::round(std::clamp(pixelSize, -1e6, 1e6)) : 0.0;
  font.setPixelSize(rounded <= 0 ? 1 : int(rounded));
  font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
  font.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace kd
