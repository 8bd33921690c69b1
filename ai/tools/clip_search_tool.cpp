// find_in_clip: the automatic-editing analyses run over the part of a file one clip shows, their
// hits placed on the timeline through the clip's own time mapping, ramps included.

#include <QJsonArray>

#include <cmath>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"
#include "smart/finders.h"

namespace kd::ai {
namespace {

// In microseconds, so 0.18 s. It is handed to the search for loud sounds only.
constexpr qint64 kLoudSoundGapUs = 180000;

// Seconds on the timeline where the clip shows the source time; false when it does not show it.
bool timelineSeconds(const Clip& clip, qint64 sourceUs, const FrameRate& rate, double* seconds) {
  // The mapping is asked in source time and answers with a frame on the timeline, so hits follow
  // the clip's speed and its ramps.
  const SourceFrame shown = clip.frameShowingSource(sourceUs, rate);
  if (!shown.shown) return false;
  *seconds = round3(shown.frame / framesPerSecond(rate));
  return true;
}

}  // namespace

// Searches the source file over the stretch the clip shows, then translates each hit back to
// timeline seconds. It needs no edit: the project is only read.
ToolResult findInClip(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const FrameRate rate = project.sequence.frameRate;
  const Track* track = nullptr;
  ToolResult failure;
  const Clip* clip = findClipArg(project.sequence, arguments, &track, &failure);
  if (!clip) return failure;
  // Clips of other kinds and clips whose file is not in the project both end up with a null item
  // and share one refusal.
  const MediaItem* media = clip->kind == ClipKind::Media ? project.findMedia(clip->mediaId) : nullptr;
  if (!media) {
    return ToolResult::error(
        QStringLiteral("This clip is not a video, sound or image file, so there is nothing to listen to or watch in it."));
  }
  if (media->missing) {
    return ToolResult::error(
        QStringLiteral("The file %1 is missing on the user's disk. The user relinks it in Kadrelino (File > Relink).")
            .arg(media->name));
  }
  // The search needs source time that runs forward along the clip, so a standing or reversed clip
  // is refused before the range is computed.
  if (clip->speed <= 0 || clip->reverse) return ToolResult::error(QStringLiteral("Freeze frames and reversed clips cannot be searched."));
  const QString what = arguments.value(QStringLiteral("what")).toString();
  const QJsonValue given = arguments.value(QStringLiteral("sensitivity"));
  double s = 0.5;
  if (!given.isUndefined() && !given.isNull()) {
    // A value that is not a number becomes -1, which fails the range check below, so one message
    // covers wrong types and wrong values. A missing or null value keeps 0.5.
    s = given.isDouble() ? given.toDouble() : -1.0;
    if (!(s >= 0.0 && s <= 1.0)) return ToolResult::error(QStringLiteral("sensitivity is a number from 0 to 1."));
  }
  // Both sound searches need an audio stream, the remaining one a video. The names are compared
  // exactly, so case matters.
  const bool sound = what == QLatin1String("loud_sounds") || what == QLatin1String("silences");
  if (!sound && what != QLatin1String("scene_changes"))
    return ToolResult::error(QStringLiteral("what is one of: loud_sounds, silences, scene_changes."));
  if (sound && !media->info.hasAudio) return ToolResult::error(QStringLiteral("%1 has no sound.").arg(media->name));
  if (!sound && (!media->info.hasVideo || media->info.type != MediaType::Video))
    return ToolResult::error(QStringLiteral("%1 has no moving picture.").arg(media->name));

  // The range is in source microseconds, taken at the clip's two edges, so material trimmed off
  // the clip is not searched.
  const qint64 from = clip->sourceTimeAt(clip->start, rate);
  const qint64 to = clip->sourceTimeAt(clip->end(), rate);
  // A client that leaves (or the editor closing) stops the analysis at its next step.
  const std::shared_ptr<std::atomic<bool>> stop = context.stopFlag;
  // Returning false asks the analysis to stop. The shared pointer is captured by value so that the
  // flag outlives the call, and without a flag the analysis runs on.
  const AnalysisProgress progress = [stop](qint64, qint64) { return !(stop && stop->load()); };
  QString error;
  QJsonArray found;
  // Drops hits that the clip does not show and adds the timeline time to the others under the
  // given key.
  auto add = [&](qint64 sourceUs, QJsonObject hit, const char* key) {
    double seconds = 0;
    if (!timelineSeconds(*clip, sourceUs, rate, &seconds)) return;
    hit.insert(QLatin1String(key), seconds);
    found.append(hit);
  };
  if (what == QLatin1String("loud_sounds")) {
    // More sensitivity lowers both limits. The middle value 0.5 gives 14 and -24, the value 1
    // gives 6 and -44, and 0 gives 22 and -4.
    for (const LoudSound& hit : findLoudSounds(media->path, from, to, kLoudSoundGapUs, progress, 14 + 16 * (0.5 - s),
                                               -24 + 40 * (0.5 - s), &error)) {
      // Levels are rounded to one decimal: -12.34 becomes -123 after scaling and is listed as
      // -12.3.
      add(hit.timeUs,
          QJsonObject{{QStringLiteral("loudness_db"), std::round(hit.levelDb * 10) / 10},
                      {QStringLiteral("stands_out_by_db"), std::round(hit.riseDb * 10) / 10}},
          "at");
    }
  } else if (what == QLatin1String("silences")) {
    // More sensitivity accepts shorter and less quiet stretches. At 0.5 the limits are about 0.7 s
    // and -45, at 1 about 0.2 s and -35, at 0 they are 1.2 s and -55.
    for (const SilenceRange& quiet : findSilences(media->path, from, to, true, qint64((1.2 - s) * 1e6),
                                                  -45 + 20 * (s - 0.5), 0, progress, &error)) {
      double start = 0;
      double end = 0;
      // A silence counts where the clip shows both of its ends.
      if (!timelineSeconds(*clip, quiet.startUs, rate, &start) || !timelineSeconds(*clip, quiet.endUs - 1, rate, &end))
        continue;
      // The end was tested one microsecond early, because a silence may run right up to the point
      // where the clip stops showing the file. If the exact end is shown as well, its time is the
      // better one and replaces the earlier value.
      double after = end;
      if (timelineSeconds(*clip, quiet.endUs, rate, &after)) end = after;
      found.append(QJsonObject{{QStringLiteral("from"), start}, {QStringLiteral("to"), end}});
    }
  } else {
    // Here the sensitivity goes to the search unchanged. A confidence of 0.87 is listed as 87
    // percent.
    for (const SceneChange& cut : findSceneChanges(media->path, from, to, media->info.frameRate, progress, s, &error))
      add(cut.timeUs, QJsonObject{{QStringLiteral("sureness_percent"), std::round(cut.confidence * 100)}}, "at");
  }
  // Tested before the error text, so a stopped search is reported as stopped, and hits gathered so
  // far are not passed off as a full result.
  if (context.stopped()) return ToolResult::error(QStringLiteral("Stopped."));
  if (!error.isEmpty()) return ToolResult::error(QStringLiteral("Kadrelino could not read %1: %2").arg(media->name, error));
  QJsonObject answer{{QStringLiteral("found"), found},
                     {QStringLiteral("searched_from"), frameSeconds(clip->start, rate)},
                     {QStringLiteral("searched_to"), frameSeconds(clip->end(), rate)}};
  // An empty list is still a valid answer, and the searched range stays in it beside the hint.
  if (found.isEmpty()) answer.insert(QStringLiteral("note"), QStringLiteral("Nothing was found. A higher sensitivity finds more."));
  return ToolResult::fromJson(answer);
}

}  // namespace kd::ai
