#pragma once

// Renders the frames the playback controller asks for, on the preview thread "Kadrelino Preview".
// It owns the preview's decoders (a DecoderPool of 12 video and 16 audio decoders), the render
// context kd::renderFrame needs, a reader of render-preview files and a cache of the last 90
// finished frames of the current snapshot version. Every render job is answered by exactly one
// frameRendered (unless no snapshot is set).
//
// Threads: lives on the preview thread and is driven only by functors the controller posts there.
// It takes the controller's snapshot mutex only to copy the pointer and version; the serial and the
// two flags are the controller's atomics, read without a lock.

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <list>
#include <memory>

namespace kd {

class DecoderPool;
class RenderContext;
struct Project;
struct SnapshotBlock;

// Where the worker reads finished render-preview frames: (snapshot, version, frame, size) -> the
// frame's picture, or a null image when that part of the timeline has no finished render file.
// The default is the render cache's reader over RenderCache::instance().
class SegmentFrameSource {
 public:
  virtual ~SegmentFrameSource();
  virtual QImage frame(const std::shared_ptr<const Project>& project, qint64 version, qint64 frame,
                       QSize size) = 0;
  // Closes every segment decoder it keeps open.
  virtual void closeDecoders() = 0;
};
// Makes the workers' segment source instead of the default (tests); set before any controller exists.
using SegmentFrameSourceFactory = std::function<std::unique_ptr<SegmentFrameSource>()>;
void setSegmentFrameSourceFactory(SegmentFrameSourceFactory factory);

class RenderWorker : public QObject {
  Q_OBJECT
 public:
  // The pointers are the controller's and outlive the worker.
  RenderWorker(SnapshotBlock* shared, const std::atomic<qint64>* serial, const std::atomic<bool>* useProxies,
               const std::atomic<bool>* hardwareDecoding);
  ~RenderWorker() override;

  // The render job (preview thread).
  void render(qint64 frame, QSize size, quint64 serial, bool playing, qint64 lookAhead, bool refine);
  // The release job (preview thread): waits for the warm-up, closes every decoder and segment
  // decoder, empties the frame cache.
  void release();

  // Frames composed with kd::renderFrame so far (any thread).
  int composedFrameCount() const { return composed_.load(); }

 Q_SIGNALS:
  void frameRendered(QImage image, qlonglong frame, qulonglong serial, QStringList errors);
  void decodeBackendChanged(QString backends);

 private:
  struct CachedFrame {
    QString key;
    QImage image;
  };

  SnapshotBlock* shared_;
  const std::atomic<qint64>* serial_;
  const std::atomic<bool>* useProxies_;
  const std::atomic<bool>* hardwareDecoding_;
  QString lastBackends_;
  std::unique_ptr<DecoderPool> pool_;
  std::unique_ptr<RenderContext> context_;
  std::unique_ptr<SegmentFrameSource> cacheReader_;
  std::list<CachedFrame> frames_;  // most recently used first, at most 90
  qint64 framesVersion_ = 0;
  std::atomic<int> composed_{0};
};

}  // namespace kd
