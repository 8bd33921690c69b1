// cut_out and keep_only: time taken out of the whole main timeline at once, on every track, so that
// picture, sound, titles, markers and subtitles stay together.

#include <QJsonArray>
#include <algorithm>
#include <utility>

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "model/project.h"
#include "model/split_link_ids.h"

namespace kd::ai {

namespace {

// At most this many parts per call: each is one range removal inside one GUI-thread edit.
constexpr int kMaxKeptParts = 200;

// Empties from..to on one track and, when closing up, moves what follows to the left by the same
// length.
void removeOnTrack(Track& track, qint64 from, qint64 to, bool closeGap, const FrameRate& rate,
                   ops::SplitLinkIds& linkIds) {
  const qint64 length = to - from;
  // The check reads through a const reference, so the clips are not accessed for writing before a
  // change is known to be needed.
  const Track& view = track;
  // Closing up concerns later clips too. For a cut from 100 to 150, a clip at 200 counts when the
  // gap closes, because it has to move, but not when the gap stays.
  const bool reaches = std::any_of(view.clips.begin(), view.clips.end(), [&](const Clip& clip) {
    return clip.start + clip.duration > from && (clip.start < to || closeGap);
  });
  if (!reaches) return;  // leaves the track's list untouched, so the document compares less
  track.clearRange(from, to, rate, {}, &linkIds, to, true);
  if (!closeGap) return;
  for (Clip& clip : track.clips) {
    // Runs after the range is cleared, so shifted clips land in free space. With a cut from 100 to
    // 150, a clip at 200 moves to 150 and one at 150 moves to 100.
    if (clip.start >= to) clip.start -= length;
  }
}

// Builds the new caption list beside the old one and hands it over at the end if it differs. The
// examples below use a cut from 100 to 150.
void removeOnSubtitles(SubtitleTrack& track, qint64 from, qint64 to, bool closeGap) {
  const qint64 length = to - from;
  std::vector<SubtitleItem> kept;
  kept.reserve(track.items.size());
  // Taken by value on purpose: the copy is edited while the original stays intact for the
  // comparison at the end.
  for (SubtitleItem item : track.items) {
    // Captions lying wholly inside the cut disappear, with or without closing up. The branches
    // below can therefore rely on some part being outside.
    if (item.start >= from && item.end <= to) continue;
    if (closeGap) {
      if (item.start < from && item.end > from) {
        // A caption that outlasts the cut loses its length, 80 to 200 becoming 80 to 150. One that
        // ends inside is trimmed at the cut, 80 to 120 becoming 80 to 100.
        item.end = item.end > to ? item.end - length : from;
      } else if (item.start >= to) {
        item.start -= length;
        item.end -= length;
      } else if (item.start >= from && item.start < to && item.end > to) {
        item.start = from;
        item.end -= length;
      }
    } else {
      // With the gap left open nothing moves and captions are trimmed at its edges: 80 to 120
      // becomes 80 to 100, and 120 to 200 becomes 150 to 200.
      if (item.start < from && item.end > from) {
        item.end = from;
      } else if (item.start >= from && item.start < to && item.end > to) {
        item.start = to;
      }
    }
    kept.push_back(std::move(item));
  }
  // An unchanged list is not written back, so tracks the cut does not affect stay as they were.
  if (kept.size() == track.items.size() && kept == track.items) return;
  track.setItems(std::move(kept));
}

// Closing up is the default. Anything other than a JSON boolean counts as absent, so the text
// "false" still closes the gap.
bool closeGapArg(const QJsonObject& arguments) {
  const QJsonValue value = arguments.value(QStringLiteral("close_gap"));
  return value.isBool() ? value.toBool() : true;
}

// The parts' frames, clipped to the timeline's length; false when a part lacks its seconds or ends
// before it starts.
bool framePairsOfParts(const QJsonArray& parts, const FrameRate& rate, qint64 length,
                       std::vector<std::pair<qint64, qint64>>& pairs) {
  for (const QJsonValue& part : parts) {
    // An entry that is not an object becomes an empty one; its times then fall back to -1 and are
    // refused below.
    const QJsonObject object = part.isObject() ? part.toObject() : QJsonObject();
    bool valid = true;
    const double fromSeconds = numberArg(object, "from_seconds", &valid, -1);
    const double toSeconds = numberArg(object, "to_seconds", &valid, -1);
    // Equal times are refused here, as is NaN, because the comparison is negated.
    if (!valid || fromSeconds < 0 || !(toSeconds > fromSeconds)) return false;
    const qint64 from = secondsToFrames(fromSeconds, rate);
    const qint64 to = std::min(secondsToFrames(toSeconds, rate), length);
    // A part beyond the end, or too short to fill a frame, is dropped without an error. On a
    // timeline of 1000 frames, 900 to 1200 becomes 900 to 1000, while 1100 to 1200 ends up with to
    // below from and goes.
    if (from < to) pairs.emplace_back(from, to);
  }
  return true;
}

// The stretches in order, overlapping or touching ones joined.
std::vector<std::pair<qint64, qint64>> sortedMergedPairs(std::vector<std::pair<qint64, qint64>> pairs) {
  // Pairs sort by their start, then by their end. The loop needs this order, since it compares a
  // pair with the last merged stretch alone.
  std::sort(pairs.begin(), pairs.end());
  std::vector<std::pair<qint64, qint64>> merged;
  for (const auto& pair : pairs) {
    if (!merged.empty() && pair.first <= merged.back().second) {
      // The larger end is kept because a stretch may lie inside the one before: 0 to 200 followed
      // by 50 to 100 stays 0 to 200. Touching ones join too, 0 to 100 and 100 to 150 giving 0 to
      // 150.
      merged.back().second = std::max(merged.back().second, pair.second);
    } else {
      merged.push_back(pair);
    }
  }
  return merged;
}

// Removes everything outside the stretches, closing up; true when anything was removed.
bool removeOutsideParts(Sequence& sequence, const std::vector<std::pair<qint64, qint64>>& merged) {
  bool removed = false;
  // Marks the start of the kept material behind the current gap, at first the timeline's end. With
  // 1000 frames and the parts 100 to 200 and 400 to 500, the removals are 500 to 1000, 200 to 400
  // and 0 to 100, which leaves 200 frames.
  qint64 end = sequence.duration();
  // From the back, so the frames of the earlier parts stay valid while later material moves up.
  for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
    if (it->second < end) {
      removeTimelineRange(sequence, it->second, end, true);
      removed = true;
    }
    end = it->first;
  }
  // What lies before the first part; skipped when that part starts at 0.
  if (end > 0) {
    removeTimelineRange(sequence, 0, end, true);
    removed = true;
  }
  return removed;
}

// Where each kept part was and where it is now, in seconds.
QJsonArray describedKeptParts(const std::vector<std::pair<qint64, qint64>>& merged, const FrameRate& rate) {
  QJsonArray described;
  // Running position in the shortened timeline. Parts 100 to 200 and 400 to 500 are now at 0 to
  // 100 and 100 to 200. This holds because merged is sorted, free of overlaps, and everything
  // between was closed up.
  qint64 at = 0;
  for (const auto& pair : merged) {
    const qint64 partLength = pair.second - pair.first;
    described.append(QJsonObject{{QStringLiteral("was_from"), frameSeconds(pair.first, rate)},
                                 {QStringLiteral("now_from"), frameSeconds(at, rate)},
                                 {QStringLiteral("now_to"), frameSeconds(at + partLength, rate)}});
    at += partLength;
  }
  return described;
}

}  // namespace

