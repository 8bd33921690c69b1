/*
 * Produces the images for effect cards and the frames of animated previews. effectPreviewFrame
 * makes the choice: a level meter for audio, a hand-made stage for a handful of ids, a keyed
 * figure over the lake, or else the effect run on a sample picture. The parameter values come from
 * effectPreviewValues, which lays the preview table over the defaults. The stages paint into
 * images of their own, and several finish over a checkerboard so that transparent parts can be
 * seen.
 */
#include "ui/library/effect_card_pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "render/clip_masks.h"
#include "render/effect_catalogue.h"
#include "ui/kit/theme.h"
#include "ui/library/card_pictures.h"
#include "ui/library/sample_pictures.h"

namespace kd {

namespace {

// The level meter of an audio effect: 34 bars, their heights shaped by what the effect does.
QImage levelMeter(const EffectDefinition& effect, QSize size) {
  // At least 1 by 1, because a painter cannot open an image of size zero.
  QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  const double w = image.width();
  const double h = image.height();
  const double c = h / 2;
  const QString& id = effect.id;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient back(0, 0, 0, h);
  back.setColorAt(0, QColor(0x1f, 0x33, 0x2d));
  back.setColorAt(1, QColor(0x16, 0x21, 0x1e));
  p.fillRect(image.rect(), back);
  const bool limiter = id.contains(QLatin1String("limiter"));
  const bool compressor = id.contains(QLatin1String("compressor")) || limiter;
  const double pitch = w / 34;
  p.setPen(Qt::NoPen);
  p.setBrush(theme()[ThemeRole::audioClipEdge]);
  for (int i = 0; i < 34; ++i) {
    // A made-up level from 0.25 to 1. It depends on the bar number alone, so a card looks the same
    // each time it is drawn.
    const double a = std::abs(std::cos(0.21 * i) * std::sin(0.55 * i)) * 0.75 + 0.25;
    double v = a;
    // The first match wins. With a = 0.9 a gain gives 1.0, a compressor 0.62 + 0.12 = 0.74 and a
    // limiter 0.5 + 0.12 = 0.62. With a = 0.3 a gate leaves 0.03 and a compressor raises the bar
    // to 0.42, so quiet bars grow while loud ones are held.
    if (id.endsWith(QLatin1String("gain")))
      v = std::min(1.45 * a, 1.0);
    else if (compressor)
      v = std::min(a, limiter ? 0.5 : 0.62) + 0.12;
    else if (id.contains(QLatin1String("gate")))
      v = a < 0.45 ? 0.03 : a;
    else if (id.contains(QLatin1String("highpass")))
      v = i % 3 == 0 ? 0.35 * a : a;
    p.drawRect(QRectF(i * pitch + 0.22 * pitch, c - 0.38 * h * v, 0.56 * pitch, 0.76 * h * v));
  }
  const QColor accent = theme()[ThemeRole::accent];
  if (id.contains(QLatin1String("eq"))) {
    QPainterPath curve;
    curve.moveTo(0, c + 0.18 * h);
    curve.cubicTo(0.3 * w, c + 0.3 * h, 0.45 * w, c - 0.4 * h, 0.6 * w, c - 0.05 * h);
    curve.cubicTo(0.75 * w, c + 0.2 * h, 0.9 * w, c - 0.25 * h, w, c - 0.3 * h);
    p.setPen(QPen(accent, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
  }
  if (compressor) {
    // Lies at the top of the tallest bars: half a bar is 0.38 * h * v, so the limiter's 0.62 gives
    // about 0.235 * h and the compressor's 0.74 about 0.28 * h. These factors must follow the caps
    // in the loop.
    const double y = limiter ? c - 0.235 * h : c - 0.28 * h;
    p.setPen(QPen(accent, 1.5, Qt::DashLine));
    p.drawLine(QPointF(0, y), QPointF(w, y));
  }
  return image;
}

QImage transparentLayer(QSize size) {
  QImage layer(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it must be cleared before translucent drawing.
  layer.fill(Qt::transparent);
  return layer;
}

// A card over the checkerboard with the scene's soft shadow under it, down and to the right.
QImage dropShadowStage(QSize size) {
  QImage out(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  const double w = out.width();
  const double h = out.height();
  QPainter p(&out);
  paintCheckerboard(p, out.rect());
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF at(0.2 * w, 0.16 * h);
  const QSizeF card(0.56 * w, 0.6 * h);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 26));
  // Six nested rectangles build the soft edge. At a height of 100 they reach from 7.2 down to 1.2
  // pixels beyond the card. Each adds about 10 percent black, so the middle, covered by all six,
  // ends near 48 percent.
  for (int n = 6; n >= 1; --n) {
    const double s = double(out.height() * n) * 0.012;
    p.drawRoundedRect(QRectF(at.x() + 0.05 * w - s, at.y() + 0.08 * h - s, card.width() + 2 * s, card.height() + 2 * s),
                      3, 3);
  }
  p.drawImage(QRectF(at, card), sceneSamplePicture(card.toSize(), true));
  return out;
}

// The scene squeezed into a band over a blurred, dimmed cover of itself.
QImage blurFillStage(QSize size) {
  const QImage sample = sceneSamplePicture(size, true);
  QImage out = blurredCover(sample, sample.size(), 0.08 * sample.width(), 0.2);
  if (out.isNull()) return sample;
  out = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(0, out.height() / 4, out.width(), out.height() / 2), sample);
  return out;
}

// Left half shaky (three ghosts), right half steady, a white line between.
QImage stabilizeStage(QSize size) {
  const QImage sample = sceneSamplePicture(size, true);
  // The copy shares its pixels until it is written to: painting on out leaves sample whole, and
  // the ghosts below are drawn from it.
  QImage out = sample;
  const double w = out.width();
  const double h = out.height();
  QPainter p(&out);
  p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
  p.setClipRect(QRect(0, 0, out.width() / 2, out.height()));
  // The ghosts are translucent, so the steady picture beneath them has to be blacked out first.
  p.fillRect(QRect(0, 0, out.width() / 2, out.height()), Qt::black);
  const struct {
    double dx, dy, angle, opacity;
  } ghosts[] = {{-7, 4, -3, 0.45}, {6, -5, 2.5, 0.45}, {0, 0, 0, 0.8}};
  for (const auto& g : ghosts) {
    p.save();
    p.setOpacity(g.opacity);
    // The offsets are meant for a width of 200 and grow with it: -7 becomes -14 at 400. The two
    // translations put the turning point in the centre of the picture instead of its top left
    // corner.
    p.translate(g.dx * w / 200 + w / 2, g.dy * w / 200 + h / 2);
    p.rotate(g.angle);
    p.translate(-w / 2, -h / 2);
    p.drawImage(0, 0, sample);
    p.restore();
  }
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, 220), std::max(w / 160, 1.0)));
  p.drawLine(QPointF(w / 2, 0), QPointF(w / 2, h));
  return out;
}

