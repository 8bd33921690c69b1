/*
 * Finds where the subject of a clip sits over time and how much of the media a new picture shape
 * can show. The geometry comes first, because its visible fractions are passed to the subject
 * measurement. analyzeReframe then decodes a picture at each sample offset, compares it with the
 * one before to detect cuts, and returns one measured window centre per readable picture. Nothing
 * is kept between calls.
 */
#include "smart/reframe_analysis.h"

#include <QImage>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "smart/subject_measure.h"

namespace kd {
namespace {

const QSize kSampleSize(192, 768);

int evenDown(qint64 value) {
  return int(value - (value % 2));
}

}  // namespace

// The longer side survives and the shorter one follows from the ratio, both rounded down to even:
// 1920x1080 at 9:16 becomes 1080x1920, and at 1:1 it becomes 1920x1920. The unrounded side is kept
// in base, so an odd length does not skew the ratio.
QSize pictureSizeForAspect(const QSize& current, int aspectWidth, int aspectHeight) {
  qint64 longSide = std::max(current.width(), current.height());
  qint64 base = longSide;
  if (longSide <= 1) {
    longSide = 2;
    base = 2;
  } else {
    longSide = evenDown(longSide);
  }
  const int aw = aspectWidth <= 0 ? 1 : aspectWidth;
  if (aspectHeight > 1 && aw < aspectHeight) {
    const int width = std::max(2, evenDown(std::lround(double(base) * aw / aspectHeight)));
    return {width, int(longSide)};
  }
  const int ah = aspectHeight > 1 ? aspectHeight : 1;
  const int height = std::max(2, evenDown(std::lround(double(base) * ah / aw)));
  return {int(longSide), height};
}

ReframeGeometry reframeGeometry(const QSize& picture, double mediaWidth, double mediaHeight) {
  ReframeGeometry g;
  const double w = picture.width();
  const double h = picture.height();
  if (mediaWidth <= 0 || mediaHeight <= 0 || w < 1 || h < 1) return g;
  // For 1920x1080 media in a 1080x1920 picture, fit is 0.5625 and the fitted size 1080x607.5.
  // Covering the height needs fillScale 3.16, which leaves 0.316 of the width visible and all of
  // the height.
  const double fit = std::min(w / mediaWidth, h / mediaHeight);
  g.fitWidth = mediaWidth * fit;
  g.fitHeight = mediaHeight * fit;
  g.fillScale = std::max(h / g.fitHeight, w / g.fitWidth);
  g.visibleWidth = std::min(1.0, w / (g.fitWidth * g.fillScale));
  g.visibleHeight = std::min(1.0, h / (g.fitHeight * g.fillScale));
  return g;
}

std::vector<qint64> reframeSampleOffsets(qint64 duration, const FrameRate& rate) {
  const double step = std::max(1.0, double(rate.num) / double(std::max(1, rate.den)) / 10.0);
  std::vector<qint64> offsets;
  // The step may be fractional: 25 fps gives 2.5, so the offsets are 0, 2, 5, 7, 10. It is at
  // least 1, so truncation cannot repeat a frame.
  for (double t = 0.0; t < double(duration); t += step) offsets.push_back(qint64(t));
  const qint64 last = std::max<qint64>(duration - 1, 0);
  // A duration of 11 at 30 fps gives 0, 3, 6, 9 and then 10; a duration of 0 still gives the
  // single offset 0.
  if (offsets.empty() || offsets.back() != duration - 1) offsets.push_back(last);
  return offsets;
}

std::vector<ReframeSample> analyzeReframe(const Project& project, const Clip& clip,
                                          const std::function<bool(qint64, qint64)>& progress, QString* error,
                                          double visibleWidth, double visibleHeight) {
  const MediaItem* media = project.findMedia(clip.mediaId);
  if (!media || media->missing) {
    if (error) *error = tr("The media of \"%1\" is missing.").arg(clip.name);
    return {};
  }
  VideoDecoder decoder;
  if (!decoder.open(media->path, error, false)) return {};
  const FrameRate& rate = project.sequence.frameRate;

  // The picture does not change over such a clip, so one sample at frame 0 stands for all of it.
  if (decoder.isStill() || clip.speed <= 0.0) {
    const QImage picture = decoder.frameAtTime(clip.sourceTimeAt(clip.start, rate), kSampleSize, 0);
    const SubjectMeasure m = measureSubject(picture, QImage(), visibleWidth, visibleHeight);
    return {ReframeSample{0, m.x, m.y, m.confidence, false}};
  }

  const std::vector<qint64> offsets = reframeSampleOffsets(clip.duration, rate);
  const qint64 n = qint64(offsets.size());
  std::vector<ReframeSample> samples;
  samples.reserve(offsets.size());
  QImage previous;
  QImage firstPicture;
  for (qint64 i = 0; i < n; ++i) {
    if (progress && !progress(i, n)) {
      if (error) *error = QStringLiteral("Cancelled.");
      return {};
    }
    const qint64 offset = offsets[size_t(i)];
    const QImage picture = decoder.frameAtTime(clip.sourceTimeAt(clip.start + offset, rate), kSampleSize, 0);
    // Unreadable pictures leave a gap, so later code must use each sample's frame and not its
    // index.
    if (picture.isNull()) continue;
    const bool cut = !previous.isNull() && isSceneCut(previous, picture);
    // The first sample had no previous picture: measure it again with this one, for a motion cue.
    if (samples.size() == 1 && !cut) {
      const SubjectMeasure again = measureSubject(firstPicture, picture, visibleWidth, visibleHeight);
      samples[0].x = again.x;
      samples[0].y = again.y;
      samples[0].confidence = again.confidence;
    }
    // After a cut the previous picture belongs to another scene and would give a false motion cue.
    const bool noPrevious = cut || samples.empty();
    const SubjectMeasure m = measureSubject(picture, noPrevious ? QImage() : previous, visibleWidth, visibleHeight);
    samples.push_back({offset, m.x, m.y, m.confidence, cut});
    if (samples.size() == 1) firstPicture = picture;
    previous = picture;
  }
  if (progress) progress(n, n);
  return samples;
}

}  // namespace kd
