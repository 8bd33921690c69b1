/*
 * Renders timeline segments frame by frame into video files and enters them in the render cache.
 * renderPreviewSegments() filters out what the cache already holds, then passes the rest one by
 * one to writeSegment(), which share one decoder pool, one render context and one running frame
 * count. The first failure or cancel ends the loop, and segments completed before it remain
 * usable.
 */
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

// Takes its size from renderPreviewSize(), as the frame loop does; the two must agree, since the
// frames go to the encoder unscaled.
EncoderConfig segmentEncoderConfig(const Sequence& sequence, const QString& path) {
  const QSize size = renderPreviewSize(sequence);
  EncoderConfig config;
  config.outputPath = path;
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
  return config;
}

namespace {

// One segment into its temporary file, renamed into place only once it is whole, so that the cache
// never holds a half-written segment.
bool writeSegment(RenderContext& context, const Project& project, const RenderSegment& segment, RenderCache* cache,
                  const std::function<bool(int done, int total)>& progress, int& done, int total, QString* error) {
  const QString final = cache->segmentPath(segment.key);
  const QString temporary = cache->temporaryPath(segment.key);
  // Clears a leftover from a run that was cut short.
  QFile::remove(temporary);

  std::unique_ptr<Encoder> encoder;
  Encoder::create(encoder);
  // The encoder is discarded before its file is removed. After the reset further down it is null,
  // and just the file is left to clean up.
  const auto fail = [&](const QString& text) {
    if (encoder) Encoder::discard(encoder);
    QFile::remove(temporary);
    setError(error, text);
    return false;
  };
  QString text;
  if (!Encoder::open(encoder, segmentEncoderConfig(project.sequence, temporary), &text)) return fail(text);

  const QSize size = renderPreviewSize(project.sequence);
  RenderOptions options;
  options.computeMissingMattes = true;
  for (qint64 frame = segment.start; frame < segment.end; ++frame) {
    // The count runs over all segments of the job, so progress does not jump back when a new
    // segment begins.
    if (progress && !progress(done, total)) return fail(tr("Render preview cancelled."));
    QStringList problems;
    const QImage image = renderFrame(context, project, frame, size, 1, &problems, options);
    if (!problems.isEmpty()) return fail(problems.first());
    if (!Encoder::encodeVideoFrame(encoder, image, &text)) return fail(text);
    ++done;
  }
  const bool finished = Encoder::finish(encoder, &text);
  // Destroyed before the rename, so that no handle of the encoder is still open on the file being
  // moved.
  encoder.reset();
  if (!finished) return fail(text);
  // QFile::rename() does not overwrite; a file already at the target would make it fail.
  if (QFile::exists(final)) QFile::remove(final);
  if (!QFile::rename(temporary, final))
    return fail(tr("Could not save the render file in %1.").arg(QDir::toNativeSeparators(cache->folder())));
  // Comes last, because from here on the cache reports the segment as ready.
  cache->add(segment.key);
  return true;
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

  // The context keeps a pointer to the pool, so the pool is declared first and destroyed last.
  DecoderPool pool(12, 16);
  RenderContext context(&pool);
  int done = 0;
  bool ok = true;
  for (const RenderSegment& segment : wanted) {
    ok = writeSegment(context, project, segment, cache, progress, done, total, error);
    if (!ok) break;
  }
  if (ok && progress) progress(total, total);
  // Reached after a failure too, since the loop breaks instead of returning; it must come before
  // the context and pool go out of scope.
  context.waitForWarmUp();
  return ok;
}

}  // namespace kd