// Applies one half-open range to clips, markers and captions alike. Locked tracks are passed over
// here, so a caller that closes the gap has to ask lockedTracksWithClips first, as cutOut and
// keepOnly do, or the tracks drift apart.
void removeTimelineRange(Sequence& sequence, qint64 from, qint64 to, bool closeGap) {
  if (from >= to) return;
  const qint64 length = to - from;
  // One object serves all the tracks of this removal, so clips split on different tracks draw on
  // the same link ids.
  ops::SplitLinkIds linkIds;
  for (auto* tracks : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (Track& track : *tracks) {
      if (!std::as_const(track).locked) removeOnTrack(track, from, to, closeGap, sequence.frameRate, linkIds);
    }
  }
  // Erasing must come before shifting. For a cut from 100 to 150, a marker at 170 moves to 120;
  // shifted first, it would then be erased as if it had been inside the cut.
  std::erase_if(sequence.markers, [&](const Marker& marker) { return marker.frame >= from && marker.frame < to; });
  if (closeGap) {
    for (Marker& marker : sequence.markers) {
      if (marker.frame >= to) marker.frame -= length;
    }
  }
  for (SubtitleTrack& track : sequence.subtitleTracks) {
    if (!track.locked) removeOnSubtitles(track, from, to, closeGap);
  }
}

