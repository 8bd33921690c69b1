/*
 * Measures one clip's colours by rendering a few frames of it in isolation and pooling their
 * pixels. The measuring function copies the project, strips the copy down to the clip, renders at
 * evenly spread positions with its own decoder pool, and passes the usable images on to be
 * counted. Counting adds raw totals across all images and turns them into fractions and means at
 * the end, so larger images weigh more. A result with zero frames is the sign of failure
 * throughout.
 */
#include "smart/color/color_stats.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "model/project.h"
#include "render/decoder_pool.h"
#include "render/frame_compositor.h"
#include "render/render_context.h"

namespace kd {
namespace {

// Columns times rows must stay 144, the size of both lumaGrid and gridCounts, which are indexed
// without a range check.
constexpr int kGridColumns = 16;
constexpr int kGridRows = 9;
constexpr int kMeasureWidth = 320;
constexpr int kMeasureHeight = 180;
constexpr int kMeasureBound = 320;
constexpr int kMaxSamples = 8;

double statsLuma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

double saturationOf(double r, double g, double b) {
  const double high = std::max({r, g, b});
  const double low = std::min({r, g, b});
  // Near black the ratio would be unstable or divide by zero, so it counts as grey.
  return high > 1e-6 ? (high - low) / high : 0.0;
}

}  // namespace

QSize colorMeasureSize(const MediaItem* media) {
  if (!media || media->info.width <= 0 || media->info.height <= 0) return {kMeasureWidth, kMeasureHeight};
  // 1920 x 1080 becomes 320 x 180 and 1080 x 1920 becomes 180 x 320; smaller pictures are scaled
  // up.
  const QSize scaled =
      QSize(media->info.width, media->info.height).scaled(kMeasureBound, kMeasureBound, Qt::KeepAspectRatio);
  // A very long, thin picture such as 10000 x 10 would otherwise round to a height of 0.
  return scaled.expandedTo(QSize(1, 1));
}

namespace {

// Only the clip's own picture: everything else on the timeline, and everything of the clip that is
// not its source, goes; its timing stays.
bool isolateClip(Project& project, const QString& clipId) {
  Sequence& sequence = project.sequence;
  bool found = false;
  for (auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (Track& track : *tracks) {
      track.clips.erase(std::remove_if(track.clips.begin(), track.clips.end(),
                                       [&](const Clip& clip) { return clip.id != clipId; }),
                        track.clips.end());
      // Transitions refer to clips by id, and their neighbours have just been erased.
      track.transitions.clear();
      // Track and clip switches are reset so that a clip that is hidden or disabled on the
      // timeline can still be measured.
      track.muted = false;
      track.hidden = false;
      for (Clip& clip : track.clips) {
        found = true;
        clip.effects.clear();
        clip.masks.clear();
        clip.transform = Transform();
        clip.keyframes.clear();
        clip.blendMode.clear();
        clip.enabled = true;
      }
    }
  sequence.subtitleTracks.clear();
  return found;
}

}  // namespace

ClipColorStats colorStatsOfImages(const std::vector<QImage>& images) {
  ClipColorStats stats;
  std::array<double, 144> gridCounts{};
  double saturationSum = 0.0;
  double midSum = 0.0;
  double midCount = 0.0;
  double pixels = 0.0;
  for (const QImage& source : images) {
    if (source.isNull()) continue;
    // Gives each pixel the 32-bit layout that the QRgb row pointer below relies on.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    ++stats.frames;
    const int width = image.width();
    const int height = image.height();
    for (int y = 0; y < height; ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      // Integer division splits the height into nine bands: at 180 rows, row 19 is in band 0 and
      // row 20 in band 1. As y is below height, the band never passes 8.
      const int band = y * kGridRows / height;
      const bool sampleRow = y % 4 == 0;
      for (int x = 0; x < width; ++x) {
        const int r8 = qRed(row[x]);
        const int g8 = qGreen(row[x]);
        const int b8 = qBlue(row[x]);
        const double r = r8 / 255.0;
        const double g = g8 / 255.0;
        const double b = b8 / 255.0;
        const double luma = statsLuma(r, g, b);
        const double saturation = saturationOf(r, g, b);
        stats.red[size_t(r8)] += 1;
        stats.green[size_t(g8)] += 1;
        stats.blue[size_t(b8)] += 1;
        stats.luma[size_t(std::clamp<long>(std::lround(luma * 255.0), 0, 255))] += 1;
        saturationSum += saturation;
        if (luma > 0.2 && luma < 0.8) {
          midSum += saturation;
          midCount += 1;
        }
        const size_t cell = size_t(band * kGridColumns + x * kGridColumns / width);
        stats.lumaGrid[cell] += luma;
        gridCounts[cell] += 1;
        if (sampleRow && x % 4 == 0 && luma > 0.15 && luma < 0.95)
          stats.whiteSamples.push_back({float(r), float(g), float(b)});
      }
    }
    pixels += double(width) * height;
  }
  // Without pixels the divisions below would be by zero, so a fresh, empty record goes back.
  if (pixels <= 0) return ClipColorStats();
  for (auto* histogram : {&stats.red, &stats.green, &stats.blue, &stats.luma})
    for (double& bin : *histogram) bin /= pixels;
  // A picture without mid-tones falls back to the mean over all pixels.
  stats.midtoneSaturation = midCount > 0 ? midSum / midCount : saturationSum / pixels;
  for (size_t i = 0; i < stats.lumaGrid.size(); ++i)
    stats.lumaGrid[i] = gridCounts[i] > 0 ? stats.lumaGrid[i] / gridCounts[i] : 0.0;
  return stats;
}

ClipColorStats measureClipColors(const Project& project, const QString& clipId, int samples, QString* error) {
  const Clip* clip = nullptr;
  for (const Track& track : project.sequence.videoTracks)
    for (const Clip& candidate : track.clips)
      if (candidate.id == clipId) clip = &candidate;
  if (!clip)
    for (const Track& track : project.sequence.audioTracks)
      for (const Clip& candidate : track.clips)
        if (candidate.id == clipId) clip = &candidate;
  if (!clip || clip->kind != ClipKind::Media) {
    if (error) *error = tr("Automatic colour needs a video or image clip.");
    return ClipColorStats();
  }
  // Start and duration come from the original clip; isolating the copy leaves the timing alone, so
  // the same positions are valid there.
  const qint64 start = clip->start;
  const qint64 duration = std::max<qint64>(1, clip->duration);
  const QSize size = colorMeasureSize(project.findMedia(clip->mediaId));

  Project copy = project;
  isolateClip(copy, clipId);
  // The project's own numbers decide nothing about how much is rendered.
  const int n = int(std::clamp<qint64>(std::min<qint64>(std::min(samples, kMaxSamples), duration), 1, kMaxSamples));
  std::vector<QImage> frames;
  {
    // The context holds a pointer to the pool, so the pool is declared first and destroyed last.
    DecoderPool pool(12, 16);
    RenderContext context(&pool);
    RenderOptions options;
    for (int i = 0; i < n; ++i) {
      // Spreads the frames from the first to the last: 100 frames and n = 5 give offsets 0, 24,
      // 49, 74 and 99. A single sample takes the middle. As n is at most the duration, no offset
      // repeats.
      const qint64 offset = n > 1 ? qint64(i) * (duration - 1) / (n - 1) : duration / 2;
      QStringList problems;
      QImage image = renderFrame(context, copy, start + offset, size, 0, &problems, options);
      // A frame with reported problems is dropped, so fewer than n images may be measured.
      if (!image.isNull() && problems.isEmpty()) frames.push_back(std::move(image));
    }
    // Must run inside this block, while the context and its pool still exist.
    context.waitForWarmUp();
  }
  ClipColorStats stats = colorStatsOfImages(frames);
  if (stats.frames < 1 && error) *error = tr("Kadrelino could not read the clip's picture.");
  return stats;
}

}  // namespace kd
