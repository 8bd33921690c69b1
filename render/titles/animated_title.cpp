// Letter-animated titles: the static layout cut into letters (grapheme clusters), each posed and
// drawn on its own, with the box, shadow, depth, glow and outline of the static title following them.

#include <QPainter>
#include <QThread>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

#include "app/core/paint_threads.h"
#include "model/text_style.h"
#include "render/blur.h"
#include "render/point_operations.h"
#include "render/titles/layer_doubling.h"
#include "render/titles/letter_shapes.h"
#include "render/titles/letter_poses.h"
#include "render/titles/title_layout.h"
#include "render/titles/title_rendering.h"

namespace kd {

namespace {

struct LetterPaint {
  QPainterPath path;
  QPainterPath clip;  // empty: none
  double opacity = 1;
  double glow = 0;
  QColor color;
  QBrush brush;
  double blur = 0;  // pixels
};

constexpr double kSharpBlur = 0.5;

QPainterPath lineCut(double baseline, const QFontMetricsF& metrics) {
  QPainterPath cut;
  cut.addRect(QRectF(QPointF(-100000, -100000), QPointF(100000, baseline + metrics.descent())));
  return cut;
}

// The posed pieces of every letter that shows (a split letter gives its two halves).
std::vector<LetterPaint> letterPaints(const TitleLayout& layout, const TextStyle& style, double reveal,
                                      double time, double length) {
  const std::vector<LetterShape> shapes = keptLetterShapes(layout, style.alignment);
  const qsizetype shown = shownCharacters(layout.total, reveal);
  const QColor textColour = QColor::fromString(style.color);
  const QColor gradientColour = QColor::fromString(style.gradientColor);
  const double em = std::max(layout.em, 1e-6);
  const int count = int(shapes.size());
  std::vector<LetterPaint> pieces;
  for (int k = 0; k < count; ++k) {
    const LetterShape& shape = shapes[size_t(k)];
    if (shape.firstChar >= shown) continue;
    const LetterPose pose =
        letterPose(style.letterAnim, k, count, style.letterAnimOut, time, style.letterAnimDuration, length);
    const double tiltRad = pose.tilt * M_PI / 180.0;
    if (!(pose.opacity > 0.001) || !(pose.scale > 0.001) || std::abs(std::cos(tiltRad)) < 0.01) continue;
    const QRectF box = shape.path.boundingRect();
    QPainterPath outline = shape.path;
    if (pose.glyph != 0) {
      const QString glyph = QString::fromUcs4(&pose.glyph, 1);
      outline = QPainterPath();
      outline.addText(
          QPointF(box.x() + box.width() / 2 - layout.metrics.horizontalAdvance(glyph) / 2, shape.baseline),
          layout.font, glyph);
    }
    outline.setFillRule(Qt::WindingFill);
    const double cx = box.x() + box.width() / 2;
    const double cy = shape.baseline - 0.35 * layout.metrics.ascent();
    const double q = pose.stretch > 0.05 ? pose.stretch : 0.05;
    const double sx = pose.scale / std::sqrt(q), sy = pose.scale * q;
    QTransform tilt;
    if (pose.tilt != 0) {
      // Plugin poses may tilt far enough that the perspective divisor reaches zero inside the letter,
      // which gives infinite coordinates: such a letter is left out.
      const double perspective = -std::sin(tiltRad) / (4 * em);
      const double y0 = (box.top() - cy) * sy, y1 = (box.bottom() - cy) * sy;
      if (std::min(1 + y0 * perspective, 1 + y1 * perspective) < 0.05) continue;
      tilt = QTransform(1, 0, 0, 0, std::cos(tiltRad), perspective, 0, 0, 1);
    }
    QTransform rotate;
    rotate.rotate(pose.rotation);
    const QTransform M = QTransform::fromTranslate(-cx, -cy) * QTransform::fromScale(sx, sy) * tilt * rotate *
                         QTransform::fromTranslate(cx + pose.offsetX * em, cy + pose.offsetY * em);
    const QColor fill = letterColor(textColour, style.letterAnim, pose.hueShift);
    const QColor gradient = letterColor(gradientColour, style.letterAnim, pose.hueShift);
    auto addPiece = [&](const QTransform& transform, const QPainterPath& clipRect) {
      LetterPaint piece;
      piece.path = transform.map(outline);
      if (!clipRect.isEmpty()) piece.clip = transform.map(clipRect);
      if (pose.clipToLine) {
        piece.path = piece.path.intersected(lineCut(shape.baseline, layout.metrics));
        if (piece.path.isEmpty()) return;
      }
      piece.opacity = std::clamp(pose.opacity, 0.0, 1.0);
      piece.glow = std::clamp(pose.glow, 0.0, 1.0);
      piece.color = fill;
      piece.brush = textFillBrush(style.gradient, fill, gradient, layout.metrics, transform, shape.baseline);
      piece.blur = std::max(pose.blur, 0.0) * em;
      pieces.push_back(std::move(piece));
    };
    if (pose.split == 0) {
      addPiece(M, QPainterPath());
    } else {
      const double h = pose.split * em;
      QPainterPath upper, lower;
      upper.addRect(QRectF(box.x() - 2 * em, shape.baseline - 3 * em, box.width() + 4 * em,
                           cy - (shape.baseline - 3 * em)));
      lower.addRect(QRectF(box.x() - 2 * em, cy, box.width() + 4 * em, shape.baseline + 3 * em - cy));
      addPiece(QTransform::fromTranslate(-h, 0) * M, upper);
      addPiece(QTransform::fromTranslate(h, 0) * M, lower);
    }
  }
  return pieces;
}

void applyClip(QPainter& painter, const LetterPaint& piece) {
  if (piece.clip.isEmpty())
    painter.setClipping(false);
  else
    painter.setClipPath(piece.clip, Qt::ReplaceClip);
}

QPen roundPen(const QColor& colour, double width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Every piece black, with its outline's width: the shadow's and the depth's source.
void drawPieceSilhouettes(QPainter& painter, const std::vector<LetterPaint>& pieces, double outline,
                          QPointF offset) {
  for (const LetterPaint& piece : pieces) {
    painter.save();
    painter.translate(offset);
    applyClip(painter, piece);
    painter.setOpacity(piece.opacity);
    if (outline > 0) painter.strokePath(piece.path, roundPen(Qt::black, 2 * outline));
    painter.fillPath(piece.path, Qt::black);
    painter.restore();
  }
}

void drawPiece(QPainter& painter, const LetterPaint& piece, const QColor& outlineColour, double outline) {
  painter.save();
  applyClip(painter, piece);
  painter.setOpacity(piece.opacity);
  if (outline > 0) painter.strokePath(piece.path, roundPen(outlineColour, 2 * outline));
  painter.fillPath(piece.path, piece.brush);
  painter.restore();
}

// The depth extrusion under the letters, made from their silhouettes within the area they cover.
void drawLetterDepth(QPainter& painter, const TitleLayout& layout, const TextStyle& style,
                     const std::vector<LetterPaint>& pieces, const QRect& imageRect) {
  const double s = layout.scale, m = layout.margin, o = layout.outline;
  QRectF united;
  for (const LetterPaint& piece : pieces) united = united.united(piece.path.boundingRect());
  const QRect area = united.translated(m, m)
                         .adjusted(-(o + 2), -(o + 2), o + 2, o + 2)
                         .toAlignedRect()
                         .intersected(imageRect);
  QImage silhouette = newTitlePicture(layout);
  {
    QPainter p(&silhouette);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(m, m);
    drawPieceSilhouettes(p, pieces, o, QPointF());
  }
  drawDepthExtrusion(painter, silhouette, area, style, s);
  painter.setOpacity(1.0);
}

// The glowing letters' halo, ready to be added over what is drawn so far.
ReadyLayer letterGlowLayer(const TitleLayout& layout, const std::vector<LetterPaint>& pieces) {
  // The halo is soft, so a large one is drawn and blurred at half size and stretched back: a
  // quarter of the work, the same look.
  const double em = layout.em;
  const double radius = 0.18 * em;
  const double f = radius >= 4 ? 0.5 : 1.0;
  QImage glow = paintTitleLayer(layout, f, [&](QPainter& p) {
    for (const LetterPaint& piece : pieces) {
      if (piece.glow <= 0) continue;
      p.save();
      applyClip(p, piece);
      p.setOpacity(piece.opacity * piece.glow);
      const QColor light = piece.color.lighter(130);
      p.strokePath(piece.path, roundPen(light, 0.08 * em));
      p.fillPath(piece.path, light);
      p.restore();
    }
  });
  blurImage(glow, radius * f);
  // The halo is added twice; adding it once at double strength (saturating) is the same sum.
  doubleBytesSaturating(glow);
  return readyTitleLayer(glow, f);
}

struct LetterArguments {
  const TextStyle& style;
  double reveal, scale, fontSize, time, length;
};

struct SoftLayers {
  ReadyLayer shadow, glow;
};

// The shadow and the glow, apart from the picture and from each other, on threads of Qt's pool at
// once. A thread other than the caller's works out a layout and letters of its own: fonts and
// paths fill in caches of their shared data, which two threads must not do at once.
SoftLayers makeSoftLayers(const LetterArguments& a, const TitleLayout& layout,
                          const std::vector<LetterPaint>& pieces, bool shadow, bool glow) {
  SoftLayers layers;
  const QThread* caller = QThread::currentThread();
  const auto make = [&](int which) {
    std::optional<TitleLayout> own;
    std::vector<LetterPaint> ownPieces;
    if (QThread::currentThread() != caller) {
      own.emplace(fitTitleLayout(a.style, std::max(a.scale, 0.01), a.fontSize, true));
      ownPieces = letterPaints(*own, a.style, a.reveal, a.time, a.length);
    }
    const TitleLayout& l = own ? *own : layout;
    const std::vector<LetterPaint>& p = own ? ownPieces : pieces;
    if (which == 1) {
      layers.glow = letterGlowLayer(l, p);
      return;
    }
    const QPointF offset(l.scale * a.style.shadowOffsetX, l.scale * a.style.shadowOffsetY);
    layers.shadow = softTitleLayer(l, l.scale * std::max(0.0, a.style.shadowBlur),
                                   QColor::fromString(a.style.shadowColor).rgb(),
                                   [&](QPainter& painter) { drawPieceSilhouettes(painter, p, l.outline, offset); });
  };
  std::vector<int> jobs;
  if (shadow) jobs.push_back(0);
  if (glow) jobs.push_back(1);
  std::atomic<size_t> next{0};
  runOnPaintThreads(int(jobs.size()), [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) make(jobs[i]);
  });
  return layers;
}

// The blurred letters, each drawn opaque into a picture just large enough for its blur (never
// larger than the title's), blurred, and laid down at its opacity. The painter is in block
// coordinates.
void drawBlurredLetters(QPainter& painter, const TitleLayout& layout, const std::vector<LetterPaint>& pieces,
                        const QColor& outlineColour) {
  const double m = layout.margin, o = layout.outline;
  const QRectF picture(-m, -m, layout.width, layout.height);
  for (const LetterPaint& piece : pieces) {
    if (piece.blur < kSharpBlur) continue;
    const double grow = o + 3 * piece.blur + 2;
    const QRect r =
        piece.path.boundingRect().adjusted(-grow, -grow, grow, grow).intersected(picture).toAlignedRect();
    if (r.isEmpty()) continue;
    QImage image(r.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.translate(-r.x(), -r.y());
      LetterPaint opaque = piece;
      opaque.opacity = 1;
      drawPiece(p, opaque, outlineColour, o);
    }
    blurImage(image, piece.blur);
    painter.setOpacity(piece.opacity);
    painter.drawImage(r.topLeft(), image);
    painter.setOpacity(1.0);
  }
}

}  // namespace

TitleImage renderAnimatedTitle(const TextStyle& style, double reveal, double scale, double fontSize,
                               double animationTime, double animationLength) {
  const TitleLayout layout = fitTitleLayout(style, std::max(scale, 0.01), fontSize, true);
  const double s = layout.scale, m = layout.margin, o = layout.outline;
  const std::vector<LetterPaint> pieces = letterPaints(layout, style, reveal, animationTime, animationLength);

  TitleImage result;
  result.image = newTitlePicture(layout);
  result.rect =
      QRectF(-layout.width / (2 * s), -layout.height / (2 * s), layout.width / s, layout.height / s);
  QPainter painter(&result.image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawTitleBox(painter, layout, style);

  const bool shadow = style.shadow && !pieces.empty();
  const bool glow = std::any_of(pieces.begin(), pieces.end(), [](const LetterPaint& p) { return p.glow > 0; });
  const LetterArguments arguments{style, reveal, scale, fontSize, animationTime, animationLength};
  const SoftLayers layers = makeSoftLayers(arguments, layout, pieces, shadow, glow);
  if (shadow) drawReadyLayer(painter, layers.shadow, style.shadowOpacity);
  if (std::max(style.depth, 0.0) * s >= 1 && !pieces.empty()) {
    drawLetterDepth(painter, layout, style, pieces, result.image.rect());
  }
  if (glow) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    drawReadyLayer(painter, layers.glow);
    painter.restore();
  }

  painter.translate(m, m);
  const QColor outlineColour = QColor::fromString(style.outlineColor);
  for (const LetterPaint& piece : pieces) {
    if (piece.blur < kSharpBlur) drawPiece(painter, piece, outlineColour, o);
  }
  painter.setClipping(false);
  drawBlurredLetters(painter, layout, pieces, outlineColour);
  painter.end();
  return result;
}

}  // namespace kd
