#pragma once

// The one entry through which every transition frame is drawn: the outgoing clip's picture ("from"),
// the incoming one ("to"), the transition record, a fast flag and a progress from 0 (all "from") to
// 1 (all "to"). Reentrant, any thread, no locks; nothing fails.
//
// The kind (the record's `type`, compared whole and case-sensitively) is claimed by the first drawer
// in this order that knows it: the motion-blur pack, a plugin transition, the kernel kinds "wipe",
// "iris", "blur" and "glitch", the impact pack (which passes the warp and glow kinds on), the pattern
// pack, "pixelate", the painter kinds ("burn" among them) and the classic pack; anything nobody
// claims is a crossfade. Every built-in kind is drawn as itself.

#include <QImage>
#include <QString>

#include <functional>

#include "plugins/plugin_transition_renderers.h"

class QPainter;

namespace kd {

struct Transition;

// The transition's picture at progress, of the size of `from`, ARGB32 premultiplied (a plugin's
// picture comes back as the plugin made it). A null `from` gives a null picture; a null `to` counts
// as transparent, and one of another size is scaled smoothly to the size of `from`. A non-finite
// progress counts as 1; built-in kinds clamp it to 0..1, the motion-blur pack and plugins get it
// unclamped. fast: nonzero asks for the faster approximations (the compositor's preview quality);
// only "blur" and the motion-blur kinds look at it.
QImage renderTransition(const QImage& from, const QImage& to, const Transition& transition, int fast,
                        double progress);

// The drawers the entry hands work to, in its order of claims. The built-in set is what
// renderTransition uses; another set lets a caller watch or replace a drawer.
struct TransitionDrawers {
  std::function<QImage(const QImage& from, const QImage& to, const Transition&, int fast, double progress)>
      motionBlur;
  std::function<const PluginTransitionRenderer*(const QString& id)> plugin;
  std::function<QImage(const QImage& from, const QImage& to, const Transition&, double p)> impact;
  std::function<QImage(const QImage& from, const QImage& to, const Transition&, double p)> pattern;
  std::function<bool(QPainter&, QImage& canvas, const QImage& from, const QImage& to, const Transition&,
                     double p)>
      classic;
};

// The motion-blur, plugin, impact, pattern and classic drawers of the program.
const TransitionDrawers& builtInTransitionDrawers();

// renderTransition with the given drawers.
QImage renderTransitionWith(const TransitionDrawers& drawers, const QImage& from, const QImage& to,
                            const Transition& transition, int fast, double progress);

}  // namespace kd
