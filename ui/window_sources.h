#pragma once

// What the window hands the timeline view: its transport (the playback controller's playhead) and its
// pictures and peaks (the thumbnail and waveform caches).
//
// Thread: GUI thread. The controller and caches are borrowed and outlive these objects.

#include <memory>

#include "ui/timeline/timeline_sources.h"

namespace kd {

class PlaybackController;
class ThumbnailCache;
class WaveformCache;

// The playback controller as the timeline's transport.
class PlaybackTransport : public TimelineTransport {
  Q_OBJECT
 public:
  PlaybackTransport(PlaybackController* controller, QObject* parent);
  qint64 position() const override;
  bool isPlaying() const override;
  void seek(qint64 frame) override;
  void pause() override;
  void setPreviewProject(std::shared_ptr<const Project> project) override;
  void clearPreviewProject() override;

 private:
  PlaybackController* controller_;
};

// Filmstrips, posters and sound peaks from the caches; tells when new ones are ready.
class CacheMediaSource : public TimelineMediaSource {
  Q_OBJECT
 public:
  CacheMediaSource(ThumbnailCache* thumbnails, WaveformCache* waveforms, QObject* parent);
  QImage filmstrip(const MediaItem& media) override;
  QImage thumbnail(const MediaItem& media) override;
  std::shared_ptr<const TimelinePeaks> waveform(const MediaItem& media) override;

 private:
  ThumbnailCache* thumbnails_;
  WaveformCache* waveforms_;
};

}  // namespace kd
