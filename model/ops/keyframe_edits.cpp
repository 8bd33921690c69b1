/*
 * Edits the keys of a clip's parameter tracks, several tracks at a time, and builds the table of
 * easing choices. The edits that take an id list resolve it through curveTracks, directly or by
 * way of another edit, and work on the returned pointers into clip.keyframes. Target frames and
 * offsets are worked out from the first track before anything is written and then applied to each
 * track. setKeyframe stands apart: it addresses a single parameter without that lookup, so it can
 * also start a new track.
 */
#include "model/ops/keyframe_edits.h"

#include <algorithm>
#include <limits>
#include <set>

#include "app/core/translation.h"
#include "model/int_math.h"

namespace kd {

namespace {

// Relies on the keys being sorted by ascending frame, since the search stops at the first later
// key. A key exactly at the frame counts; null means that the first key is later or that there is
// none.
const Keyframe* lastKeyNotAfter(const KeyframeTrack& track, qint64 frame) {
  const Keyframe* found = nullptr;
  for (const Keyframe& key : track.keys) {
    if (key.frame > frame) break;
    found = &key;
  }
  return found;
}

// Writes easing and handles to the key; false when it already had them.
bool applyEasing(Keyframe& key, Easing easing, const std::optional<CubicBezier>& handles) {
  // Starts from the key's own handles so that an easing other than Bezier leaves them in place.
  // For Bezier without given handles, the defaults are derived from the easing the key has now, so
  // this must run before key.easing is overwritten.
  CubicBezier h = key.handles;
  if (easing == Easing::Bezier) h = clampBezierHandles(handles ? *handles : defaultBezierHandles(key.easing));
  if (key.easing == easing && key.handles == h) return false;
  key.easing = easing;
  key.handles = h;
  return true;
}

}  // namespace

const std::vector<EasingPreset>& easingNames() {
  // A function-local static: built exactly once even when two threads ask at the same time.
  static const std::vector<EasingPreset> table = [] {
    // The zeros are placeholders: with hasHandles false, EasingPreset::handles() returns nothing
    // and the easing edits choose the handles themselves.
    auto plain = [](const char* id, const char* label, Easing e) {
      return EasingPreset{QString::fromLatin1(id), tr(label), e, 0, 0, 0, 0, false};
    };
    auto curve = [](const char* id, const char* label, double x1, double y1, double x2, double y2) {
      return EasingPreset{QString::fromLatin1(id), tr(label), Easing::Bezier, x1, y1, x2, y2, true};
    };
    return std::vector<EasingPreset>{
        plain("linear", "Linear", Easing::Linear),
        plain("easeIn", "Ease in", Easing::EaseIn),
        plain("easeOut", "Ease out", Easing::EaseOut),
        plain("smooth", "Smooth", Easing::EaseInOut),
        curve("snappy", "Snappy", 0.16, 1.0, 0.3, 1.0),
        curve("anticipate", "Anticipate", 0.45, -0.45, 0.55, 1.0),
        plain("overshoot", "Overshoot", Easing::Overshoot),
        plain("bounce", "Bounce", Easing::Bounce),
        plain("hold", "Hold", Easing::Hold),
    };
  }();
  return table;
}

// Checks the first id alone, so a result here does not mean that curveTracks finds the whole
// curve.
const KeyframeTrack* keyframeTrack(const Clip& clip, const QStringList& ids) {
  if (ids.isEmpty()) return nullptr;
  const auto it = clip.keyframes.find(ids.first());
  if (it == clip.keyframes.end() || it->second.empty()) return nullptr;
  return &it->second;
}

// The pointers lead into clip.keyframes and hold only as long as those entries are not erased.
std::vector<KeyframeTrack*> curveTracks(Clip& clip, const QStringList& ids) {
  std::vector<KeyframeTrack*> tracks;
  QStringList seen;
  for (const QString& id : ids) {
    // A repeated id would get every change twice (a move by twice the offset).
    if (seen.contains(id)) continue;
    seen << id;
    const auto it = clip.keyframes.find(id);
    // One id without keys discards the tracks found so far, so that callers cannot change half a
    // curve.
    if (it == clip.keyframes.end() || it->second.empty()) return {};
    tracks.push_back(&it->second);
  }
  return tracks;
}

bool addKeyframe(Clip& clip, const QStringList& ids, qint64 frame) {
  const std::vector<KeyframeTrack*> tracks = curveTracks(clip, ids);
  if (tracks.empty()) return false;
  if (frame < 0 || frame >= clip.duration) return false;
  if (tracks.front()->find(frame)) return false;
  for (KeyframeTrack* track : tracks) {
    Keyframe key;
    key.frame = frame;
    // Sampled before the new key is inserted, so the value is the one the curve already had at
    // this frame.
    key.value = track->valueAt(static_cast<double>(frame));
    // The lead track has no key at the frame, but another track may; there this finds that very
    // key and takes over its easing and handles.
    if (const Keyframe* before = lastKeyNotAfter(*track, frame)) {
      key.easing = before->easing;
      key.handles = before->handles;
    }
    track->set(key);
  }
  return true;
}

bool removeKeyframeAt(Clip& clip, const QStringList& ids, qint64 frame) {
  const std::vector<KeyframeTrack*> tracks = curveTracks(clip, ids);
  if (tracks.empty()) return false;
  bool removed = false;
  // removeAt stands to the left of the || so that it runs for each track; the other way round, the
  // first success would skip the remaining tracks.
  for (KeyframeTrack* track : tracks) removed = track->removeAt(frame) || removed;
  if (!removed) return false;
  // Empty tracks are erased only now, because the pointers in tracks refer to these entries. A
  // repeated id simply finds nothing the second time.
  for (const QString& id : ids) {
    const auto it = clip.keyframes.find(id);
    if (it != clip.keyframes.end() && it->second.empty()) clip.keyframes.erase(it);
  }
  return true;
}

int removeKeyframes(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames) {
  int count = 0;
  for (qint64 frame : frames) {
    // The curve is looked up afresh for each frame, since the removal before may have dropped a
    // track. A frame listed twice counts once.
    if (removeKeyframeAt(clip, ids, frame)) ++count;
  }
  return count;
}

std::optional<qint64> setKeyframeValue(Clip& clip, const QStringList& ids, qint64 frame, qint64 wantedFrame,
                                       double value) {
  const std::vector<KeyframeTrack*> tracks = curveTracks(clip, ids);
  if (tracks.empty()) return std::nullopt;
  const std::vector<Keyframe>& lead = tracks.front()->keys;
  const auto at =
      std::find_if(lead.begin(), lead.end(), [frame](const Keyframe& k) { return k.frame == frame; });
  if (at == lead.end()) return std::nullopt;

  // With lead keys 10, 20, 30 and the key at 20 being edited, the range is 11 to 29: a wanted
  // frame of 35 gives 29, and 5 gives 11.
  const qint64 lower = at == lead.begin() ? 0 : (at - 1)->frame + 1;
  const qint64 upper = at + 1 == lead.end() ? std::max<qint64>(0, clip.duration - 1) : (at + 1)->frame - 1;
  // A last key beyond the clip's end can make upper smaller than lower; after a key at 40 in a
  // 30-frame clip they are 29 and 41. Lower wins then, which keeps the order of the keys.
  const qint64 target = wantedFrame < lower ? lower : std::min(wantedFrame, std::max(lower, upper));

  for (KeyframeTrack* track : tracks) {
    const Keyframe* found = track->find(frame);
    if (!found) continue;
    // A copy, because found points into the track's keys and removeAt changes them.
    Keyframe key = *found;
    key.value = value;
    track->removeAt(frame);
    key.frame = target;
    track->set(key);
  }
  return target;
}

std::optional<qint64> moveKeyframes(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames,
                                    qint64 frameOffset, double valueOffset) {
  const std::vector<KeyframeTrack*> tracks = curveTracks(clip, ids);
  if (tracks.empty()) return std::nullopt;
  const std::set<qint64> selected(frames.begin(), frames.end());
  const std::vector<Keyframe>& lead = tracks.front()->keys;

  // The limits apply to the common offset, not to single frames. Neighbours that are both selected
  // set no limit on each other, as they move together. For keys 0 10 11 20 with 10 and 11
  // selected, key 10 gives lower = 1 - 10 = -9 and key 11 gives upper = 19 - 11 = 8.
  qint64 lower = std::numeric_limits<qint64>::min();
  qint64 upper = std::numeric_limits<qint64>::max();
  bool any = false;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    const qint64 f = lead[i].frame;
    if (!selected.count(f)) continue;
    any = true;
    if (i == 0) {
      lower = std::max(lower, detail::subSat(0, f));
    } else if (!selected.count(lead[i - 1].frame)) {
      lower = std::max(lower, detail::subSat(lead[i - 1].frame + 1, f));
    }
    if (i + 1 == lead.size()) {
      // This limit can be negative: a last key at 40 in a 30-frame clip gives 29 - 40 = -11, so
      // even a requested offset of 0 can pull the selection back.
      upper = std::min(upper, detail::subSat(std::max<qint64>(0, clip.duration - 1), f));
    } else if (!selected.count(lead[i + 1].frame)) {
      upper = std::min(upper, detail::subSat(lead[i + 1].frame - 1, f));
    }
  }
  if (!any) return std::nullopt;
  // std::clamp requires lower <= upper, so contradictory limits are handled first and leave the
  // frames where they are.
  const qint64 offset = lower > upper ? 0 : std::clamp(frameOffset, lower, upper);

