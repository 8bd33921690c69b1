// The clip page's Text tab of a title: its words and look.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildTextPage(QWidget*) {}

void ClipInspector::refreshTextControls() {}

Section* ClipInspector::addToggleSection(QWidget*, const QString&, bool, const QString&, bool TextStyle::*) {
  return nullptr;
}

}  // namespace kd
