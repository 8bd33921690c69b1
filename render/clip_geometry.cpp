/*
 * Works out where a clip's picture lands on the canvas and carries out small per-clip picture
 * steps for the render passes. One template composes the placement, so the matrix, the painter and
 * the outline all follow the same order of steps. The gain helpers run an effect on a reference
 * picture and on a black twin, then subtract one from the other. The cut-out step turns a source
 * time into a frame number, computes a matte if allowed, then reads and applies it.
 */
#include "render/clip_geometry.h"

#include <QPainter>
#include <QSizeF>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/clip.h"
#include "model/keyframes.h"
#include "model/project.h"
#include "render/cutout_mattes.h"
#include "render/point_operations.h"
#include "render/render_options.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {

namespace {

// Steps 2 to 5 of the clip matrix, composed onto any object with QTransform's or QPainter's calls.
template <typename Target>
void composeClipSteps(Target& target, const Sequence& sequence, const Transform& t) {
  // Later calls act on a point first, so the order here is the reverse of what a point goes
  // through. On a 1920 x 1080 canvas with anchor (100, 0), scale 2 and no position, picture point
  // (100, 0) becomes (0, 0), stays there when scaled and lands at (1060, 540), the same spot as at
  // scale 1.
  target.translate(sequence.width / 2.0 + t.positionX + t.anchorX,
                   sequence.height / 2.0 + t.positionY + t.anchorY);
  target.rotate(t.rotation);
  // A flip is a negative scale. It happens while the anchor sits at the origin, so the picture
  // mirrors about its anchor and not about its centre.
  target.scale(t.flipH ? -t.scaleX : t.scaleX, t.flipV ? -t.scaleY : t.scaleY);
  target.translate(-t.anchorX, -t.anchorY);
}

const QString kView360 = QStringLiteral("view360");

}  // namespace

QTransform clipTransformMatrix(const Sequence& sequence, const Transform& transform, double outputScale) {
  QTransform matrix;
  matrix.scale(outputScale, outputScale);
  composeClipSteps(matrix, sequence, transform);
  return matrix;
}

void applyClipTransform(QPainter& painter, double outputScale, const Sequence& sequence,
                        const Transform& transform) {
  painter.scale(outputScale, outputScale);
  composeClipSteps(painter, sequence, transform);
}

QPolygonF clipOutline(const Project& project, const Clip& clip, qint64 frame) {
  return clipOutline(project, project.sequence, clip, frame);
}

QPolygonF clipOutline(const Project& project, const Sequence& sequence, const Clip& clip, qint64 frame) {
  const double W = sequence.width;
  const double H = sequence.height;
  QRectF rect;
  switch (clip.kind) {
    case ClipKind::Adjustment:
      return {};
    case ClipKind::Element:
      rect = elementBounds(clip, sequence);
      // The negated comparisons also reject NaN sizes, which a plain <= 0 test would let through.
      if (!(rect.width() > 0) || !(rect.height() > 0)) return {};
      break;
    case ClipKind::Text: {
      const double fontSize = evaluateAnimatedValue(clip.keyframes, param::TextFontSize, clip.text.fontSize,
                                                    clip.animationFrame(double(frame)));
      // Only the rectangle is used, so a raster at a quarter scale is enough. The reveal is passed
      // as 1 and not as its keyed value, while the font size does follow its keys.
      rect = renderTitle(clip.text, 1.0, 0.25, fontSize, -1.0, 0.0).rect;
      break;
    }
    case ClipKind::Compound:
      rect = QRectF(-W / 2, -H / 2, W, H);
      break;
    default: {
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->info.type == MediaType::Audio) return {};
      const QSizeF content = media->info.width > 0 && media->info.height > 0
                                 ? QSizeF(media->info.width, media->info.height)
                                 : QSizeF(W, H);
      // A 640 x 480 source on a 1920 x 1080 canvas becomes 1440 x 1080, so its rectangle starts at
      // (-720, -540). A 360-degree view fills the canvas whatever the shape of its source.
      const QSizeF size =
          enabledView360Effect(clip) ? QSizeF(W, H) : content.scaled(QSizeF(W, H), Qt::KeepAspectRatio);
      rect = QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
      break;
    }
  }
  QTransform matrix;
  composeClipSteps(matrix, sequence, clip.transformAt(double(frame)));
  return matrix.map(QPolygonF(rect));
}

