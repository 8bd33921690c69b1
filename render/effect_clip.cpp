/*
 * Runs an effect clip's stack in order over the canvas, each effect working on the result of the
 * one before. Keyframed values are read at the clip's animation frame, while the effect's own time
 * travels in one context reused for the whole stack. Opacity is applied once, after the last
 * effect.
 */
#include "render/effect_clip.h"

#include <QPainter>

#include <algorithm>

#include "app/core/translation.h"
#include "model/clip.h"
#include "render/clip_geometry.h"
#include "render/effect_catalogue.h"
#include "render/effect_context.h"
#include "render/effect_problems.h"
#include "render/effect_values.h"
#include "render/point_operations.h"

namespace kd {

void applyEffectClip(QImage& canvas, const Clip& clip, qint64 frame, QStringList* problems,
                     const FrameRate& rate, bool gainMap, double scale) {
  if (!clip.enabled || canvas.isNull()) return;
  const double animationFrame = clip.animationFrame(double(frame));
  double opacity = clip.transformAt(double(frame)).opacity;
  // Written negated so that a NaN opacity also leaves the canvas alone.
  if (!(opacity > 0)) return;
  opacity = std::min(opacity, 1.0);
  // The effects overwrite the canvas in place, so the picture to mix back in must be copied before
  // the first one runs.
  const QImage unchanged = opacity < 1 ? canvas.copy() : QImage();

  const EffectCatalogue& catalogue = effectCatalogue();
  EffectContext context;
  context.scale = scale;
  context.frameRate = rate;
  context.sourceTimeUs = -1.0;
  for (const EffectInstance& instance : clip.effects) {
    if (!instance.enabled) continue;
    const EffectDefinition* definition = findEffect(catalogue, instance.type);
    if (!definition) {
      if (problems) {
        problems->push_back(tr("Effect \"%1\" on effect clip \"%2\" is not available. It is skipped.")
                                .arg(instance.type, clip.name));
      }
      continue;
    }
    if (definition->drawnByCompositor || !definition->apply || definition->kind == EffectDefinition::Audio)
      continue;
    const EffectValues values = effectValuesAt(catalogue, clip, instance, animationFrame);
    context.time = clip.effectFrame(instance, double(frame));
    // Ends with this loop pass, so the sink covers just this instance's call.
    const EffectProblemScope problemScope(problems);
    if (!gainMap) {
      definition->apply(canvas, values, context);
    } else if (movesPixels(*definition)) {
      rebuildGainAfterEffect(canvas, [&](QImage& image) { definition->apply(image, values, context); });
    }
  }
  toPremultipliedArgb(canvas);
  if (!unchanged.isNull()) {
    QPainter painter(&canvas);
    // At opacity 0.3 the old picture goes on top at 0.7, which leaves 0.3 of the effect result
    // where the old picture is opaque.
    painter.setOpacity(1 - opacity);
    painter.drawImage(0, 0, unchanged);
  }
}

}  // namespace kd
