/*
 * Turns the motion of what a mask covers into keyframes. trackMask runs the object tracker over
 * the clip's video frames and returns one sample per frame followed; applyMaskTrack writes those
 * samples as offset keys on the mask, and followMaskWithClip then carries the offset keys over to
 * another clip's position. Both writers work with differences from their first frame, so whatever
 * is moved starts from where it already was. trackMask edits nothing itself, which leaves it to
 * the caller to apply or discard a track.
 */
#include "smart/motion/mask_tracking.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/core/translation.h"
#include "media/video_decoder.h"
#include "model/keyframes.h"
#include "model/ops/keyframe_edits.h"
#include "model/project.h"
#include "render/clip_masks.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

// Narrower or lower than this at the working size, a mask covers too little to follow.
constexpr double kSmallestTrackedSide = 8.0;

// Several masks may share an id: the last one is the one that counts.
const Mask* findMask(const Clip& clip, const QString& maskId) {
  // The search runs on to the end so that a later mask with the same id replaces an earlier match.
  // The pointer refers into clip.masks and lasts no longer than that list is left alone.
  const Mask* found = nullptr;
  for (const Mask& mask : clip.masks)
    if (mask.id == maskId) found = &mask;
  return found;
}

QString offsetId(const QString& maskId, const char* field) { return maskParamId(maskId, QLatin1String(field)); }

// The mask's offset at a clip-local frame, through the clip's animation frame like the renderer.
QPointF offsetAt(const Clip& clip, const Mask& mask, qint64 localFrame) {
  // animationFrame is given timeline frames throughout this code, so the clip's start is added
  // back to the local frame.
  const double frame = clip.animationFrame(double(clip.start + localFrame));
  return QPointF(evaluateAnimatedValue(clip.keyframes, offsetId(mask.id, "offsetX"), mask.offsetX, frame),
                 evaluateAnimatedValue(clip.keyframes, offsetId(mask.id, "offsetY"), mask.offsetY, frame));
}

}  // namespace

ObjectTrack trackMask(const Project& project, const QString& clipId, const QString& maskId, qint64 start, qint64 end,
                      const ObjectTrackProgress& progress) {
  ObjectTrack track;
  const Clip* found = project.sequence.findClip(clipId);
  const MediaItem* media = found && found->kind == ClipKind::Media ? project.findMedia(found->mediaId) : nullptr;
  if (!media || media->missing || media->info.type != MediaType::Video) {
    track.message = kd::tr("Tracking needs an online video clip.");
    return track;
  }
  // The caller may let events run between frames: nothing of the project is read after this.
  const Clip clip = *found;
  const QString path = media->path;
  const FrameRate rate = project.sequence.frameRate;
  // Looked up in the local copy, not in the project's clip, so the pointer stays valid while the
  // progress callback lets events run.
  const Mask* mask = findMask(clip, maskId);
  if (!mask) {
    track.message = kd::tr("Mask not found.");
    return track;
  }
  QString error;
  const ObjectModel* model = nullptr;
  VideoDecoder decoder;
  if (!openObjectTracking(path, decoder, &model, &error)) {
    track.message = error;
    return track;
  }
  const QSize working = trackedFrameSize(decoder.frameSize());
  const QImage startImage = readTrackedFrame(decoder, clip.sourceTimeAt(start, rate), working, rate);
  if (startImage.isNull()) {
    track.message = kd::tr("Kadrelino could not decode the start frame.");
    return track;
  }
  // Clipping to the picture comes before the size test, so a large mask lying almost wholly
  // outside the frame is refused as too small.
  const QRectF region =
      maskPath(clip, *mask, startImage.width(), startImage.height(), clip.animationFrame(double(start)))
          .boundingRect()
          .intersected(QRectF(startImage.rect()));
  if (region.width() < kSmallestTrackedSide || region.height() < kSmallestTrackedSide) {
    track.message = kd::tr("The mask area is too small to track. Make it cover a textured part of the image.");
    return track;
  }
  // Fractions of the picture, so the box and the samples made from it do not depend on the working
  // size.
  const QRectF box(region.x() / startImage.width(), region.y() / startImage.height(),
                   region.width() / startImage.width(), region.height() / startImage.height());
  ObjectVideoTracker tracker(model);
  if (!tracker.start(startImage, box, &error)) {
    track.message = error;
    return track;
  }
  // This is the centre of the visible part of the mask's bounds. For a mask cut off by the
  // picture's edge it differs from the mask's own centre, which does no harm to the keys since
  // they use differences between samples.
  track.samples.push_back({start, box.center().x(), box.center().y(), 1.0});

  // Equal start and end give step 1 and a loop that does not run, leaving the single sample above.
  const qint64 step = end < start ? -1 : 1;
  const int total = int(std::min<qint64>(std::abs(start - end), INT32_MAX));
  int done = 0;
  int outOfSight = 0;
  for (qint64 f = start + step; step > 0 ? f <= end : f >= end; f += step) {
    if (progress) {
      done += 1;
      // The samples gathered so far stay in the track, here and at the later early returns, so a
      // stopped run can still be applied up to that point.
      if (!progress(done, total)) {
        track.message = kd::tr("Tracking stopped by user.");
        return track;
      }
    }
    const QImage image = readTrackedFrame(decoder, clip.sourceTimeAt(f, rate), working, rate);
    if (image.isNull()) {
      track.message =
          kd::tr("Kadrelino could not read frame %1 of the video; the mask follows the object up to there.").arg(f);
      return track;
    }
    // The tracker gets the distance from the start, which counts up from 1 in either direction.
    const TrackStep tracked = tracker.trackFrame(image, int(std::min<qint64>(std::abs(f - start), INT32_MAX)), &error);
    if (!tracked.ok) {
      track.message = error;
      return track;
    }
    if (!tracked.visible) outOfSight += 1;
    // Hidden frames are stored as well, with 0.0 as their last value, so the samples have no gaps
    // in time.
    track.samples.push_back({f, tracked.point.x(), tracked.point.y(), tracked.visible ? 1.0 : 0.0});
  }
  track.message = outOfSight > 0 ? kd::tr("Reached the end of the clip. Where the object was out of sight (%1 frames), "
                                          "the mask waits where it was last seen.")
                                       .arg(outOfSight)
                                 : kd::tr("Reached the end of the clip.");
  return track;
}

