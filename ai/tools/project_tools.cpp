// get_project and list_clips: the model's first view of the open project.

#include <QJsonArray>

#include "ai/tools/read_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/effect_catalogue.h"

namespace kd::ai {
namespace {

// The topmost video track first, V1 last, then A1 on.
template <typename Fn>
void forEachTrackListed(const Sequence& sequence, Fn&& fn) {
  // videoTracks holds V1 at the front, hence the backward walk. getProject and listClips both go
  // through here, so their tracks come in the same order.
  for (auto it = sequence.videoTracks.rbegin(); it != sequence.videoTracks.rend(); ++it) fn(*it);
  for (const Track& track : sequence.audioTracks) fn(track);
}

// Element clips share one kind and are told apart by element.id: "slot" is a placeholder, any
// other id a sticker. With no default label, a compiler can warn when a new ClipKind is not
// handled.
QString clipKindText(const Clip& clip) {
  switch (clip.kind) {
    case ClipKind::Media: return QStringLiteral("media");
    case ClipKind::Text: return QStringLiteral("title");
    case ClipKind::Adjustment: return QStringLiteral("effect clip");
    case ClipKind::Compound: return QStringLiteral("compound");
    case ClipKind::Element:
      return clip.element.id == QLatin1String("slot") ? QStringLiteral("placeholder") : QStringLiteral("sticker");
  }
  // Reached when the value matches none of the cases above.
  return QStringLiteral("media");
}

}  // namespace

ToolResult getProject(const ToolContext& context) {
  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  QJsonObject answer;
  answer.insert(QStringLiteral("files_in_library"), static_cast<int>(project.media.size()));
  answer.insert(QStringLiteral("frames_per_second"), round3(framesPerSecond(sequence.frameRate)));
  bool transcript = false;
  // One file with words is enough to make this true; list_media shows which files have them.
  for (const MediaItem& item : project.media) transcript = transcript || !item.words.empty();
  answer.insert(QStringLiteral("has_transcript"), transcript);
  // Seconds and timecode are both derived from this one frame count, so they describe the same
  // end.
  const qint64 duration = sequence.duration();
  answer.insert(QStringLiteral("length"), frameSeconds(duration, sequence.frameRate));
  answer.insert(QStringLiteral("length_timecode"), formatTimecode(duration, sequence.frameRate));
  // Markers and subtitle tracks are mentioned when there are some; an absent key means none.
  if (!sequence.markers.empty()) {
    QJsonArray markers;
    for (const Marker& marker : sequence.markers) {
      markers.append(QJsonObject{{QStringLiteral("at"), frameSeconds(marker.frame, sequence.frameRate)},
                                 {QStringLiteral("name"), marker.name}});
    }
    answer.insert(QStringLiteral("markers"), markers);
  }
  answer.insert(QStringLiteral("name"), project.name);
  answer.insert(QStringLiteral("picture"), QStringLiteral("%1x%2").arg(sequence.width).arg(sequence.height));
  if (!sequence.subtitleTracks.empty()) {
    answer.insert(QStringLiteral("subtitle_tracks"), static_cast<int>(sequence.subtitleTracks.size()));
  }
  QJsonArray tracks;
  forEachTrackListed(sequence, [&](const Track& track) {
    const bool video = track.kind == TrackKind::Video;
    QJsonObject entry{{QStringLiteral("clips"), static_cast<int>(track.clips.size())},
                      {QStringLiteral("kind"), video ? QStringLiteral("video") : QStringLiteral("audio")},
                      {QStringLiteral("name"), track.name}};
    // Flags appear just when set and where they apply: hidden for video tracks, muted for audio
    // tracks, locked for both.
    if (video && track.hidden) entry.insert(QStringLiteral("hidden"), true);
    if (track.locked) entry.insert(QStringLiteral("locked"), true);
    if (!video && track.muted) entry.insert(QStringLiteral("muted"), true);
    tracks.append(entry);
  });
  answer.insert(QStringLiteral("tracks"), tracks);
  return ToolResult::fromJson(answer);
}

// Describes one clip for listClips. Times are seconds on the timeline, except file_from, which is
// the position in the source file where the clip begins.
QJsonObject clipListEntry(const Project& project, const Sequence& sequence, const Track& track,
                          const Clip& clip) {
  const FrameRate& rate = sequence.frameRate;
  QJsonObject entry;
  const bool audioTrack = track.kind == TrackKind::Audio;
  // Both branches are const vectors of the same type, so the reference binds to the clip's own
  // list without a copy.
  const std::vector<EffectInstance>& effects = audioTrack ? clip.audioEffects : clip.effects;
  if (!effects.empty()) {
    QJsonArray names;
    for (const EffectInstance& instance : effects) {
      const EffectDefinition* definition = findEffect(effectCatalogue(), instance.type);
      // An effect missing from the catalogue keeps its stored type as its name. Disabled effects
      // stay in the list with " (off)" added.
      QString name = definition ? definition->name : instance.type;
      if (!instance.enabled) name += QStringLiteral(" (off)");
      names.append(name);
    }
    entry.insert(QStringLiteral("effects"), names);
  }
  // The end is exclusive: at 25 frames per second, start 50 and duration 25 give 2 to 3 seconds,
  // and a clip that follows directly starts at 3.
  entry.insert(QStringLiteral("end"), frameSeconds(clip.start + clip.duration, rate));
  if (clip.kind == ClipKind::Media) {
    // If the library no longer holds the file, the clip is still listed, without file and
    // file_from.
    if (const MediaItem* item = project.findMedia(clip.mediaId)) {
      entry.insert(QStringLiteral("file"), item->name);
      // A still image has no position in time, so file_from is left out.
      if (item->info.type != MediaType::Image) {
        entry.insert(QStringLiteral("file_from"), round3(static_cast<double>(clip.sourceInUs) / 1000000.0));
      }
    }
  }
  entry.insert(QStringLiteral("id"), shortClipId(sequence, clip.id));
  entry.insert(QStringLiteral("kind"), clipKindText(clip));
  if (!clip.linkId.isEmpty()) entry.insert(QStringLiteral("linked"), true);
  entry.insert(QStringLiteral("name"), clip.name);
  if (clip.reverse) entry.insert(QStringLiteral("reversed"), true);
  // The order decides which fact wins. A speed of zero or below is a freeze frame even if a ramp
  // is stored, and a ramp hides the constant speed. So the key holds text or a number, and is
  // absent at normal speed.
  if (clip.speed <= 0) {
    entry.insert(QStringLiteral("speed"), QStringLiteral("freeze frame"));
  } else if (!clip.speedRamp.empty()) {
    entry.insert(QStringLiteral("speed"), QStringLiteral("speed ramp"));
  } else if (clip.speed != 1.0) {
    entry.insert(QStringLiteral("speed"), clip.speed);
  }
  entry.insert(QStringLiteral("start"), frameSeconds(clip.start, rate));
  entry.insert(QStringLiteral("start_timecode"), formatTimecode(clip.start, rate));
  if (!clip.enabled) entry.insert(QStringLiteral("switched_off"), true);
  // Titles give their text even when it is empty; elements just when they have some.
  if (clip.kind == ClipKind::Text) {
    entry.insert(QStringLiteral("text"), clip.text.text);
  } else if (clip.kind == ClipKind::Element && !clip.element.text.isEmpty()) {
    entry.insert(QStringLiteral("text"), clip.element.text);
  }
  entry.insert(QStringLiteral("track"), track.name);
  return entry;
}

ToolResult listClips(const ToolContext& context, const QJsonObject& arguments) {
  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  const double fps = framesPerSecond(sequence.frameRate);
  bool valid = true;
  const double from = numberArg(arguments, "from_seconds", &valid, 0.0);
  // The guard avoids a division by zero when the sequence has no usable frame rate. The result is
  // the fallback for to_seconds, so a call without times covers the whole timeline.
  const double length = fps > 0 ? static_cast<double>(sequence.duration()) / fps : 0.0;
  const double to = numberArg(arguments, "to_seconds", &valid, length);
  if (!valid) return ToolResult::error(QStringLiteral("from_seconds and to_seconds must be numbers (seconds on the timeline)."));
  // Equal times pass: they ask what lies at one moment.
  if (from > to) {
    return ToolResult::error(QStringLiteral("to_seconds (%1) is before from_seconds (%2).").arg(numberText(to), numberText(from)));
  }
  const QString wanted = textArg(arguments, "track");
  QStringList names;
  bool found = false;
  QJsonArray clips;
  forEachTrackListed(sequence, [&](const Track& track) {
    // Collected before the filter, so the error below can name all the tracks and not just the
    // matching ones.
    names << track.name;
    // Leaves the lambda for this track; the walk goes on with the next one.
    if (!wanted.isEmpty() && track.name.compare(wanted, Qt::CaseInsensitive) != 0) return;
    // Set by the track's name, not by its clips, so an empty track answers with an empty list
    // instead of an error.
    found = true;
    for (const Clip& clip : track.clips) {
      const double start = static_cast<double>(clip.start) / fps;
      const double end = static_cast<double>(clip.start + clip.duration) / fps;
      // A clip ending at from is out, one starting at to is in: with both at 3, a clip from 2 to 3
      // is skipped and one from 3 to 5 is listed. The tiny addition keeps a start equal to to
      // inside when the division leaves it a hair above.
      if (from < end && start < to + 0.000000001) clips.append(clipListEntry(project, sequence, track, clip));
    }
  });
  if (!wanted.isEmpty() && !found) {
    return ToolResult::error(QStringLiteral("There is no track \"%1\". The tracks are: %2.").arg(wanted, names.join(QStringLiteral(", "))));
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("clips"), clips}});
}

}  // namespace kd::ai
