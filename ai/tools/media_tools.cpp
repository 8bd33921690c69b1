// list_media and get_clip: the library's files and one clip in full.

#include <QJsonArray>

#include "ai/tools/read_tools.h"
#include "ai/tools/tool_args.h"
#include "model/project.h"
#include "render/effect_catalogue.h"

namespace kd::ai {

// Answers questions about the library and about one clip as JSON, without going through applyEdit.
// listMedia walks the media list once, while getClip finds its clip with findClipArg and extends
// the object that clipRefJson starts. Facts that do not apply are mostly left out instead of sent
// as empty values, so an absent key such as file_missing or switched_off means the plain case.
ToolResult listMedia(const ToolContext& context) {
  const Project& project = *context.project;
  QJsonArray files;
  for (const MediaItem& item : project.media) {
    const MediaInfo& info = item.info;
    QJsonObject entry;
    if (!item.beats.beats.empty()) entry.insert(QStringLiteral("beats_per_minute"), round3(item.beats.bpm));
    if (item.missing) entry.insert(QStringLiteral("file_missing"), true);
    // Both halves of the fraction must be positive; a rate of 25/0 or 0/0 produces no key.
    if (info.frameRate.num > 0 && info.frameRate.den > 0) {
      entry.insert(QStringLiteral("frames_per_second"), round3(framesPerSecond(info.frameRate)));
    }
    if (info.hasAudio) entry.insert(QStringLiteral("has_sound"), true);
    if (!item.words.empty()) entry.insert(QStringLiteral("has_transcript"), true);
    const bool image = info.type == MediaType::Image;
    entry.insert(QStringLiteral("kind"), image                           ? QStringLiteral("image")
                                         : info.type == MediaType::Audio ? QStringLiteral("audio")
                                                                         : QStringLiteral("video"));
    // durationUs is in microseconds: 2500000 becomes 2.5 seconds. Images get no length.
    if (!image) entry.insert(QStringLiteral("length"), round3(static_cast<double>(info.durationUs) / 1000000.0));
    entry.insert(QStringLiteral("name"), item.name);
    // Images report their size whatever hasVideo says; a file with neither gets no size.
    if (image || info.hasVideo) {
      entry.insert(QStringLiteral("picture"), QStringLiteral("%1x%2").arg(info.width).arg(info.height));
    }
    entry.insert(QStringLiteral("used_on_timeline"), project.mediaUseCount(item));
    files.append(entry);
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("files"), files}});
}

ToolResult getClip(const QJsonObject& arguments, const ToolContext& context) {
  const Sequence& sequence = context.project->sequence;
  const Track* track = nullptr;
  ToolResult error;
  const Clip* clip = findClipArg(sequence, arguments, &track, &error);
  // On failure findClipArg has filled error, which is returned as it is.
  if (!clip || !track) return error;

  QJsonObject answer = clipRefJson(sequence, *clip, *track);
  answer.insert(QStringLiteral("name"), clip->name);
  const bool audioTrack = track->kind == TrackKind::Audio;
  QJsonArray effects;
  // The track's kind picks the effect list, and the clip's other list goes unreported.
  for (const EffectInstance& instance : audioTrack ? clip->audioEffects : clip->effects) {
    QJsonObject entry;
    const EffectDefinition* definition = findEffect(effectCatalogue(), instance.type);
    // A type the catalogue does not know is shown by its stored type, and without settings, since
    // effectSettingsJson needs the definition to read them.
    entry.insert(QStringLiteral("effect"), definition ? definition->name : instance.type);
    if (definition) entry.insert(QStringLiteral("settings"), effectSettingsJson(*definition, instance));
    if (!instance.enabled) entry.insert(QStringLiteral("switched_off"), true);
    effects.append(entry);
  }
  answer.insert(QStringLiteral("effects"), effects);
  if (clip->kind == ClipKind::Text) answer.insert(QStringLiteral("text"), clip->text.text);
  if (audioTrack) {
    answer.insert(QStringLiteral("volume_percent"), round3(clip->volume * 100.0));
  } else if (!clip->transform.isIdentity()) {
    const Transform& t = clip->transform;
    answer.insert(QStringLiteral("picture"),
                  QJsonObject{{QStringLiteral("moved_x"), round3(t.positionX)},
                              {QStringLiteral("moved_y"), round3(t.positionY)},
                              {QStringLiteral("scale_percent"), round3(t.scaleX * 100.0)},
                              {QStringLiteral("rotation"), round3(t.rotation)},
                              {QStringLiteral("opacity_percent"), round3(t.opacity * 100.0)}});
  }
  return ToolResult::fromJson(answer);
}

}  // namespace kd::ai
