// The Letter Animation section of a title's Animation tab.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildLetterSection(QWidget*) {}

void ClipInspector::refreshLetterSection() {}

}  // namespace kd