// Nine fading copies side by side: the smear of movement.
QImage motionStage(QSize size) {
  const QImage sample = sceneSamplePicture(size, true);
  QImage layer = transparentLayer(size);
  const double step = 0.1 * layer.width();
  QPainter p(&layer);
  for (int k = 0; k <= 8; ++k) {
    // The falling opacity makes an even average: the second copy takes half, the third a third,
    // until all nine weigh 1/9 where opaque parts overlap. At a width of 200 the copies are spread
    // from -10 to 10 pixels in steps of 2.5.
    p.setOpacity(1.0 / (k + 1));
    p.drawImage(QPointF((k * 0.125 - 0.5) * step, 0), sample);
  }
  p.end();
  return overCheckerboard(layer);
}

// The scene pinned to four corners of a tilted quadrilateral.
QImage cornerPinStage(QSize size) {
  const QImage sample = sceneSamplePicture(size, true);
  QImage layer = transparentLayer(size);
  const double w = layer.width();
  const double h = layer.height();
  QTransform transform;
  const QPolygonF from({QPointF(0, 0), QPointF(w, 0), QPointF(w, h), QPointF(0, h)});
  const QPolygonF to({QPointF(0.08 * w, 0.2 * h), QPointF(0.78 * w, 0.06 * h), QPointF(0.94 * w, 0.9 * h),
                      QPointF(0.16 * w, 0.78 * h)});
  // Both corner lists run clockwise from the top left and must match in order. If no transform
  // exists, the layer stays clear and the card shows just the checkerboard.
  if (QTransform::quadToQuad(from, to, transform)) {
    QPainter p(&layer);
    p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    p.setTransform(transform);
    p.drawImage(0, 0, sample);
  }
  return overCheckerboard(layer);
}

