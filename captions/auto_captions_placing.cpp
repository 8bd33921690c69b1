/*
 * Shifts caption items from range time to sequence time and puts them on one subtitle track,
 * either the named one if it is still empty or a new one.
 */
#include "captions/auto_captions_placing.h"

#include <algorithm>

#include "app/core/translation.h"
#include "captions/caption_looks.h"

namespace kd::ops {

bool placeAutoCaptions(Sequence& sequence, const QString& emptyTrackId, QString& newTrackId, const QString& language,
                       const QString& lookId, int formatId, const std::vector<SubtitleItem>& items,
                       qint64 rangeStart, qint64 rangeEnd) {
  SubtitleTrack* target = nullptr;
  if (!emptyTrackId.isEmpty()) {
    for (SubtitleTrack& track : sequence.subtitleTracks) {
      if (track.id == emptyTrackId && track.items.empty()) {
        target = &track;
        break;
      }
    }
  }

  std::vector<SubtitleItem> placed;
  placed.reserve(items.size());
  for (SubtitleItem item : items) {
    item.start += rangeStart;
    // With a range of 1000 to 5000, an item at 3500 to 4500 becomes 4500 to 5000, and one starting
    // at 4000 is dropped.
    item.end = std::min(rangeStart + item.end, rangeEnd);
    if (item.start < item.end) placed.push_back(std::move(item));
  }
  // Nothing in the sequence has changed yet, so false leaves it untouched.
  if (placed.empty()) return false;

  SubtitleTrack working;
  if (target) {
    working = *target;  // keeps its own look
  } else {
    working.id = newTrackId;
    working.name = kd::tr("Captions (%1)").arg(language.isEmpty() ? QStringLiteral("auto") : language);
    working.style = captionLookStyle(lookId, sequence.height, formatId == 1);
  }
  working.language = language;
  working.setItems(std::move(placed));
  if (target) {
    // Callers pass in the id for a new track; when an existing track is filled, its id replaces
    // that one.
    newTrackId = target->id;
    *target = std::move(working);
  } else {
    sequence.subtitleTracks.push_back(std::move(working));
  }
  return true;
}

}  // namespace kd::ops
