// trim_clip, move_clip and delete_clip: one clip named by its id (with its linked partners), checked
// against the snapshot and changed on the live sequence as one undo step.

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/delete_clips.h"
#include "model/ops/linked_clips.h"
#include "model/ops/move_clips.h"
#include "model/ops/trim.h"
#include "model/project.h"

namespace kd::ai {

namespace {

QString lockedTrack(const Track& track) { return QStringLiteral("Track %1 is locked.").arg(track.name); }

// Anything that is not a video track is called audio.
QString kindWord(TrackKind kind) {
  return kind == TrackKind::Video ? QStringLiteral("video") : QStringLiteral("audio");
}

// The reference is taken by value, so the caller's object stays as it was and the copy gets the
// extra key.
QJsonObject withDone(QJsonObject reference, const QString& done) {
  reference.insert(QStringLiteral("done"), done);
  return reference;
}

}  // namespace

// Works in two stages: the clip, the arguments and the lock are checked on the snapshot, then the
// trim runs on the live sequence by clip id. The outcome is read from how many frames were really
// applied.
ToolResult trimClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  // null counts as absent, as for every other number argument.
  auto present = [&arguments](const char* key) {
    const QJsonValue value = arguments.value(QLatin1String(key));
    return !value.isUndefined() && !value.isNull();
  };
  const bool hasStart = present("new_start");
  const bool hasEnd = present("new_end");
  // Equal flags mean that both were given or neither was, and one comparison refuses both cases.
  if (hasStart == hasEnd) {
    return ToolResult::error(
        QStringLiteral("Give either new_start or new_end: the time on the timeline where the clip shall begin, or end."));
  }
  bool valid = true;
  // Exactly one of the two keys is present here, so the default of 0 is not what decides the edge.
  const double seconds = numberArg(arguments, hasEnd ? "new_end" : "new_start", &valid, 0);
  if (!valid || seconds < 0) {
    return ToolResult::error(QStringLiteral("new_start and new_end are seconds on the timeline."));
  }
  if (track->locked) return ToolResult::error(lockedTrack(*track));

  const qint64 target = secondsToFrames(seconds, snapshot.frameRate);
  const qint64 edge = hasEnd ? clip->start + clip->duration : clip->start;
  // The trim takes a signed shift of the edge, not a position. A clip starting at frame 100 with
  // 50 frames ends at 150, so a new end at frame 120 asks for -30.
  const qint64 asked = target - edge;
  // The clip pointer belongs to the snapshot, while the edit runs on another sequence, so the clip
  // is found there again by its id.
  const QString clipId = clip->id;
  const MediaLengthLookup lookup = mediaLengthLookup(*context.project);
  qint64 applied = 0;
  QJsonObject reference;
  const bool changed = context.applyEdit(undoName(tr("Trim %1").arg(clip->name)), [&](Sequence& sequence) {
    applied = ops::trimClips(sequence, clipId, hasEnd, asked, lookup, true);
    reference = clipRefJsonById(sequence, clipId);
    // Zero applied frames reports no change.
    return applied != 0;
  });
  if (changed) {
    // The trim may stop early. If -30 was asked and -20 applied, the edit stands and the message
    // says that it went only as far as possible.
    return ToolResult::fromJson(withDone(
        reference, applied == asked ? QStringLiteral("Trimmed.")
                                    : QStringLiteral("Trimmed as far as it goes: the file has no more material, "
                                                     "or the next clip is in the way.")));
  }
  // Separates a request that asked for nothing from one that was blocked, since both end without a
  // change.
  if (asked == 0) {
    return ToolResult::error(QStringLiteral("The clip already %1 there.")
                                 .arg(hasEnd ? QStringLiteral("ends") : QStringLiteral("begins")));
  }
  return ToolResult::error(QStringLiteral(
      "The clip cannot be trimmed that way: its file has no more material there, or another clip is in the way."));
}

