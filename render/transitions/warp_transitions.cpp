#include "render/transitions/warp_transitions.h"

namespace kd {

QImage renderWarpTransition(const QImage& /*from*/, const QImage& /*to*/, const Transition& /*transition*/,
                              double /*p*/) {
  return QImage();
}

}  // namespace kd
