/*
 * Paints small sample pictures of library content, either at one point of an animation or with
 * effects applied. The card functions start from sample scenes of the requested size; titles,
 * full-frame elements and effects take width / 1920 as their base scale, so a 320 px card works at
 * 1/6. Titles and elements are first rendered to an image of their own and then painted over a
 * darkened scene, while effects change the picture in place. The functions here keep no state
 * between calls.
 */
#include "ui/library/card_pictures.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/effect_instance.h"
#include "model/sequence.h"
#include "model/transition.h"
#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_values.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_catalogue.h"
#include "render/titles/title_rendering.h"
#include "render/transitions/transition_renderer.h"
#include "ui/library/sample_pictures.h"

namespace kd {

namespace {

void darken(QImage& image, int alpha) {
  QPainter p(&image);
  p.fillRect(image.rect(), QColor(0, 0, 0, alpha));
}

// Keeps the box inside the card's margins on each axis where it fits.
QRectF keptInside(QRectF box, double w, double h) {
  // A box 0.92 w wide exactly fills the space between the two 0.04 w margins, so moving it off one
  // edge cannot push it over the other. On an axis where the box is larger, it stays where it is.
  if (box.width() <= 0.92 * w) {
    if (box.left() < 0.04 * w) box.moveLeft(0.04 * w);
    if (box.right() > w - 0.04 * w) box.moveRight(w - 0.04 * w);
  }
  if (box.height() <= 0.88 * h) {
    if (box.top() < 0.06 * h) box.moveTop(0.06 * h);
    if (box.bottom() > h - 0.06 * h) box.moveBottom(h - 0.06 * h);
  }
  return box;
}

// Eases from 0 to 1 but passes the target on the way: 0 at t = 0, about 1.09 at 0.5 and back to 1
// at t = 1.
double overshoot(double t) {
  const double s = 1.70158;
  const double u = t - 1;
  return u * u * ((s + 1) * u + s) + 1;
}

}  // namespace

QImage transitionCardPicture(const QString& kindId, QSize size, double progress) {
  Transition transition;
  transition.type = kindId;
  transition.duration = 30;
  return renderTransition(sceneSamplePicture(size, true), lakeSamplePicture(size), transition, 0, progress);
}

QImage titleCardPicture(const TitleTemplate& title, QSize size, double progress) {
  QImage image = sceneSamplePicture(size, false);
  darken(image, 140);
  const double w = image.width();
  const double h = image.height();
  const TextStyle& style = title.style;
  const double reveal = title.typeOn ? std::clamp(progress, 0.0, 1.0) : 1.0;
  const double s = w / 1920.0;
  // The whole title is measured with reveal 1, whatever the progress, so the scale chosen below
  // stays the same while letters are typed on.
  const TitleImage measured = renderTitle(style, 1.0, s, style.fontSize, -1, 0);
  const double tw = measured.rect.width() * s;
  double scale = s;
  if (tw > 0 && style.fontSize > 0) {
    // Aims for letters a tenth of the card high within 92 % of its width, but for at least 60 % of
    // the width. On a 320 x 180 card with font size 60 and tw = 100: min(2.94, 1.8) = 1.8, raised
    // to 1.92, so scale becomes 0.32. Titles are never shrunk here, and enlarged at most three
    // times.
    const double f = std::max(std::min(0.92 * w / tw, 0.1 * h / (s * style.fontSize)), 0.6 * w / tw);
    if (f >= 1) scale = s * std::min(f, 3.0);
  }
  // A style whose letters move plays them out over the card: the animation and a little of the title
  // after it.
  const double letterTime = style.letterAnim.isEmpty() ? -1.0 : (0.8 + style.letterAnimDuration) * progress;
  const TitleImage drawn = renderTitle(style, reveal, scale, style.fontSize, letterTime, 60);
  if (drawn.image.isNull()) return image;
  const QPointF centre((title.positionX + 0.5) * w, (title.positionY + 0.5) * h);
  QRectF box(drawn.rect.left() * scale, drawn.rect.top() * scale, drawn.rect.width() * scale,
             drawn.rect.height() * scale);
  box.translate(centre);
  // Done before the pop and the slide, so both end at the corrected resting place and may cross
  // the margins on the way.
  box = keptInside(box, w, h);
  // Reaches 1 at a progress of about 0.71; the rest of the animation shows the title at rest.
  const double a = std::clamp(1.4 * progress, 0.0, 1.0);
  double opacity = 1.0;
  if (title.fadeIn && !title.typeOn)
    opacity = a;
  else if (title.popIn)
    opacity = std::min(3 * a, 1.0);
  if (title.popIn) {
    const double k = std::max(overshoot(a), 0.0);
    const QPointF c = box.center();
    box = QRectF(c.x() - box.width() * k / 2, c.y() - box.height() * k / 2, box.width() * k, box.height() * k);
  }
  // Reduces to -(1 - a)² * 0.7 w: the title starts 0.7 w to the left, is 0.175 w away at a = 0.5
  // and slows down as it arrives.
  if (title.slideIn) box.translate(-(1 - (1 - (1 - a) * (1 - a))) * 0.7 * w, 0);
  QPainter p(&image);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity);
  p.drawImage(box, drawn.image);
  return image;
}

