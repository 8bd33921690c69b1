/*
 * Keeps two process-wide flags, false until a setter runs; each getter returns the last value set,
 * without any locking.
 */
#include "ui/platform_features.h"

namespace kd {
namespace {

bool screenCapture = false;
bool voiceFromText = false;

}  // namespace

bool screenCaptureAvailable() { return screenCapture; }
void setScreenCaptureAvailable(bool available) { screenCapture = available; }
bool voiceFromTextAvailable() { return voiceFromText; }
void setVoiceFromTextAvailable(bool available) { voiceFromText = available; }

}  // namespace kd