// Names the tracks that would stand still while the others close up. A locked track with nothing
// on it is ignored, since it has nothing to fall out of step.
QStringList lockedTracksWithClips(const Sequence& sequence) {
  QStringList names;
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *tracks) {
      if (track.locked && !track.clips.empty()) names << track.name;
    }
  }
  // A locked subtitle track would keep its captions while picture and sound move under them.
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    if (track.locked && !track.items.empty()) names << track.name;
  }
  return names;
}

ToolResult cutOut(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  bool valid = true;
  // The fallback of -1 makes a missing time look negative, so one test covers both cases.
  const double fromSeconds = numberArg(arguments, "from_seconds", &valid, -1);
  const double toSeconds = numberArg(arguments, "to_seconds", &valid, -1);
  if (!valid || fromSeconds < 0 || toSeconds < 0) {
    return ToolResult::error(
        QStringLiteral("from_seconds and to_seconds are needed: the part of the timeline to remove, in seconds."));
  }
  const qint64 length = snapshot.duration();
  const qint64 from = secondsToFrames(fromSeconds, rate);
  const qint64 to = std::min(secondsToFrames(toSeconds, rate), length);
  // One test catches a start behind the timeline's end, times in the wrong order and a stretch
  // shorter than a frame, because the end has already been limited to the timeline.
  if (from >= to) {
    return ToolResult::error(QStringLiteral("There is nothing between %1 s and %2 s to remove (the timeline is %3 s long).")
                                 .arg(numberText(fromSeconds), numberText(toSeconds),
                                      numberText(frameSeconds(length, rate))));
  }
  const bool closeGap = closeGapArg(arguments);
  const QStringList locked = lockedTracksWithClips(snapshot);
  // A gap left open moves nothing, so locked tracks still fit the others; the refusal applies to
  // closing up alone.
  if (closeGap && !locked.isEmpty()) {
    return ToolResult::error(
        QStringLiteral("Track %1 is locked, so the timeline cannot close up over the gap: the tracks would no longer "
                       "fit together. Ask the user to unlock it, or pass close_gap false to leave a gap.")
            .arg(locked.join(QStringLiteral(", "))));
  }
  // Computed from the frames, not from the request, so the text names what is really removed.
  // Asking for 8 to 20 on a timeline of 10 seconds reports 2.
  const QString removedText = numberText(frameSeconds(to - from, rate));
  const bool changed = context.applyEdit(undoName(tr("Cut Out %1 s").arg(removedText)), [&](Sequence& sequence) {
    removeTimelineRange(sequence, from, to, closeGap);
    // Reports a change without checking for one, so whether changed is true rests with applyEdit.
    return true;
  });
  if (!changed) {
    return ToolResult::error(QStringLiteral("Nothing lies between %1 s and %2 s: the timeline is as it was.")
                                 .arg(numberText(frameSeconds(from, rate)), numberText(frameSeconds(to, rate))));
  }
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("Removed %1 s from %2 s on.%3")
                                   .arg(removedText, numberText(frameSeconds(from, rate)),
                                        closeGap ? QStringLiteral(" What followed moved up.")
                                                 : QStringLiteral(" A gap is left there."))},
      {QStringLiteral("removed_from"), frameSeconds(from, rate)},
      {QStringLiteral("removed_to"), frameSeconds(to, rate)},
      {QStringLiteral("timeline_length_before"), frameSeconds(length, rate)}});
}

