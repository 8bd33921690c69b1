/*
 * Follows a marked quad through a video clip and turns the result into corner-pin keyframes on
 * another clip. trackSurface decodes the lower clip at a reduced size, runs followSurfaceOneWay
 * forward and then backward from the start frame, and joins both into one list in frame order.
 * addCornerPin takes that list and carries each corner from the lower clip's space into the upper
 * clip's. Corners pass between the two as fractions of the picture, so the tracking size has no
 * effect on the keys. Frame numbers are timeline frames; they become source times only for
 * decoding.
 */
#include "smart/motion/surface_run.h"

#include <QSizeF>
#include <algorithm>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/ops/keyframe_edits.h"
#include "model/project.h"
#include "render/clip_geometry.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "smart/motion/surface_tracker.h"

namespace kd {
namespace {

// Longest side of the pictures given to the tracker: 1920 x 1080 is followed at 640 x 360.
constexpr int kSurfaceWorkingSide = 640;
constexpr int kHighQuality = 1;
// Three seconds at 30 frames per second.
constexpr int kMaxHeldFrames = 90;

struct CornersEntry {
  qint64 frame;
  Quad corners;
};

// Converts between fractions and tracker pixels: multiply by the working size going in, by its
// inverse coming out.
Quad scaled(const Quad& quad, double sx, double sy) {
  Quad out;
  for (int i = 0; i < 4; ++i) out[i] = QPointF(quad[i].x() * sx, quad[i].y() * sy);
  return out;
}

// The media's picture fitted into the sequence's, keeping its aspect ratio.
QSizeF fittedSize(const Project& project, const MediaItem* media) {
  const Sequence& sequence = project.sequence;
  QSizeF size(sequence.width, sequence.height);
  // Media without a known size counts as filling the sequence. Otherwise 4000 x 3000 in a 1920 x
  // 1080 sequence becomes 1440 x 1080.
  if (media && media->info.width > 0 && media->info.height > 0) size = QSizeF(media->info.width, media->info.height);
  return size.scaled(QSizeF(sequence.width, sequence.height), Qt::KeepAspectRatio);
}

// What following the surface one way from the start frame gave: the frames followed well (frames
// held after the surface was lost are dropped), and whether it was cancelled or lost, and where.
struct SurfaceWay {
  std::vector<CornersEntry> entries;
  bool cancelled = false;
  bool lost = false;
  // Meaningful only when lost is set.
  qint64 lostAt = 0;
};

// What the tracker's runs read from (the clip's frames at the working size, first to last) and report
// to (frames done of the total).
struct SurfaceRunFrames {
  // The references are borrowed, so the decoder, clip and callback must outlive the run.
  VideoDecoder& decoder;
  const Clip& clip;
  FrameRate rate;
  QSize working;
  qint64 first;
  qint64 last;
  const SurfaceProgress& progress;
  int total;
  // Carries on from the forward run into the backward one, so progress does not start over.
  int done;
};

// The started tracker run from frame s in direction (+1 or -1) to the first or last frame, each frame's
// corners as fractions of the working size; it stops where a frame cannot be read or followed, and
// kMaxHeldFrames after the tracker lost the surface.
SurfaceWay followSurfaceOneWay(SurfaceRunFrames& run, SurfaceTracker& tracker, qint64 s, int direction) {
  const double w = run.working.width();
  const double h = run.working.height();
  SurfaceWay way;
  std::vector<CornersEntry>& entries = way.entries;
  // A count, not an index: the entries up to the last one the tracker followed. Entries past it
  // were added while the surface was lost.
  size_t lastGood = 0;
  bool failed = false;
  qint64 failedFrame = 0;
  for (qint64 f = s + direction; f >= run.first && f <= run.last; f += direction) {
    if (run.progress) {
      ++run.done;
      // Asked before decoding, so a cancel costs no further frame. What was gathered is left for
      // the caller to discard.
      if (!run.progress(run.done, run.total)) {
        way.cancelled = true;
        return way;
      }
    }
    const QImage image = run.decoder.frameAtTime(run.clip.sourceTimeAt(f, run.rate), run.working, kHighQuality);
    Quad stepped;
    // A frame that cannot be read or stepped gets no entry; its number is kept for the report.
    if (image.isNull() || !tracker.step(image, stepped)) {
      failed = true;
      failedFrame = f;
      break;
    }
    entries.push_back({f, scaled(stepped, 1.0 / w, 1.0 / h)});
    // If the tracker reports a good frame again, the count jumps past the held entries and they
    // are kept. Otherwise up to 90 may pile up, and the 91st ends the run.
    if (!tracker.isLost())
      lastGood = entries.size();
    else if (entries.size() - lastGood > size_t(kMaxHeldFrames))
      break;
  }
  // Also true when the range ends while the surface is still lost, with no failed frame at all.
  if (failed || entries.size() > lastGood) {
    way.lost = true;
    // The first held entry marks the loss, even if reading failed later. Starting at 100 and good
    // up to 120, lastGood is 20 and entries[20] is frame 121. It must be read before the resize
    // below drops it.
    way.lostAt = entries.size() > lastGood ? entries[lastGood].frame : failedFrame;
    entries.resize(lastGood);
  }
  return way;
}

}  // namespace

SurfaceTrack trackSurface(const Project& project, const QString& underClipId, const Quad& corners, qint64 startFrame,
                          qint64 rangeStart, qint64 rangeEnd, const SurfaceProgress& progress) {
  SurfaceTrack result;
  const Track* track = nullptr;
  const Clip* found = project.sequence.findClipAndTrack(underClipId, &track);
  const MediaItem* media = found ? project.findMedia(found->mediaId) : nullptr;
  if (!found || !media || media->missing || media->info.type != MediaType::Video) {
    result.error = kd::tr("Following a surface needs an online video clip.");
    return result;
  }
  const Clip clip = *found;
  const FrameRate rate = project.sequence.frameRate;
  VideoDecoder decoder;
  QString openError;
  if (!decoder.open(media->path, &openError)) {
    result.error = openError;
    return result;
  }
  const qint64 first = std::max(rangeStart, clip.start);
  // Both ends are inclusive: a clip at 100 lasting 50 frames ends at 149.
  const qint64 last = std::min(rangeEnd, clip.start + clip.duration - 1);
  const QSize working = decoder.frameSize().scaled(kSurfaceWorkingSide, kSurfaceWorkingSide, Qt::KeepAspectRatio);
  if (last < first || working.width() < 1 || working.height() < 1) {
    result.error = kd::tr("The picture and the clip under it are not on the timeline at the same time.");
    return result;
  }
  const double w = working.width();
  const double h = working.height();
  // A start frame outside the range is pulled to its nearest end, and the marked corners are then
  // taken to lie there.
  const qint64 s = std::clamp(startFrame, first, last);
  SurfaceRunFrames run{decoder, clip, rate, working, first, last, progress,
                       int(std::min<qint64>(last - first + 1, INT32_MAX)), 0};
  // The start frame goes in once, with the corners just as marked; both runs begin one frame away
  // from it.
  std::vector<CornersEntry> joined{{s, corners}};
  // Each direction gets a fresh tracker started from the marked frame, so drift from the forward
  // run does not carry into the backward one.
  for (const int direction : {1, -1}) {
    const QImage startImage = decoder.frameAtTime(clip.sourceTimeAt(s, rate), working, kHighQuality);
    SurfaceTracker tracker;
    if (startImage.isNull() || !tracker.start(startImage, scaled(corners, w, h))) {
      result.error = startImage.isNull()
                         ? kd::tr("Kadrelino could not decode the start frame.")
                         : kd::tr("The surface has too little structure to follow. Choose an area with more detail.");
      result.lost = true;
      result.frames.clear();
      result.corners.clear();
      return result;
    }
    const SurfaceWay way = followSurfaceOneWay(run, tracker, s, direction);
    // A cancel returns no frames, not even those of a finished forward run.
    if (way.cancelled) {
      result.error = kd::tr("Cancelled.");
      result.frames.clear();
      result.corners.clear();
      return result;
    }
    // Losing the surface does not stop the work: the other direction still runs, and the result
    // carries frames as well as an error text. If both ways lose it, the text names the backward
    // loss, which is written last.
    if (way.lost) {
      result.lost = true;
      result.error = kd::tr("The surface was lost at frame %1 (hidden, out of the picture or too blurred). The frames "
                            "up to there are pinned.")
                         .arg(way.lostAt);
    }
    joined.insert(joined.end(), way.entries.begin(), way.entries.end());
  }
  // The backward run delivers its frames in descending order.
  std::stable_sort(joined.begin(), joined.end(), [](const CornersEntry& a, const CornersEntry& b) { return a.frame < b.frame; });
  for (const CornersEntry& e : joined) {
    result.frames.push_back(e.frame);
    result.corners.push_back(e.corners);
  }
  return result;
}

// Expresses the followed corners in the top clip's own space, so the pin holds whatever position,
// scale or rotation that clip has. Returns false, with a text if error is given, when the clips do
// not suit or no frame could be keyed.
bool addCornerPin(const Project& project, const SurfaceTrack& track, const QString& underClipId, Clip& topClip,
                  QString* error) {
  const auto fail = [error](const QString& text) {
    if (error) *error = text;
    return false;
  };
  const Track* underTrack = nullptr;
  const Clip* under = project.sequence.findClipAndTrack(underClipId, &underTrack);
  const MediaItem* underMedia = under ? project.findMedia(under->mediaId) : nullptr;
  const MediaItem* topMedia = topClip.kind == ClipKind::Media ? project.findMedia(topClip.mediaId) : nullptr;
  if (!under || !underMedia || !topMedia || topMedia->info.type == MediaType::Audio)
    return fail(kd::tr("Pinning needs a picture or video clip on top of the video."));
  if (track.frames.empty()) return fail(kd::tr("Nothing was followed."));
  const QSizeF underSize = fittedSize(project, underMedia);
  const QSizeF topSize = fittedSize(project, topMedia);
  const QString pinId = QStringLiteral("corner_pin");
  QString instance;
  // An existing corner pin is reused, the last one if there are several, so pinning again does not
  // stack a second effect.
  for (const EffectInstance& effect : topClip.effects)
    if (effect.type == pinId) instance = effect.id;
  if (instance.isEmpty()) instance = topClip.addEffect(pinId, defaultEffectValues(effectCatalogue(), pinId), false);
  // Where the corners sit without a pin, measured from the picture's centre. The order, clockwise
  // from top left, must match names and the tracked quads.
  const std::array<QPointF, 4> rest = {QPointF(-topSize.width() / 2, -topSize.height() / 2),
                                       QPointF(topSize.width() / 2, -topSize.height() / 2),
                                       QPointF(topSize.width() / 2, topSize.height() / 2),
                                       QPointF(-topSize.width() / 2, topSize.height() / 2)};
  const char* const names[4][2] = {{"tlX", "tlY"}, {"trX", "trY"}, {"brX", "brY"}, {"blX", "blY"}};
  int keyed = 0;
  for (size_t i = 0; i < track.frames.size() && i < track.corners.size(); ++i) {
    const qint64 f = track.frames[i];
    // Frames followed outside the top clip's time get no key; the end is exclusive.
    if (f < topClip.start || f >= topClip.start + topClip.duration) continue;
    // Both transforms are taken at this frame, since either clip may be animated.
    const QTransform tu = clipTransformMatrix(project.sequence, under->transformAt(double(f)), 1.0);
    const QTransform tt = clipTransformMatrix(project.sequence, topClip.transformAt(double(f)), 1.0);
    bool invertible = false;
    const QTransform back = tt.inverted(&invertible);
    // A transform such as scale 0 cannot be undone; the frame gets no key and the linear keys
    // around it bridge the gap.
    if (!invertible) continue;
    for (int k = 0; k < 4; ++k) {
      // From a fraction to pixels about the centre: 0.25 of a 1920 px width is 480 - 960 = -480.
      const QPointF c(track.corners[i][k].x() * underSize.width() - underSize.width() / 2,
                      track.corners[i][k].y() * underSize.height() - underSize.height() / 2);
      // Out of the lower clip's space into the sequence, then back into the top clip's.
      const QPointF n = back.map(tu.map(c));
      // The key holds the distance from the resting corner: for a top picture 1440 px wide, a
      // top-left x of -480 against -720 gives 240.
      setKeyframe(topClip, QStringLiteral("fx.%1.%2").arg(instance, QLatin1String(names[k][0])), f, Easing::Linear,
                  n.x() - rest[size_t(k)].x());
      setKeyframe(topClip, QStringLiteral("fx.%1.%2").arg(instance, QLatin1String(names[k][1])), f, Easing::Linear,
                  n.y() - rest[size_t(k)].y());
    }
    ++keyed;
  }
  if (keyed == 0) return fail(kd::tr("The pinned clip is not on the timeline where the surface was followed."));
  return true;
}

}  // namespace kd
