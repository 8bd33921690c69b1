// The clip page's Sticker tab of an animated element: its colour and words.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildStickerSection(QWidget*) {}

void ClipInspector::refreshStickerSection() {}

}  // namespace kd
