/*
 * Turns a pane's style and crop fractions into effects on a clip, and supplies the sizes, scale
 * and icon pixmaps that go with them. Crop and border work alike: an existing effect of the type
 * is reused, one is added if needed, its keyframes go and static values are written, or it is
 * removed when nothing is asked for. Repeating such a call with the same input therefore leaves
 * the same result. The shadow is only ever added.
 */
#include "smart/layouts/layout_blocks.h"

#include <QPainter>

#include <algorithm>

#include "model/clip.h"
#include "model/media_item.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"

namespace kd {

namespace {

const QString kCrop = QStringLiteral("crop");
const QString kBorder = QStringLiteral("border");
const QString kDropShadow = QStringLiteral("drop_shadow");

// The instance's values become static: its keyframe tracks go.
void dropInstanceKeys(Clip& clip, const QString& instanceId) {
  // The closing dot matters: without it, the prefix for id 1 would also match the tracks of id 12.
  eraseKeyframesWithPrefix(clip.keyframes, QStringLiteral("fx.%1.").arg(instanceId));
}

}  // namespace

LayoutEffectDefaults::LayoutEffectDefaults()
    : cropDefaults(defaultEffectValues(effectCatalogue(), kCrop)),
      borderDefaults(defaultEffectValues(effectCatalogue(), kBorder)),
      dropShadowDefaults(defaultEffectValues(effectCatalogue(), kDropShadow)) {}

MediaSizeLookup mediaSizeLookup(const std::vector<MediaItem>& media) {
  std::vector<std::pair<QString, QSizeF>> sizes;
  sizes.reserve(media.size());
  for (const MediaItem& item : media) sizes.emplace_back(item.id, QSizeF(item.info.width, item.info.height));
  // The function owns its list of sizes, so it stays valid after the media vector changes or goes
  // away.
  return [sizes = std::move(sizes)](const QString& mediaId) {
    for (const auto& [id, size] : sizes)
      if (id == mediaId) return size;
    return QSizeF(-1, -1);
  };
}

// Both 1920 x 1080 and 1080 x 1920 give 1; 320 x 180 would give 0.17 and is raised to 0.25.
double layoutPictureScale(double width, double height) { return std::max(std::min(width, height) / 1080.0, 0.25); }

void applyPaneCrop(Clip& clip, const std::map<QString, double>& cropDefaults, double left, double right, double top,
                   double bottom) {
  EffectInstance* crop = clip.findEffectOfType(kCrop);
  if (left <= 0 && right <= 0 && top <= 0 && bottom <= 0) {
    // The id is copied because the instance that holds it is about to be removed.
    if (crop) (void)clip.removeEffect(QString(crop->id));
    return;
  }
  if (!crop) {
    const QString id = clip.addEffect(kCrop, cropDefaults);
    // The crop acts before every other effect of the clip.
    std::rotate(clip.effects.begin(), clip.effects.end() - 1, clip.effects.end());
    // Looked up after the rotation, which moves the effects to other places in the list.
    crop = clip.findEffect(id);
  }
  dropInstanceKeys(clip, crop->id);
  crop->enabled = true;
  crop->params[QStringLiteral("left")] = left;
  crop->params[QStringLiteral("right")] = right;
  crop->params[QStringLiteral("top")] = top;
  crop->params[QStringLiteral("bottom")] = bottom;
  crop->params[QStringLiteral("feather")] = 0;
}

void applyPaneBorder(Clip& clip, const PaneStyle& style, const std::map<QString, double>& borderDefaults,
                     double scale) {
  EffectInstance* border = clip.findEffectOfType(kBorder);
  if (style.cornerRadius <= 0 && style.borderWidth <= 0) {
    if (border) (void)clip.removeEffect(QString(border->id));
    return;
  }
  if (!border) border = clip.findEffect(clip.addEffect(kBorder, borderDefaults));
  dropInstanceKeys(clip, border->id);
  border->enabled = true;
  border->params[QStringLiteral("radius")] = std::clamp(style.cornerRadius, 0.0, 0.5);
  // The effect measures in the clip's own pixels, before its scale.
  border->params[QStringLiteral("width")] = std::max(style.borderWidth, 0.0) / std::max(scale, 0.05);
  border->params[QStringLiteral("color")] = style.borderColor;
}

void applyPaneShadow(Clip& clip, const PaneStyle& style, const std::map<QString, double>& dropShadowDefaults) {
  // A shadow that is already there keeps its own settings.
  if (style.shadow && !clip.findEffectOfType(kDropShadow)) (void)clip.addEffect(kDropShadow, dropShadowDefaults);
}

QPixmap layoutIconCanvas(const QSize& logicalSize) {
  // Twice the logical size in real pixels: 100 x 60 becomes 200 x 120. With the ratio set,
  // painting still uses logical coordinates.
  QPixmap pixmap(qRound(2.0 * logicalSize.width()), qRound(2.0 * logicalSize.height()));
  pixmap.setDevicePixelRatio(2.0);
  // A new QPixmap holds undefined content until it is filled.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QIcon layoutIconFromPixmap(const QPixmap& pixmap) {
  QPixmap disabled(pixmap.size());
  disabled.setDevicePixelRatio(pixmap.devicePixelRatio());
  disabled.fill(Qt::transparent);
  {
    QPainter painter(&disabled);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, pixmap);
  }
  QIcon icon(pixmap);
  icon.addPixmap(disabled, QIcon::Disabled, QIcon::Off);
  return icon;
}

}  // namespace kd
