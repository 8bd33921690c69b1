#include "render/transitions/impact_transitions.h"

#include "render/transitions/glow_transitions.h"
#include "render/transitions/warp_transitions.h"

namespace kd {

QImage renderImpactTransition(const QImage& from, const QImage& to, const Transition& transition, double p) {
  QImage picture = renderWarpTransition(from, to, transition, p);
  if (picture.isNull()) picture = renderGlowTransition(from, to, transition, p);
  return picture;
}

}  // namespace kd