QImage elementCardPicture(const QString& elementId, QSize size, double progress) {
  QImage image = sceneSamplePicture(size, false);
  const ElementDefinition* definition = findElement(elementId);
  if (!definition) return image;
  darken(image, 110);
  const double w = image.width();
  const double h = image.height();
  Sequence canvas;
  canvas.width = 1920;
  canvas.height = 1080;
  const QRectF box = elementRect(*definition, canvas);
  if (box.width() <= 0 || box.height() <= 0) return image;
  // The smaller ratio keeps the whole element visible: a 960 x 270 box on a 320 x 180 card gives
  // min(0.5, 0.25) = 0.25.
  const double scale = definition->fullFrame ? w / 1920.0 : std::min(0.75 * h / box.height(), 0.75 * w / box.width());
  ElementContext context;
  context.time = 0.2 + 2.6 * progress;
  context.duration = 60;
  context.color = QColor::fromString(definition->defaultColor);
  context.text = kd::translate(definition->defaultText);
  const QImage element = renderElementImage(*definition, canvas, context, scale);
  if (element.isNull()) return image;
  const QSizeF shown = box.size() * scale;
  QPainter p(&image);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(QPointF((w - shown.width()) / 2, (h - shown.height()) / 2), shown), element);
  return image;
}

QImage effectStackCardPicture(const std::vector<EffectInstance>& effects, QSize size) {
  QImage picture = sceneSamplePicture(size, true);
  // The order of the list matters, since each effect works on the picture the previous one left.
  for (const EffectInstance& instance : effects) {
    const EffectDefinition* definition = findEffect(effectCatalogue(), instance.type);
    if (!instance.enabled || !definition || definition->drawnByCompositor) continue;
    std::map<QString, double> numbers = defaultEffectValues(effectCatalogue(), instance.type);
    for (const auto& [key, value] : instance.params) numbers[key] = value;
    applyEffectToPicture(picture, *definition, numbers, instance.strings, 8);
  }
  return picture;
}

void applyEffectToPicture(QImage& picture, const EffectDefinition& effect, const std::map<QString, double>& numbers,
                          const std::map<QString, QString>& strings, double time) {
  if (!effect.apply || picture.isNull()) return;
  EffectValues values;
  values.numbers = numbers;
  values.strings = strings;
  EffectContext context;
  context.scale = picture.width() / 1920.0;
  context.time = time;
  context.frameRate = FrameRate{30, 1};
  context.sourceTimeUs = -1;
  effect.apply(picture, values, context);
}

QImage blendBeforeAfter(const QImage& before, const QImage& after, double progress) {
  // A null before picture ends here, as nothing can be painted on it. The after picture is drawn
  // unscaled at the top left corner, so both should have the same size.
  QImage out = before.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (out.isNull()) return out;
  // A cosine dip: 1.0 at progress 0, 0.675 at 0.25, 0.35 at 0.5 and up again. Progress outside
  // 0..1 shows the after picture in full.
  const double o = progress < 0 || progress > 1 ? 1.0 : 0.35 + 0.65 * (0.5 + 0.5 * std::cos(2 * M_PI * progress));
  QPainter p(&out);
  p.setOpacity(o);
  p.drawImage(0, 0, after);
  return out;
}

}  // namespace kd
