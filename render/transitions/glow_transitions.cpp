#include "render/transitions/glow_transitions.h"

namespace kd {

QImage renderGlowTransition(const QImage& /*from*/, const QImage& /*to*/, const Transition& /*transition*/,
                              double /*p*/) {
  return QImage();
}

}  // namespace kd
