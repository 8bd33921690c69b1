/*
 * Paints one clip's picture onto a canvas for one frame, from the bottom up: blurred backdrops,
 * drop shadow, then the picture itself. The picture goes through an optional corner pin and is
 * drawn either once or as the average of several moments around the frame. Effect settings are
 * evaluated at the clip's animation frame, while the placement comes from its transform at the
 * frame. Each drawing step restores the painter, so transform, opacity and blend mode do not leak
 * into the next.
 */
#include "render/layer_drawing.h"

#include <QHash>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "model/clip.h"
#include "model/sequence.h"
#include "render/blur.h"
#include "render/clip_geometry.h"
#include "render/clip_masks.h"
#include "render/clip_picture.h"
#include "render/effect_values.h"
#include "render/point_operations.h"

namespace kd {

namespace {

const QString kBlurFill = QStringLiteral("blur_fill");
const QString kDropShadow = QStringLiteral("drop_shadow");
const QString kCornerPin = QStringLiteral("corner_pin");
const QString kMovementBlur = QStringLiteral("movement_blur");

// Kernel sizes and sample counts stay bounded whatever a project's values say.
constexpr double kMaxShadowBlur = 512.0;
constexpr int kMaxMovementSide = 16384;

// The first enabled effect in list order wins and later ones of the same type are ignored. The
// pointer refers into clip.effects, so it holds only while that list is unchanged.
const EffectInstance* firstEnabled(const Clip& clip, const QString& type) {
  for (const EffectInstance& e : clip.effects) {
    if (e.enabled && e.type == type) return &e;
  }
  return nullptr;
}

// std::clamp passes NaN through, so values are made finite here before they are limited or used in
// a size.
double finiteOr(double value, double fallback) {
  return std::isfinite(value) ? value : fallback;
}

// Compares exactly and leaves opacity out, so a clip that only fades does not count as moving.
bool sameGeometry(const Transform& a, const Transform& b) {
  return a.positionX == b.positionX && a.positionY == b.positionY && a.scaleX == b.scaleX &&
         a.scaleY == b.scaleY && a.rotation == b.rotation && a.anchorX == b.anchorX && a.anchorY == b.anchorY;
}

// The picture drawn through the painter's current transform (pin included).
void drawPicture(QPainter& painter, const ClipPicture& picture, const std::optional<QTransform>& pin) {
  // The pin maps image pixels straight to clip coordinates, so the image is drawn at the origin in
  // its own pixel size. Combining with true applies the pin first and the painter's existing
  // transform after it. Without a pin, the image is stretched over picture.rect instead.
  if (pin) {
    painter.setTransform(*pin, true);
    painter.drawImage(QPointF(0, 0), picture.image);
  } else {
    painter.drawImage(picture.rect, picture.image);
  }
}

// The smeared layer, or false when the clip does not move (the plain draw follows).
bool drawMovementBlur(QPainter& canvas, const Sequence& sequence, const Clip& clip,
                      const ClipPicture& picture, qint64 frame, double scale, double amount,
                      const Transform& T, const std::optional<QTransform>& pin) {
  const QPolygonF outline = pin ? pin->map(QPolygonF(QRectF(picture.image.rect()))) : QPolygonF(picture.rect);
  // The sampled time spans amount frames centred on this one: frame 10 with amount 0.5 runs from
  // 9.75 to 10.25. The farthest shift of an outline corner between both ends sets the sample
  // count.
  const QTransform m0 = clipTransformMatrix(sequence, clip.transformAt(double(frame) - amount / 2), scale);
  const QTransform m1 = clipTransformMatrix(sequence, clip.transformAt(double(frame) + amount / 2), scale);
  double move = 0.0;
  for (const QPointF& p : outline) {
    const QPointF d = m0.map(p) - m1.map(p);
    move = std::max(move, std::hypot(d.x(), d.y()));
  }
  const double step = scale >= 0.75 ? 2.0 : 4.0;
  const int cap = scale >= 0.75 ? 64 : 20;
  // A shift of 30 pixels gives 30 / 2 + 1 = 16 samples at full scale, and ceil(30 / 4) + 1 = 9 at
  // half scale. A shift that is not finite takes the cap.
  int n = std::isfinite(move) ? int(std::min<double>(cap, std::ceil(move / step) + 1)) : cap;
  // Two samples are the least allowed, because the spacing below divides by n - 1.
  if (n <= 1 || outline.isEmpty()) n = 2;

  std::vector<Transform> samples(size_t(n), T);
  bool moves = false;
  for (int i = 0; i < n; ++i) {
    // The bracket runs evenly from -0.5 to 0.5, both ends included: with n = 5 and amount 1 the
    // offsets are -0.5, -0.25, 0, 0.25 and 0.5 frames.
    samples[size_t(i)] = clip.transformAt(double(frame) + (double(i) / (n - 1) - 0.5) * amount);
    if (!sameGeometry(samples[size_t(i)], T)) moves = true;
  }
  // This is decided before anything is painted, so the caller can still do the plain draw on an
  // untouched canvas.
  if (!moves || !(amount > 0) || !canvas.device()) return false;

  QRectF united;
  for (const Transform& sample : samples) {
    united |= clipTransformMatrix(sequence, sample, scale).map(outline).boundingRect();
  }
  const QRect device(0, 0, canvas.device()->width(), canvas.device()->height());
  // Only the part of the swept area that lies on the canvas is allocated and summed.
  const QRect area = united.toAlignedRect() & device;
  // With nothing visible, true still tells the caller that the picture is dealt with, so no plain
  // draw follows.
  if (area.isEmpty() || area.width() > kMaxMovementSide || area.height() > kMaxMovementSide) return true;

  const size_t pixels = size_t(area.width()) * size_t(area.height());
  // At most 64 samples of 255 each: 16-bit sums hold them.
  std::vector<quint16> sums(pixels * 4, 0);
  QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
  for (const Transform& sample : samples) {
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHints(canvas.renderHints());
    // The clip transform acts first and the shift second, which puts the area's corner at the
    // layer's origin: with the area at (100, 40), canvas point (110, 45) lands on (10, 5).
    painter.setTransform(clipTransformMatrix(sequence, sample, scale) *
                         QTransform::fromTranslate(-area.x(), -area.y()));
    // Each sample carries its own opacity, so a fade inside the sampled time is averaged along
    // with the movement.
    painter.setOpacity(sample.opacity);
    drawPicture(painter, picture, pin);
    painter.end();
    for (int y = 0; y < area.height(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(layer.constScanLine(y));
      quint16* sum = &sums[size_t(y) * size_t(area.width()) * 4];
      for (int x = 0; x < area.width(); ++x) {
        const quint32 p = row[x];
        sum[4 * x] = quint16(sum[4 * x] + (p >> 24));
        sum[4 * x + 1] = quint16(sum[4 * x + 1] + ((p >> 16) & 0xff));
        sum[4 * x + 2] = quint16(sum[4 * x + 2] + ((p >> 8) & 0xff));
        sum[4 * x + 3] = quint16(sum[4 * x + 3] + (p & 0xff));
      }
    }
  }
  // Adding half the count rounds to nearest: a sum of 510 over 4 samples gives (510 + 2) / 4 =
  // 128. The channels are premultiplied, so they can be averaged independently. The last sample is
  // already in the sums, so its layer is reused for the result.
  const quint32 count = quint32(n), half = count / 2;
  for (int y = 0; y < area.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(layer.scanLine(y));
    const quint16* sum = &sums[size_t(y) * size_t(area.width()) * 4];
    for (int x = 0; x < area.width(); ++x) {
      const quint32 a = (sum[4 * x] + half) / count, r = (sum[4 * x + 1] + half) / count;
      const quint32 g = (sum[4 * x + 2] + half) / count, b = (sum[4 * x + 3] + half) / count;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  canvas.save();
  // The averaged layer is already in canvas pixels with opacity included, so it is drawn without a
  // transform. The blend mode is applied once, to the finished average, and not to each sample.
  canvas.resetTransform();
  canvas.setCompositionMode(blendModeFromName(clip.blendMode));
  canvas.drawImage(area.topLeft(), layer);
  canvas.restore();
  return true;
}

// The picture's drop shadow: its silhouette blurred and moved by the effect's angle and distance,
// drawn under the picture with the clip's transform.
void drawDropShadow(QPainter& canvas, const Sequence& sequence, const ClipPicture& picture, const EffectValues& values,
                    const Transform& T, double scale) {
  const double blur =
      std::clamp(finiteOr(values.number(QStringLiteral("blur")), 0) * picture.scale, 0.0, kMaxShadowBlur);
  // The padding gives the blur room to spread beyond the picture: a blur of 10 pads 20 pixels,
  // plus 2 spare, on each side.
  const int pad = int(std::ceil(2 * blur));
  QImage silhouette(picture.image.width() + 2 * pad + 4, picture.image.height() + 2 * pad + 4,
                    QImage::Format_ARGB32_Premultiplied);
  silhouette.fill(Qt::transparent);
  {
    QPainter painter(&silhouette);
    painter.drawImage(pad + 2, pad + 2, picture.image);
  }
  fillKeepingAlpha(silhouette, 0xff000000u);
  blurImage(silhouette, blur);
  const auto angle = values.numbers.find(QStringLiteral("angle"));
  const double a =
      angle == values.numbers.end() ? 0.0 : finiteOr(angle->second, 0) * std::numbers::pi / 180.0;
  const double distance = finiteOr(values.number(QStringLiteral("distance")), 0);
  const auto opacity = values.numbers.find(QStringLiteral("opacity"));
  // A missing opacity counts as 0, which leaves the shadow invisible.
  const double shadowOpacity =
      opacity == values.numbers.end() ? 0.0 : std::min(std::max(finiteOr(opacity->second, 0), 0.0), 1.0);
  // Turns the padding from image pixels back into clip units so the silhouette lines up with the
  // picture: 22 pixels at a picture scale of 0.5 make a margin of 44.
  const double margin = (pad + 2) / picture.scale;
  canvas.save();
  // Moving before the clip transform keeps the shadow's direction fixed when the clip rotates.
  // Distance 10 at angle 90 and scale 0.5 moves it 5 pixels down.
  canvas.translate(distance * std::cos(a) * scale, distance * std::sin(a) * scale);
  applyClipTransform(canvas, scale, sequence, T);
  canvas.setOpacity(T.opacity * shadowOpacity);
  canvas.drawImage(picture.rect.adjusted(-margin, -margin, margin, margin), silhouette);
  canvas.restore();
}

// The corner pin's projective mapping of the picture onto its moved corners; none when no corner
// moved (or the corners make no quadrilateral).
std::optional<QTransform> cornerPinMapping(const ClipPicture& picture, const EffectValues& v) {
  const auto n = [&](const char* id) { return finiteOr(v.number(QLatin1String(id)), 0); };
  const QRectF r = picture.rect;
  QPolygonF destination;
  // Corners run clockwise from the top left, matching the source polygon below, because quadToQuad
  // pairs them by position.
  destination << QPointF(r.x() + n("tlX"), r.y() + n("tlY"))
              << QPointF(r.right() + n("trX"), r.y() + n("trY"))
              << QPointF(r.right() + n("brX"), r.bottom() + n("brY"))
              << QPointF(r.x() + n("blX"), r.bottom() + n("blY"));
  const double w = picture.image.width(), h = picture.image.height();
  QPolygonF source;
  source << QPointF(0, 0) << QPointF(w, 0) << QPointF(w, h) << QPointF(0, h);
  // Unmoved corners are the plain draw; the projective path would resample the edges differently.
  const bool moved = destination != QPolygonF(r).mid(0, 4);
  QTransform mapping;
  if (moved && QTransform::quadToQuad(source, destination, mapping)) return mapping;
  return std::nullopt;
}

}  // namespace

// An unknown or empty name falls back to plain source-over. The table is built on the first call
// and only read afterwards.
QPainter::CompositionMode blendModeFromName(const QString& id) {
  static const QHash<QString, QPainter::CompositionMode> table = {
      {QStringLiteral("multiply"), QPainter::CompositionMode_Multiply},
      {QStringLiteral("screen"), QPainter::CompositionMode_Screen},
      {QStringLiteral("overlay"), QPainter::CompositionMode_Overlay},
      {QStringLiteral("darken"), QPainter::CompositionMode_Darken},
      {QStringLiteral("lighten"), QPainter::CompositionMode_Lighten},
      {QStringLiteral("color_dodge"), QPainter::CompositionMode_ColorDodge},
      {QStringLiteral("color_burn"), QPainter::CompositionMode_ColorBurn},
      {QStringLiteral("hard_light"), QPainter::CompositionMode_HardLight},
      {QStringLiteral("soft_light"), QPainter::CompositionMode_SoftLight},
      {QStringLiteral("difference"), QPainter::CompositionMode_Difference},
      {QStringLiteral("exclusion"), QPainter::CompositionMode_Exclusion},
      {QStringLiteral("add"), QPainter::CompositionMode_Plus},
  };
  return table.value(id, QPainter::CompositionMode_SourceOver);
}

void drawLayer(RenderContext& /*context*/, QPainter& canvas, const Sequence& sequence, const Clip& clip,
               const ClipPicture& picture, qint64 frame, double scale) {
  const Transform T = clip.transformAt(double(frame));
  // Written as a negated comparison so that a NaN opacity is rejected too.
  if (!(T.opacity > 0) || picture.image.isNull()) return;
  const EffectCatalogue& catalogue = effectCatalogue();
  const double animationFrame = clip.animationFrame(double(frame));

  // Unlike the other effects, each enabled instance of this one is drawn. It covers the whole
  // scaled sequence, such as 960 x 540 for 1920 x 1080 at 0.5, and takes the clip's opacity but
  // not its transform or blend mode.
  for (const EffectInstance& instance : clip.effects) {
    if (!instance.enabled || instance.type != kBlurFill) continue;
    const EffectValues values = effectValuesAt(catalogue, clip, instance, animationFrame);
    const QSize size(int(std::lround(sequence.width * scale)), int(std::lround(sequence.height * scale)));
    canvas.save();
    canvas.setOpacity(T.opacity);
    canvas.drawImage(QPointF(0, 0), blurredCover(picture.image, size,
                                                 finiteOr(values.number(QStringLiteral("radius")), 0) * scale,
                                                 finiteOr(values.number(QStringLiteral("dim")), 0)));
    canvas.restore();
  }

  if (const EffectInstance* shadow = firstEnabled(clip, kDropShadow))
    drawDropShadow(canvas, sequence, picture, effectValuesAt(catalogue, clip, *shadow, animationFrame), T, scale);

  // Worked out before the movement blur because both the smeared and the plain draw need it.
  std::optional<QTransform> pin;
  if (const EffectInstance* cornerPin = firstEnabled(clip, kCornerPin))
    pin = cornerPinMapping(picture, effectValuesAt(catalogue, clip, *cornerPin, animationFrame));

  if (const EffectInstance* movement = firstEnabled(clip, kMovementBlur)) {
    const EffectValues values = effectValuesAt(catalogue, clip, *movement, animationFrame);
    const double amount = std::clamp(finiteOr(values.number(QStringLiteral("amount")), 0), 0.0, 1.0);
    // A false result means nothing was drawn, and the plain draw below takes over.
    if (drawMovementBlur(canvas, sequence, clip, picture, frame, scale, amount, T, pin)) return;
  }

  canvas.save();
  applyClipTransform(canvas, scale, sequence, T);
  canvas.setOpacity(T.opacity);
  canvas.setCompositionMode(blendModeFromName(clip.blendMode));
  drawPicture(canvas, picture, pin);
  canvas.restore();
}

}  // namespace kd
