// Transform edits of the video tab.

#include "ui/inspector/transform_edits.h"

#include <QSizeF>
#include <algorithm>
#include <cmath>

#include "model/sequence.h"

namespace kd {

bool resetClipTransform(Sequence& sequence, const QString& clipId) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  clip->transform = Transform{};
  // The keys have to go along with the static values, or the clip would still carry the old
  // animation after the reset.
  eraseKeyframesWithPrefix(clip->keyframes, QStringLiteral("transform."));
  clip->followsObject = false;
  return true;
}

namespace {

// The picture size scaled into the frame keeping its aspect ratio.
QSizeF fitted(double width, double height, const Sequence& sequence) {
  // Small pictures are enlarged as well: 960x540 in a 1920x1080 frame gives 1920x1080.
  return QSizeF(width, height).scaled(QSizeF(sequence.width, sequence.height), Qt::KeepAspectRatio);
}

// The sign is dropped first, so -90 and 270 both count as turned, while 0 and 180 do not. The
// comparison is exact: a clip at 89.5 degrees is treated as upright.
bool quarterTurned(const Clip& clip) { return std::fmod(std::fabs(clip.transform.rotation), 180.0) == 90.0; }

void placeAtCentre(Clip& clip, double scale) {
  clip.transform.scaleX = clip.transform.scaleY = scale;
  clip.transform.positionX = clip.transform.positionY = 0;
  eraseKeyframesWithPrefix(clip.keyframes, QStringLiteral("transform.scale"));
  eraseKeyframesWithPrefix(clip.keyframes, QStringLiteral("transform.position"));
}

}  // namespace

void fitClipToFrame(double width, double height, Clip& clip, const Sequence& sequence) {
  const QSizeF f = fitted(width, height, sequence);
  double scale = 1.0;
  // The scale multiplies the upright fit. A 1920x1080 picture in a frame of that size, turned,
  // needs min(1080/1920, 1920/1080) = 0.5625.
  if (quarterTurned(clip) && f.width() > 0 && f.height() > 0)
    scale = std::min(sequence.height / f.width(), sequence.width / f.height());
  placeAtCentre(clip, scale);
}

void fillFrameWithClip(double width, double height, Clip& clip, const Sequence& sequence) {
  QSizeF f = fitted(width, height, sequence);
  if (quarterTurned(clip)) f.transpose();
  double scale = 1.0;
  // The larger ratio covers both sides: 1440x1080 in a 1920x1080 frame gives max(1, 1.333), so the
  // height overflows and is cropped.
  if (f.width() > 0 && f.height() > 0) scale = std::max(sequence.height / f.height(), sequence.width / f.width());
  placeAtCentre(clip, scale);
}

bool setClipBlendMode(Sequence& sequence, const QString& clipId, const QString& modeId) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  const QString stored = modeId == QLatin1String("normal") ? QString() : modeId;
  // False covers both a missing clip and a mode that was already set.
  if (clip->blendMode == stored) return false;
  clip->blendMode = stored;
  return true;
}

void rotateClip90(Clip& clip) {
  // round() halves away from zero, fmod keeps the sign of the turned value.
  clip.transform.rotation = std::fmod(std::round(clip.transform.rotation / 90.0) * 90.0 + 90.0, 360.0);
  // Keys are neither snapped nor wrapped at 360: a key at 350 becomes 440, so the differences
  // between keys, and with them the motion, stay as they were.
  const auto it = clip.keyframes.find(param::Rotation);
  if (it == clip.keyframes.end()) return;
  // Keys keep their animation: each turns by the same quarter turn.
  for (Keyframe& key : it->second.keys) key.value += 90.0;
}

}  // namespace kd
