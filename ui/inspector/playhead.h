#pragma once

// The inspector's one way to the playhead: read it, move it, and hear when it moves or when playback
// starts and stops. Everything the inspector needs of the playback controller goes through here.
//
// Thread: GUI thread. A null controller reads as frame 0, not playing; seeking it does nothing.

#include <QObject>
#include <functional>

namespace kd {

class PlaybackController;

// The playhead's timeline frame.
qint64 playheadFrame(const PlaybackController* playback);
// Whether playback runs.
bool playbackRunning(const PlaybackController* playback);
// Moves the playhead (a negative frame counts as 0).
void seekPlayhead(PlaybackController* playback, qint64 frame);
// Calls fn after every move of the playhead while context lives.
void onPlayheadMoved(PlaybackController* playback, QObject* context, std::function<void()> fn);
// Calls fn with the new state whenever playback starts or stops, while context lives.
void onPlayingChanged(PlaybackController* playback, QObject* context, std::function<void(bool)> fn);

}  // namespace kd