bool applyMaskTrack(Clip& clip, const QString& maskId, const std::vector<ObjectTrackSample>& samples) {
  const Mask* mask = findMask(clip, maskId);
  if (samples.empty() || !mask) return false;
  const ObjectTrackSample& first = samples.front();
  // The sample frame is a timeline frame and offsetAt wants a clip-local one. The base is read
  // once, ahead of the first key written.
  const QPointF base = offsetAt(clip, *mask, first.frame - clip.start);
  const QString idX = offsetId(maskId, "offsetX");
  const QString idY = offsetId(maskId, "offsetY");
  for (const ObjectTrackSample& sample : samples) {
    if (!std::isfinite(sample.x) || !std::isfinite(sample.y)) continue;
    // With a base of 0.1, a first sample at 0.50 and this one at 0.53, the key becomes 0.13. At
    // the first sample's own frame it equals the base, so the mask does not jump.
    setKeyframe(clip, idX, sample.frame, Easing::Linear, sample.x - first.x + base.x());
    setKeyframe(clip, idY, sample.frame, Easing::Linear, sample.y - first.y + base.y());
  }
  return true;
}

int followMaskWithClip(const Clip& masked, const QString& maskId, Clip& follower, double scaleX, double scaleY) {
  const Mask* mask = findMask(masked, maskId);
  if (!mask) return 0;
  // The set merges frames keyed on both axes and sorts them, so its first entry is the earliest
  // frame, and an axis without a key there is evaluated instead.
  std::set<qint64> frames;
  for (const char* field : {"offsetX", "offsetY"}) {
    const auto keys = masked.keyframes.find(offsetId(maskId, field));
    if (keys == masked.keyframes.end()) continue;
    for (const Keyframe& key : keys->second) {
      // Mask keys are clip-local and the two clips may start at different frames. With the masked
      // clip at 100 and a follower covering 110 up to 130, key 20 (frame 120) is taken and key 30
      // (frame 130) is not, as the end is exclusive.
      const qint64 timeline = masked.start + key.frame;
      if (timeline >= follower.start && timeline < follower.start + follower.duration) frames.insert(key.frame);
    }
  }
  if (frames.empty()) return 0;
  const qint64 t0 = *frames.begin();
  const QPointF base = offsetAt(masked, *mask, t0);
  const qint64 frame0 = masked.start + t0;
  // Read at the first shared frame with the static position as the fallback, so a follower that is
  // already animated continues from where it is at that moment.
  const double x0 = follower.paramValueAt(param::PositionX, frame0, follower.transform.positionX);
  const double y0 = follower.paramValueAt(param::PositionY, frame0, follower.transform.positionY);
  // Every offset is read before the first key is written.
  std::vector<std::pair<qint64, QPointF>> keys;
  // Offsets become changes since t0, so the first entry is (0, 0) and the follower keeps its
  // position there.
  for (const qint64 t : frames) keys.emplace_back(masked.start + t, offsetAt(masked, *mask, t) - base);
  for (const auto& [timeline, moved] : keys) {
    // An offset change of 0.1 with scaleX 1920 moves the follower by 192.
    setKeyframe(follower, param::PositionX, timeline, Easing::Linear, moved.x() * scaleX + x0);
    setKeyframe(follower, param::PositionY, timeline, Easing::Linear, moved.y() * scaleY + y0);
  }
  return int(keys.size());
}

QRectF clipPictureRect(const Project& project, const Clip& clip, qint64 frame) {
  const Sequence& sequence = project.sequence;
  const QSizeF picture(sequence.width, sequence.height);
  if (clip.kind == ClipKind::Element) return elementBounds(clip, sequence);
  if (clip.kind == ClipKind::Text) {
    // The font size can be animated, so the title's bounds depend on the frame asked for; the
    // other kinds ignore it here.
    const double fontSize = evaluateAnimatedValue(clip.keyframes, param::TextFontSize, clip.text.fontSize,
                                                  clip.animationFrame(double(frame)));
    return renderTitle(clip.text, 1.0, 0.25, fontSize, -1.0, 0.0).rect;
  }
  const MediaItem* media = project.findMedia(clip.mediaId);
  QSizeF size = picture;
  // Missing media or an unknown size keeps the sequence's picture. Otherwise a 1000 x 1000 image
  // in a 1920 x 1080 sequence becomes 1080 x 1080, with its top left corner at (-540, -540).
  if (media && media->info.width > 0 && media->info.height > 0)
    size = QSizeF(media->info.width, media->info.height).scaled(picture, Qt::KeepAspectRatio);
  return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

}  // namespace kd
