#pragma once

// The Multicam dock's panel: every camera of the multicam clip under the playhead as a grid of
// thumbnails, the camera the picture shows framed in amber. A click on a tile, or 1-9 once the panel
// has focus, cuts the picture to that camera at the playhead (one undo step), also while playing; the
// header's list chooses whose sound the clip plays.
//
// Thumbnails are decoded at tile size on the panel's own pool of one thread, at most one job at a
// time, every 66 ms at most; the decoders stay open per camera between jobs. GUI thread otherwise.

#include <QFutureWatcher>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

#include "model/project.h"

class QComboBox;
class QLabel;

namespace kd {

class PlaybackController;
class ProjectDocument;
class VideoDecoder;

// What to decode for one camera: the media file (or its proxy) at a source time.
struct AngleSource {
  QString path;
  qint64 timeUs = 0;

  bool operator==(const AngleSource&) const = default;
};

// One slot per camera: the path its decoder was opened on (kept after a failed opening, so the next
// job tries again) and the open decoder, if any.
struct AngleDecoderSlot {
  AngleDecoderSlot();
  ~AngleDecoderSlot();
  AngleDecoderSlot(AngleDecoderSlot&&) noexcept;
  AngleDecoderSlot& operator=(AngleDecoderSlot&&) noexcept;

  QString path;
  std::unique_ptr<VideoDecoder> decoder;
};
using AngleDecoderCache = std::vector<AngleDecoderSlot>;

// For each camera (video track of the multicam sequence) the picture at the nested position: its
// media clip's existing proxy or file and source time; empty for an empty track, missing media or a
// clip without video.
std::vector<std::optional<AngleSource>> angleSources(const Project& project, const Sequence& nested,
                                                     qint64 position);

// One picture per source, no larger than maxSize (fast scaling); null where nothing could be
// decoded. Reuses and updates the cache's decoders; one caller at a time.
std::vector<QImage> decodeAngleFrames(const std::shared_ptr<AngleDecoderCache>& cache,
                                      const std::vector<std::optional<AngleSource>>& sources, QSize maxSize);

class MulticamPanel : public QWidget {
  Q_OBJECT
 public:
  // document and playback: not owned, outlive the panel.
  MulticamPanel(ProjectDocument* document, PlaybackController* playback, QWidget* parent = nullptr);
  // Waits for a running thumbnail job.
  ~MulticamPanel() override;

  // Cuts the picture to the camera (0-based) at the playhead; true when it shows there afterwards.
  bool switchToAngle(int angle);
  // Reads the multicam clip under the playhead again.
  void refresh();
  // The sound list's user choice: the camera at the index, or every camera for the last item.
  void chooseSound(int index);
  // The timer's tick: starts a thumbnail job when the thumbnails are stale and none runs.
  void requestThumbnails();

  // Camera i's tile (picture and its 20-pixel label strip) in widget coordinates; null out of range.
  QRect gridLayout(int angle) const;
  // The picture size of one tile in device pixels (at least 16 x 9 before the ratio).
  QSize tileSize() const;

  // Read by tests.
  QString multicamClipId() const { return clipId_; }
  int cameraCount() const { return cameraCount_; }
  int currentCamera() const { return currentCamera_; }
  const QStringList& cameraLabels() const { return labels_; }
  const std::vector<QImage>& thumbnails() const { return thumbnails_; }
  const QFutureWatcher<std::vector<QImage>>& thumbnailWatcher() const { return watcher_; }
  bool thumbnailsStale() const { return stale_; }

 Q_SIGNALS:
  void angleSwitched(int angle);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void thumbnailsDecoded();

  ProjectDocument* document_;
  PlaybackController* playback_;
  QLabel* hint_ = nullptr;
  QComboBox* sound_ = nullptr;
  QString clipId_;
  QString trackId_;
  QString nestedId_;
  int cameraCount_ = 0;
  int currentCamera_ = 0;
  qint64 position_ = 0;
  QStringList labels_;
  std::vector<QImage> thumbnails_;
  bool stale_ = true;
  QTimer timer_;
  QThreadPool pool_;
  std::shared_ptr<AngleDecoderCache> cache_;
  QFutureWatcher<std::vector<QImage>> watcher_;
};

}  // namespace kd
