/*
 * Forwards the timeline's requests to the playback controller and the media caches, and passes
 * their signals on as the timeline's own. Controller and caches are held through QPointer, so once
 * one is destroyed the calls fall back to the same neutral results as for null. Waveforms take one
 * more step: each is wrapped in a peaks view, which is kept and handed out again on later
 * requests.
 */
#include "ui/timeline/timeline_adapters.h"

#include "media/thumbnail_cache.h"
#include "media/waveform_cache.h"
#include "playback/playback_controller.h"

namespace kd {

namespace {
// The waveform cache's peaks seen through the timeline's interface; keeps the waveform alive.
class WaveformPeaksView : public TimelinePeaks {
 public:
  // The waveform must not be null, since peakBetween() uses it unchecked;
  // CachedMediaSource::waveform() returns before building a view in that case.
  explicit WaveformPeaksView(std::shared_ptr<const Waveform> waveform) : waveform_(std::move(waveform)) {}
  float peakBetween(qint64 startUs, qint64 endUs) const override { return waveform_->peakBetween(startUs, endUs); }

 private:
  std::shared_ptr<const Waveform> waveform_;
};
}  // namespace

PlaybackTransport::PlaybackTransport(PlaybackController* controller, QObject* parent)
    : TimelineTransport(parent), controller_(controller) {
  if (controller)
    connect(controller, &PlaybackController::positionChanged, this, [this](qlonglong frame) { Q_EMIT positionChanged(frame); });
}

qint64 PlaybackTransport::position() const { return controller_ ? controller_->currentFrame : 0; }
bool PlaybackTransport::isPlaying() const { return controller_ && controller_->playing; }
void PlaybackTransport::seek(qint64 frame) {
  // A negative frame, as from a drag past the left end, becomes 0. There is no upper limit here.
  if (controller_) controller_->seek(std::max<qint64>(0, frame));
}
void PlaybackTransport::pause() {
  if (controller_) controller_->pause();
}
void PlaybackTransport::setPreviewProject(std::shared_ptr<const Project> project) {
  if (controller_) controller_->setPreviewProject(std::move(project));
}
void PlaybackTransport::clearPreviewProject() {
  if (controller_) controller_->clearPreviewProject();
}

CachedMediaSource::CachedMediaSource(ThumbnailCache* thumbnails, WaveformCache* waveforms, QObject* parent)
    : TimelineMediaSource(parent), thumbnails_(thumbnails) {
  // The media id is dropped: one finished thumbnail announces a change of all pictures.
  if (thumbnails)
    connect(thumbnails, &ThumbnailCache::thumbnailReady, this, [this](const QString&) { Q_EMIT picturesChanged(); });
  setWaveformCache(waveforms);
}

// The old cache is disconnected first, so it no longer triggers repaints and setting the same
// cache twice leaves a single connection. The stored views belong to the old cache's waveforms and
// are dropped with it.
void CachedMediaSource::setWaveformCache(WaveformCache* waveforms) {
  if (waveforms_) disconnect(waveforms_, nullptr, this, nullptr);
  waveforms_ = waveforms;
  views_.clear();
  if (waveforms)
    connect(waveforms, &WaveformCache::waveformReady, this, [this](const QString&) { Q_EMIT waveformsChanged(); });
  Q_EMIT waveformsChanged();
}

QImage CachedMediaSource::filmstrip(const MediaItem& media) { return thumbnails_ ? thumbnails_->filmstrip(media) : QImage(); }
QImage CachedMediaSource::thumbnail(const MediaItem& media) { return thumbnails_ ? thumbnails_->thumbnail(media) : QImage(); }

std::shared_ptr<const TimelinePeaks> CachedMediaSource::waveform(const MediaItem& media) {
  if (!waveforms_) return nullptr;
  std::shared_ptr<const Waveform> wave = waveforms_->waveform(media);
  if (!wave) return nullptr;
  // Keying by address works because the stored view shares ownership of its waveform: the address
  // cannot be reused while its entry exists.
  auto it = views_.find(wave.get());
  if (it == views_.end()) {
    // A cleared cache hands out new waveforms; forget the views of ones nobody else holds.
    if (views_.size() > 256) views_.clear();
    // Clearing drops only the map's share, so a view that a caller still holds stays valid.
    it = views_.emplace(wave.get(), std::make_shared<WaveformPeaksView>(wave)).first;
  }
  return it->second;
}

}  // namespace kd

#include "moc_timeline_adapters.cpp"
