// add_media: one file of the library on the timeline. Pictures and video on V1, making room there;
// a sound file on the first audio track free for its whole length, or on a new one.

#include <QJsonArray>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/ops/place_media.h"
#include "model/project.h"

namespace kd::ai {

namespace {

// Resolves a file name to one library item and places it as a clip through ops::placeMedia. The
// name, the missing-file flag and the start time are checked against the current project before
// applyEdit is called, so bad input returns an error without starting an edit. Inside the edit,
// sound takes the first track audioTrackFree accepts, or a newly added one. The lambda passes its
// results out through captured variables, which become the JSON answer once applyEdit reports a
// change.
bool audioTrackFree(const Track& track, qint64 start, qint64 length) {
  if (track.locked) return false;
  for (const Clip& clip : track.clips) {
    // Both ranges are half-open, so clips that merely touch do not collide: with a clip at 100 to
    // 150, a new start of 150 fails the test 150 < 150 and the track counts as free.
    if (clip.start < start + length && start < clip.start + clip.duration) return false;
  }
  return true;
}

}  // namespace

ToolResult addMedia(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const Sequence& snapshot = project.sequence;
  const FrameRate rate = snapshot.frameRate;
  const QString name = textArg(arguments, "name");
  if (name.isEmpty()) return ToolResult::error(QStringLiteral("name is missing: the file's name, as list_media gives it."));
  // Counts on instead of stopping at the first hit, because names are compared without case and
  // may repeat. After the two checks below, exactly one item matched and the pointer is not null.
  int matches = 0;
  const MediaItem* item = nullptr;
  for (const MediaItem& candidate : project.media) {
    if (candidate.name.compare(name, Qt::CaseInsensitive) == 0) {
      ++matches;
      item = &candidate;
    }
  }
  if (matches == 0) {
    return ToolResult::error(QStringLiteral("The library has no file named \"%1\". list_media gives the names. A file "
                                            "that is not in the library yet is added by the user: drag it into Kadrelino.")
                                 .arg(name));
  }
  if (matches > 1) {
    return ToolResult::error(
        QStringLiteral("The library has %1 files named \"%2\"; ask the user to rename one of them.").arg(matches).arg(name));
  }
  if (item->missing) return ToolResult::error(QStringLiteral("The file of \"%1\" is missing on this computer.").arg(name));
  bool valid = true;
  // The end of the timeline is the fallback, so a call without at_seconds appends.
  const double atSeconds = numberArg(arguments, "at_seconds", &valid, frameSeconds(snapshot.duration(), rate));
  if (!valid || atSeconds < 0) {
    return ToolResult::error(
        QStringLiteral("at_seconds is the time on the timeline where it shall begin. Without it: after everything else."));
  }
  const qint64 start = secondsToFrames(atSeconds, rate);
  const bool audio = item->info.type == MediaType::Audio;
  // Zero for images does no harm: length is read by the search for a free audio track, which
  // images skip.
  const qint64 length = item->info.type == MediaType::Image ? 0 : item->defaultClipLength(rate);
  const MediaItem placed = *item;

  QString placeError;
  QJsonObject reference;
  QJsonArray clips;
  const bool changed = context.applyEdit(undoName(tr("Add %1").arg(placed.name)), [&](Sequence& sequence) {
    int audioTrack = 0;
    if (audio) {
      audioTrack = -1;
      for (size_t i = 0; i < sequence.audioTracks.size(); ++i) {
        if (audioTrackFree(sequence.audioTracks[i], start, length)) {
          audioTrack = static_cast<int>(i);
          break;
        }
      }
      if (audioTrack < 0) {
        sequence.addTrack(TrackKind::Audio);
        audioTrack = static_cast<int>(sequence.audioTracks.size()) - 1;
      }
    }
    // Results are reset on entry, so a run of this lambda starts with no leftovers in placeError
    // or clips.
    placeError.clear();
    const QStringList ids = ops::placeMedia(sequence, placed, start, 0, audioTrack, &placeError, ops::kPlaceInsert);
    if (ids.isEmpty()) return false;
    // The first id is described in full; the ids of everything placed go into the clips array.
    reference = clipRefJsonById(sequence, ids.front());
    clips = QJsonArray();
    for (const QString& id : ids) clips.append(shortClipId(sequence, id));
    return true;
  });
  if (!changed) {
    return ToolResult::error(placeError.isEmpty() ? QStringLiteral("The file could not be put on the timeline.")
                                                  : placeError);
  }
  reference.insert(QStringLiteral("clips"), clips);
  reference.insert(QStringLiteral("done"),
                   audio ? QStringLiteral("Put the sound on a free track under the film.")
                         : QStringLiteral("Put it on the timeline. Clips that lay there made room; nothing was overwritten."));
  return ToolResult::fromJson(reference);
}

}  // namespace kd::ai
