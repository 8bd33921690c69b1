#pragma once

// What the playback side knows about the system's sound output before anything plays.
//
// Thread: GUI thread (Qt Multimedia's device list lives there).

namespace kd {

// True when the system reports a default audio output device; no other effect, no failure. On a
// machine without a sound server this is false and playback runs silent.
bool hasAudioOutput();

}  // namespace kd
