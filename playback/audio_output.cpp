#include "playback/audio_output.h"

#include <QAudioDevice>
#include <QMediaDevices>

namespace kd {

bool hasAudioOutput() {
  return !QMediaDevices::defaultAudioOutput().isNull();
}

}  // namespace kd
