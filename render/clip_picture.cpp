#include "render/clip_picture.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/image_scaling.h"
#include "media/video_decoder.h"
#include "model/clip.h"
#include "model/keyframes.h"
#include "model/project.h"
#include "render/clip_geometry.h"
#include "render/clip_masks.h"
#include "render/decoder_pool.h"
#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_problems.h"
#include "render/effect_values.h"
#include "render/effects/frame_blends.h"
#include "render/equirectangular_view.h"
#include "render/frame_compositor.h"
#include "render/point_operations.h"
#include "render/render_context.h"
#include "render/render_options.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"
#include "model/multicam/multicam_angles.h"

namespace kd {

namespace {

constexpr int kMaxNestedDepth = 15;
constexpr int kMaxNestedWidth = 4096;
// Bounds on sizes derived from clip scales, so a damaged project never asks for absurd buffers.
constexpr int kMaxSide = 16384;

const QString kDropShadow = QStringLiteral("drop_shadow");
const QString kCornerPin = QStringLiteral("corner_pin");
const QString kBlurFill = QStringLiteral("blur_fill");
const QString kMovementBlur = QStringLiteral("movement_blur");

int boundedSide(double value, int minimum) {
  if (!std::isfinite(value)) return minimum;
  return int(std::clamp(std::round(value), double(minimum), double(kMaxSide)));
}

bool hasEnabledEffect(const Clip& clip, const QString& type) {
  return std::any_of(clip.effects.begin(), clip.effects.end(),
                     [&](const EffectInstance& e) { return e.enabled && e.type == type; });
}

double framesPerSecond(const FrameRate& rate) {
  return rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 30.0;
}

// What the media branch hands on to the shared steps after the source is made.
struct MediaState {
  QSize wanted;           // pixels the whole picture needs at its size on the canvas
  QPointF wantedPerUnit;  // the same per canvas unit, which still holds once the picture is cropped
  bool finalStepArmed = false;
  const EffectInstance* view360 = nullptr;
};

ClipPicture offlineCard(const MediaItem& media, const QSizeF& pictureSize, double scale,
                        QStringList* problems) {
  ClipPicture picture;
  picture.rect =
      QRectF(-pictureSize.width() / 2, -pictureSize.height() / 2, pictureSize.width(), pictureSize.height());
  const int width = std::max(16, boundedSide(pictureSize.width() * scale, 1));
  const int height = std::max(9, boundedSide(pictureSize.height() * scale, 1));
  QImage card(width, height, QImage::Format_ARGB32_Premultiplied);
  card.fill(QColor(90, 31, 31));
  QPainter painter(&card);
  painter.setPen(QColor(240, 208, 208));
  QFont font = painter.font();
  font.setPixelSize(height > 125 ? height / 14 : 8);
  font.setWeight(QFont::Bold);
  painter.setFont(font);
  painter.drawText(card.rect(), Qt::AlignCenter, tr("MEDIA OFFLINE\n%1").arg(media.name));
  painter.end();
  picture.image = card;
  picture.scale = scale;
  picture.visible = true;
  if (problems) problems->push_back(tr("Project media is missing: %1").arg(media.path));
  return picture;
}

// The rectangle of pixels whose alpha is not 0; empty when there is none.
QRect opaqueBounds(const QImage& image) {
  const int w = image.width(), h = image.height();
  const auto rowHasPixels = [&](int y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (row[x] >> 24) return true;
    }
    return false;
  };
  int top = 0;
  while (top < h && !rowHasPixels(top)) ++top;
  if (top == h) return QRect();
  int bottom = h - 1;
  while (bottom > top && !rowHasPixels(bottom)) --bottom;
  int left = w, right = -1;
  for (int y = top; y <= bottom; ++y) {
    const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
    for (int x = 0; x < left; ++x) {
      if (row[x] >> 24) {
        left = x;
        break;
      }
    }
    for (int x = w - 1; x > right; --x) {
      if (row[x] >> 24) {
        right = x;
        break;
      }
    }
  }
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Corner pin, blurred cover and movement blur draw from the whole picture (its corners, all of it,
// and whatever the motion brings into view), so cropping it would change what they show.
bool drawsFromWholePicture(const Clip& clip) {
  return hasEnabledEffect(clip, kCornerPin) || hasEnabledEffect(clip, kBlurFill) ||
         hasEnabledEffect(clip, kMovementBlur);
}

// Keeps the part of the picture inside `area` (image pixels); the rectangle follows, the scale stays.
// An empty area leaves a null image.
void cropPicture(ClipPicture& picture, const QRect& area) {
  if (area.isEmpty()) {
    picture.image = QImage();
    return;
  }
  const double s = picture.scale;
  picture.image = picture.image.copy(area);
  picture.rect = QRectF(picture.rect.x() + area.left() / s, picture.rect.y() + area.top() / s,
                        area.width() / s, area.height() / s);
}

// At full quality a small source is cropped to what can reach the canvas and upscaled once with a
// sharp filter instead of being magnified by the canvas painter.
void finalPictureStep(ClipPicture& picture, const Clip& clip, const Transform& t, const Sequence& sequence,
                      const QPointF& wantedPerUnit, double outputScale) {
  QImage& image = picture.image;
  if (image.isNull() || image.width() >= std::lround(picture.rect.width() * wantedPerUnit.x())) return;
  if (!drawsFromWholePicture(clip)) {
    QRect crop = opaqueBounds(image);
    if (crop.isEmpty()) {
      image = QImage();
      return;
    }
    if (!hasEnabledEffect(clip, kDropShadow) && t.rotation == 0 && t.scaleX != 0 && t.scaleY != 0) {
      const double W = sequence.width, H = sequence.height;
      const double sx = t.scaleX * (t.flipH ? -1 : 1), sy = t.scaleY * (t.flipV ? -1 : 1);
      const auto toPictureX = [&](double edge) {
        return ((edge - W / 2) - t.positionX - t.anchorX) / sx + t.anchorX;
      };
      const auto toPictureY = [&](double edge) {
        return ((edge - H / 2) - t.positionY - t.anchorY) / sy + t.anchorY;
      };
      const double x0 = std::min(toPictureX(0), toPictureX(W)), x1 = std::max(toPictureX(0), toPictureX(W));
      const double y0 = std::min(toPictureY(0), toPictureY(H)), y1 = std::max(toPictureY(0), toPictureY(H));
      const double s = picture.scale;
      const auto edge = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
      const QRect visible(QPoint(edge(std::floor((x0 - picture.rect.x()) * s) - 1),
                                 edge(std::floor((y0 - picture.rect.y()) * s) - 1)),
                          QPoint(edge(std::ceil((x1 - picture.rect.x()) * s) + 1),
                                 edge(std::ceil((y1 - picture.rect.y()) * s) + 1)));
      crop &= visible;
    }
    if (crop.isEmpty()) {
      image = QImage();
      return;
    }
    if (crop != image.rect()) cropPicture(picture, crop);
  }
  // The crop's share of the wanted size (what the canvas painter would otherwise magnify).
  double newWidth = std::lround(picture.rect.width() * wantedPerUnit.x());
  double newHeight = std::lround(picture.rect.height() * wantedPerUnit.y());
  if (newWidth >= 1.05 * image.width() && newHeight >= 1.05 * image.height()) {
    const double limit = 4.0 * (sequence.width * outputScale) * (sequence.height * outputScale);
    if (newWidth * newHeight > limit) {
      const double f = std::sqrt(limit / (newWidth * newHeight));
      newWidth = std::round(newWidth * f);
      newHeight = std::round(newHeight * f);
    }
    if (image.width() < newWidth && image.height() < newHeight) {
      const QImage sharp = scaleImageSharp(image, QSize(int(newWidth), int(newHeight)));
      if (!sharp.isNull()) image = sharp;
    }
  }
  if (picture.rect.width() > 0) picture.scale = image.width() / picture.rect.width();
}

// The gain-map pass: grey = the source's highlight gain (0 without one), alpha = the coverage.
QImage gainMapPicture(const QImage& image, const QImage& gainReference) {
  QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
  const bool haveGain = !gainReference.isNull() && gainReference.size() == image.size();
  for (int y = 0; y < image.height(); ++y) {
    const auto* in = reinterpret_cast<const quint32*>(image.constScanLine(y));
    const auto* gain = haveGain ? reinterpret_cast<const quint32*>(gainReference.constScanLine(y)) : nullptr;
    auto* out = reinterpret_cast<quint32*>(result.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 alpha = in[x] >> 24;
      quint32 v = 0;
      if (gain && (gain[x] >> 24) != 0) {
        const quint32 g = gain[x];
        const quint32 c = std::min<quint32>(255, ((g >> 16) & 0xff) * 255 / (g >> 24));
        v = c * alpha / 255;
      }
      out[x] = (alpha << 24) | (v << 16) | (v << 8) | v;
    }
  }
  return result;
}

// Titles and elements lower their raster scale for very large pictures: report the scale they drew at.
double drawnScale(const ClipPicture& picture, double asked) {
  if (picture.rect.width() <= 0 || picture.image.isNull()) return asked;
  const double drawn = picture.image.width() / picture.rect.width();
  return drawn < 0.99 * asked ? drawn : asked;
}

}  // namespace

ClipPicture renderClipPicture(RenderContext& context, const Project& project, const Sequence& sequence,
                              const Clip& clip, qint64 frame, double scale, const DecoderSlot& slot,
                              int quality, QStringList* problems, const RenderOptions& options, int depth) {
  ClipPicture result;
  QImage gainReference;
  if (clip.kind == ClipKind::Adjustment) return result;

  const double W = sequence.width, H = sequence.height;
  const double fps = framesPerSecond(sequence.frameRate);
  const double animationFrame = clip.animationFrame(double(frame));
  const Transform T = clip.transformAt(double(frame));
  double detail = scale * std::max(std::abs(T.scaleX), std::abs(T.scaleY));
  if (!std::isfinite(detail)) detail = scale;
  MediaState media;

  switch (clip.kind) {
    case ClipKind::Element: {
      const double d = std::clamp(detail, 0.05, 4.0);
      // The exit fade needs the clip's own unlooped clock beside the (possibly repeating) animation's.
      result.image = renderElement(clip, sequence, d, animationFrame / fps, double(frame - clip.start) / fps);
      if (result.image.isNull()) return ClipPicture();
      result.rect = elementBounds(clip, sequence);
      result.scale = drawnScale(result, d);
      break;
    }
    case ClipKind::Compound: {
      const Sequence* found = sequence.findCompoundConst(clip.compound);
      if (!found || depth > kMaxNestedDepth) return ClipPicture();
      Sequence angle;
      const Sequence* inner = found;
      if (found->multicam) {
        angle = multicamAngleSequence(*found, clip.angle, -1);
        inner = &angle;
      }
      result.rect = QRectF(-W / 2, -H / 2, W, H);
      QSize size(boundedSide(W * detail, 0), std::max(2, boundedSide(H * detail, 0)));
      if (size.width() < 2) {
        size.setWidth(2);
      } else if (size.width() > kMaxNestedWidth) {
        size = size.scaled(kMaxNestedWidth, kMaxNestedWidth, Qt::KeepAspectRatio);
      }
      const qint64 innerFrame = sequence.frameAtSourceIn(clip) + (frame - clip.start);
      RenderOptions nested = options;
      nested.gainMap = false;
      result.image = renderSequence(context, project, *inner, innerFrame, size, quality, problems, nested,
                                    slot, depth + 1, true);
      if (options.gainMap) {
        gainReference = renderSequence(context, project, *inner, innerFrame, size, quality, nullptr, options,
                                       slot, depth + 1, true);
      }
      result.scale = result.image.width() / W;
      break;
    }
    case ClipKind::Text: {
      const double reveal = evaluateAnimatedValue(clip.keyframes, param::TextReveal, 1.0, animationFrame);
      const double fontSize =
          evaluateAnimatedValue(clip.keyframes, param::TextFontSize, clip.text.fontSize, animationFrame);
      const double d = std::clamp(detail, 0.05, 4.0);
      const double length = clip.animationRepeat >= 1 ? double(clip.animationRepeat) : double(clip.duration);
      TitleImage title = renderTitle(clip.text, reveal, d, fontSize, animationFrame / fps, length / fps);
      result.image = std::move(title.image);
      result.rect = title.rect;
      result.scale = drawnScale(result, d);
      break;
    }
    default: {
      const MediaItem* item = project.findMedia(clip.mediaId);
      if (!item) return ClipPicture();
      const QSizeF mediaSize = item->info.width >= 1 && item->info.height >= 1
                                   ? QSizeF(item->info.width, item->info.height)
                                   : QSizeF(W, H);
      media.view360 = enabledView360Effect(clip);
      const QSizeF pictureSize =
          media.view360 ? QSizeF(W, H) : mediaSize.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
      const double pw = pictureSize.width(), ph = pictureSize.height();
      result.rect = QRectF(-pw / 2, -ph / 2, pw, ph);
      if (item->missing) return offlineCard(*item, pictureSize, scale, problems);

      const MediaItem source = mediaForDecoding(*item, options);
      QString error;
      const std::shared_ptr<VideoDecoder> decoder =
          context.decoderPool() ? context.decoderPool()->videoDecoder(source, slot, &error) : nullptr;
      if (!decoder) {
        if (problems && !error.isEmpty()) problems->push_back(error);
        return ClipPicture();
      }
      media.wanted = QSize(boundedSide(pw * detail, 2), boundedSide(ph * detail, 2));
      media.wantedPerUnit = QPointF(media.wanted.width() / pw, media.wanted.height() / ph);
      QSize decodeSize = media.wanted;
      EffectValues viewValues;
      if (media.view360) {
        viewValues = effectValuesAt(effectCatalogue(), clip, *media.view360, animationFrame);
        double w360 = double(media.wanted.width()) * 360.0;
        const auto fov = viewValues.numbers.find(QStringLiteral("fov"));
        if (fov != viewValues.numbers.end() && fov->second >= 1) w360 /= std::min(fov->second, 179.0);
        const int side = boundedSide(std::ceil(w360), 2);
        decodeSize = QSize(side, side / 2);
      }
      const QSize frameSize = decoder->frameSize();
      const QSize maximum(std::min(frameSize.width(), decodeSize.width()),
                          std::min(frameSize.height(), decodeSize.height()));
      const qint64 sourceTime = clip.sourceTimeAt(frame, sequence.frameRate);
      decoder->setKeepGainMap(options.gainMap);

      QImage decoded;
      const FrameRate& mediaRate = item->info.frameRate;
      if (mediaRate.num > 0 && mediaRate.den > 0 && clip.slowMotion != SlowMotion::Off && !media.view360 &&
          clip.speed > 0) {
        const double frameDuration = 1e6 * mediaRate.den / mediaRate.num;
        const double p = clip.sourceTimeAtExact(double(frame), sequence.frameRate) / frameDuration;
        const double i = std::floor(p + 0.000001);
        const double f = p - i;
        if (f > 0.04 && f < 0.96) {
          if (const std::shared_ptr<VideoDecoder> second =
                  context.decoderPool()->videoDecoder(source, slot.partner())) {
            const QImage a = decoder->frameAtTime(qint64((i + 0.5) * frameDuration), maximum, quality);
            const QImage b = second->frameAtTime(qint64((i + 1.5) * frameDuration), maximum, quality);
            if (!a.isNull() && !b.isNull() && a.size() == b.size()) {
              decoded =
                  clip.slowMotion == SlowMotion::Blend ? blendFramesPlain(a, b, f) : morphBlend(a, b, f);
            }
          }
        }
      }
      if (decoded.isNull()) decoded = decoder->frameAtTime(sourceTime, maximum, quality);
      if (decoded.isNull()) {
        if (problems && !decoder->errorText().isEmpty()) problems->push_back(decoder->errorText());
        return ClipPicture();
      }
      if (options.gainMap && !media.view360) {
        QImage gain = decoder->gainMap();
        if (!gain.isNull() && gain.size() == decoded.size()) gainReference = toPremultipliedArgb(gain);
      }
      if (media.view360) {
        result.image = equirectangularView(decoded, media.wanted, viewValues.number(QStringLiteral("turn")),
                                           viewValues.number(QStringLiteral("tilt")),
                                           viewValues.number(QStringLiteral("roll")),
                                           viewValues.number(QStringLiteral("fov")));
      } else {
        result.image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
      }
      media.finalStepArmed = quality == 1 && !media.view360;
      result.scale = result.image.width() / pw;
      if (clip.cutout.enabled) {
        applyClipCutout(result.image, clip.cutout, *item, sourceTime, options, problems, result.scale);
      }
      break;
    }
  }
  result.visible = true;
  if (result.image.isNull()) return result;
  toPremultipliedArgb(result.image);

  // The effect stack, with the context as this clip fills it.
  const EffectCatalogue& catalogue = effectCatalogue();
  EffectContext effectContext;
  effectContext.scale = result.scale;
  effectContext.frameRate = sequence.frameRate;
  const bool isMedia =
      clip.kind != ClipKind::Text && clip.kind != ClipKind::Element && clip.kind != ClipKind::Compound;
  if (!(clip.speed > 0)) {
    effectContext.sourceTimeUs = double(clip.sourceInUs);
  } else if (isMedia) {
    effectContext.sourceTimeUs = clip.sourceTimeAtExact(double(frame), sequence.frameRate);
  }
  for (const EffectInstance& instance : clip.effects) {
    if (!instance.enabled) continue;
    const EffectDefinition* definition = findEffect(catalogue, instance.type);
    if (!definition) {
      if (problems) {
        problems->push_back(
            tr("Effect \"%1\" on clip \"%2\" is not available (missing plugin?). It is skipped.")
                .arg(instance.type, clip.name));
      }
      continue;
    }
    if (definition->drawnByCompositor || !definition->apply || &instance == media.view360) continue;
    const EffectValues values = effectValuesAt(catalogue, clip, instance, animationFrame);
    effectContext.time = clip.effectFrame(instance, double(frame));
    const EffectProblemScope problemScope(problems);
    definition->apply(result.image, values, effectContext);
    if (!gainReference.isNull() && movesPixels(*definition)) {
      rebuildGainAfterEffect(gainReference,
                             [&](QImage& image) { definition->apply(image, values, effectContext); });
    }
  }
  toPremultipliedArgb(result.image);

  if (!clip.masks.empty()) {
    QRect covered;
    QImage matte = clipMaskImage(clip, result.image.size(), result.scale, animationFrame, &covered);
    if (!matte.isNull()) {
      // What the masks leave out is transparent: drop it before the matte is applied and the layer
      // drawn, unless an effect draws from the whole picture.
      if (covered != result.image.rect() && !drawsFromWholePicture(clip)) {
        cropPicture(result, covered);
        if (!gainReference.isNull()) gainReference = gainReference.copy(covered);
        matte = matte.copy(covered);
      }
      if (!result.image.isNull()) applyAlphaMatte(result.image, matte);
    }
  }
  if (options.gainMap) result.image = gainMapPicture(result.image, gainReference);
  if (media.finalStepArmed) finalPictureStep(result, clip, T, sequence, media.wantedPerUnit, scale);
  return result;
}

}  // namespace kd
