// The clip page's Masks tab: shape tiles and one section per mask.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildMasksPage(QWidget*) {}

}  // namespace kd