// Noisy on the left, denoised on the right.
QImage denoiseStage(const EffectDefinition& effect, QSize size, double time) {
  QImage out = noisySamplePicture(size);
  QImage clean = out;
  applyEffectToPicture(clean, effect, effectPreviewValues(effect), {}, time);
  const int half = out.width() / 2;
  QPainter p(&out);
  p.drawImage(QRect(half, 0, out.width() - half, out.height()), clean, QRect(half, 0, out.width() - half, out.height()));
  p.fillRect(QRect(half, 0, 1, out.height()), QColor(255, 255, 255, 200));
  return out;
}

// A colour grade across a slanted split, labelled as a ".cube" file.
QImage lutStage(QSize size) {
  QImage out = sceneSamplePicture(size, true);
  QImage graded = out;
  // Borrows the color_wheels preview as its grade; if the catalogue lacks that effect, both sides
  // look alike.
  if (const EffectDefinition* wheels = findEffect(effectCatalogue(), QStringLiteral("color_wheels")))
    applyEffectToPicture(graded, *wheels, effectPreviewValues(*wheels), {}, 8);
  const double w = out.width();
  const double h = out.height();
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addPolygon(QPolygonF({QPointF(0.62 * w, 0), QPointF(w, 0), QPointF(w, h), QPointF(0.38 * w, h)}));
  clip.closeSubpath();
  p.setClipPath(clip);
  p.drawImage(0, 0, graded);
  p.setClipping(false);
  p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
  p.drawLine(QPointF(0.62 * w, 0), QPointF(0.38 * w, h));
  QFont font = p.font();
  font.setPixelSize(h < 70 ? 9 : int(h) / 7);
  font.setWeight(QFont::Bold);
  p.setFont(font);
  // Sized from the height and set near the right edge: 192 by 108 gives a box of 91 by 21 at 89,
  // 8, with 15 pixel text.
  const QRect box(int(w - 0.95 * h), int(0.08 * h), int(0.85 * h), int(h / 5));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawRoundedRect(box, 3, 3);
  p.setPen(Qt::white);
  p.drawText(box, Qt::AlignCenter, QStringLiteral(".cube"));
  return out;
}

}  // namespace

// Lookup is by exact id, and a misspelt effect id simply leaves that effect at its defaults.
// Values are on each parameter's own scale, hence a blur radius of 40 beside a brightness amount
// of 0.35.
const std::map<QString, EffectPreviewValues>& effectPreviewTable() {
  static const std::map<QString, EffectPreviewValues> table = [] {
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    std::map<QString, EffectPreviewValues> t;
    t[s("brightness")] = {{s("amount"), 0.35}};
    t[s("denoise")] = {{s("luma"), 1.0}, {s("chroma"), 1.0}};
    t[s("auto_color")] = {{s("gainR"), 1.25}, {s("gainB"), 0.85}, {s("gamma"), 1.25}, {s("saturation"), 1.4}};
    t[s("contrast")] = {{s("amount"), 0.6}};
    t[s("saturation")] = {{s("amount"), 0.9}};
    t[s("exposure")] = {{s("stops"), 1.2}};
    t[s("temperature")] = {{s("amount"), 0.8}};
    t[s("tint")] = {{s("amount"), 0.7}};
    t[s("highlights_shadows")] = {{s("highlights"), -0.8}, {s("shadows"), 0.9}};
    t[s("color_correction")] = {{s("temperature"), 0.45}, {s("contrast"), 0.3}, {s("saturation"), 0.35}};
    t[s("lift_gamma_gain")] = {{s("liftB"), 0.12}, {s("gammaR"), 1.25}, {s("gainB"), 0.8}};
    t[s("curves")] = {{s("master1"), 0.12}, {s("master3"), 0.9}, {s("b1"), 0.35}};
    // Used twice: by this effect's own card and by lutStage, so a change here also alters the lut
    // card.
    t[s("color_wheels")] = {{s("shadowsHue"), 190}, {s("shadowsAmount"), 0.8}, {s("highHue"), 30}, {s("highAmount"), 0.7}};
    t[s("hsl")] = {{s("aqua_hue"), 0.8}, {s("green_hue"), 0.8}, {s("purple_sat"), 0.8}, {s("blue_sat"), 0.8},
                   {s("purple_lum"), -0.4}};
    t[s("blur")] = {{s("radius"), 40}};
    t[s("sharpen")] = {{s("amount"), 3.0}, {s("radius"), 10}};
    t[s("vignette")] = {{s("amount"), 0.9}, {s("size"), 0.35}};
    t[s("opacity")] = {{s("amount"), 0.45}};
    t[s("crop")] = {{s("left"), 0.14}, {s("right"), 0.14}, {s("top"), 0.1}, {s("bottom"), 0.1}};
    t[s("transform")] = {{s("scale"), 0.72}, {s("rotation"), -12}};
    t[s("glitch")] = {{s("amount"), 1.0}};
    t[s("color_pop")] = {{s("hue"), 320}, {s("range"), 40}};
    t[s("bokeh")] = {{s("count"), 45}, {s("size"), 70}, {s("intensity"), 1.0}};
    t[s("tilt_shift")] = {{s("blur"), 40}, {s("band"), 0.15}};
    t[s("halftone")] = {{s("size"), 24}};
    t[s("rgb_split")] = {{s("distance"), 60}};
    t[s("mosaic")] = {{s("size"), 44}};
    t[s("film_grain")] = {{s("amount"), 0.7}, {s("size"), 3.0}};
    t[s("wave")] = {{s("amplitude"), 28}};
    t[s("heartbeat")] = {{s("strength"), 0.2}, {s("bpm"), 45}};
    t[s("camera_shake")] = {{s("intensity"), 60}, {s("rotation"), 4}};
    t[s("light_leak")] = {{s("intensity"), 0.9}};
    t[s("zoom_blur")] = {{s("amount"), 0.8}};
    t[s("impact_frames")] = {{s("rate"), 3.75}};
    t[s("tiny_planet")] = {{s("size"), 1.4}};
    t[s("lens_rain")] = {{s("amount"), 0.5}, {s("size"), 90}};
    t[s("code_rain")] = {{s("size"), 40}};
    return t;
  }();
  return table;
}

