/*
 * Reads the tour's progress out of a project and makes the title edits the tour needs. Tallies
 * taken at two moments are compared to decide whether a step is done, while the clip searches all
 * work from the lowest-numbered video track that holds media, so the cut, the highlighted clip and
 * the title placement agree on the same footage. The functions hold no state; the two that edit
 * change the sequence passed in and report whether they did.
 */
#include "ui/tutorial/tour_model.h"

#include <algorithm>

namespace kd {
namespace {

// Index of the earliest video track with a media clip, or -1.
int firstMediaTrack(const Sequence& sequence) {
  for (size_t t = 0; t < sequence.videoTracks.size(); ++t) {
    const auto& clips = sequence.videoTracks[t].clips;
    if (std::any_of(clips.begin(), clips.end(), [](const Clip& c) { return c.kind == ClipKind::Media; })) {
      return static_cast<int>(t);
    }
  }
  return -1;
}

// The media clip with the smallest start on the track (the first on equal starts).
const Clip* earliestMediaClip(const Track& track) {
  // Not null when firstMediaTrack chose the track, which is why the callers below dereference the
  // result unchecked.
  const Clip* best = nullptr;
  for (const Clip& c : track.clips) {
    if (c.kind == ClipKind::Media && (best == nullptr || c.start < best->start)) best = &c;
  }
  return best;
}

// The range is half open: a clip from 0 to 50 covers frame 49 but not 50, so of two adjoining
// clips the later one owns the shared frame.
const Clip* mediaClipCovering(const Track& track, qint64 frame) {
  for (const Clip& c : track.clips) {
    if (c.kind == ClipKind::Media && c.start <= frame && frame < c.end()) return &c;
  }
  return nullptr;
}

}  // namespace

int TourTally::firstStep() const {
  if (mediaCount == 0) return 0;
  return mediaClipCount == 0 ? 1 : 2;
}

TourTally tourTally(const Project& project) {
  TourTally tally;
  tally.mediaCount = static_cast<qint32>(project.media.size());
  for (const Track& track : project.sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind == ClipKind::Media) ++tally.mediaClipCount;
      if (clip.kind == ClipKind::Text) {
        ++tally.titleCount;
        tally.titleTexts.append(clip.text.text);
      }
      // Effects count on clips of each kind, so an adjustment clip carrying two effects adds three
      // in all.
      tally.effectCount += static_cast<qint32>(clip.effects.size());
      if (clip.kind == ClipKind::Adjustment) ++tally.effectCount;
    }
  }
  return tally;
}

// Steps 3, 4 and 6 need growth over the baseline, because the project may already hold cuts,
// titles or effects. Steps 0 and 1 look at the present tally alone, so they pass at once when
// media or a clip is there. A cut shows up as one more media clip.
bool tourStepDone(int step, const TourTally& atStart, const TourTally& now, bool played,
                  bool exportTriggered, bool wordsConfirmed) {
  switch (step) {
    case 0: return now.mediaCount > 0;
    case 1: return now.mediaClipCount > 0;
    case 2: return played;
    case 3: return atStart.mediaClipCount < now.mediaClipCount;
    case 4: return atStart.titleCount < now.titleCount;
    case 5: return wordsConfirmed && now.titleTexts != atStart.titleTexts;
    case 6: return atStart.effectCount < now.effectCount;
    case 7: return exportTriggered;
    default: return false;
  }
}

const Clip* latestTitleClip(const Sequence& sequence) {
  const Clip* latest = nullptr;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind == ClipKind::Text && (latest == nullptr || clip.start >= latest->start)) latest = &clip;
    }
  }
  return latest;
}

qint64 tourCutFrame(const Sequence& sequence, qint64 playhead) {
  const int m = firstMediaTrack(sequence);
  if (m < 0) return -1;
  const Track& track = sequence.videoTracks[static_cast<size_t>(m)];
  if (const Clip* under = mediaClipCovering(track, playhead)) {
    // A cut on a clip's first frame would leave nothing on its left. For a clip at 100 lasting 50,
    // playhead 110 stays, while 100 moves to 125; a playhead over no media goes to the middle of
    // the earliest clip.
    return playhead > under->start ? playhead : under->start + under->duration / 2;
  }
  const Clip* first = earliestMediaClip(track);
  return first->start + first->duration / 2;
}

