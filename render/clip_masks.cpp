/*
 * Turns a clip's masks into one white matte whose alpha is the coverage, and builds the blurred
 * cover that fills the space behind a picture. Each mask goes through the same chain: outline,
 * expansion, antialiased fill, feather, inversion, opacity, and then joining the masks before it.
 * Alongside the pixels it tracks the area the masks can reach, so that a caller can crop to it.
 * The cover is made at a quarter of the size and enlarged at the end.
 */
#include "render/clip_masks.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>

#include <algorithm>
#include <cmath>

#include "model/clip.h"
#include "model/keyframes.h"
#include "model/mask.h"
#include "render/blur.h"
#include "render/image_geometry.h"
#include "render/point_operations.h"

namespace kd {

namespace {

// Masks are drawn at the picture's own size; a bound keeps a damaged size from allocating wildly.
constexpr int kMaxMaskSide = 16384;

// Keeps NaN and infinity out of the path, stroke and blur sizes; one such value would spoil the
// whole shape.
double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// Blurs the coverage only where the shape can reach: outside the shape's box, grown by the blur's
// reach, it is 0 before and after. The area starts on a multiple of 8 pixels so the blur's own
// downscaling lines up with the whole picture's. Returns the area blurred.
QRect featherCoverage(QImage& coverage, const QRectF& shapeBox, double radius) {
  // A radius of 10 gives a margin of 46 pixels on each side.
  const int margin = int(std::ceil(3 * radius)) + 16;
  QRect area = shapeBox.toAlignedRect().adjusted(-margin, -margin, margin, margin) & coverage.rect();
  if (area.isEmpty()) return area;
  // The left edge is at least 0 after the clipping above, so the division rounds down: 45 becomes
  // 40. Only this edge moves, so the area grows and never loses a pixel.
  area.setLeft(area.left() / 8 * 8);
  area.setTop(area.top() / 8 * 8);
  if (area == coverage.rect()) {
    blurImage(coverage, radius);
    return area;
  }
  QImage part = coverage.copy(area);
  blurImage(part, radius);
  QPainter painter(&coverage);
  // Source replaces the old pixels. The default mode would lay the soft edge over the sharp one
  // and leave the sharp one visible.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(area.topLeft(), part);
  return area;
}

}  // namespace

double maskValueAt(const Clip& clip, const Mask& mask, const char* setting, double stored, double frame) {
  // Without keys there is nothing to look up, which saves building the parameter name for each
  // setting.
  if (clip.keyframes.empty()) return stored;
  return evaluateAnimatedValue(clip.keyframes, maskParamId(mask.id, QLatin1String(setting)), stored, frame);
}

QPainterPath maskPath(const Clip& clip, const Mask& mask, double width, double height, double frame) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const QPointF offset(finiteOr(maskValueAt(clip, mask, "offsetX", mask.offsetX, frame), 0) * width,
                       finiteOr(maskValueAt(clip, mask, "offsetY", mask.offsetY, frame), 0) * height);
  switch (mask.shape) {
    case MaskShape::Rectangle:
    case MaskShape::Ellipse: {
      // A negative width or height is legal here: x 0.5 with w -0.2 is normalized to the span from
      // 0.3 to 0.5.
      const QRectF box =
          QRectF(finiteOr(maskValueAt(clip, mask, "x", mask.x, frame), 0) * width + offset.x(),
                 finiteOr(maskValueAt(clip, mask, "y", mask.y, frame), 0) * height + offset.y(),
                 finiteOr(maskValueAt(clip, mask, "w", mask.w, frame), 0) * width,
                 finiteOr(maskValueAt(clip, mask, "h", mask.h, frame), 0) * height)
              .normalized();
      if (mask.shape == MaskShape::Rectangle) {
        path.addRect(box);
      } else {
        path.addEllipse(box);
      }
      break;
    }
    case MaskShape::Polygon:
    case MaskShape::Freehand: {
      const size_t n = mask.points.size();
      if (n < 3) break;
      std::vector<QPointF> p(n);
      for (size_t i = 0; i < n; ++i) {
        // The points have no keys of their own here; only the offset moves them over time.
        p[i] = QPointF(mask.points[i].x() * width, mask.points[i].y() * height) + offset;
      }
      if (mask.shape == MaskShape::Polygon) {
        path.moveTo(p[0]);
        for (size_t i = 1; i < n; ++i) path.lineTo(p[i]);
      } else {
        const auto mid = [](const QPointF& a, const QPointF& b) { return (a + b) / 2.0; };
        path.moveTo(mid(p[0], p[1]));
        // Each point is the control point of a curve between the midpoints beside it, so the
        // outline is smooth and passes near the points, not through them. With four points the
        // last step, i = 4, bends around p[0] and ends at the midpoint of p[0] and p[1], where the
        // path began.
        for (size_t i = 1; i <= n; ++i) path.quadTo(p[i % n], mid(p[i % n], p[(i + 1) % n]));
      }
      path.closeSubpath();
      break;
    }
  }
  return path;
}