// Defaults first, then the table on top: brightness ends with amount 0.35 whatever its default is.
// The origin test keeps a plugin effect that shares a built-in id from getting values meant for
// the other.
EffectPreviewValues effectPreviewValues(const EffectDefinition& effect) {
  EffectPreviewValues values;
  for (const EffectParameter& parameter : effect.parameters) values[parameter.id] = parameter.defaultValue;
  if (effect.origin == QLatin1String("built-in")) {
    const auto& table = effectPreviewTable();
    if (const auto found = table.find(effect.id); found != table.end())
      for (const auto& [key, value] : found->second) values[key] = value;
  }
  return values;
}

// The tests go from special to general and the first that fits decides. Of the staged pictures
// denoise alone uses time; the others, like the level meter, stay the same at any time.
QImage effectPreviewFrame(const EffectDefinition& effect, QSize size, double time) {
  if (effect.kind == EffectDefinition::Audio) return levelMeter(effect, size);
  // A few effects are staged by hand: on the plain scene they would show little or nothing.
  const QString& id = effect.id;
  if (id == QLatin1String("drop_shadow")) return dropShadowStage(size);
  if (id == QLatin1String("blur_fill")) return blurFillStage(size);
  if (id == QLatin1String("stabilize")) return stabilizeStage(size);
  if (id == QLatin1String("movement_blur")) return motionStage(size);
  if (id == QLatin1String("corner_pin")) return cornerPinStage(size);
  if (id == QLatin1String("denoise")) return denoiseStage(effect, size, time);
  if (id == QLatin1String("lut")) return lutStage(size);
  const EffectPreviewValues values = effectPreviewValues(effect);
  if (effect.category == QLatin1String("Keying")) {
    // The keyed figure over the lake shows what the key removes.
    QImage figure = keyingSamplePicture(size);
    applyEffectToPicture(figure, effect, values, {}, time);
    QImage out = lakeSamplePicture(size);
    QPainter p(&out);
    p.drawImage(0, 0, figure);
    return out;
  }
  QImage picture = effectSamplePicture(effect, size);
  applyEffectToPicture(picture, effect, values, {}, time);
  return overCheckerboard(picture);
}

QImage effectCardPicture(const EffectDefinition& effect, QSize size) {
  // EffectsBrowser::hoverFrame reaches the same time at progress 0 (36 * 0 + 8), so an animated
  // preview matches the still picture there.
  return effectPreviewFrame(effect, size, 8);
}

}  // namespace kd