QString tourClipAt(const Sequence& sequence, qint64 frame) {
  const int m = firstMediaTrack(sequence);
  if (m < 0) return {};
  const Track& track = sequence.videoTracks[static_cast<size_t>(m)];
  if (const Clip* under = mediaClipCovering(track, frame)) return under->id;
  return earliestMediaClip(track)->id;
}

bool placeTourTitle(Sequence& sequence, const QString& titleClipId) {
  const int m = firstMediaTrack(sequence);
  if (m < 0) return false;
  // The span runs from the earliest start to the latest end of the track's media clips, gaps
  // included.
  qint64 spanStart = 0;
  qint64 spanEnd = 0;
  bool any = false;
  for (const Clip& c : sequence.videoTracks[static_cast<size_t>(m)].clips) {
    if (c.kind != ClipKind::Media) continue;
    spanStart = any ? std::min(spanStart, c.start) : c.start;
    spanEnd = any ? std::max(spanEnd, c.end()) : c.end();
    any = true;
  }

  int s = -1;
  size_t at = 0;
  for (size_t t = 0; t < sequence.videoTracks.size() && s < 0; ++t) {
    const auto& clips = sequence.videoTracks[t].clips;
    for (size_t i = 0; i < clips.size(); ++i) {
      if (clips[i].id == titleClipId) {
        s = static_cast<int>(t);
        at = i;
        break;
      }
    }
  }
  if (s < 0 || spanStart >= spanEnd) return false;
  // This reference points into the track's clip list, so it must not be used once the clip is
  // erased below; the length is worked out from it first.
  const Clip& title = sequence.videoTracks[static_cast<size_t>(s)].clips[at];
  const qint64 spanLength = spanEnd - spanStart;
  // A 120 frame title over 90 frames of footage becomes 90 long; a shorter title keeps its length.
  const qint64 length = std::min(title.duration, spanLength);
  if (s > m && title.start == spanStart && title.duration <= spanLength) return false;

  int target = -1;
  // The title itself is left out of the overlap test, so it may stay on its own track and just
  // move to the start of the footage.
  for (size_t t = static_cast<size_t>(m) + 1; t < sequence.videoTracks.size() && target < 0; ++t) {
    const auto& clips = sequence.videoTracks[t].clips;
    const bool busy = std::any_of(clips.begin(), clips.end(), [&](const Clip& c) {
      return c.id != titleClipId && c.start < spanStart + length && spanStart < c.end();
    });
    if (!busy) target = static_cast<int>(t);
  }
  if (target < 0) return false;

  // Every refusal has returned by now, so a false result leaves the sequence untouched. Erasing
  // comes before the search for the new place because both lists may be the same one.
  auto& from = sequence.videoTracks[static_cast<size_t>(s)].clips.mutableItems();
  Clip moved = from[at];
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(at));
  moved.start = spanStart;
  moved.duration = length;
  auto& into = sequence.videoTracks[static_cast<size_t>(target)].clips.mutableItems();
  // Inserting before the first later start keeps a list ordered by start in order; on equal starts
  // the title goes last.
  const auto place = std::find_if(into.begin(), into.end(), [&](const Clip& c) { return c.start > moved.start; });
  into.insert(place, std::move(moved));
  return true;
}

bool setTitleText(Sequence& sequence, const QString& clipId, const QString& words) {
  for (Track& track : sequence.videoTracks) {
    for (size_t i = 0; i < track.clips.size(); ++i) {
      // The search reads through const access, and only the matching clip is reached through the
      // mutable one.
      if (std::as_const(track.clips)[i].id == clipId) {
        track.clips[i].text.text = words;
        return true;
      }
    }
  }
  return false;
}

Project tourBeforeProject(const Project& project) {
  // Works on a copy, so the caller's project keeps its titles and effects. Cuts stay, since media
  // clips are neither removed nor joined.
  Project before = project;
  for (Track& track : before.sequence.videoTracks) {
    auto& clips = track.clips.mutableItems();
    clips.erase(std::remove_if(clips.begin(), clips.end(),
                               [](const Clip& c) { return c.kind == ClipKind::Text || c.kind == ClipKind::Adjustment; }),
                clips.end());
    for (Clip& c : clips) c.effects.clear();
  }
  return before;
}

}  // namespace kd
