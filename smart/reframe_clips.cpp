/*
 * Runs reframing over many clips in two stages. The first gathers clip ids and measures each clip
 * against an immutable snapshot, reporting through two atomics that another thread can read or
 * set. The second takes the results into an editable sequence, finds the clips again by id, and
 * smooths and writes each path. Both stages must be given the same new size, because the geometry
 * in the results was computed for it.
 */
#include "smart/reframe_clips.h"

#include <cmath>

#include "app/core/translation.h"
#include "smart/reframe_path.h"

namespace kd {
namespace {

// Each compound is looked up in the sequence that holds it, hence the nested sequence is passed on
// when recursing. The id check keeps a clip reached through two compounds from being listed twice.
void collectNested(const Sequence& holder, const Clip& compound, QStringList& ids) {
  const Sequence* nested = holder.findCompound(compound.compound);
  if (!nested) return;
  for (const Track& track : nested->videoTracks) {
    for (const Clip& clip : track.clips) {
      if (!clip.enabled) continue;
      if (clip.kind == ClipKind::Media && !ids.contains(clip.id)) ids.append(clip.id);
      if (clip.kind == ClipKind::Compound) collectNested(*nested, clip, ids);
    }
  }
}

}  // namespace

const std::vector<ReframeAspect>& reframeAspects() {
  static const std::vector<ReframeAspect> aspects{{"9:16", "Shorts, Reels, TikTok", 9, 16},
                                                  {"1:1", "Square posts", 1, 1},
                                                  {"4:5", "Instagram feed", 4, 5},
                                                  {"16:9", "YouTube, TV", 16, 9},
                                                  {"4:3", "Classic", 4, 3}};
  return aspects;
}

QStringList videoClipsToReframe(const Sequence& sequence, const QSet<QString>& selection, bool selectedOnly) {
  QStringList ids;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (!clip.enabled || (selectedOnly && !selection.contains(clip.id))) continue;
      if (clip.kind == ClipKind::Media && !ids.contains(clip.id)) ids.append(clip.id);
      // The selection is not consulted below this point, so a selected compound brings in all its
      // enabled media clips.
      if (clip.kind == ClipKind::Compound) collectNested(sequence, clip, ids);
    }
  }
  return ids;
}

qint64 reframeProgressMaximum(const Project& project, const QStringList& clipIds) {
  const FrameRate& rate = project.sequence.frameRate;
  const double fps = double(rate.num) / double(std::max(1, rate.den));
  qint64 total = 0;
  for (const QString& id : clipIds) {
    const Clip* clip = findClipDeep(project.sequence, id);
    if (!clip) continue;
    // 300 frames at 30 fps make 100 tenths, plus one for the last frame: 101, the number of
    // offsets reframeSampleOffsets returns. Below 10 fps this overestimates, as sampling cannot be
    // finer than a frame.
    const double tenths = fps > 1.0 ? double(clip->duration) * 10.0 / fps : double(clip->duration) * 10.0;
    total += qint64(std::ceil(tenths)) + 1;
  }
  return std::max<qint64>(1, total);
}

std::vector<ReframeClipResult> analyzeReframeClips(const std::shared_ptr<const Project>& snapshot,
                                                   const QStringList& clipIds, QSize newSize,
                                                   std::atomic<qint64>* progress, const std::atomic_bool* cancel,
                                                   QStringList* skipped) {
  std::vector<ReframeClipResult> results;
  for (const QString& id : clipIds) {
    const Clip* clip = findClipDeep(snapshot->sequence, id);
    const MediaItem* media = clip ? snapshot->findMedia(clip->mediaId) : nullptr;
    if (!clip || !media) continue;
    const ReframeGeometry geometry = reframeGeometry(newSize, media->info.width, media->info.height);
    // Each clip reports from zero, so its count is added to the total left by the clips before it.
    const qint64 base = progress->load();
    QString error;
    std::vector<ReframeSample> samples = analyzeReframe(
        *snapshot, *clip,
        [&](qint64 done, qint64) {
          progress->exchange(base + done);
          return !cancel->load();
        },
        &error, geometry.visibleWidth, geometry.visibleHeight);
    // Cancelling also yields empty samples, so the flag is read again before an empty list is
    // taken as a failure.
    if (cancel->load()) return {};
    // A failed clip still gets a result; applyReframeResults passes over it and leaves its
    // transform alone.
    if (samples.empty() && skipped) skipped->append(tr("%1: %2").arg(clip->name, error));
    results.push_back({id, geometry, std::move(samples)});
  }
  return results;
}

bool applyReframeResults(Sequence& sequence, QSize newSize, const std::vector<ReframeClipResult>& results,
                         int followSpeed) {
  sequence.setPictureSize(newSize.width(), newSize.height());
  for (const ReframeClipResult& result : results) {
    Clip* clip = findClipDeep(sequence, result.clipId);
    if (!clip || result.samples.empty()) continue;
    // The rate of 10 matches the ten samples a second taken by the analysis.
    const auto path = smoothReframePath(result.samples, result.geometry, followSpeed, 10.0);
    applyReframePath(*clip, result.geometry, result.samples, path);
  }
  return true;
}

}  // namespace kd
