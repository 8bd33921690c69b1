// The Video tab's Remove Background section and its status text.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildRemoveBackgroundSection(QWidget*) {}

void ClipInspector::updateCutoutStatus(CutoutJobs*) {}

}  // namespace kd
