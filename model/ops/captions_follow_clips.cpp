#include "model/ops/captions_follow_clips.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/int_math.h"
#include "model/time_base.h"

namespace kd {

namespace {

// Items longer than this are not followed frame by frame: the frame map of one item would take
// gigabytes for the lengths a project file may hold. About nine hours at 30 frames per second.
constexpr qint64 kMaxFollowedFrames = qint64(1) << 20;

const QRegularExpression& wordPattern() {
  static const QRegularExpression pattern(QStringLiteral("\\S+"));
  return pattern;
}

bool playsForwardMedia(const Clip& clip) {
  return clip.kind == ClipKind::Media && clip.speed > 0;
}

bool sameTiming(const Clip& a, const Clip& b) {
  return a.start == b.start && a.duration == b.duration && a.sourceInUs == b.sourceInUs &&
         a.speed == b.speed && a.reverse == b.reverse && a.speedRamp == b.speedRamp;
}

// A clip of `before` under an item, with the track that holds it.
struct Under {
  const Clip* clip = nullptr;
  const Track* track = nullptr;
};

// The clip of `before` at a frame: a linked audio clip first (it carries the speech), then any audio
// clip, then any video clip.
Under clipUnder(const Sequence& before, qint64 frame) {
  for (const Track& track : before.audioTracks) {
    const Clip* clip = track.clipAt(frame);
    if (clip && !clip->linkId.isEmpty()) return {clip, &track};
  }
  for (const auto* list : {&before.audioTracks, &before.videoTracks}) {
    for (const Track& track : *list) {
      if (const Clip* clip = track.clipAt(frame)) return {clip, &track};
    }
  }
  return {};
}

// The first frame after `frame` at which some clip of `before` starts; `limit` when none does before it.
qint64 nextClipStart(const Sequence& before, qint64 frame, qint64 limit) {
  qint64 next = limit;
  for (const auto* list : {&before.audioTracks, &before.videoTracks}) {
    for (const Track& track : *list) {
      const auto it = std::upper_bound(track.clips.begin(), track.clips.end(), frame,
                                       [](qint64 f, const Clip& c) { return f < c.start; });
      if (it != track.clips.end()) next = std::min(next, it->start);
    }
  }
  return next;
}

// A clip of `after` playing a media item forward, with its source stretch in microseconds and its place
// in track order (audio tracks, then video tracks, each in time order).
struct Playing {
  const Clip* clip;
  double sourceStart;
  double sourceEnd;
  std::size_t order;
};

// The forward clips of one media item sorted by source start, and the largest source end among each
// clip and those before it.
struct MediaPlaying {
  std::vector<Playing> bySource;
  std::vector<double> endSoFar;
};

// Look-ups in `after`, built only when an item needs them: most edits touch no clip under any item.
class AfterIndex {
 public:
  explicit AfterIndex(const Sequence& after) : after_(after) {}

  // The clip of `after` with the id of a clip that lay on `beforeTrack`, or null. The clip usually
  // stays on the track of that id at the same start, which a binary search finds.
  const Clip* sameClip(const Clip& clip, const Track* beforeTrack) {
    return sameClipOn(clip, beforeTrack ? after_.findTrack(beforeTrack->id) : nullptr);
  }

  // sameClip with the track of `after` that has the before track's id already found (or null).
  const Clip* sameClipOn(const Clip& clip, const Track* track) {
    if (track) {
      const auto it = std::lower_bound(track->clips.begin(), track->clips.end(), clip.start,
                                       [](const Clip& c, qint64 f) { return c.start < f; });
      if (it != track->clips.end() && it->id == clip.id) return &*it;
    }
    if (!byId_) {
      byId_.emplace();
      // Video tracks first and the first occurrence wins, like Sequence::findClipAndTrack.
      for (const auto* list : {&after_.videoTracks, &after_.audioTracks}) {
        for (const Track& track : *list) {
          for (const Clip& c : track.clips) {
            if (!byId_->contains(c.id)) byId_->insert(c.id, &c);
          }
        }
      }
    }
    const auto found = byId_->constFind(clip.id);
    return found == byId_->cend() ? nullptr : *found;
  }

  const FrameRate& rate() const { return after_.frameRate; }

