#pragma once

// Edits of the keys of one curve of a clip, behind the keyframe curve editor and the inspector's
// parameter rows, and the table of easing choices the curve editor offers. They change a clip in the
// sequence copy of one edit, on the GUI thread; the caller makes one undo step of each call.
//
// A curve is a list of parameter ids edited together (the editor's "Scale" curve holds
// "transform.scaleX" and "transform.scaleY"). The first id leads: bounds, existence tests and
// returned frames come from its track alone, while changes go to every track of the curve. The
// tracks resolve all or nothing: each id must name a track with at least one key, else the curve has
// none and every edit changes nothing and reports failure. Key frames are clip-local; frames and
// values are taken as given (no snapping, no clamping to a parameter's range).
//
//   moveKeyframes({10, 11}, +30) on keys 0 10 11 20 of a 30-frame clip:  0 18 19 20  (offset 8)
//
// No messages: every refusal is found before anything is written, so a refused call leaves the clip
// exactly as it was.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "model/clip.h"

namespace kd {

// One row of the easing choices.
struct EasingPreset {
  QString id;     // this table's own id, e.g. "snappy" (not easingId)
  QString label;  // translated when the table was built
  Easing easing = Easing::Linear;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool hasHandles = false;  // the row brings its own custom-curve handles (x1..y2); else all 0

  // The handles argument of the easing edits: present exactly when the row has handles.
  std::optional<CubicBezier> handles() const {
    if (!hasHandles) return std::nullopt;
    return CubicBezier{x1, y1, x2, y2};
  }
};

// Linear, Ease in, Ease out, Smooth, Snappy, Anticipate, Overshoot, Bounce, Hold. Built once on first
// use (labels translated then) and shared; safe to call from any thread.
const std::vector<EasingPreset>& easingNames();

// The lead track, or null when the list is empty or the clip has no keys for the first id.
const KeyframeTrack* keyframeTrack(const Clip& clip, const QStringList& ids);
// The curve's tracks in id order (a repeated id counts once), or empty when any id has no keys.
std::vector<KeyframeTrack*> curveTracks(Clip& clip, const QStringList& ids);

// Adds a key at the frame (0 <= frame < duration) to every track of the curve, each at its current
// value there, taking the easing and handles of the key before it (linear with the default handles
// when none is). False when the lead track already has a key there.
bool addKeyframe(Clip& clip, const QStringList& ids, qint64 frame);
// Removes the keys at the frame from every track of the curve and drops the tracks left empty.
bool removeKeyframeAt(Clip& clip, const QStringList& ids, qint64 frame);
// removeKeyframeAt for each frame in order; how many of them removed something.
int removeKeyframes(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames);

// Moves the key at `frame` toward `wantedFrame`, kept strictly between its lead-track neighbours
// (and within 0..duration - 1 at the ends), and gives it `value` on every track. The frame where it
// now lies, or nothing when the lead track has no key at `frame`.
std::optional<qint64> setKeyframeValue(Clip& clip, const QStringList& ids, qint64 frame, qint64 wantedFrame,
                                       double value);
// Moves the keys at the selected frames by as much of frameOffset as keeps them from touching an
// unselected lead-track neighbour, frame 0 and the clip's last frame, and adds valueOffset to their
// values (also when the frame offset comes out 0). The offset applied, or nothing when no lead-track
// key is selected.
std::optional<qint64> moveKeyframes(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames,
                                    qint64 frameOffset, double valueOffset);

// Sets the easing of every key of the curve, or only of the keys at `frame` when onlyThisKey. For the
// custom curve the handles are the given ones, or those imitating the key's current easing, clamped;
// other easings keep each key's handles. True when some key changed.
bool setKeyframeEasing(Clip& clip, const QStringList& ids, qint64 frame, bool onlyThisKey, Easing easing,
                       std::optional<CubicBezier> handles = std::nullopt);
// The same for the keys at each listed frame.
bool setEasingOfKeys(Clip& clip, const QStringList& ids, const std::vector<qint64>& frames, Easing easing,
                     std::optional<CubicBezier> handles = std::nullopt);
// Gives the keys at the frame the custom curve with these handles (clamped). True when some changed.
bool setKeyframeHandles(Clip& clip, const QStringList& ids, qint64 frame, const CubicBezier& handles);

// Writes a key of one parameter at a timeline frame: the frame becomes the animation frame there
// (folded into the repeat period when the clip repeats), truncated toward zero and not clamped to the
// clip. A key already there gets value and easing and keeps its handles; the track is created when
// missing.
void setKeyframe(Clip& clip, const QString& paramId, qint64 timelineFrame, Easing easing, double value);

}  // namespace kd
