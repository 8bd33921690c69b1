/*
 * Walks a sequence and stops at the first problem, which is handed back as a text; an empty string
 * means nothing was found. checkSequenceInvariants runs the track check before it collects that
 * track's clip ids, then checks the subtitles and last the nested sequences, putting the nested id
 * in front of the text from below. The id sets belong to one call, so an id may occur again in a
 * nested sequence.
 */
#include "model/invariants.h"

#include <QSet>

namespace kd {

QString checkTrackInvariants(const Track& track) {
  for (std::size_t i = 0; i < track.clips.size(); ++i) {
    const Clip& c = track.clips[i];
    if (c.duration <= 0) {
      return QStringLiteral("track %1: clip %2 has duration %3").arg(track.name, c.id).arg(c.duration);
    }
    if (i == 0) {
      if (c.start < 0)
        return QStringLiteral("track %1: first clip %2 starts at %3").arg(track.name, c.id).arg(c.start);
      continue;
    }
    const Clip& p = track.clips[i - 1];
    // Tested before the overlap: as p's duration is above 0, an unsorted clip would also meet the
    // next condition and be reported as an overlap.
    if (c.start < p.start) {
      return QStringLiteral("track %1: clip %2 at %3 comes after clip %4 at %5 (not sorted)")
          .arg(track.name, c.id)
          .arg(c.start)
          .arg(p.id)
          .arg(p.start);
    }
    // Ends are exclusive: after a clip at 0 with duration 10, a start of 10 passes and 9 fails.
    if (c.start < p.start + p.duration) {
      return QStringLiteral("track %1: clip %2 at %3 overlaps clip %4 ending at %5")
          .arg(track.name, c.id)
          .arg(c.start)
          .arg(p.id)
          .arg(p.start + p.duration);
    }
  }
  return QString();
}

QString checkSequenceInvariants(const Sequence& sequence) {
  QSet<QString> trackIds;
  QSet<QString> clipIds;
  // One pair of sets serves both lists, so a video and an audio track cannot share an id either.
  for (const auto* list : {&sequence.videoTracks, &sequence.audioTracks}) {
    for (const Track& track : *list) {
      if (trackIds.contains(track.id)) return QStringLiteral("track id %1 is used twice").arg(track.id);
      trackIds.insert(track.id);
      const QString trackProblem = checkTrackInvariants(track);
      if (!trackProblem.isEmpty()) return trackProblem;
      for (const Clip& clip : track.clips) {
        if (clipIds.contains(clip.id)) return QStringLiteral("clip id %1 is used twice").arg(clip.id);
        clipIds.insert(clip.id);
        if (clip.kind == ClipKind::Compound && !sequence.findCompound(clip.compound)) {
          return QStringLiteral("compound clip %1 names a missing sequence %2").arg(clip.id, clip.compound);
        }
      }
    }
  }
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    for (std::size_t i = 0; i < track.items.size(); ++i) {
      const SubtitleItem& item = track.items[i];
      if (item.start >= item.end) return QStringLiteral("subtitle item %1 is empty").arg(item.id);
      if (i > 0 && item.start < track.items[i - 1].end) {
        return QStringLiteral("subtitle item %1 overlaps or precedes %2").arg(item.id, track.items[i - 1].id);
      }
    }
  }
  for (const Sequence& nested : sequence.compounds) {
    const QString problem = checkSequenceInvariants(nested);
    if (!problem.isEmpty()) return QStringLiteral("nested sequence %1: %2").arg(nested.id, problem);
  }
  return QString();
}

}  // namespace kd
