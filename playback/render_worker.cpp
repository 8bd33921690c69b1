/*
 * Answers a render job from three sources in turn: the cache of recent frames, a finished
 * render-preview file, and at last a fresh composition. The cache belongs to one snapshot version
 * and is emptied when another version arrives. After answering, a job that is still the newest one
 * during playback starts the warm-up for the frames ahead. The warm-up works alongside the render
 * thread, so code that changes or destroys the decoders first waits for it.
 */
#include "playback/render_worker.h"

#include <QMutex>

#include "model/project.h"
#include "playback/render_cache.h"
#include "playback/snapshot_block.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"
#include "render/render_options.h"

namespace kd {

namespace {

constexpr int kMaxCachedFrames = 90;
// Pictures kept in the frame cache at most (eight 1920x1080 frames, 32 at 960x540). Every cached
// frame keeps its image from the render context's reuse, so each new frame is a fresh allocation;
// holding many full-size frames made every paused seek pay for fresh memory (page faults) and
// doubled its time.
constexpr qint64 kMaxCachedBytes = 64LL << 20;

SegmentFrameSourceFactory& segmentFactory() {
  static SegmentFrameSourceFactory factory;
  return factory;
}

}  // namespace

SegmentFrameSource::~SegmentFrameSource() = default;

void setSegmentFrameSourceFactory(SegmentFrameSourceFactory factory) {
  segmentFactory() = std::move(factory);
}

RenderWorker::RenderWorker(SnapshotBlock* shared, const std::atomic<qint64>* serial,
                           const std::atomic<bool>* useProxies, const std::atomic<bool>* hardwareDecoding)
    : shared_(shared),
      serial_(serial),
      useProxies_(useProxies),
      hardwareDecoding_(hardwareDecoding),
      pool_(std::make_unique<DecoderPool>(12, 16)),
      context_(std::make_unique<RenderContext>(pool_.get())) {
  // A factory that returns null falls through to the default reader.
  if (segmentFactory()) cacheReader_ = segmentFactory()();
  if (!cacheReader_) cacheReader_ = std::make_unique<RenderedSegmentReader>(RenderCache::instance());
}

RenderWorker::~RenderWorker() {
  frames_.clear();
  // The order matters: the warm-up must have ended before the context goes, and the context was
  // built on the pool's raw pointer, so the pool goes last.
  cacheReader_.reset();
  context_->waitForWarmUp();
  context_.reset();
  pool_.reset();
}

void RenderWorker::render(qint64 frame, QSize size, quint64 serial, bool playing, qint64 lookAhead,
                          bool refine) {
  qint64 version = 0;
  const std::shared_ptr<const Project> snapshot = shared_->read(&version);
  if (!snapshot) return;
  if (version != framesVersion_) {
    frames_.clear();
    cachedBytes_ = 0;
    framesVersion_ = version;
  }
  const bool hardware = hardwareDecoding_->load();
  // Switching touches the pool's decoders, so it happens only on a real change and after the
  // warm-up has stopped using them.
  if (pool_->hardwareDecoding() != hardware) {
    context_->waitForWarmUp();
    pool_->setHardwareDecoding(hardware);
  }
  RenderOptions options;
  options.showSubtitles = true;
  options.useProxies = useProxies_->load();

  // Holds what tells two pictures of one version apart. An input that changes the picture must be
  // added here, or a wrong cached frame is shown.
  const QString key = QStringLiteral("%1|%2x%3|%4|%5")
                          .arg(frame)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(options.useProxies ? 1 : 0)
                          .arg(refine ? 1 : 0);
  for (auto it = frames_.begin(); it != frames_.end(); ++it) {
    if (it->key != key) continue;
    // Moves the node to the front without copying it, which keeps the list in order of use.
    if (it != frames_.begin()) frames_.splice(frames_.begin(), frames_, it);
    // A cached frame is answered with no problems: they are reported once, when the frame is
    // composed.
    Q_EMIT frameRendered(frames_.front().image, frame, serial, QStringList());
    return;
  }

  QImage image;
  // A refine job skips the rendered files and is composed anew.
  if (!refine) image = cacheReader_->frame(snapshot, version, frame, size);
  QStringList problems;
  if (image.isNull()) {
    image = renderFrame(*context_, *snapshot, frame, size, refine ? 1 : 0, &problems, options);
    composed_.fetch_add(1);
  }
  frames_.push_front({key, image});
  cachedBytes_ += image.sizeInBytes();
  // The newest frame stays even if it alone exceeds the byte limit.
  while (frames_.size() > 1 && (int(frames_.size()) > kMaxCachedFrames || cachedBytes_ > kMaxCachedBytes)) {
    cachedBytes_ -= frames_.back().image.sizeInBytes();
    frames_.pop_back();
  }
  Q_EMIT frameRendered(image, frame, serial, problems);

  // A job overtaken by a newer serial starts no warm-up, since its look-ahead would spend decoding
  // on an old position.
  if (playing && qint64(serial) == serial_->load()) context_->warmUp(snapshot, frame, lookAhead, options);

  const QString backends = pool_->hardwareStatusTexts().join(QStringLiteral(", "));
  if (backends != lastBackends_) {
    lastBackends_ = backends;
    Q_EMIT decodeBackendChanged(backends);
  }
}

void RenderWorker::release() {
  // Waiting comes first, because the warm-up could otherwise still be using decoders that clear
  // closes.
  context_->waitForWarmUp();
  pool_->clear();
  cacheReader_->closeDecoders();
  frames_.clear();
  cachedBytes_ = 0;
}

}  // namespace kd

#include "moc_render_worker.cpp"
