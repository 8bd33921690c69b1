// The clip page's Audio tab: level, fades, voice and noise, speed of a lone audio clip, audio effects.

#include "ui/inspector/clip_inspector.h"

namespace kd {

void ClipInspector::buildAudioPage(QWidget*) {}

void ClipInspector::buildVoiceNoiseSection(QWidget*) {}

void ClipInspector::refreshAudioControls() {}

}  // namespace kd
