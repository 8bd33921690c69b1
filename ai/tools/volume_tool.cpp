// set_volume: how loud a sound clip plays and how it fades, named by itself or by its linked picture.

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/linked_clips.h"
#include "model/project.h"

namespace kd::ai {

// Sets volume and both fades together; the fades are in frames. Returns false when the clip is
// gone or already had these values, which setVolume reports as no change.
bool setClipSound(Sequence& sequence, const QString& clipId, double percent, qint64 fadeIn, qint64 fadeOut) {
  Clip* clip = sequence.findClip(clipId);
  if (!clip) return false;
  // A copy of the whole clip, so the comparison at the end sees whether the three assignments
  // changed anything.
  const Clip before = *clip;
  clip->volume = percent / 100.0;
  clip->audio.fadeIn = fadeIn;
  clip->audio.fadeOut = fadeOut;
  return !(*clip == before);
}

ToolResult setVolume(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* named = findClipArg(snapshot, arguments, &track, &error);
  if (!named) return error;
  const Clip* sound = nullptr;
  const Track* soundTrack = nullptr;
  if (track->kind == TrackKind::Audio) {
    sound = named;
    soundTrack = track;
  } else {
    // A picture clip has its volume set through its linked sound. The first linked clip on an
    // audio track is taken, and further ones stay as they are.
    for (const QString& id : ops::clipsWithIds(snapshot, QSet<QString>{named->id})) {
      const Track* candidateTrack = nullptr;
      const Clip* candidate = snapshot.findClipAndTrack(id, &candidateTrack);
      if (candidate && candidateTrack && candidateTrack->kind == TrackKind::Audio) {
        sound = candidate;
        soundTrack = candidateTrack;
        break;
      }
    }
    if (!sound) return ToolResult::error(QStringLiteral("That clip has no sound."));
  }
  // The lock that counts is that of the sound's track: a locked video track does not stop a change
  // asked for through the picture.
  if (soundTrack->locked) return ToolResult::error(QStringLiteral("Track %1 is locked.").arg(soundTrack->name));

  bool valid = true;
  // An argument left out keeps the clip's present value, so the fades can be changed alone. A
  // stored volume of 0.8 is 80 percent here.
  const double percent = numberArg(arguments, "percent", &valid, 100.0 * sound->volume);
  const double fadeInSeconds = numberArg(arguments, "fade_in_seconds", &valid, frameSeconds(sound->audio.fadeIn, rate));
  const double fadeOutSeconds = numberArg(arguments, "fade_out_seconds", &valid, frameSeconds(sound->audio.fadeOut, rate));
  if (!valid || !(percent >= 0) || percent > 200 || !(fadeInSeconds >= 0) || !(fadeOutSeconds >= 0)) {
    return ToolResult::error(
        QStringLiteral("percent goes from 0 (silent) over 100 (as recorded) to %1; the fades are seconds, 0 or more.")
            .arg(200));
  }
  const qint64 fadeIn = secondsToFrames(fadeInSeconds, rate);
  const qint64 fadeOut = secondsToFrames(fadeOutSeconds, rate);
  // Compared in frames after rounding. On a 4 s clip at 25 frames per second, fades of 3 s and 1 s
  // make 75 + 25 = 100 frames and just fit; 3 s and 2 s make 125 and are refused.
  if (fadeIn + fadeOut > sound->duration) {
    return ToolResult::error(QStringLiteral("The two fades together are longer than the clip, which lasts %1 s.")
                                 .arg(numberText(frameSeconds(sound->duration, rate))));
  }
  // The edit gets a sequence of its own to change, so the clip is looked up there by id; the
  // pointer found above leads into the read-only snapshot.
  const QString soundId = sound->id;
  const bool changed = context.applyEdit(undoName(tr("Volume of %1").arg(sound->name)), [&](Sequence& sequence) {
    return setClipSound(sequence, soundId, percent, fadeIn, fadeOut);
  });
  if (!changed) return ToolResult::error(QStringLiteral("The clip's sound is already set that way."));
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("The clip's sound is at %1 %, fading in over %2 s and out over %3 s.")
                                   .arg(numberText(percent), numberText(frameSeconds(fadeIn, rate)),
                                        numberText(frameSeconds(fadeOut, rate)))},
      {QStringLiteral("track"), soundTrack->name}});
}

}  // namespace kd::ai
