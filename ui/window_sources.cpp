/*
 * Adapts the playback controller and the two media caches to the interfaces the timeline view
 * draws from. Calls go straight through to the borrowed object, and its change signals come back
 * re-emitted as the timeline's own, so the view can work against the interfaces alone. The
 * adapters keep no state beyond the borrowed pointers.
 */
#include "ui/window_sources.h"

#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"
#include "playback/playback_controller.h"

namespace kd {
namespace {

// A waveform of the cache read as the timeline's peaks.
class CachedPeaks : public TimelinePeaks {
 public:
  // Shares ownership of the waveform, so it stays readable for as long as the peaks object is
  // held. The pointer must not be null, because peakBetween dereferences it;
  // CacheMediaSource::waveform tests it first.
  explicit CachedPeaks(std::shared_ptr<const Waveform> waveform) : waveform_(std::move(waveform)) {}
  float peakBetween(qint64 startUs, qint64 endUs) const override { return waveform_->peakBetween(startUs, endUs); }

 private:
  std::shared_ptr<const Waveform> waveform_;
};

}  // namespace

PlaybackTransport::PlaybackTransport(PlaybackController* controller, QObject* parent)
    : TimelineTransport(parent), controller_(controller) {
  connect(controller_, &PlaybackController::positionChanged, this,
          [this](qlonglong frame) { Q_EMIT positionChanged(frame); });
}

qint64 PlaybackTransport::position() const { return controller_->currentFrame; }
bool PlaybackTransport::isPlaying() const { return controller_->playing; }
void PlaybackTransport::seek(qint64 frame) { controller_->seek(frame); }
void PlaybackTransport::pause() { controller_->pause(); }
void PlaybackTransport::setPreviewProject(std::shared_ptr<const Project> project) {
  controller_->setPreviewProject(std::move(project));
}
void PlaybackTransport::clearPreviewProject() { controller_->clearPreviewProject(); }

CacheMediaSource::CacheMediaSource(ThumbnailCache* thumbnails, WaveformCache* waveforms, QObject* parent)
    : TimelineMediaSource(parent), thumbnails_(thumbnails), waveforms_(waveforms) {
  // Whatever the signal carries is dropped: the listener learns that some picture changed, not
  // which one.
  connect(thumbnails_, &ThumbnailCache::thumbnailReady, this, [this]() { Q_EMIT picturesChanged(); });
  connect(waveforms_, &WaveformCache::waveformReady, this, [this]() { Q_EMIT waveformsChanged(); });
}

QImage CacheMediaSource::filmstrip(const MediaItem& media) { return thumbnails_->filmstrip(media); }
QImage CacheMediaSource::thumbnail(const MediaItem& media) { return thumbnails_->thumbnail(media); }

std::shared_ptr<const TimelinePeaks> CacheMediaSource::waveform(const MediaItem& media) {
  std::shared_ptr<const Waveform> peaks = waveforms_->waveform(media);
  // A missing waveform and one without peaks both become null, so the caller has a single case to
  // test.
  if (!peaks || peaks->peaks.empty()) return nullptr;
  return std::make_shared<CachedPeaks>(std::move(peaks));
}

}  // namespace kd
