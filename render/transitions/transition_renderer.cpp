/*
 * Brings both pictures to one size and format, then offers them to a chain of drawers until one
 * takes the kind. Motion blur and plugins come first and see the raw progress; the later steps
 * share the clamped p. Drawers that return a picture are tried before a canvas is made, and those
 * that draw with a painter get the transparent canvas. A crossfade ends the chain.
 */
#include "render/transitions/transition_renderer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "model/transition.h"
#include "render/transitions/burn_transition.h"
#include "render/transitions/classic_transitions.h"
#include "render/transitions/impact_transitions.h"
#include "render/transitions/kernel_transitions.h"
#include "render/transitions/motion_blur_transitions.h"
#include "render/transitions/painter_transitions.h"
#include "render/transitions/pattern_transitions.h"
#include "render/transitions/transition_settings.h"

namespace kd {

const TransitionDrawers& builtInTransitionDrawers() {
  // Built once on first use. The address of this object matters: renderTransitionWith compares it
  // to choose its crossfade shortcut, so an equal copy takes the canvas path instead.
  static const TransitionDrawers drawers{renderMotionBlurTransition, findPluginTransitionRenderer,
                                         renderImpactTransition, renderPatternTransition,
                                         renderClassicTransition};
  return drawers;
}

QImage renderTransition(const QImage& from, const QImage& to, const Transition& transition, int fast,
                        double progress) {
  return renderTransitionWith(builtInTransitionDrawers(), from, to, transition, fast, progress);
}

QImage renderTransitionWith(const TransitionDrawers& drawers, const QImage& from, const QImage& to,
                            const Transition& transition, int fast, double progress) {
  if (from.isNull()) return from;
  // Replaced before any drawer runs, because std::clamp would let a NaN through.
  if (!std::isfinite(progress)) progress = 1.0;
  const QImage F = from.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage T;
  if (to.isNull()) {
    T = QImage(F.size(), QImage::Format_ARGB32_Premultiplied);
    T.fill(Qt::transparent);
  } else {
    T = to.size() == F.size() ? to : to.scaled(F.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    T = T.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const QString& type = transition.type;

  // An empty drawer is skipped, so the kind falls through to the steps below.
  if (isMotionBlurTransition(type) && drawers.motionBlur) return drawers.motionBlur(F, T, transition, fast, progress);
  if (drawers.plugin) {
    if (const PluginTransitionRenderer* plugin = drawers.plugin(type)) {
      // The plugin runs only strictly between 0 and 1; at the ends, as at progress -0.2 or 1.3,
      // the prepared picture is returned without calling it.
      if (progress <= 0.0) return F;
      if (progress >= 1.0) return T;
      return (*plugin)(F, T, transition, progress);
    }
  }

  const double p = std::clamp(progress, 0.0, 1.0);
  const int direction = transitionDirection(transition);
  if (type == QLatin1String("wipe"))
    return renderWipe(F, T, p, direction, clampedTransitionParam(transition, "softness", 0.05, 0.0, 1.0));
  if (type == QLatin1String("iris")) return renderIris(F, T, p);
  if (type == QLatin1String("blur")) return renderBlurDissolve(F, T, p, fast != 0);
  if (type == QLatin1String("glitch")) return renderGlitch(F, T, p);

  QImage claimed;
  // A null picture means the drawer does not know the kind, so the next one is asked; a drawer
  // must return a non-null picture to claim it.
  if (drawers.impact) claimed = drawers.impact(F, T, transition, p);
  if (claimed.isNull() && drawers.pattern) claimed = drawers.pattern(F, T, transition, p);
  if (claimed.isNull() && type == QLatin1String("pixelate")) claimed = renderPixelate(F, T, p);
  if (!claimed.isNull()) return claimed;
  // Burn works in place on a copy of F, which the empty canvas would only receive unchanged.
  if (type == QLatin1String("burn")) return renderBurn(F, T, p);
  if (type == QLatin1String("dip")) return renderDip(F, T, p, QColor::fromString(transition.color));
  // With the program's own drawers nothing below claims a kind that is neither a painter nor a
  // classic one: its crossfade is drawn by the kernel without a canvas to clear first.
  if (&drawers == &builtInTransitionDrawers() && !isPainterTransition(type) && !isClassicTransition(type))
    return renderCrossfade(F, T, p);

  // Cleared first because a new QImage holds uninitialised pixels, and places the drawers leave
  // unpainted must stay transparent.
  QImage canvas(F.size(), QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  PainterTransitionFrame frame;
  frame.from = &F;
  frame.to = &T;
  frame.p = p;
  frame.direction = direction;
  directionVector(direction, &frame.dx, &frame.dy);
  frame.color = transition.color;
  // The classic drawer is asked only when the painter kinds decline, and it gets the canvas along
  // with the painter already open on it.
  const bool drawn = drawPainterTransition(painter, type, frame) ||
                     (drawers.classic && drawers.classic(painter, canvas, F, T, transition, p));
  // Reached with a replaced set of drawers when nobody claims the kind; the canvas is dropped and
  // the kernel makes its own picture.
  if (!drawn) {
    // The crossfade runs on the linear progress.
    painter.end();
    return renderCrossfade(F, T, p);
  }
  painter.end();
  return canvas;
}

}  // namespace kd
