// The Video tab's Color, Motion and Chroma Key sections.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildColorSection(QWidget*) {}

void ClipInspector::buildMotionSection(QWidget*) {}

void ClipInspector::buildChromaKeySection(QWidget*) {}

}  // namespace kd
