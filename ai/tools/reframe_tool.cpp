// reframe: the Auto Reframe engine for the AI. The first step analyses every eligible clip on the
// snapshot; the follow-up sets the new picture size and writes each clip's smoothed path.

#include <QStringList>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/project.h"
#include "smart/reframe_analysis.h"
#include "smart/reframe_path.h"

namespace kd::ai {
namespace {

// The same constant the Auto Reframe command passes.
constexpr double kSampleRate = 10.0;

// What the first step learned about one clip, kept until the follow-up writes the path. The clip
// is held by id, not by pointer, because the follow-up edits a different sequence object from the
// snapshot that was analysed. Empty samples mean the analysis gave nothing to follow.
struct PendingReframe {
  QString clipId;
  ReframeGeometry geometry;
  std::vector<ReframeSample> samples;
};

// Everything finishReframe needs, so that it never goes back to the tool's arguments. follow is an
// index into slow, normal, fast (0, 1, 2), so the default 1 is normal. The old size is remembered
// because the sequence no longer has it once the edit is done.
struct ReframeState {
  std::vector<PendingReframe> clips;
  QStringList notFollowed;
  int newWidth = 0;
  int newHeight = 0;
  int follow = 1;
  int aspectWidth = 0;
  int aspectHeight = 0;
  int oldWidth = 0;
  int oldHeight = 0;
  bool anyEligible = false;
};

// Runs as the follow-up of reframe. It puts the new size and the smoothed paths into one edit,
// then lets the host adapt to the format, and last words the answer by how many clips could be
// followed.
ToolResult finishReframe(const ReframeState& state, const ToolContext& context) {
  const bool changed = context.applyEdit(
      undoName(kd::tr("Auto Reframe %1:%2").arg(state.aspectWidth).arg(state.aspectHeight)), [&](Sequence& sequence) {
        sequence.setPictureSize(state.newWidth, state.newHeight);
        for (const PendingReframe& pending : state.clips) {
          // The clip is looked up afresh by its id: it may have gone since the analysis, and then
          // it is skipped without failing the rest.
          Clip* clip = sequence.findClip(pending.clipId);
          if (!clip || pending.samples.empty()) continue;
          const auto path = smoothReframePath(pending.samples, pending.geometry, state.follow, kSampleRate);
          applyReframePath(*clip, pending.geometry, pending.samples, path);
        }
        // True even when no clip got a path, since the new picture size is already a change worth
        // keeping.
        return true;
      });
  if (!changed) return ToolResult::error(QStringLiteral("The video could not be reframed."));
  // The host tool is optional and its result is ignored: the reframe stands either way. It gets
  // the old size because the sequence has the new one by now.
  if (context.runHostTool) {
    (void)context.runHostTool(QStringLiteral("follow_format"), QJsonObject{{QStringLiteral("old_width"), state.oldWidth},
                                                                          {QStringLiteral("old_height"), state.oldHeight}});
  }
  // all_of is true for an empty list, so anyEligible keeps a timeline without any eligible clip
  // from being reported as one where every clip failed.
  const bool noneFollowed = state.anyEligible && std::all_of(state.clips.begin(), state.clips.end(), [](const PendingReframe& p) {
                              return p.samples.empty();
                            });
  // Every clip's analysis failing is no success of following: the answer says so.
  QJsonObject answer{
      {QStringLiteral("done"),
       noneFollowed
           ? QStringLiteral("The video is now %1 x %2, but no clip could follow its action (see not_followed). Look "
                            "at it with get_frames.")
                 .arg(state.newWidth)
                 .arg(state.newHeight)
           : QStringLiteral("The video is now %1 x %2; each clip's frame follows its action. Look at it with get_frames.")
                 .arg(state.newWidth)
                 .arg(state.newHeight)}};
  if (!state.notFollowed.isEmpty()) answer.insert(QStringLiteral("not_followed"), state.notFollowed.join(QStringLiteral("; ")));
  return ToolResult::fromJson(answer);
}

}  // namespace

// Checks the arguments, then analyses the eligible clips one after another without changing the
// project. The edit itself waits in the result's followUp. A refusal or a stop on the way returns
// an error with no followUp, so nothing of the partial analysis is applied.
ToolResult reframe(const QJsonObject& arguments, const ToolContext& context) {
  const QStringList aspects{QStringLiteral("9:16"), QStringLiteral("1:1"), QStringLiteral("4:5"), QStringLiteral("16:9")};
  const QString aspect = textArg(arguments, "aspect");
  if (!aspects.contains(aspect)) return ToolResult::error(QStringLiteral("aspect is one of: %1.").arg(aspects.join(QStringLiteral(", "))));
  const QJsonValue followValue = arguments.value(QStringLiteral("follow"));
  // A follow that is missing or not a string counts as normal; only a string outside the three
  // words is refused.
  const QString follow = followValue.isString() ? followValue.toString().trimmed() : QStringLiteral("normal");
  const QStringList speeds{QStringLiteral("slow"), QStringLiteral("normal"), QStringLiteral("fast")};
  if (!speeds.contains(follow))
    return ToolResult::error(QStringLiteral("follow is slow, normal or fast: how quickly the frame follows the action."));

  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  ReframeState state;
  // The aspect is one of the four listed by now, so both sections are numbers: "9:16" gives 9 and
  // 16.
  state.aspectWidth = aspect.section(QLatin1Char(':'), 0, 0).toInt();
  state.aspectHeight = aspect.section(QLatin1Char(':'), 1, 1).toInt();
  // The position in the list is the value handed to smoothReframePath, so the order of speeds
  // matters: "fast" gives 2.
  state.follow = int(speeds.indexOf(follow));
  state.oldWidth = sequence.width;
  state.oldHeight = sequence.height;
  const QSize size = pictureSizeForAspect(QSize(sequence.width, sequence.height), state.aspectWidth, state.aspectHeight);
  // With the size unchanged there is nothing to reframe, so the tool ends here, before the costly
  // analysis.
  if (size == QSize(sequence.width, sequence.height)) {
    return ToolResult::error(
        QStringLiteral("The video has that format already (%1 x %2).").arg(sequence.width).arg(sequence.height));
  }
  state.newWidth = size.width();
  state.newHeight = size.height();
  const std::shared_ptr<std::atomic<bool>> stop = context.stopFlag;
  // Returns true to go on. The shared pointer is copied into the lambda so the flag outlives any
  // change to the context, and a context without a flag simply never asks to stop.
  const auto keepGoing = [stop](qint64, qint64) { return !(stop && stop->load()); };
  for (const Track& track : sequence.videoTracks) {
    std::vector<const Clip*> ordered;
    for (const Clip& clip : track.clips) ordered.push_back(&clip);
    // Only pointers are sorted, so the snapshot's own clip order stays as it is. Clips are
    // analysed, and failures listed, in timeline order within each track.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Clip* a, const Clip* b) { return a->start < b->start; });
    for (const Clip* clip : ordered) {
      // Disabled clips and those of other kinds get no media here and fall out on the next line,
      // together with media that has no picture.
      const MediaItem* media = clip->kind == ClipKind::Media && clip->enabled ? project.findMedia(clip->mediaId) : nullptr;
      if (!media || !media->info.hasVideo) continue;
      state.anyEligible = true;
      // Computed from the new size and kept with the samples, so that the analysis and the later
      // path work with the same visible area.
      const ReframeGeometry geometry = reframeGeometry(size, media->info.width, media->info.height);
      QString error;
      std::vector<ReframeSample> samples =
          analyzeReframe(project, *clip, keepGoing, &error, geometry.visibleWidth, geometry.visibleHeight);
      // Asked before the samples are judged, so a stopped analysis does not appear as a clip that
      // could not be followed.
      if (context.stopped()) return ToolResult::error(QStringLiteral("Stopped."));
      if (samples.empty()) state.notFollowed.append(QStringLiteral("%1: %2").arg(clip->name, error));
      // A clip without samples is stored too: finishReframe counts those to tell whether none
      // could be followed. The samples are moved away here, so the check for empty ones has to
      // come before.
      state.clips.push_back({clip->id, geometry, std::move(samples)});
    }
  }
  ToolResult result;
  // The state is captured by value because this function has returned by the time the follow-up
  // runs, and the follow-up gets its own context.
  result.followUp = [state](const ToolContext& fresh) { return finishReframe(state, fresh); };
  return result;
}

}  // namespace kd::ai
