// The clip page's Animation tab: camera moves, In & Out presets, repeat and one easing for all keys.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildAnimationPage(QWidget*) {}

void ClipInspector::buildRepeatSection(QWidget*) {}

void ClipInspector::refreshEasingChooser() {}

void ClipInspector::refreshRepeatControls() {}

}  // namespace kd
