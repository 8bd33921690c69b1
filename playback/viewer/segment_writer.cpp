#include "playback/viewer/segment_writer.h"

#include <QDir>
#include <QFile>

#include "app/core/translation.h"
#include "export/encoder.h"
#include "model/project.h"
#include "playback/render_cache.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd {

namespace {

constexpr int kSegmentQuality = 16;
constexpr int kSegmentKeyframeInterval = 10;

void setError(QString* error, const QString& text) {
  if (error) *error = text;
}

}  // namespace

bool renderPreviewSegments(const Project& project, const std::vector<RenderSegment>& segments, RenderCache* cache,
                           const std::function<bool(int done, int total)>& progress, QString* error) {
  if (!cache || !cache->enabled()) {
    setError(error, tr("Render previews are off: the system gives no cache folder."));
    return false;
  }
  std::vector<RenderSegment> wanted;
  int total = 0;
  for (const RenderSegment& segment : segments) {
    if (cache->contains(segment.key)) continue;
    wanted.push_back(segment);
    total += int(segment.end - segment.start);
  }

  DecoderPool pool(12, 16);
  RenderContext context(&pool);
  const Sequence& sequence = project.sequence;
  const QSize size = renderPreviewSize(sequence);
  RenderOptions options;
  options.computeMissingMattes = true;

  const auto finishAll = [&](bool ok) {
    context.waitForWarmUp();
    return ok;
  };

  int done = 0;
  for (const RenderSegment& segment : wanted) {
    const QString final = cache->segmentPath(segment.key);
    const QString temporary = cache->temporaryPath(segment.key);
    QFile::remove(temporary);

    std::unique_ptr<Encoder> encoder;
    Encoder::create(encoder);
    EncoderConfig config;
    config.outputPath = temporary;
    config.container = QStringLiteral("mp4");
    config.hasVideo = true;
    config.videoCodec = QStringLiteral("h264");
    config.width = size.width();
    config.height = size.height();
    config.frameRate = sequence.frameRate;
    config.videoBitrate = 0;
    config.quality = kSegmentQuality;
    config.keyframeInterval = kSegmentKeyframeInterval;
    config.fast = true;
    config.hasAudio = false;
    QString text;
    if (!Encoder::open(encoder, config, &text)) {
      Encoder::discard(encoder);
      QFile::remove(temporary);
      setError(error, text);
      return finishAll(false);
    }
    for (qint64 frame = segment.start; frame < segment.end; ++frame) {
      if (progress && !progress(done, total)) {
        Encoder::discard(encoder);
        QFile::remove(temporary);
        setError(error, tr("Render preview cancelled."));
        return finishAll(false);
      }
      QStringList problems;
      const QImage image = renderFrame(context, project, frame, size, 1, &problems, options);
      if (!problems.isEmpty()) {
        Encoder::discard(encoder);
        QFile::remove(temporary);
        setError(error, problems.first());
        return finishAll(false);
      }
      if (!Encoder::encodeVideoFrame(encoder, image, &text)) {
        Encoder::discard(encoder);
        QFile::remove(temporary);
        setError(error, text);
        return finishAll(false);
      }
      ++done;
    }
    if (!Encoder::finish(encoder, &text)) {
      QFile::remove(temporary);
      setError(error, text);
      return finishAll(false);
    }
    if (QFile::exists(final)) QFile::remove(final);
    if (!QFile::rename(temporary, final)) {
      QFile::remove(temporary);
      setError(error, tr("Could not save the render file in %1.").arg(QDir::toNativeSeparators(cache->folder())));
      return finishAll(false);
    }
    cache->add(segment.key);
  }
  if (progress) progress(total, total);
  return finishAll(true);
}

}  // namespace kd
