/*
 * Evaluates and edits the keys of animated parameters. Interpolation and insertion use binary
 * search, so they depend on a track being sorted by frame with no frame used twice. The map
 * functions work on a clip's tracks together: keyframesInRange copies keys so that the range
 * begins at 0, and mergeKeyframes can put such a copy down again at an offset.
 */
#include "model/keyframes.h"

#include <algorithm>
#include <cmath>

#include "model/int_math.h"

namespace kd {

namespace {

auto byFrame = [](const Keyframe& key, qint64 frame) { return key.frame < frame; };

}  // namespace

double KeyframeTrack::valueAt(double frame) const {
  if (keys.empty()) return 0.0;
  // Written as "not after" so that a NaN frame reads the first value instead of reaching the search.
  if (!(frame > static_cast<double>(keys.front().frame))) return keys.front().value;
  // After this and the check above, the frame lies strictly between the first and last key, so the
  // search finds a right key that has a left neighbour.
  if (frame >= static_cast<double>(keys.back().frame)) return keys.back().value;

  const auto right = std::upper_bound(keys.begin(), keys.end(), frame, [](double f, const Keyframe& key) {
    return f < static_cast<double>(key.frame);
  });
  const Keyframe& r = *right;
  const Keyframe& l = *(right - 1);
  const double span = static_cast<double>(r.frame - l.frame);
  // Keys at 10 (value 0) and 20 (value 100) read at 12.5 give t = 0.25, and 25 when the easing
  // leaves t unchanged. On a key's own frame that key is the left one, so t is 0.
  const double t = span > 0 ? (frame - static_cast<double>(l.frame)) / span : 1.0;
  const double e = l.easing == Easing::Bezier ? l.handles.solve(t) : easeValue(l.easing, t);
  return l.value + e * (r.value - l.value);
}

Keyframe* KeyframeTrack::find(qint64 frame) {
  for (Keyframe& key : keys) {
    if (key.frame == frame) return &key;
  }
  return nullptr;
}

const Keyframe* KeyframeTrack::find(qint64 frame) const {
  return const_cast<KeyframeTrack*>(this)->find(frame);
}

void KeyframeTrack::set(const Keyframe& key) {
  // Finds the key already on this frame, or else the place where inserting keeps the order.
  const auto it = std::lower_bound(keys.begin(), keys.end(), key.frame, byFrame);
  if (it != keys.end() && it->frame == key.frame) {
    *it = key;
  } else {
    keys.insert(it, key);
  }
}

void KeyframeTrack::setKey(qint64 frame, double value, Easing easing) {
  const auto it = std::lower_bound(keys.begin(), keys.end(), frame, byFrame);
  if (it != keys.end() && it->frame == frame) {
    it->value = value;
    it->easing = easing;
    return;
  }
  Keyframe key;
  key.frame = frame;
  key.value = value;
  key.easing = easing;
  keys.insert(it, key);
}

bool KeyframeTrack::moveKey(qint64 from, qint64 to) {
  if (from == to) return true;
  // Checked before the key is taken out, so a refused move leaves the track as it was.
  if (find(to)) return false;
  const auto it =
      std::find_if(keys.begin(), keys.end(), [from](const Keyframe& k) { return k.frame == from; });
  if (it == keys.end()) return false;
  Keyframe key = *it;
  keys.erase(it);
  key.frame = to;
  set(key);
  return true;
}

bool KeyframeTrack::removeAt(qint64 frame) {
  const auto it =
      std::remove_if(keys.begin(), keys.end(), [frame](const Keyframe& k) { return k.frame == frame; });
  const bool removed = it != keys.end();
  keys.erase(it, keys.end());
  return removed;
}

QString effectParamId(const QString& instanceId, const QString& paramId) {
  return QStringLiteral("fx.") + instanceId + QLatin1Char('.') + paramId;
}

QString maskParamId(const QString& maskId, const QString& field) {
  return QStringLiteral("mask.") + maskId + QLatin1Char('.') + field;
}

double evaluateAnimatedValue(const KeyframeMap& map, const QString& paramId, double fallback, double frame) {
  const auto it = map.find(paramId);
  // valueAt gives 0 for an empty track, so that case is caught here for the fallback to apply.
  if (it == map.end() || it->second.empty()) return fallback;
  return it->second.valueAt(frame);
}

bool hasKeyframes(const KeyframeMap& map, const QString& paramId) {
  const auto it = map.find(paramId);
  return it != map.end() && !it->second.empty();
}

void eraseKeyframesWithPrefix(KeyframeMap& map, const QString& prefix) {
  for (auto it = map.begin(); it != map.end();) {
    // The match is plain text, so the prefix needs its closing dot: "fx.1" would also match ids
    // beginning with "fx.10.".
    if (it->first.startsWith(prefix, Qt::CaseSensitive)) {
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}

void shiftKeyframes(KeyframeMap& map, qint64 delta) {
  if (delta == 0) return;
  for (auto& [id, track] : map) {
    for (Keyframe& key : track.keys) key.frame = detail::addSat(key.frame, delta);
  }
}

void rescaleKeyframes(KeyframeMap& map, qint64 oldLength, qint64 newLength) {
  if (oldLength < 2 || oldLength == newLength || newLength <= 0) return;
  // The last frame is length - 1: from 101 to 51 frames the factor is 0.5 and frame 100 becomes
  // 50. A new length of 1 gives factor 0, which puts every key on frame 0.
  const double factor = static_cast<double>(newLength - 1) / static_cast<double>(oldLength - 1);
  for (auto& [id, track] : map) {
    std::vector<Keyframe>& keys = track.keys;
    for (Keyframe& key : keys) key.frame = detail::roundToInt64(static_cast<double>(key.frame) * factor);
    // Of a run of keys that landed on one frame, the last one of the run survives.
    std::vector<Keyframe> kept;
    kept.reserve(keys.size());
    // The factor is never negative, so the order survives rounding and colliding keys are
    // neighbours. Frames 3 and 4 halved are 1.5 and 2, both land on 2, and the key from 4 stays.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i + 1 < keys.size() && keys[i].frame == keys[i + 1].frame) continue;
      kept.push_back(keys[i]);
    }
    keys.swap(kept);
  }
}

std::vector<qint64> keyframeFrames(const KeyframeMap& map) {
  std::vector<qint64> frames;
  for (const auto& [id, track] : map) {
    for (const Keyframe& key : track.keys) frames.push_back(key.frame);
  }
  std::sort(frames.begin(), frames.end());
  frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
  return frames;
}

KeyframeMap keyframesInRange(const KeyframeMap& map, qint64 from, qint64 to) {
  KeyframeMap result;
  for (const auto& [id, track] : map) {
    KeyframeTrack copied;
    for (const Keyframe& key : track.keys) {
      if (key.frame < from || key.frame > to) continue;
      Keyframe k = key;
      k.frame = key.frame - from;
      copied.keys.push_back(k);
    }
    if (!copied.empty()) result.emplace(id, std::move(copied));
  }
  return result;
}

void mergeKeyframes(KeyframeMap& target, const KeyframeMap& source, qint64 offset) {
  for (const auto& [id, track] : source) {
    // Skipped because target[id] below would otherwise create an empty track.
    if (track.empty()) continue;
    KeyframeTrack& into = target[id];
    for (const Keyframe& key : track.keys) {
      Keyframe k = key;
      k.frame = detail::addSat(key.frame, offset);
      into.set(k);
    }
  }
}

}  // namespace kd