ToolResult keepOnly(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& snapshot = context.project->sequence;
  const FrameRate rate = snapshot.frameRate;
  const QJsonValue partsValue = arguments.value(QStringLiteral("parts"));
  const QJsonArray parts = partsValue.isArray() ? partsValue.toArray() : QJsonArray();
  // Covers a missing value, one that is not an array, and an empty array.
  if (parts.isEmpty()) {
    return ToolResult::error(QStringLiteral(
        "parts is missing: the stretches of the timeline to keep, for example [{\"from_seconds\": 12, "
        "\"to_seconds\": 17.5}, {\"from_seconds\": 40, \"to_seconds\": 44}]."));
  }
  if (parts.size() > kMaxKeptParts) {
    return ToolResult::error(QStringLiteral("keep_only takes at most %1 parts at a time; %2 were given. Keep fewer, "
                                            "longer parts, or call it again on the result.")
                                 .arg(kMaxKeptParts)
                                 .arg(static_cast<int>(parts.size())));
  }
  const qint64 length = snapshot.duration();
  std::vector<std::pair<qint64, qint64>> pairs;
  if (!framePairsOfParts(parts, rate, length, pairs))
    return ToolResult::error(QStringLiteral("Every part needs from_seconds and to_seconds, to_seconds after from_seconds."));
  // Parts that miss the timeline are skipped one by one; it is an error when none is left. An
  // empty list must not go on, because removeOutsideParts would then remove the whole timeline.
  if (pairs.empty()) {
    return ToolResult::error(QStringLiteral("None of the parts lies on the timeline, which is %1 s long.")
                                 .arg(numberText(frameSeconds(length, rate))));
  }
  const std::vector<std::pair<qint64, qint64>> merged = sortedMergedPairs(std::move(pairs));
  const QStringList locked = lockedTracksWithClips(snapshot);
  // There is no close_gap choice here, so any locked track that holds something stops the call.
  if (!locked.isEmpty()) {
    return ToolResult::error(QStringLiteral("Track %1 is locked, so the timeline cannot close up over what is removed. "
                                            "Ask the user to unlock it.")
                                 .arg(locked.join(QStringLiteral(", "))));
  }
  // A plain sum is right because the merged stretches do not overlap: 100 to 200 and 400 to 500
  // give 200 frames.
  qint64 kept = 0;
  for (const auto& pair : merged) kept += pair.second - pair.first;

  qint64 lengthNow = length;
  const bool changed =
      context.applyEdit(undoName(tr("Keep %1 Parts").arg(static_cast<int>(merged.size()))), [&](Sequence& sequence) {
        const bool removed = removeOutsideParts(sequence, merged);
        // Measured inside the edit, right after the removal, on the sequence that was just
        // changed.
        lengthNow = sequence.duration();
        return removed;
      });
  // Happens for instance when the merged parts form one stretch from 0 to the end, so
  // removeOutsideParts finds nothing to take out.
  if (!changed) return ToolResult::error(QStringLiteral("The parts cover the whole timeline: nothing was removed."));

  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"),
       QStringLiteral("Kept %1 part(s), %2 s together, and removed the rest. They now follow each other without "
                      "gaps; the cuts between them can take transitions.")
           .arg(static_cast<int>(merged.size()))
           .arg(numberText(frameSeconds(kept, rate)))},
      {QStringLiteral("parts"), describedKeptParts(merged, rate)},
      {QStringLiteral("timeline_length_before"), frameSeconds(length, rate)},
      {QStringLiteral("timeline_length_now"), frameSeconds(lengthNow, rate)}});
}

}  // namespace kd::ai
