#pragma once

// Features of this machine the window's commands depend on, decided once at start. Tests and the
// program's entry may set them before the window is made.
//
// Thread: GUI thread.

namespace kd {

// Screen capture can record (no Wayland session and an X11 grab input). False until a recorder exists.
bool screenCaptureAvailable();
void setScreenCaptureAvailable(bool available);

// A system or natural voice can read text aloud. False until a voice exists.
bool voiceFromTextAvailable();
void setVoiceFromTextAvailable(bool available);

}  // namespace kd