// Turns the wanted time and track into a shift in frames and a shift in rows, then lets the move
// run on the clip together with its linked partners. A refusal by the move itself comes back
// through moveError.
ToolResult moveClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  bool valid = true;
  // The clip's present start stands in for a missing to_seconds, so a call may name only a track.
  const double seconds = numberArg(arguments, "to_seconds", &valid, frameSeconds(clip->start, rate));
  if (!valid || seconds < 0) {
    return ToolResult::error(QStringLiteral("to_seconds is the time on the timeline where the clip shall begin."));
  }
  int rowChange = 0;
  const QString trackName = textArg(arguments, "track");
  if (!trackName.isEmpty()) {
    const Track* target = findTrackByName(snapshot, trackName);
    if (!target) {
      return ToolResult::error(QStringLiteral("There is no track \"%1\". The tracks are: %2.")
                                   .arg(trackName, trackNameList(snapshot)));
    }
    // A clip cannot change between picture and sound tracks, so a track of the other kind is
    // refused before any edit begins.
    if (target->kind != track->kind) {
      return ToolResult::error(
          QStringLiteral("%1 is a %2 track; this clip is on %3 and can only go to another %4 track.")
              .arg(target->name, kindWord(target->kind), track->name, kindWord(track->kind)));
    }
    // The row shift is the difference of the track indexes, negative toward lower ones: from index
    // 1 to index 3 it is +2. It stays 0 when no track is named.
    rowChange = snapshot.trackIndexOf(target->id) - snapshot.trackIndexOf(track->id);
  }
  // At 30 frames per second, a clip starting at frame 60 and moved to 5 s gets 150 - 60 = 90
  // frames.
  const qint64 delta = secondsToFrames(seconds, rate) - clip->start;
  const QString clipId = clip->id;
  const int kind = static_cast<int>(track->kind);
  QString moveError;
  QJsonObject reference;
  const bool changed = context.applyEdit(undoName(tr("Move %1").arg(clip->name)), [&](Sequence& sequence) {
    const QSet<QString> ids = ops::clipsWithIds(sequence, QSet<QString>{clipId});
    const ops::MoveResult result = ops::moveClips(sequence, ids, delta, rowChange, kind, false, false);
    // Kept outside the edit because the lambda can only return whether the sequence changed, not
    // why it did not.
    moveError = result.ok ? QString() : result.error;
    reference = clipRefJsonById(sequence, clipId);
    return result.ok;
  });
  if (changed) {
    return ToolResult::fromJson(
        withDone(reference, QStringLiteral("Moved. Clips that lay there made room; nothing was overwritten.")));
  }
  // No change and no error text is taken to mean that the clip already lies where it was asked to
  // go.
  if (moveError.isEmpty()) return ToolResult::error(QStringLiteral("The clip is already there."));
  return ToolResult::error(moveError);
}

// Deletes the clip with its linked partners, by default closing the gap. The times for the answer
// are read from the snapshot beforehand, since the clip is gone from the live sequence afterwards.
ToolResult deleteClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(snapshot, arguments, &track, &error);
  if (!clip) return error;
  if (track->locked) return ToolResult::error(lockedTrack(*track));
  const QJsonValue closeValue = arguments.value(QStringLiteral("close_gap"));
  // Only a real boolean is obeyed. A missing value or one of another type closes the gap.
  const bool closeGap = closeValue.isBool() ? closeValue.toBool() : true;
  const QString clipId = clip->id;
  const double startSeconds = frameSeconds(clip->start, rate);
  const double endSeconds = frameSeconds(clip->start + clip->duration, rate);
  int count = 0;
  context.applyEdit(undoName(tr("Delete %1").arg(clip->name)), [&](Sequence& sequence) {
    const QSet<QString> ids = ops::clipsWithIds(sequence, QSet<QString>{clipId});
    // Both operations return how many clips went. The count decides whether the step is a change,
    // and it stays 0 if the edit does not run.
    count = closeGap ? ops::rippleDeleteClips(sequence, ids) : ops::deleteClips(sequence, ids);
    return count > 0;
  });
  if (count == 0) return ToolResult::error(QStringLiteral("The clip could not be deleted."));
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"),
       QStringLiteral("Deleted the clip from %1 s to %2 s%3.")
           .arg(numberText(startSeconds), numberText(endSeconds),
                count >= 2 ? QStringLiteral(" with its linked sound or picture") : QString())}});
}

}  // namespace kd::ai
