// The speed page's timing edits.

#include "ui/editors/speed_edits.h"

#include <cmath>

#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "model/ops/clip_speed.h"
#include "model/ops/trim.h"

namespace kd {

bool editSlowMotion(ProjectDocument* document, const QString& clipId, int mode) {
  return document->edit(tr("Slow Motion"), [&](Sequence& sequence) {
    return ops::setSlowMotionMode(sequence, {clipId}, mode);
  });
}

bool editKeepPitch(ProjectDocument* document, const QString& clipId, bool keepPitch) {
  return document->edit(keepPitch ? tr("Keep Pitch") : tr("Pitch Follows Speed"), [&](Sequence& sequence) {
    return ops::setKeepPitch(sequence, {clipId}, keepPitch);
  });
}

bool editHoldLength(ProjectDocument* document, const QString& clipId, double seconds, QString* notice) {
  const Sequence& current = document->sequence();
  const Clip* clip = current.findClip(clipId);
  // NaN and infinity are turned away here because llround has no defined result for them.
  if (!clip || !std::isfinite(seconds)) return false;
  const FrameRate rate = current.frameRate;
  // At 30000/1001 fps, 2.5 seconds is 74.925 frames and becomes 75. At 30 fps, 0.01 seconds rounds
  // to 0 and is raised to 1 below.
  qint64 target = static_cast<qint64>(std::llround(seconds * rate.num / rate.den));
  if (target <= 0) target = 1;
  // Signed: going from 60 to 75 frames gives 15, and a shorter hold gives a negative number.
  const qint64 change = target - clip->duration;
  const MediaLengthLookup lookup = mediaLengthLookup(document->project());
  const bool changed = document->edit(tr("Change Freeze Length"), [&](Sequence& sequence) {
    return ops::trimClips(sequence, clipId, true, change, lookup, false) != 0;
  });
  // Looked up again because the edit may have changed the clip, and the trim can stop short of the
  // target. On success the notice is not written, so the caller should pass in an empty one.
  const Clip* after = document->sequence().findClip(clipId);
  if ((!changed || !after || after->duration != target) && notice) {
    *notice = tr("The next clip is in the way; move it first to hold longer.");
  }
  return changed;
}

bool editReverse(ProjectDocument* document, const QString& clipId, bool reverse, QString* notice) {
  const Clip* clip = document->sequence().findClip(clipId);
  if (!clip || clip->reverse == reverse) return false;
  // The speed and the presence of a curve are read before the edit, so the lambda does not depend
  // on the clip pointer.
  const bool hadRamp = !clip->speedRamp.empty();
  const double speed = clip->speed;
  const MediaLengthLookup lookup = mediaLengthLookup(document->project());
  QString error;
  const bool changed =
      document->edit(reverse ? tr("Reverse Clip") : tr("Play Clip Forward"), [&](Sequence& sequence) {
        // setClipSpeed takes a single constant speed, so a clip with a curve goes through
        // setReverse instead.
        if (hadRamp) return ops::setReverse(sequence, clipId, reverse, &error);
        return ops::setClipSpeed(sequence, clipId, speed, reverse, lookup, &error);
      });
  if (notice) *notice = changed ? QString() : error;
  return changed;
}

}  // namespace kd