QImage clipMaskImage(const Clip& clip, const QSize& size, double scale, double frame, QRect* coveredArea) {
  // Cleared first, so each early return leaves an empty area with the null image.
  if (coveredArea) *coveredArea = QRect();
  if (clip.masks.empty() || size.isEmpty() || size.width() > kMaxMaskSide || size.height() > kMaxMaskSide) {
    return QImage();
  }
  const QRect whole(QPoint(0, 0), size);
  QRect covered;
  // The first enabled mask's coverage becomes the result itself (drawing it with Source onto a
  // transparent image would copy it unchanged); later masks join it with Lighten.
  QImage result;
  for (const Mask& mask : clip.masks) {
    if (!mask.enabled) continue;
    QPainterPath path = maskPath(clip, mask, size.width(), size.height(), frame);
    const double expansion = finiteOr(maskValueAt(clip, mask, "expansion", mask.expansion, frame), 0) * scale;
    if (std::abs(expansion) > 0.01 && !path.isEmpty()) {
      QPainterPathStroker stroker;
      // A stroke lies half on each side of the outline, hence twice the expansion: 5 pixels need a
      // stroke 10 wide. Uniting it grows the shape by 5, and subtracting it shrinks the shape by
      // 5.
      stroker.setWidth(std::min(2 * std::abs(expansion), 2.0 * kMaxMaskSide));
      stroker.setJoinStyle(Qt::RoundJoin);
      const QPainterPath outline = stroker.createStroke(path);
      path = expansion > 0 ? path.united(outline) : path.subtracted(outline);
      path.setFillRule(Qt::WindingFill);
    }
    QImage coverage(size, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
      // The block ends the painter before the coverage is blurred, scaled or moved from.
      QPainter painter(&coverage);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.fillPath(path, QBrush(Qt::white));
    }
    const double feather = finiteOr(maskValueAt(clip, mask, "feather", mask.feather, frame), 0) * scale;
    // One extra pixel on each side takes in the antialiased edge.
    QRect reach =
        path.isEmpty() ? QRect() : path.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
    if (feather > 0.5 && !path.isEmpty()) {
      reach = featherCoverage(coverage, path.boundingRect(), std::min(feather, double(kMaxMaskSide)));
    }
    covered |= mask.invert ? whole : reach;
    if (mask.invert) {
      QImage inverted(size, QImage::Format_ARGB32_Premultiplied);
      inverted.fill(Qt::white);
      QPainter painter(&inverted);
      // Takes the coverage out of solid white: alpha 200 leaves 55.
      painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      painter.drawImage(0, 0, coverage);
      // The painter must let go of the image before it is moved.
      painter.end();
      coverage = std::move(inverted);
    }
    // Applied after the inversion, so an inverted mask at opacity 0.5 gives half coverage outside
    // its shape and still none inside.
    scaleOpacity(coverage,
                 std::clamp(finiteOr(maskValueAt(clip, mask, "opacity", mask.opacity, frame), 1), 0.0, 1.0));
    if (result.isNull()) {
      result = std::move(coverage);
      continue;
    }
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Lighten);
    painter.drawImage(0, 0, coverage);
  }
  if (coveredArea && !result.isNull()) *coveredArea = covered & whole;
  return result;
}

namespace {

// The cover on the given ground; keepAlpha dims the colour only instead of laying black over it.
QImage blurredCoverOn(const QImage& source, const QSize& size, double radius, double dim, Qt::GlobalColor ground,
                      bool keepAlpha) {
  // At least 2 pixels a side, so that tiny targets still have a picture to blur; 1920 x 1080 works
  // at 480 x 270.
  const QSize quarter(std::max(2, int(std::lround(size.width() * 0.25))),
                      std::max(2, int(std::lround(size.height() * 0.25))));
  QImage small(quarter, QImage::Format_ARGB32_Premultiplied);
  small.fill(ground);
  if (!source.isNull()) {
    const QSizeF cover = QSizeF(source.size()).scaled(QSizeF(quarter), Qt::KeepAspectRatioByExpanding);
    QImage work = source;
    // The painter's smooth filter blends only neighbouring pixels and would skip detail in a large
    // reduction. For a cover 480 wide, a square source of 4000 goes to 2000, 1000 and 500, and the
    // painter does the rest.
    while (work.width() >= 2 * cover.width() && work.height() >= 2 * cover.height() && work.width() > 1 &&
           work.height() > 1) {
      work = halveImage(work);
    }
    QPainter painter(&small);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The cover may overhang the small image on one axis, and the painter cuts it off evenly: 480
    // x 480 on 480 x 270 starts at y = -105.
    painter.drawImage(QRectF((quarter.width() - cover.width()) / 2, (quarter.height() - cover.height()) / 2,
                             cover.width(), cover.height()),
                      work);
  }
  blurImageFast(small, finiteOr(radius, 0) * 0.25);
  QImage result = resizedImage(small, size);
  if (dim > 0 && !result.isNull()) {
    QPainter painter(&result);
    // SourceAtop tints only what is already there and keeps the alpha below it.
    if (keepAlpha) painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(result.rect(), QColor(0, 0, 0, dim > 1 ? 255 : int(255 * dim)));
  }
  return result;
}

}  // namespace

QImage blurredCover(const QImage& source, const QSize& size, double radius, double dim) {
  return blurredCoverOn(source, size, radius, dim, Qt::black, false);
}

// With a null source the ground stays transparent, and the dimming has nothing to tint.
QImage blurredCoverKeepingAlpha(const QImage& source, const QSize& size, double radius, double dim) {
  return blurredCoverOn(source, size, radius, dim, Qt::transparent, true);
}

}  // namespace kd