// The pointer leads into clip.effects and holds only while that list is unchanged. Callers may
// also compare it by address to recognise this very instance.
const EffectInstance* enabledView360Effect(const Clip& clip) {
  for (const EffectInstance& effect : clip.effects) {
    if (effect.enabled && effect.type == kView360) return &effect;
  }
  return nullptr;
}

bool movesPixels(const EffectDefinition& definition) {
  static const QString transform = QStringLiteral("Transform");
  static const QString distort = QStringLiteral("Distort");
  static const QString shake = QStringLiteral("Shake & Motion");
  static const QString blur = QStringLiteral("blur");
  static const QString tiltShift = QStringLiteral("tilt_shift");
  return definition.movesPixels || definition.category == transform || definition.category == distort || definition.category == shake ||
         definition.id == blur || definition.id == tiltShift;
}

void rebuildGainAfterEffect(QImage& gainReference, const std::function<void(QImage&)>& effect) {
  if (gainReference.isNull() || !effect) return;
  // The twin keeps the reference's alpha, so both runs of the effect start from the same coverage
  // and differ only in the gain.
  QImage black = gainReference.copy();
  fillKeepingAlpha(black, 0xff000000u);
  effect(gainReference);
  effect(black);
  // The effect may hand back another pixel format, and the subtraction reads raw 32-bit pixels.
  toPremultipliedArgb(gainReference);
  toPremultipliedArgb(black);
  if (gainReference.size() == black.size() && gainReference.format() == black.format()) {
    redDifferenceToGrey(gainReference, black);
  }
}

void redDifferenceToGrey(QImage& image, const QImage& other) {
  if (image.isNull() || image.size() != other.size() || image.depth() != 32 || other.depth() != 32) return;
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
    const auto* otherRow = reinterpret_cast<const quint32*>(other.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const quint32 p = row[x];
      // Red 0x50 against 0x10 gives grey 0x40; a negative difference becomes 0. The result never
      // exceeds the pixel's own red, so a valid premultiplied pixel stays valid.
      const int v = std::max(0, int((p >> 16) & 0xff) - int((otherRow[x] >> 16) & 0xff));
      row[x] = (p & 0xff000000u) | (quint32(v) << 16) | (quint32(v) << 8) | quint32(v);
    }
  }
}

int mediaFrameIndexAt(const MediaItem& media, qint64 sourceTimeUs) {
  const FrameRate& rate = media.info.frameRate;
  if (media.info.type == MediaType::Image || rate.num <= 0 || rate.den <= 0) return 0;
  // The 0.001 absorbs times cut to whole microseconds: at 30 fps frame 1 starts at 33333.3, and
  // 33333 gives 0.99999, which would otherwise floor to 0.
  const double index = std::floor(double(rate.num) / rate.den * double(sourceTimeUs) / 1e6 + 0.001);
  // Clamped while still a double, because converting a value outside the range of int is
  // undefined.
  return int(std::clamp(index, 0.0, 2147483647.0));
}

void applyClipCutout(QImage& picture, const CutoutSettings& settings, const MediaItem& media,
                     qint64 sourceTimeUs, const RenderOptions& options, QStringList* problems,
                     double pictureScale) {
  if (picture.isNull()) return;
  const CutoutMatteService& service = cutoutMatteService();
  if (!service.isInstalled()) {
    // Without the cut-out there is nothing to read; an export that asked for mattes hears why.
    if (options.computeMissingMattes && problems) {
      problems->push_back(tr("The cut-out of \"%1\" cannot be computed: background removal is not available.")
                              .arg(media.name));
    }
    return;
  }
  const int frameIndex = mediaFrameIndexAt(media, sourceTimeUs);
  if (!service.hasMatte(media, settings, frameIndex) && options.computeMissingMattes) {
    QString error;
    if (service.computeMatte(media, settings, frameIndex, &error).isNull() && problems)
      problems->push_back(error);
  }
  const int radius = std::max(0, settings.steadiness);
  // Read even after a failed computation; a null matte then leaves the picture untouched.
  const QImage matte = service.readSmoothedMatte(media, settings, frameIndex, radius);
  if (!matte.isNull()) service.applyMatte(picture, matte, settings, pictureScale);
}

}  // namespace kd
