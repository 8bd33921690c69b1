#pragma once

// What the timeline view reads besides the document: the playhead and transport it drives, and the
// pictures and sound peaks it paints inside clips. Each is a small interface so that the view is
// built and tested on its own; the main window hands it adapters over the playback controller and
// the media caches, and tests hand it the plain implementations below.
//
// Thread: GUI thread only. Pictures and peaks are looked up on every paint and must never block:
// a source that has nothing yet returns a null image or a null pointer and emits its change signal
// once it has.

#include <QImage>
#include <QObject>
#include <memory>
#include <vector>

namespace kd {

struct MediaItem;
struct Project;

// The playhead and the few transport calls the timeline makes.
class TimelineTransport : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The playhead, a timeline frame.
  virtual qint64 position() const = 0;
  virtual bool isPlaying() const = 0;
  // Moves the playhead (keeps playing when playing).
  virtual void seek(qint64 frame) = 0;
  virtual void pause() = 0;
  // Shows and plays this project instead of the document's until clearPreviewProject (slip preview).
  virtual void setPreviewProject(std::shared_ptr<const Project> project) = 0;
  virtual void clearPreviewProject() = 0;

 Q_SIGNALS:
  void positionChanged(qint64 frame);
};

// A transport that only keeps the playhead: for tests and for a window without a player.
class ManualTransport : public TimelineTransport {
  Q_OBJECT
 public:
  using TimelineTransport::TimelineTransport;
  qint64 position() const override { return position_; }
  bool isPlaying() const override { return playing_; }
  // Negative frames count as 0; emits positionChanged when the frame changes.
  void seek(qint64 frame) override;
  void pause() override { playing_ = false; }
  void setPreviewProject(std::shared_ptr<const Project> project) override { preview_ = std::move(project); }
  void clearPreviewProject() override { preview_.reset(); }
  // Test hooks.
  void setPlaying(bool playing) { playing_ = playing; }
  const std::shared_ptr<const Project>& previewProject() const { return preview_; }

 private:
  qint64 position_ = 0;
  bool playing_ = false;
  std::shared_ptr<const Project> preview_;
};

// Sound peaks of one media file.
class TimelinePeaks {
 public:
  virtual ~TimelinePeaks() = default;
  // The largest peak (0..1) between two source times in microseconds; 0 without peaks.
  virtual float peakBetween(qint64 startUs, qint64 endUs) const = 0;
};

// Peaks stored one byte per 5 ms of source (0 silence, 255 full scale), read the way the waveform
// cache reads its own: the slots from startUs / 5000 up to ceil(endUs * 200 / 1e6), at least one.
class PeakTable : public TimelinePeaks {
 public:
  explicit PeakTable(std::vector<quint8> peaks) : peaks_(std::move(peaks)) {}
  float peakBetween(qint64 startUs, qint64 endUs) const override;

 private:
  std::vector<quint8> peaks_;
};

// Pictures and peaks of media items.
class TimelineMediaSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Ten 96 x 54 pictures side by side (960 x 54), one per tenth of the media; null while not ready.
  virtual QImage filmstrip(const MediaItem& media) = 0;
  // One poster picture; null while not ready.
  virtual QImage thumbnail(const MediaItem& media) = 0;
  // The sound peaks; null while not ready or when the media has no sound.
  virtual std::shared_ptr<const TimelinePeaks> waveform(const MediaItem& media) = 0;

 Q_SIGNALS:
  // New pictures or peaks are ready: the view repaints.
  void picturesChanged();
  void waveformsChanged();
};

// A source that hands every media item the same pictures and peaks (null ones by default).
class FixedMediaSource : public TimelineMediaSource {
  Q_OBJECT
 public:
  using TimelineMediaSource::TimelineMediaSource;
  QImage filmstrip(const MediaItem&) override { return strip_; }
  QImage thumbnail(const MediaItem&) override { return poster_; }
  std::shared_ptr<const TimelinePeaks> waveform(const MediaItem&) override { return peaks_; }
  void setFilmstrip(const QImage& strip) { strip_ = strip; Q_EMIT picturesChanged(); }
  void setThumbnail(const QImage& poster) { poster_ = poster; Q_EMIT picturesChanged(); }
  void setWaveform(std::shared_ptr<const TimelinePeaks> peaks) { peaks_ = std::move(peaks); Q_EMIT waveformsChanged(); }

 private:
  QImage strip_;
  QImage poster_;
  std::shared_ptr<const TimelinePeaks> peaks_;
};

}  // namespace kd