  // Clips of `after` playing the media forward, by source start (null when none plays it).
  const MediaPlaying* playing(const QString& mediaId) {
    if (!media_) {
      media_.emplace();
      std::size_t order = 0;
      for (const auto* list : {&after_.audioTracks, &after_.videoTracks}) {
        for (const Track& track : *list) {
          for (const Clip& c : track.clips) {
            if (!playsForwardMedia(c)) continue;
            const SourceSpan range = c.sourceRange(after_.frameRate);
            const double start = static_cast<double>(range.start);
            (*media_)[c.mediaId].bySource.push_back(
                Playing{&c, start, start + static_cast<double>(range.length), order++});
          }
        }
      }
      for (MediaPlaying& m : *media_) {
        std::sort(m.bySource.begin(), m.bySource.end(),
                  [](const Playing& a, const Playing& b) { return a.sourceStart < b.sourceStart; });
        m.endSoFar.reserve(m.bySource.size());
        double largest = -std::numeric_limits<double>::infinity();
        for (const Playing& p : m.bySource) m.endSoFar.push_back(largest = std::max(largest, p.sourceEnd));
      }
    }
    const auto found = media_->constFind(mediaId);
    return found == media_->cend() ? nullptr : &*found;
  }

 private:
  const Sequence& after_;
  std::optional<QHash<QString, const Clip*>> byId_;
  std::optional<QHash<QString, MediaPlaying>> media_;
};

// The clips of `m` whose source stretch overlaps the open interval (lo, hi), in no particular order:
// the start bounds the search from above, the largest end so far from below.
std::vector<const Playing*> overlapping(const MediaPlaying& m, double lo, double hi) {
  const auto last = std::lower_bound(m.bySource.begin(), m.bySource.end(), hi,
                                     [](const Playing& p, double v) { return p.sourceStart < v; });
  const auto count = last - m.bySource.begin();
  const auto first = std::upper_bound(m.endSoFar.begin(), m.endSoFar.begin() + count, lo) - m.endSoFar.begin();
  std::vector<const Playing*> found;
  for (auto i = first; i < count; ++i) {
    const Playing& p = m.bySource[static_cast<std::size_t>(i)];
    if (lo < p.sourceEnd) found.push_back(&p);
  }
  return found;
}

struct Segment {
  const Clip* clip;
  const Track* track;
  qint64 from;
  qint64 to;
};

enum class Outcome { Unchanged, Removed, Moved };

// The stretches of [s.start, limit) that clips of `before` cover, in time order.
std::vector<Segment> segmentsUnder(const SubtitleItem& s, const Sequence& before, qint64 limit) {
  std::vector<Segment> segments;
  for (qint64 f = s.start; f < limit;) {
    const Under under = clipUnder(before, f);
    if (!under.clip) {
      // Frames without a clip: the next frame that can have one.
      f = nextClipStart(before, f, limit);
      continue;
    }
    const qint64 to = std::min(s.end, under.clip->start + under.clip->duration);
    segments.push_back(Segment{under.clip, under.track, f, to});
    f = to;
  }
  return segments;
}

// The clips of `after` that may now show what the segment showed: those playing its media over the
// same source stretch (give or take a frame) for forward media clips, else the same clip. The clip
// itself is found by id; the others only when it does not show a frame, since on a long timeline one
// recording can lie under thousands of clips.
class Candidates {
 public:
  Candidates(const Segment& seg, bool forward, const FrameRate& beforeRate, AfterIndex& index) {
    const Clip& c = *seg.clip;
    const Clip* now = index.sameClip(c, seg.track);
    if (!forward) {
      same_ = now;
      return;
    }
    const double oneFrame = static_cast<double>(framesToMicroseconds(beforeRate, 1));
    const double a = c.sourceTimeAtExact(beforeRate, static_cast<double>(seg.from));
    const double b = c.sourceTimeAtExact(beforeRate, static_cast<double>(seg.to));
    lo_ = std::min(a, b) - oneFrame;
    hi_ = std::max(a, b) + oneFrame;
    playing_ = index.playing(c.mediaId);
    if (now && playsForwardMedia(*now) && now->mediaId == c.mediaId) {
      const SourceSpan range = now->sourceRange(index.rate());
      const double start = static_cast<double>(range.start);
      if (start < hi_ && lo_ < start + static_cast<double>(range.length)) same_ = now;
    }
  }

  // The segment's own clip among them (for other clips: the same clip), or null.
  const Clip* same() const { return same_; }

  // Every forward candidate with its place in track order.
  const std::vector<const Playing*>& others() {
    if (!others_) others_ = playing_ ? overlapping(*playing_, lo_, hi_) : std::vector<const Playing*>();
    return *others_;
  }

