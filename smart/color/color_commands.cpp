/*
 * Chooses the clips that can take automatic colour, writes solved settings onto a clip as a single
 * effect instance, and strips such instances again. Writing and stripping both first collect the
 * ids of the existing instances, so no loop walks an effect list while it is being shortened.
 */
#include "smart/color/color_commands.h"

#include <algorithm>

#include "model/project.h"
#include "smart/color/auto_color.h"

namespace kd {
namespace {

QStringList autoColorInstances(const Clip& clip) {
  QStringList ids;
  for (const auto* list : {&clip.effects, &clip.audioEffects})
    for (const EffectInstance& effect : *list)
      if (effect.type == QLatin1String(kAutoColorEffectId)) ids.append(effect.id);
  return ids;
}

}  // namespace

QStringList selectedVisualClips(const Project& project, const QSet<QString>& selection) {
  QStringList ids;
  for (const Track& track : project.sequence.videoTracks)
    for (const Clip& clip : track.clips) {
      if (!selection.contains(clip.id) || clip.kind != ClipKind::Media) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (media && media->info.type != MediaType::Audio) ids.append(clip.id);
    }
  return ids;
}

void applyAutoColorSettings(Clip& clip, const std::map<QString, double>& values, const QString& curves) {
  for (const QString& id : autoColorInstances(clip)) (void)clip.removeEffect(id);
  const QString added = clip.addEffect(QLatin1String(kAutoColorEffectId), values, false);
  // The new instance is looked up by its returned id; if it is not in the video effects, the old
  // instances are already gone and the curves stay unwritten.
  auto it = std::find_if(clip.effects.begin(), clip.effects.end(),
                         [&](const EffectInstance& effect) { return effect.id == added; });
  if (it == clip.effects.end()) return;
  if (!curves.isEmpty()) it->strings[QLatin1String(kAutoColorCurvesKey)] = curves;
  // Rotating this one-element range turns [a, b, new] into [new, a, b], keeping the order of the
  // others.
  std::rotate(clip.effects.begin(), it, it + 1);
}

bool removeAutoColor(Sequence& sequence, const QSet<QString>& clipIds, QString* lockedTrack) {
  bool removed = false;
  // A QSet has no stable order, so sorting makes the reported locked track the same on each run.
  QStringList ordered(clipIds.begin(), clipIds.end());
  ordered.sort();
  for (const QString& id : ordered) {
    Track* track = nullptr;
    Clip* clip = sequence.findClipAndTrack(id, &track);
    if (!clip) continue;
    const QStringList instances = autoColorInstances(*clip);
    if (instances.isEmpty()) continue;
    if (track && track->locked) {
      if (lockedTrack && lockedTrack->isEmpty()) *lockedTrack = track->name;
      continue;
    }
    // The removal stands before the || so that it still runs once removed is true.
    for (const QString& instance : instances) removed = clip->removeEffect(instance) || removed;
  }
  return removed;
}

}  // namespace kd
