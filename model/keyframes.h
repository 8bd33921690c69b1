#pragma once

// Keys of animated parameters. Frames here are animation frames of a clip (see Clip::animationFrame).
// Plain values; evaluation (valueAt, evaluateAnimatedValue) allocates nothing and is safe on any
// thread on an immutable copy. Nothing here reports errors.

#include <QString>
#include <map>
#include <vector>

#include "model/easing.h"

namespace kd {

struct Keyframe {
  qint64 frame = 0;
  double value = 0.0;
  // Easing of the segment from this key to the next; the last key's easing has no effect.
  Easing easing = Easing::Linear;
  // Used only when easing is Bezier, but kept whatever the easing is.
  CubicBezier handles;

  bool operator==(const Keyframe&) const = default;
};

// The keys of one parameter. Invariants kept by every member: ascending frames, no two keys on one
// frame. An empty track means the parameter is not animated.
struct KeyframeTrack {
  std::vector<Keyframe> keys;

  bool empty() const { return keys.empty(); }
  std::size_t size() const { return keys.size(); }
  std::vector<Keyframe>::const_iterator begin() const { return keys.begin(); }
  std::vector<Keyframe>::const_iterator end() const { return keys.end(); }
  std::vector<Keyframe>::iterator begin() { return keys.begin(); }
  std::vector<Keyframe>::iterator end() { return keys.end(); }
  const Keyframe& front() const { return keys.front(); }
  const Keyframe& back() const { return keys.back(); }

  // Value at a fractional frame: first value before the first key, last value after the last, else
  // eased between the neighbouring keys (binary search). 0 for an empty track.
  double valueAt(double frame) const;

  // Key at exactly that frame, or null (linear scan: for edits).
  Keyframe* find(qint64 frame);
  const Keyframe* find(qint64 frame) const;
  // Inserts in frame order; a key on the same frame is replaced whole (handles included).
  void set(const Keyframe& key);
  // A key on that frame gets value and easing and keeps its handles; else a new key with the
  // default handles is inserted.
  void setKey(qint64 frame, double value, Easing easing = Easing::Linear);
  void setKey(qint64 frame, Easing easing, double value) { setKey(frame, value, easing); }
  // False when a key already lies on `to` or none lies on `from`; true (no change) when from == to.
  bool moveKey(qint64 from, qint64 to);
  // True when a key was removed.
  bool removeAt(qint64 frame);

  bool operator==(const KeyframeTrack&) const = default;
};

// Tracks by parameter id, ordered as QString compares (case-sensitive, by UTF-16 code unit).
using KeyframeMap = std::map<QString, KeyframeTrack>;

// Parameter ids of the clip's own animated values. Kept as QString constants so that looking them up
// in a KeyframeMap allocates nothing. Effect tracks are "fx.<instance id>.<param>", mask tracks
// "mask.<mask id>.<field>".
namespace param {
inline const QString PositionX = QStringLiteral("transform.positionX");
inline const QString PositionY = QStringLiteral("transform.positionY");
inline const QString ScaleX = QStringLiteral("transform.scaleX");
inline const QString ScaleY = QStringLiteral("transform.scaleY");
inline const QString Rotation = QStringLiteral("transform.rotation");
inline const QString Opacity = QStringLiteral("transform.opacity");
inline const QString AudioVolume = QStringLiteral("audio.volume");
inline const QString AudioPan = QStringLiteral("audio.pan");
inline const QString TextReveal = QStringLiteral("text.reveal");
inline const QString TextFontSize = QStringLiteral("text.fontSize");
}  // namespace param

// "fx.<instanceId>.<paramId>" and "mask.<maskId>.<field>" (these allocate; build them once per clip).
QString effectParamId(const QString& instanceId, const QString& paramId);
QString maskParamId(const QString& maskId, const QString& field);

// Value of the track `paramId` at a frame, or the fallback when it is absent or empty. Logarithmic
// in tracks and keys; allocates nothing.
double evaluateAnimatedValue(const KeyframeMap& map, const QString& paramId, double fallback, double frame);
// True when a non-empty track with exactly that id exists.
bool hasKeyframes(const KeyframeMap& map, const QString& paramId);
// Removes every track whose id starts with the prefix (case-sensitive).
void eraseKeyframesWithPrefix(KeyframeMap& map, const QString& prefix);
// Adds delta to every key's frame (frames may become negative).
void shiftKeyframes(KeyframeMap& map, qint64 delta);
// Maps frame 0 to 0 and oldLength - 1 to newLength - 1 (llround); of keys that then share a frame the
// one that was last survives. Nothing for oldLength < 2, equal lengths or newLength <= 0.
void rescaleKeyframes(KeyframeMap& map, qint64 oldLength, qint64 newLength);
// Frames of all keys of all tracks, ascending, each once.
std::vector<qint64> keyframeFrames(const KeyframeMap& map);
// Copies of the keys with from <= frame <= to, re-timed to frame - from; tracks without such keys
// are left out.
KeyframeMap keyframesInRange(const KeyframeMap& map, qint64 from, qint64 to);
// Puts a copy of every source key at frame + offset into the target's track of the same id
// (replacing a key there; tracks are created as needed).
void mergeKeyframes(KeyframeMap& target, const KeyframeMap& source, qint64 offset);

}  // namespace kd
