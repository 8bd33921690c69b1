// split_clip: cuts one clip (with its linked partners) or every clip crossing a time, in one step.

#include <QJsonArray>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/linked_clips.h"
#include "model/ops/split.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd::ai {

// Without a clip argument the cut goes through whatever crosses the time; with one, only through
// that clip and its linked partners. The answer lists the parts on both sides of the cut, so the
// model can go on with either.
ToolResult splitClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const QJsonValue secondsValue = arguments.value(QStringLiteral("seconds"));
  // The upper bound is tested before the time is turned into frames, so an absurd number never
  // reaches that conversion. A missing value is no double and ends here too.
  if (!secondsValue.isDouble() || std::abs(secondsValue.toDouble()) > 1000000.0 || secondsValue.toDouble() < 0) {
    return ToolResult::error(QStringLiteral("seconds is needed: where on the timeline to split."));
  }
  const double seconds = secondsValue.toDouble();
  const qint64 frame = secondsToFrames(seconds, rate);

  // Left empty it means no restriction, which is how a call without a clip cuts everything at that
  // time.
  QSet<QString> ids;
  if (arguments.contains(QStringLiteral("clip"))) {
    ToolResult error;
    const Clip* clip = findClipArg(snapshot, arguments, nullptr, &error);
    if (!clip) return error;
    // Strict at both ends, since a cut on an edge would leave a part without length: a clip
    // starting at frame 50 with 25 frames can be cut from 51 to 74.
    if (!(clip->start < frame && frame < clip->start + clip->duration)) {
      return ToolResult::error(QStringLiteral("%1 s is not inside that clip, which runs from %2 s to %3 s.")
                                   .arg(numberText(seconds), numberText(frameSeconds(clip->start, rate)),
                                        numberText(frameSeconds(clip->start + clip->duration, rate))));
    }
    ids = ops::clipsWithIds(snapshot, QSet<QString>{clip->id});
  }

  QJsonArray after;
  QJsonArray before;
  int count = 0;
  const bool changed = context.applyEdit(
      undoName(tr("Split at %1").arg(formatTimecode(frame, rate))), [&](Sequence& sequence) {
        const QStringList newIds = ops::splitClipsAt(sequence, frame, ids);
        // The lists are started again inside the edit, so they hold only what this run of it
        // produced.
        after = QJsonArray();
        before = QJsonArray();
        for (const QString& id : newIds) {
          after.append(clipRefJsonById(sequence, id));
          const Track* track = nullptr;
          if (sequence.findClipAndTrack(id, &track) && track) {
            for (const Clip& clip : track->clips) {
              // The earlier part is found by its place: on the track of a new clip, it is the one
              // that ends exactly at the cut. With a cut at frame 60, a clip from 50 with 10
              // frames matches.
              if (clip.start + clip.duration == frame) before.append(clipRefJson(sequence, clip, *track));
            }
          }
        }
        count = static_cast<int>(newIds.size());
        return !newIds.isEmpty();
      });
  // The edit counts as unchanged when the split made no new clip.
  if (!changed) {
    return ToolResult::error(QStringLiteral("No clip crosses %1 s on an unlocked track: nothing was split.")
                                 .arg(numberText(frameSeconds(frame, rate))));
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"),
       QStringLiteral("Split %1 clip(s) at %2 s.").arg(count).arg(numberText(frameSeconds(frame, rate)))},
      {QStringLiteral("new_clips_after_the_split"), after},
      {QStringLiteral("parts_before_the_cut"), before}});
}

}  // namespace kd::ai
