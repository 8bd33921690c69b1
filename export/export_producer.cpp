/*
 * Walks the export frames on a worker thread and passes the results to a consumer through a
 * bounded queue. run() maps an export frame to a sequence frame, tries to hand over the decoded
 * source frame and otherwise composites a picture; take() removes entries in the same order. Both
 * sides wait on one condition variable, wake_, and share queue_, finished_ and rendered_ under
 * mutex_. Nothing resets finished_, so an object serves one start() and one stream.
 */
#include "export/export_producer.h"

#include "app/core/translation.h"
#include "export/direct_source.h"
#include "export/export_hooks.h"
#include "media/ffmpeg_compat.h"
#include "media/video_decoder.h"
#include "render/decoder_pool.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

RenderOptions exportRenderOptions(const ExportSettings& settings) {
  RenderOptions options;
  options.showSubtitles = settings.burnSubtitles;
  options.useProxies = false;
  options.computeMissingMattes = true;
  options.transparentBackground = settings.transparent;
  options.gainMap = false;
  return options;
}

ExportProducer::ExportProducer(ExportProducerInput input) : input_(std::move(input)) {}

ExportProducer::~ExportProducer() { stop(); }

void ExportProducer::start() {
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void ExportProducer::stop() {
  if (!thread_.joinable()) return;
  thread_.request_stop();
  wake_.notify_all();
  thread_.join();
}

qint64 ExportProducer::renderedCount() const {
  std::lock_guard lock(const_cast<std::mutex&>(mutex_));
  return rendered_;
}

ExportFrame ExportProducer::take() {
  std::unique_lock lock(mutex_);
  // Entries still queued after the producer finished are handed out first; the error below comes
  // only once the queue is empty.
  wake_.wait(lock, [this] { return !queue_.empty() || finished_; });
  if (queue_.empty()) {
    ExportFrame ended;
    ended.error = tr("Internal error: the frame producer stopped early.");
    return ended;
  }
  ExportFrame frame = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();
  wake_.notify_all();
  return frame;
}

void ExportProducer::run(std::stop_token stop) {
  std::unique_ptr<ExportFrameRenderer> renderer =
      input_.hooks && input_.hooks->makeRenderer ? input_.hooks->makeRenderer() : makeCompositorRenderer();
  const Project& project = *input_.project;
  const RenderOptions options = exportRenderOptions(input_.settings);
  RenderOptions secondOptions = options;
  secondOptions.gainMap = true;
  const FrameRate& exportRate = input_.settings.frameRate;
  const FrameRate& sequenceRate = project.sequence.frameRate;
  std::unique_ptr<DecoderPool> directPool;
  if (input_.directDecoding) directPool = std::make_unique<DecoderPool>(12, 16);

  for (qint64 i = 0; i < input_.frameCount && !stop.stop_requested(); ++i) {
    // A copied frame leaves no entry, and entries carry no frame number, so the consumer must skip
    // the same frames when it calls take().
    if (input_.copied && (*input_.copied)[size_t(i)]) continue;
    // Going through time lets the two rates differ: at 60 fps export frame 30 lies at 500000 µs,
    // which is frame 15 of a 30 fps sequence, or 115 when rangeStart is 100.
    const qint64 t = framesToMicroseconds(exportRate, i);
    const qint64 f = frameAtMicroseconds(sequenceRate, t) + input_.rangeStart;
    QStringList problems;
    ExportFrame entry;
    if (directPool) {
      const DirectSourceFrame direct = directSourceFrameAt(project, f, input_.settings.burnSubtitles);
      if (direct.ok) {
        // Slots of their own, apart from the compositor's: neighbouring clips of a track keep apart
        // decoders, so each walks forward.
        std::shared_ptr<VideoDecoder> decoder = directPool->videoDecoder(*direct.media, 4000 + direct.decoderSlot);
        std::shared_ptr<AVFrame> frame = decoder ? decoder->rawFrameAt(direct.sourceUs) : nullptr;
        // Only square pixels look the same handed over as composited.
        const AVRational sar = frame ? frame->sample_aspect_ratio : AVRational{0, 1};
        // A ratio with numerator 0 is FFmpeg's "unknown" and is taken as square; 4:3 is refused,
        // so the frame is composited below, as it is when decoding gave nothing.
        if (frame && (sar.num == 0 || sar.num == sar.den)) entry.sourceFrame = std::move(frame);
      }
    }
    if (!entry.sourceFrame) entry.picture = renderer->render(project, f, input_.size, options, &problems);
    if (input_.secondPicture && problems.isEmpty() && !entry.sourceFrame)
      entry.secondPicture = renderer->render(project, f, input_.size, secondOptions, nullptr);
    if (!problems.isEmpty()) {
      entry.error = tr("Export stopped at frame %1: %2").arg(f).arg(problems.first());
    } else if (!entry.sourceFrame && entry.picture.isNull()) {
      entry.error = tr("Export stopped at frame %1: %2").arg(f).arg(tr("The frame could not be rendered."));
    } else if (!entry.sourceFrame && entry.picture.format() != QImage::Format_RGB32 &&
               entry.picture.format() != QImage::Format_ARGB32_Premultiplied) {
      entry.picture = entry.picture.convertToFormat(QImage::Format_RGB32);
    }
    // Read before the push, because entry is moved from there.
    const bool failed = !entry.error.isEmpty();
    {
      std::unique_lock lock(mutex_);
      // Waits until at most three entries are queued. It returns false only when a stop is
      // requested while the queue is still full; the entry is then dropped.
      if (!wake_.wait(lock, stop, [this] { return queue_.size() <= 3; })) break;
      queue_.push_back(std::move(entry));
      ++rendered_;
    }
    wake_.notify_all();
    if (failed) break;
  }
  renderer.reset();
  {
    std::lock_guard lock(mutex_);
    // Set after a stop or an error too, so a waiting take() wakes instead of blocking forever.
    finished_ = true;
  }
  wake_.notify_all();
}

}  // namespace kd
