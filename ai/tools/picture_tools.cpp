// set_picture and animate_clip: where a clip's picture sits, and the named animations written as
// keyframes by the animation presets.

#include <QStringList>
#include <array>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/animation_presets.h"
#include "model/ops/animation_preset_keys.h"
#include "model/project.h"

namespace kd::ai {

namespace {

// Changes how one clip's picture looks: setPicture writes fixed transform values, animateClip
// hands the clip to applyAnimationPreset. Both find the clip in the current project, refuse audio
// and locked tracks, check the arguments and then call applyEdit, where the clip is looked up
// again by id. The kAnimations table drives both the name lookup and the list of choices in the
// error text, so a new row reaches both at once.
struct AnimationRow {
  const char* name;
  int preset;
};

// Type-on (6) is left out: it works on titles only and has its own place in the inspector.
constexpr std::array<AnimationRow, 12> kAnimations{{{"fade_in", 0},
                                                    {"fade_out", 1},
                                                    {"slide_in", 2},
                                                    {"slide_out", 3},
                                                    {"scale_in", 4},
                                                    {"scale_out", 5},
                                                    {"pop_in", 7},
                                                    {"ken_burns", 8},
                                                    {"zoom_in", 9},
                                                    {"zoom_out", 10},
                                                    {"pan_left", 11},
                                                    {"pan_right", 12}}};

QString lockedTrack(const Track& track) { return QStringLiteral("Track %1 is locked.").arg(track.name); }

}  // namespace

QStringList animationPresetNames() {
  QStringList names;
  for (const AnimationRow& row : kAnimations) names << QLatin1String(row.name);
  return names;
}

ToolResult setPicture(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  if (track->kind == TrackKind::Audio) return ToolResult::error(QStringLiteral("That clip is sound: it has no picture to move."));
  if (track->locked) return ToolResult::error(lockedTrack(*track));

  // The current values serve as fallbacks below, so an argument that is left out keeps what the
  // clip has.
  const Transform current = clip->transform;
  bool valid = true;
  const double x = numberArg(arguments, "x", &valid, current.positionX);
  const double y = numberArg(arguments, "y", &valid, current.positionY);
  const double scale = numberArg(arguments, "scale_percent", &valid, 100.0 * current.scaleX);
  const double rotation = numberArg(arguments, "rotation", &valid, current.rotation);
  const double opacity = numberArg(arguments, "opacity_percent", &valid, 100.0 * current.opacity);
  // The negated comparisons matter: !(scale > 0) is also true for NaN, which scale <= 0 would let
  // through. A scale of 0 is refused and 1000 accepted; opacity takes both 0 and 100.
  if (!valid || !(scale > 0) || scale > 1000 || !(opacity >= 0) || opacity > 100) {
    return ToolResult::error(
        QStringLiteral("x and y move the picture in pixels from the middle (the picture is %1 x %2), scale_percent goes "
                       "up to %3 (100 = as it is), rotation is degrees clockwise, opacity_percent 0 to 100.")
            .arg(snapshot.width)
            .arg(snapshot.height)
            .arg(1000));
  }
  // Starts from a copy, so transform fields that have no argument here survive the edit.
  Transform wanted = current;
  wanted.positionX = x;
  wanted.positionY = y;
  wanted.rotation = rotation;
  // Written when the argument is present, not from the fallback. The fallback comes from scaleX
  // alone, so a clip with scaleX 2 and scaleY 1 would otherwise lose its stretch when someone
  // merely moved it.
  if (arguments.contains(QStringLiteral("scale_percent"))) wanted.scaleX = wanted.scaleY = scale / 100.0;
  wanted.opacity = opacity / 100.0;
  // toBool(false) turns a value that is not a boolean into false, so such a flip clears the
  // mirroring.
  if (arguments.contains(QStringLiteral("flip"))) wanted.flipH = arguments.value(QStringLiteral("flip")).toBool(false);

  // The edit works on the sequence it is given, so the clip is carried over by id and not by the
  // pointer into the snapshot.
  const QString clipId = clip->id;
  const bool changed = context.applyEdit(undoName(tr("Picture of %1").arg(clip->name)), [&](Sequence& sequence) {
    Clip* live = sequence.findClip(clipId);
    // Returning false for an equal transform reports that nothing changed, which leads to the
    // message below.
    if (!live || live->transform == wanted) return false;
    live->transform = wanted;
    return true;
  });
  if (!changed) return ToolResult::error(QStringLiteral("The picture already sits that way."));
  return ToolResult::fromJson(
      QJsonObject{{QStringLiteral("done"), QStringLiteral("Changed how the picture sits. Look at it with get_frame.")}});
}

ToolResult animateClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  if (track->kind == TrackKind::Audio) {
    return ToolResult::error(QStringLiteral("That clip is sound: it has no picture to animate."));
  }
  if (track->locked) return ToolResult::error(lockedTrack(*track));
  const QString name = textArg(arguments, "animation").toLower();
  // -1 stands for no match, because 0 is a real preset, fade_in. The names in the table are
  // distinct, so the loop can run on without a later row replacing the hit.
  int preset = -1;
  for (const AnimationRow& row : kAnimations) {
    if (name == QLatin1String(row.name)) preset = row.preset;
  }
  if (preset < 0) {
    return ToolResult::error(
        QStringLiteral("animation is one of: %1.").arg(animationPresetNames().join(QStringLiteral(", "))));
  }
  bool valid = true;
  const double seconds = numberArg(arguments, "seconds", &valid, 0.5);
  // Half a second is the fallback. The negated test refuses zero, negative values and NaN.
  if (!valid || !(seconds > 0)) {
    return ToolResult::error(QStringLiteral("seconds is how long the coming in or going out takes, above 0."));
  }
  const QString clipId = clip->id;
  const bool changed = context.applyEdit(undoName(tr("Animate %1").arg(clip->name)), [&](Sequence& sequence) {
    Clip* live = sequence.findClip(clipId);
    // A clip that is gone stops the expression before it is dereferenced; otherwise the preset's
    // own result decides. Frame rate and width come from the sequence being edited, not from the
    // snapshot.
    return live && applyAnimationPreset(*live, preset, lengthFrames(seconds, sequence.frameRate, 1), sequence.width);
  });
  if (!changed) return ToolResult::error(QStringLiteral("That animation does not fit this clip."));
  // Camera moves span the whole clip, so their answer mentions no seconds.
  const bool cameraMove = isCameraMovePreset(preset);
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"),
       cameraMove ? QStringLiteral("The picture now moves that way through the whole clip.")
                  : QStringLiteral("The clip now comes in, or goes out, that way over %1 s.").arg(numberText(seconds))}});
}

}  // namespace kd::ai
