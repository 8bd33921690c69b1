// set_speed and freeze_frame: how long a clip plays, through the speed and freeze operations.

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/clip_speed.h"
#include "model/ops/freeze_frame.h"
#include "model/project.h"

namespace kd::ai {

namespace {

// Takes the clip's reference by value and adds the sentence to that copy, so the answer names the
// clip and says what happened to it in one object.
QJsonObject withDone(QJsonObject reference, const QString& done) {
  reference.insert(QStringLiteral("done"), done);
  return reference;
}

}  // namespace

// Speed and reverse are set together. Either may be left out and then keeps the clip's present
// value, so the model can turn a clip backwards without knowing its speed.
ToolResult setSpeed(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, nullptr, &error);
  if (!clip) return error;
  bool valid = true;
  const double speed = numberArg(arguments, "speed", &valid, clip->speed);
  // Both limits are allowed, 0.1 and 16. The negated first comparison also refuses a value that is
  // not a number.
  if (!valid || !(speed >= 0.1) || speed > 16) {
    return ToolResult::error(QStringLiteral("speed goes from %1 (slow motion) over 1 (as filmed) to %2 (fast).")
                                 .arg(numberText(0.1), numberText(16)));
  }
  const QJsonValue reverseValue = arguments.value(QStringLiteral("reverse"));
  const bool reverse = reverseValue.isBool() ? reverseValue.toBool() : clip->reverse;
  // The id is copied because clip points into the snapshot, while the edit works on the sequence
  // it is handed.
  const QString clipId = clip->id;
  const MediaLengthLookup lookup = mediaLengthLookup(*context.project);
  QString operationError;
  QJsonObject reference;
  const bool changed = context.applyEdit(undoName(tr("Speed of %1").arg(clip->name)), [&](Sequence& sequence) {
    // Cleared at the start so the message belongs to this run of the edit alone.
    operationError.clear();
    const bool ok = ops::setClipSpeed(sequence, clipId, speed, reverse, lookup, &operationError);
    // Read after the operation, so the reference describes the clip as it is with the new speed.
    reference = clipRefJsonById(sequence, clipId);
    return ok;
  });
  // No change without a message from the operation is taken to mean that the clip had this speed
  // and direction before.
  if (!changed) {
    return ToolResult::error(operationError.isEmpty() ? QStringLiteral("The clip already plays at that speed.")
                                                      : operationError);
  }
  return ToolResult::fromJson(withDone(
      reference, QStringLiteral("The clip now plays at %1x%2. Its length changed and what follows moved with it.")
                     .arg(numberText(speed), reverse ? QStringLiteral(", backwards") : QString())));
}

// Holds one picture of a clip. The moment is a time on the timeline, not within the clip, and has
// to fall inside the clip that was named.
ToolResult freezeFrame(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, nullptr, &error);
  if (!clip) return error;
  bool valid = true;
  // at_seconds has no useful default: -1 makes a missing one fail the check below, while
  // hold_seconds falls back to 2.
  const double atSeconds = numberArg(arguments, "at_seconds", &valid, -1);
  const double holdSeconds = numberArg(arguments, "hold_seconds", &valid, 2);
  if (!valid || atSeconds < 0 || !(holdSeconds > 0)) {
    return ToolResult::error(QStringLiteral("at_seconds is the moment to hold, hold_seconds how long (above 0)."));
  }
  const qint64 frame = secondsToFrames(atSeconds, rate);
  // The start counts as inside and the end does not: a clip starting at frame 50 with 25 frames
  // accepts 50 to 74, the frames it really shows.
  if (!(clip->start <= frame && frame < clip->start + clip->duration)) {
    return ToolResult::error(QStringLiteral("%1 s is not inside that clip, which runs from %2 s to %3 s.")
                                 .arg(numberText(atSeconds), numberText(frameSeconds(clip->start, rate)),
                                      numberText(frameSeconds(clip->start + clip->duration, rate))));
  }
  const QString clipId = clip->id;
  const MediaLengthLookup lookup = mediaLengthLookup(*context.project);
  QString operationError;
  QJsonObject reference;
  const bool changed = context.applyEdit(undoName(tr("Freeze Frame")), [&](Sequence& sequence) {
    operationError.clear();
    const QString id = ops::makeFreezeFrame(sequence, clipId, frame, lengthFrames(holdSeconds, sequence.frameRate, 1),
                                            lookup, &operationError);
    // On success the id names the clip the answer should point to. An empty id means failure, and
    // returning false then reports that nothing changed.
    reference = id.isEmpty() ? QJsonObject() : clipRefJsonById(sequence, id);
    return !id.isEmpty();
  });
  if (!changed) {
    return ToolResult::error(operationError.isEmpty() ? QStringLiteral("The picture could not be held there.")
                                                      : operationError);
  }
  // Names the time of the frame that was held, which can differ a little from at_seconds because
  // times are turned into whole frames.
  return ToolResult::fromJson(
      withDone(reference, QStringLiteral("The picture at %1 s is held for %2 s; what follows moved later.")
                              .arg(numberText(frameSeconds(frame, rate)), numberText(holdSeconds))));
}

}  // namespace kd::ai
