#pragma once

// The timeline's transport and media source over the program's own parts: the playback controller,
// the thumbnail cache and the waveform cache. The main window builds the view with these (through
// the TimelineView constructor that takes the controller and the caches). Thread: GUI thread.

#include <QPointer>
#include <unordered_map>

#include "ui/timeline/timeline_sources.h"

namespace kd {

class PlaybackController;
class ThumbnailCache;
class WaveformCache;
struct Waveform;

// The playhead of the playback controller.
class PlaybackTransport : public TimelineTransport {
  Q_OBJECT
 public:
  // The controller is borrowed; a null controller acts as a transport stopped at frame 0.
  explicit PlaybackTransport(PlaybackController* controller, QObject* parent = nullptr);
  qint64 position() const override;
  bool isPlaying() const override;
  void seek(qint64 frame) override;
  void pause() override;
  void setPreviewProject(std::shared_ptr<const Project> project) override;
  void clearPreviewProject() override;

 private:
  QPointer<PlaybackController> controller_;
};

// Filmstrips and posters of the thumbnail cache, peaks of the waveform cache.
class CachedMediaSource : public TimelineMediaSource {
  Q_OBJECT
 public:
  // Both caches are borrowed and may be null (no pictures, or no waveforms).
  CachedMediaSource(ThumbnailCache* thumbnails, WaveformCache* waveforms, QObject* parent = nullptr);
  void setWaveformCache(WaveformCache* waveforms);
  QImage filmstrip(const MediaItem& media) override;
  QImage thumbnail(const MediaItem& media) override;
  std::shared_ptr<const TimelinePeaks> waveform(const MediaItem& media) override;

 private:
  QPointer<ThumbnailCache> thumbnails_;
  QPointer<WaveformCache> waveforms_;
  // One peaks view per waveform handed out, so painting allocates nothing once a waveform is known.
  std::unordered_map<const Waveform*, std::shared_ptr<const TimelinePeaks>> views_;
};

}  // namespace kd
