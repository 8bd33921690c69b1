// remove_background: switches the cut-out of one video or picture clip. The mattes themselves are
// worked out by the window's cut-out jobs once the sequence has changed; the tool starts nothing.

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "ml/cutout/cutout_keys.h"
#include "ml/cutout/object_model_files.h"
#include "model/project.h"

namespace kd::ai {

// Looks the clip up by id in the sequence handed in, because the pointer found during the checks
// is const and belongs to the project snapshot. False means that nothing was changed.
bool setCutoutEnabled(Sequence& sequence, const QString& clipId, bool on) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip || clip->cutout.enabled == on) return false;
  clip->cutout.enabled = on;
  return true;
}

// Each refusal returns before applyEdit is reached, so a rejected call leaves the sequence
// untouched.
ToolResult removeBackground(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(project.sequence, arguments, &track, &error);
  if (!clip) return error;
  // Clips of other kinds get a null media here, so the next test refuses them together with a
  // media id that the project does not know.
  const MediaItem* media = clip->kind == ClipKind::Media ? project.findMedia(clip->mediaId) : nullptr;
  if (!media || media->info.type == MediaType::Audio || track->kind == TrackKind::Audio)
    return ToolResult::error(QStringLiteral("Only a video clip or a picture has a background to remove."));
  if (track->locked) return ToolResult::error(QStringLiteral("Track %1 is locked.").arg(track->name));
  const QJsonValue onValue = arguments.value(QStringLiteral("on"));
  // A missing or non-boolean value counts as true; only a JSON false switches the cut-out off.
  const bool on = onValue.isBool() ? onValue.toBool() : true;
  // Switching off skips both checks, so a clip can get its background back even where the feature
  // or its model is absent.
  if (on) {
    if (!cutoutSupported()) return ToolResult::error(QStringLiteral("This Kadrelino was built without background removal."));
    // Only the user agrees to the download, through the menu command.
    if (!objectModelInstalled()) {
      return ToolResult::error(
          QStringLiteral("Removing a background needs a model of %1 MB, downloaded once with the user's yes. The user "
                         "starts it once: select the clip, then Clip > Remove Background. After that you can do it.")
              .arg(objectModelSizeMb()));
    }
  }
  // A copy of the id, so the edit does not have to reach through a pointer into the project it may
  // be changing.
  const QString clipId = clip->id;
  const bool changed = context.applyEdit(undoName(on ? kd::tr("Remove Background") : kd::tr("Keep Background")),
                                         [&](Sequence& sequence) { return setCutoutEnabled(sequence, clipId, on); });
  if (!changed) {
    return ToolResult::error(on ? QStringLiteral("The background of that clip is removed already.")
                                : QStringLiteral("That clip keeps its background already."));
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"),
       on ? QStringLiteral("The background goes: Kadrelino works it out in the background, the preview fills in as it "
                           "goes. Put another clip or a colour on the track below to show behind the people.")
          : QStringLiteral("The clip shows its background again.")}});
}

}  // namespace kd::ai
