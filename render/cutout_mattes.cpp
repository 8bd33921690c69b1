/*
 * Keeps the one process-wide matte service in a function-local static, which setter and getter
 * share without a lock.
 */
#include "render/cutout_mattes.h"

#include <utility>

namespace kd {

namespace {

CutoutMatteService& serviceSlot() {
  static CutoutMatteService service;
  return service;
}

}  // namespace

void setCutoutMatteService(CutoutMatteService service) {
  serviceSlot() = std::move(service);
}

const CutoutMatteService& cutoutMatteService() {
  return serviceSlot();
}

}  // namespace kd
