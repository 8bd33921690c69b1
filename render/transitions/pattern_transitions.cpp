#include "render/transitions/pattern_transitions.h"

namespace kd {

QImage renderPatternTransition(const QImage& /*from*/, const QImage& /*to*/, const Transition& /*transition*/,
                              double /*p*/) {
  return QImage();
}

}  // namespace kd
