/*
 * Routes tracking runs to one installed tracker and turns the samples it returns into keyframes.
 * The usual path is trackMask for the samples, writeMaskTrack to store them as the mask's offset
 * keys, then applyTrackedMotion to read those keys and move another clip along. The installed
 * tracker is the only shared state and must be set before trackMask can deliver samples. The code
 * moves between timeline frames, clip-local key frames and the clip's animation frames, so each
 * conversion has to use the start of the right clip.
 */
#include "smart/mask_tracking.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "app/core/translation.h"
#include "model/project.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {
namespace {

// Created on first use, so it can be set during start-up without depending on the order of static
// initialisation. Nothing here locks it: don't replace the tracker while a run is in progress on
// another thread.
MaskTracker& installedTracker() {
  static MaskTracker tracker;
  return tracker;
}

// The pointer leads into clip.masks and holds only until that list changes. writeMaskTrack may
// keep it while editing because it touches the keyframes alone.
const Mask* findMask(const Clip& clip, const QString& maskId) {
  for (const Mask& mask : clip.masks)
    if (mask.id == maskId) return &mask;
  return nullptr;
}

// Key frames are clip-local; reading goes through the clip's animation frame like the renderer.
double maskOffsetAt(const Clip& clip, const Mask& mask, const QString& field, double stored, qint64 localFrame) {
  // animationFrame takes a timeline frame, so the clip's start is added back: local frame 20 of a
  // clip starting at 100 is read at 120.
  return evaluateAnimatedValue(clip.keyframes, maskParamId(mask.id, field), stored,
                               clip.animationFrame(double(clip.start + localFrame)));
}

}  // namespace

MaskTracker setMaskTracker(MaskTracker tracker) {
  // A moved-from std::function has an unspecified value, so the new tracker is assigned straight
  // afterwards. The returned one lets a caller put the old tracker back.
  MaskTracker previous = std::move(installedTracker());
  installedTracker() = std::move(tracker);
  return previous;
}

MaskTrackResult trackMask(const Project& project, const QString& clipId, const QString& maskId, qint64 from,
                          qint64 to, const MaskTrackProgress& progress) {
  MaskTrackResult result;
  const Clip* clip = project.sequence.findClip(clipId);
  // A missing clip or one of another kind leaves media null, so the check below also guards the
  // later use of *clip.
  const MediaItem* media = clip && clip->kind == ClipKind::Media ? project.findMedia(clip->mediaId) : nullptr;
  if (!media || media->missing) {
    result.message = kd::tr("Tracking needs an online video clip.");
    return result;
  }
  if (!findMask(*clip, maskId)) {
    result.message = kd::tr("Mask not found.");
    return result;
  }
  // Calling an empty std::function would throw, so this case gets a message.
  if (!installedTracker()) {
    result.message = kd::tr("Mask tracking is not part of this version yet.");
    return result;
  }
  return installedTracker()(project, clipId, maskId, from, to, progress);
}

bool writeMaskTrack(Clip& clip, const QString& maskId, const std::vector<MaskTrackSample>& samples) {
  const Mask* mask = findMask(clip, maskId);
  if (samples.empty() || !mask) return false;
  const MaskTrackSample& first = samples.front();
  const qint64 firstLocal = first.frame - clip.start;
  // Both base offsets are read before the first setKey, because the new keys would change what is
  // read at this frame.
  const double baseX = maskOffsetAt(clip, *mask, QStringLiteral("offsetX"), mask->offsetX, firstLocal);
  const double baseY = maskOffsetAt(clip, *mask, QStringLiteral("offsetY"), mask->offsetY, firstLocal);
  // operator[] creates a missing track, so it comes after the early return; a refused call leaves
  // no empty tracks behind.
  KeyframeTrack& trackX = clip.keyframes[maskParamId(maskId, QStringLiteral("offsetX"))];
  KeyframeTrack& trackY = clip.keyframes[maskParamId(maskId, QStringLiteral("offsetY"))];
  for (const MaskTrackSample& sample : samples) {
    if (!std::isfinite(sample.x) || !std::isfinite(sample.y)) continue;
    const qint64 local = sample.frame - clip.start;
    // Only movement since the first sample counts, not the absolute position: first x 0.40, this x
    // 0.46 and a base of 0.10 give a key of 0.16.
    trackX.setKey(local, sample.x - first.x + baseX, Easing::Linear);
    trackY.setKey(local, sample.y - first.y + baseY, Easing::Linear);
  }
  return true;
}