  for (KeyframeTrack* track : tracks) {
    std::vector<Keyframe> moved;
    for (const Keyframe& key : track->keys) {
      if (selected.count(key.frame)) moved.push_back(key);
    }
    // The selected keys are taken out before any is put back. Moving 10 and 11 by 1 in place would
    // put the first onto the second before that one had moved.
    std::erase_if(track->keys, [&](const Keyframe& k) { return selected.count(k.frame) > 0; });
    for (Keyframe key : moved) {
      key.frame = detail::addSat(key.frame, offset);
      key.value += valueOffset;
      track->set(key);
    }
  }
  return offset;
}

bool setKeyframeEasing(Clip& clip, const QStringList& ids, qint64 frame, bool onlyThisKey, Easing easing,
                       std::optional<CubicBezier> handles) {
  const std::vector<KeyframeTrack*> tracks = curveTracks(clip, ids);
  bool changed = false;
  for (KeyframeTrack* track : tracks) {
    for (Keyframe& key : track->keys) {
      if (onlyThisKey && key.frame != frame) continue;
      // applyEasing comes first in the || so that it still runs after an earlier key has changed.
      changed = applyEasing(key, easing, handles) || changed;
    }
  }
  return changed;
}

bool setEasingOfKeys(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames, Easing easing,
                     std::optional<CubicBezier> handles) {
  bool changed = false;
  for (qint64 frame : frames) changed = setKeyframeEasing(clip, ids, frame, true, easing, handles) || changed;
  return changed;
}

bool setKeyframeHandles(Clip& clip, const QStringList& ids, qint64 frame, const CubicBezier& handles) {
  // Clamped before the comparison below, so handles that clamp to what the key already has count
  // as no change.
  const CubicBezier h = clampBezierHandles(handles);
  bool changed = false;
  for (KeyframeTrack* track : curveTracks(clip, ids)) {
    for (Keyframe& key : track->keys) {
      if (key.frame != frame || (key.easing == Easing::Bezier && key.handles == h)) continue;
      key.easing = Easing::Bezier;
      key.handles = h;
      changed = true;
    }
  }
  return changed;
}

void setKeyframe(Clip& clip, const QString& paramId, qint64 timelineFrame, Easing easing, double value) {
  const qint64 frame = detail::truncToInt64(clip.animationFrame(static_cast<double>(timelineFrame)));
  clip.keyframes[paramId].setKey(frame, value, easing);
}

}  // namespace kd
