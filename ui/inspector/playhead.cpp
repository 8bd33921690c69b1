// Reads and moves the playback controller's playhead.

#include "ui/inspector/playhead.h"

#include "ui/inspector/playback_access.h"

namespace kd {

qint64 playheadFrame(const PlaybackController* playback) { return playback ? playback->currentFrame : 0; }

bool playbackRunning(const PlaybackController* playback) { return playback && playback->playing; }

void seekPlayhead(PlaybackController* playback, qint64 frame) {
  if (playback) playback->seek(frame);
}

void onPlayheadMoved(PlaybackController* playback, QObject* context, std::function<void()> fn) {
  if (!playback) return;
#ifdef KD_INSPECTOR_REAL_PLAYBACK
  // The signal's frame is dropped, so a listener that needs the position reads it with
  // playheadFrame. With context as the receiver, Qt ends the connection when context is destroyed.
  QObject::connect(playback, &PlaybackController::positionChanged, context,
                   [fn = std::move(fn)](qlonglong) { fn(); });
#else
  // The listener list holds context in a QPointer and drops the entry at the next notification
  // after context dies; a null context therefore means fn is never called.
  playback->listenMoved(context, std::move(fn));
#endif
}

void onPlayingChanged(PlaybackController* playback, QObject* context, std::function<void(bool)> fn) {
  if (!playback) return;
#ifdef KD_INSPECTOR_REAL_PLAYBACK
  QObject::connect(playback, &PlaybackController::playingChanged, context, std::move(fn));
#else
  playback->listenPlaying(context, std::move(fn));
#endif
}

}  // namespace kd