int applyTrackedMotion(const Clip& source, const QString& maskId, Clip& target, double width, double height) {
  const Mask* mask = findMask(source, maskId);
  if (!mask) return 0;
  // The set merges the key frames of both offset tracks, sorted and without duplicates. A frame
  // keyed on one axis alone still gets both position keys, with the other axis interpolated.
  std::set<qint64> frames;
  for (const char* field : {"offsetX", "offsetY"}) {
    const auto it = source.keyframes.find(maskParamId(maskId, QLatin1String(field)));
    if (it == source.keyframes.end()) continue;
    for (const Keyframe& key : it->second) {
      const qint64 timeline = source.start + key.frame;
      // The test uses timeline frames with the target's end excluded, but the frame stored is
      // local to the source, as maskOffsetAt expects.
      if (timeline >= target.start && timeline < target.start + target.duration) frames.insert(key.frame);
    }
  }
  if (frames.empty()) return 0;
  const qint64 f0 = *frames.begin();
  const double baseOffsetX = maskOffsetAt(source, *mask, QStringLiteral("offsetX"), mask->offsetX, f0);
  const double baseOffsetY = maskOffsetAt(source, *mask, QStringLiteral("offsetY"), mask->offsetY, f0);
  const double targetFrame0 = target.animationFrame(double(source.start + f0));
  // The target's own position at the first shared frame is the anchor. It is read before any key
  // is written, so its existing animation decides where the motion begins.
  const double basePositionX =
      evaluateAnimatedValue(target.keyframes, param::PositionX, target.transform.positionX, targetFrame0);
  const double basePositionY =
      evaluateAnimatedValue(target.keyframes, param::PositionY, target.transform.positionY, targetFrame0);
  std::vector<std::pair<qint64, QPointF>> keys;
  for (const qint64 f : frames) {
    const double dx = maskOffsetAt(source, *mask, QStringLiteral("offsetX"), mask->offsetX, f) - baseOffsetX;
    const double dy = maskOffsetAt(source, *mask, QStringLiteral("offsetY"), mask->offsetY, f) - baseOffsetY;
    // Rebases the frame from source to target: source start 100, key 20 and target start 90 give
    // local frame 30. An offset change of 0.05 at width 1280 moves the target 64 pixels.
    keys.emplace_back(source.start + f - target.start, QPointF(basePositionX + dx * width, basePositionY + dy * height));
  }
  KeyframeTrack& trackX = target.keyframes[param::PositionX];
  KeyframeTrack& trackY = target.keyframes[param::PositionY];
  for (const auto& [local, position] : keys) {
    trackX.setKey(local, position.x(), Easing::Linear);
    trackY.setKey(local, position.y(), Easing::Linear);
  }
  return int(keys.size());
}

QRectF clipPictureRect(const Project& project, const Clip& clip, qint64 frame) {
  const Sequence& sequence = project.sequence;
  const QSizeF picture(sequence.width, sequence.height);
  // Elements and titles are measured from their own content and return before the media lookup.
  if (clip.kind == ClipKind::Element) return elementBounds(clip, sequence);
  if (clip.kind == ClipKind::Text) {
    const double fontSize = evaluateAnimatedValue(clip.keyframes, param::TextFontSize, clip.text.fontSize,
                                                  clip.animationFrame(double(frame)));
    return renderTitle(clip.text, 1.0, 0.25, fontSize, -1.0, 0.0).rect;
  }
  const MediaItem* media = project.findMedia(clip.mediaId);
  QSizeF size = picture;
  // Unknown media sizes keep the full sequence picture. Otherwise 1080x1920 media in a 1920x1080
  // sequence fits as 607.5x1080, with its left edge at -303.75.
  if (media && media->info.width > 0 && media->info.height > 0)
    size = QSizeF(media->info.width, media->info.height).scaled(picture, Qt::KeepAspectRatio);
  return QRectF(QPointF(-size.width() / 2, -size.height() / 2), size);
}

}  // namespace kd