 private:
  const Clip* same_ = nullptr;
  const MediaPlaying* playing_ = nullptr;
  double lo_ = 0;
  double hi_ = 0;
  std::optional<std::vector<const Playing*>> others_;
};

struct Choice {
  const Clip* chosen = nullptr;
  qint64 newFrame = 0;
  double newEnd = 0;
};

// Where frame f of clip c (before) shows now: the candidate showing its source time, the clip itself
// first, else the one nearest in time (the first in track order of equals). No choice when none shows
// it.
Choice chooseFrame(const Clip& c, bool forward, Candidates& candidates, qint64 f, const FrameRate& beforeRate,
                   const FrameRate& afterRate) {
  Choice choice;
  if (forward) {
    const double sa = c.sourceTimeAtExact(beforeRate, static_cast<double>(f));
    const double sb = c.sourceTimeAtExact(beforeRate, static_cast<double>(f + 1));
    auto shows = [&](const Clip* k, qint64& n) {
      const double exact = k->frameAtSourceTime(afterRate, sa);
      if (!std::isfinite(exact)) return false;
      n = detail::roundToInt64(exact);
      return n >= k->start && n < k->start + k->duration;
    };
    qint64 n = 0;
    if (const Clip* own = candidates.same(); own && shows(own, n)) {
      choice.chosen = own;
      choice.newFrame = n;
    } else {
      std::size_t chosenOrder = 0;
      for (const Playing* p : candidates.others()) {
        if (!shows(p->clip, n)) continue;
        const qint64 distance = std::llabs(n - f);
        const qint64 best = choice.chosen ? std::llabs(choice.newFrame - f) : 0;
        if (!choice.chosen || distance < best || (distance == best && p->order < chosenOrder)) {
          choice.chosen = p->clip;
          choice.newFrame = n;
          chosenOrder = p->order;
        }
      }
    }
    if (choice.chosen) choice.newEnd = choice.chosen->frameAtSourceTime(afterRate, sb);
  } else if (const Clip* k = candidates.same()) {
    const qint64 d = f - c.start;
    if (d >= 0 && d < k->duration) {
      choice.chosen = k;
      choice.newFrame = k->start + d;
      choice.newEnd = static_cast<double>(choice.newFrame + 1);
    }
  }
  return choice;
}

struct Mapped {
  const Clip* chosen;
  const Clip* segmentClip;
  qint64 frame;
  qint64 newFrame;
  qint64 newEnd;  // rounded
};

// Old frame -> new frame for [s.start, limit) (-1 where nothing shows it now).
struct FrameMap {
  std::vector<qint64> map;
  std::optional<Mapped> previous;  // the last frame mapped
  qint64 firstMapped = -1;
};

// Maps every frame of the segments; false when the edit reordered the material under the item.
bool mapFrames(const SubtitleItem& s, const std::vector<Segment>& segments, const Sequence& before,
               const Sequence& after, qint64 limit, AfterIndex& index, FrameMap& out) {
  const FrameRate& beforeRate = before.frameRate;
  const FrameRate& afterRate = after.frameRate;
  out.map.assign(static_cast<std::size_t>(limit - s.start), -1);
  for (const Segment& seg : segments) {
    const Clip& c = *seg.clip;
    const bool forward = playsForwardMedia(c);
    Candidates candidates(seg, forward, beforeRate, index);
    for (qint64 f = seg.from; f < seg.to; ++f) {
      const Choice choice = chooseFrame(c, forward, candidates, f, beforeRate, afterRate);
      if (!choice.chosen || !std::isfinite(choice.newEnd)) continue;
      const qint64 newFrame = choice.newFrame;
      if (const std::optional<Mapped>& previous = out.previous) {
        const qint64 pn = previous->newFrame;
        const qint64 pe = previous->newEnd;
        bool ok;
        if (choice.chosen == previous->chosen && &c == previous->segmentClip && f == previous->frame + 1)
          ok = newFrame >= pn;
        else
          ok = newFrame >= pn && newFrame >= pe - 1 && newFrame <= pe + (f - previous->frame);
        // The edit reordered the material under the item (two clips swapped): keep it where it is.
        if (!ok) return false;
      }
      out.map[static_cast<std::size_t>(f - s.start)] = newFrame;
      out.previous = Mapped{choice.chosen, &c, f, newFrame, detail::roundToInt64(choice.newEnd)};
      if (out.firstMapped < 0) out.firstMapped = f;
    }
  }
  return true;
}

// Nothing of the item shows any more: it goes when its speech was cut from the timeline while its
// recording is still used there. A recording gone altogether, or moved into a compound clip, leaves
// the item where it was.
Outcome whenNothingMapped(const std::vector<Segment>& segments, const Sequence& after, AfterIndex& index,
                          bool retimeWords) {
  if (!retimeWords) return Outcome::Unchanged;
  for (const Segment& seg : segments) {
    const Clip& c = *seg.clip;
    if (c.kind != ClipKind::Media || !index.playing(c.mediaId)) return Outcome::Unchanged;
    for (const Sequence& nested : after.compounds) {
      const Track* holder = nullptr;
      if (nested.findClipAndTrack(c.id, &holder)) return Outcome::Unchanged;
    }
  }
  return Outcome::Removed;
}

// Keeps the words whose frames still show, at their new frames, in result; false when none is left.
bool retimeItemWords(const SubtitleItem& s, const std::vector<QRegularExpressionMatch>& words,
                     const std::vector<qint64>& map, qint64 limit, qint64 newEnd, qint64 lastTo, qint64 tail,
                     SubtitleItem& result) {
  const QString& text = s.text;
  QString newText;
  std::vector<qint64> newWords;
  std::vector<int> newUnsure;
  qsizetype keptEnd = -1;  // where the last kept word ends in the old text
  const qint64 lastOffset = s.end - s.start - 1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const qint64 w = std::clamp<qint64>(s.words[i], 0, std::max<qint64>(lastOffset, 0));
    const qint64 g = s.start + w;
    qint64 frame = -1;
    if (g < limit)
      frame = map[static_cast<std::size_t>(w)];
    else if (tail > 0)
      frame = newEnd + (g - lastTo);
    if (frame < 0) continue;
    const QRegularExpressionMatch& word = words[i];
    if (keptEnd >= 0) {
      const bool lineBreak =
          QStringView(text).mid(keptEnd, word.capturedStart() - keptEnd).contains(QLatin1Char('\n'));
      newText += lineBreak ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    newText += word.captured();
    keptEnd = word.capturedEnd();
    if (std::find(s.unsure.begin(), s.unsure.end(), static_cast<int>(i)) != s.unsure.end())
      newUnsure.push_back(static_cast<int>(newWords.size()));
    newWords.push_back(frame - result.start);
  }
  if (newWords.empty()) return false;
  result.text = std::move(newText);
  result.words = std::move(newWords);
  result.unsure = std::move(newUnsure);
  return true;
}

// Follows one item whose own data the edit left alone. `lastEnd` is where the last clip of `before`
// ends. On Moved, `result` holds the new item.
Outcome followItem(const SubtitleItem& s, const Sequence& before, const Sequence& after, qint64 lastEnd,
                   AfterIndex& index, SubtitleItem& result) {
  if (s.start > lastEnd || s.start >= std::min(s.end, lastEnd)) return Outcome::Unchanged;
  const qint64 limit = std::min(s.end, lastEnd);
  if (limit - s.start > kMaxFollowedFrames) return Outcome::Unchanged;

  const std::vector<Segment> segments = segmentsUnder(s, before, limit);
  const bool allKeep = std::all_of(segments.begin(), segments.end(), [&](const Segment& seg) {
    const Clip* now = index.sameClip(*seg.clip, seg.track);
    return now && sameTiming(*seg.clip, *now);
  });
  if (allKeep) return Outcome::Unchanged;

  FrameMap mapped;
  if (!mapFrames(s, segments, before, after, limit, index, mapped)) return Outcome::Unchanged;
  std::vector<qint64>& map = mapped.map;

  std::vector<QRegularExpressionMatch> words;
  for (auto it = wordPattern().globalMatch(s.text); it.hasNext();) words.push_back(it.next());
  const bool retimeWords = !s.words.empty() && s.words.size() == words.size();
  if (mapped.firstMapped < 0) return whenNothingMapped(segments, after, index, retimeWords);

  const qint64 firstMapped = mapped.firstMapped;
  const Mapped& previous = *mapped.previous;
  const qint64 m0 = map[static_cast<std::size_t>(firstMapped - s.start)];
  const qint64 newEnd = std::max(previous.newEnd, m0 + 1);
  qint64 lead = 0;
  if (segments.front().from == firstMapped) {
    lead = firstMapped - s.start;
    for (qint64 i = 0; i < lead; ++i) map[static_cast<std::size_t>(i)] = m0 - lead + i;
  }
  const qint64 lastTo = segments.back().to;
  qint64 tail = 0;
  if (lastTo - 1 == previous.frame) {
    tail = s.end - lastTo;
    for (qint64 frame = lastTo; frame < limit; ++frame)
      map[static_cast<std::size_t>(frame - s.start)] = newEnd + (frame - lastTo);
  }

  result = s;
  result.start = std::max<qint64>(0, m0 - lead);
  result.end = newEnd + tail;
  if (retimeWords && !retimeItemWords(s, words, map, limit, newEnd, lastTo, tail, result)) return Outcome::Removed;
  return Outcome::Moved;
}

// The frame stretches of `before` whose clip went or changed its timing in `after`, merged, in time
// order. An item over none of them keeps its place, so only the few items over edited clips are
// followed frame by frame.
std::vector<std::pair<qint64, qint64>> changedStretches(const Sequence& before, const Sequence& after,
                                                        AfterIndex& index) {
  std::vector<std::pair<qint64, qint64>> stretches;
  for (const auto* list : {&before.audioTracks, &before.videoTracks}) {
    for (const Track& track : *list) {
      const Track* now = after.findTrack(track.id);
      for (std::size_t i = 0; i < track.clips.size(); ++i) {
        const Clip& c = track.clips[i];
        // Most clips keep their place in the list.
        const Clip* same = now && i < now->clips.size() && now->clips[i].id == c.id && now->clips[i].start == c.start
                               ? &now->clips[i]
                               : index.sameClipOn(c, now);
        if (!same || !sameTiming(c, *same)) stretches.emplace_back(c.start, c.start + c.duration);
      }
    }
  }
  std::sort(stretches.begin(), stretches.end());
  std::vector<std::pair<qint64, qint64>> merged;
  for (const auto& stretch : stretches) {
    if (!merged.empty() && stretch.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, stretch.second);
    else
      merged.push_back(stretch);
  }
  return merged;
}

bool overlapsAny(const std::vector<std::pair<qint64, qint64>>& stretches, qint64 from, qint64 to) {
  const auto it = std::upper_bound(stretches.begin(), stretches.end(), from,
                                   [](qint64 f, const std::pair<qint64, qint64>& s) { return f < s.second; });
  return it != stretches.end() && it->first < to;
}

}  // namespace

void captionsFollowClips(const Sequence& before, Sequence& after) {
  const bool anyItem = std::any_of(after.subtitleTracks.begin(), after.subtitleTracks.end(),
                                   [](const SubtitleTrack& t) { return !t.items.empty(); });
  if (!anyItem) return;

  qint64 lastEnd = 0;
  for (const auto* list : {&before.videoTracks, &before.audioTracks}) {
    for (const Track& track : *list) {
      if (!track.clips.empty())
        lastEnd = std::max(lastEnd, track.clips.back().start + track.clips.back().duration);
    }
  }

  AfterIndex index(after);
  std::optional<std::vector<std::pair<qint64, qint64>>> changed;
  for (SubtitleTrack& track : after.subtitleTracks) {
    if (track.locked) continue;
    const auto old = std::find_if(before.subtitleTracks.begin(), before.subtitleTracks.end(),
                                  [&track](const SubtitleTrack& t) { return t.id == track.id; });
    if (old == before.subtitleTracks.end()) continue;

    std::optional<QHash<QString, const SubtitleItem*>> oldById;
    auto findOld = [&](std::size_t position, const QString& id) -> const SubtitleItem* {
      // Items mostly keep their place in the list.
      if (position < old->items.size() && old->items[position].id == id) return &old->items[position];
      if (!oldById) {
        oldById.emplace();
        for (auto it = old->items.rbegin(); it != old->items.rend(); ++it) oldById->insert(it->id, &*it);
      }
      return oldById->value(id, nullptr);
    };

    bool trackChanged = false;
    std::vector<SubtitleItem> items;
    items.reserve(track.items.size());
    for (std::size_t i = 0; i < track.items.size(); ++i) {
      const SubtitleItem& s = track.items[i];
      const SubtitleItem* r = findOld(i, s.id);
      // Items the edit made or changed itself stay as they are.
      if (!r || !(*r == s)) {
        items.push_back(s);
        continue;
      }
      if (!changed) changed = changedStretches(before, after, index);
      if (!overlapsAny(*changed, s.start, std::min(s.end, lastEnd))) {
        items.push_back(s);
        continue;
      }
      SubtitleItem moved;
      switch (followItem(s, before, after, lastEnd, index, moved)) {
        case Outcome::Unchanged:
          items.push_back(s);
          break;
        case Outcome::Removed:
          trackChanged = true;
          break;
        case Outcome::Moved:
          if (!(moved == s)) trackChanged = true;
          items.push_back(std::move(moved));
          break;
      }
    }
    if (trackChanged) track.setItems(std::move(items));
  }
}

}  // namespace kd
