#pragma once

// One item on a track: a piece of media, a title, an effect (adjustment) clip, an animated element or
// a compound clip playing a nested sequence. A plain value copied whole with every edit; it refers to
// media and nested sequences by id only.
//
// Timeline positions are frames at the sequence's rate; source times are microseconds. The const
// evaluation members (animationFrame, effectFrame, paramValueAt, transformAt and the time mapping) keep
// no state, allocate nothing and may run on render threads on snapshots; the changing members run on
// the copy an edit works on. Nothing here reports errors.

#include <QPointF>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "model/clip_parts.h"
#include "model/effect_instance.h"
#include "model/frame_rate.h"
#include "model/keyframes.h"
#include "model/mask.h"
#include "model/speed_ramp.h"
#include "model/text_style.h"
#include "model/transform.h"

namespace kd {

enum class ClipKind : int { Media = 0, Text = 1, Adjustment = 2, Element = 3, Compound = 4 };

// What is shown between the file's frames when a clip plays slower than filmed.
enum class SlowMotion : int { Off = 0, Blend = 1, NewFrames = 2 };

// A stretch of a clip's source in microseconds.
struct SourceSpan {
  qint64 start = 0;
  qint64 length = 0;

  bool operator==(const SourceSpan&) const = default;
};

// Where a clip shows a source time: whether it plays it, and at which fractional timeline frame.
struct SourceFrame {
  bool shown = false;
  double frame = 0.0;
};

struct Clip {
  QString id;
  ClipKind kind = ClipKind::Media;
  QString mediaId;  // kind Media
  QString linkId;   // equal non-empty link ids: linked partners
  QString name;
  qint64 start = 0;       // timeline frame of the first frame
  qint64 duration = 0;    // timeline frames; > 0 on a track
  qint64 sourceInUs = 0;  // source time shown at start (a reversed clip plays backwards from it)
  double speed = 1.0;     // 0 = freeze frame, else 0.01..100
  bool reverse = false;
  std::vector<SpeedRampPoint> speedRamp;  // sorted by frame; empty = constant speed
  bool keepPitch = false;
  SlowMotion slowMotion = SlowMotion::Off;
  QString blendMode;  // blendModes() id; empty = normal
  bool enabled = true;
  Transform transform;
  double volume = 1.0;  // linear; keyframed as "audio.volume"
  ClipAudio audio;
  std::vector<EffectInstance> effects;
  std::vector<EffectInstance> audioEffects;
  std::vector<Mask> masks;
  CutoutSettings cutout;
  TextStyle text;       // kind Text
  ClipElement element;  // kind Element
  bool followsObject = false;
  QString compound;  // kind Compound: id of the nested sequence in the holding sequence's compounds
  int angle = 0;     // multicam: video track (camera angle) of the nested sequence shown
  KeyframeMap keyframes;
  qint64 animationRepeat = 0;  // > 0: the animation repeats with this period in frames
  qint64 timeAtStart = 0;      // phase of a repeating animation at the clip's start

  qint64 end() const { return start + duration; }

  // Every field equal: texts exactly, doubles by == (a NaN never equal), lists pairwise in order,
  // mask points with QPointF's fuzzy test. Allocates nothing.
  bool operator==(const Clip&) const = default;

  // --- Time mapping (local = frame - start; the speed is negated for a reversed clip) ---

  // Source microseconds shown at a timeline frame (freeze frame: always sourceInUs).
  qint64 sourceTimeAt(qint64 frame, const FrameRate& rate) const;
  // The same at a fractional position, not rounded.
  double sourceTimeAtExact(double position, const FrameRate& rate) const;
  double sourceTimeAtExact(const FrameRate& rate, double position) const {
    return sourceTimeAtExact(position, rate);
  }
  // Timeline position that shows a source time; meaningless for a freeze frame.
  double frameAtSourceTime(const FrameRate& rate, double sourceUs) const;
  // Signed source offset in microseconds of clip-local frames (ramp and speed applied).
  double sourceOffsetUs(const FrameRate& rate, double localFrames) const;
  // The source stretch the clip plays (a reversed clip's range ends at sourceInUs).
  SourceSpan sourceRange(const FrameRate& rate) const;
  // Moves the head by delta frames (negative extends it): source in-point (never below 0), animations,
  // start, duration and speed ramp follow. Callers limit delta; nothing is checked.
  void trimStartBy(qint64 delta, const FrameRate& rate);
  // Moves the ramp's points by -offset and drops surplus points outside 0..duration (duration must
  // already hold its new value).
  void shiftSpeedRamp(double offset);
  // Whether the clip (a media clip with a non-zero speed) plays the source time, and where: the exact
  // inverse of sourceTimeAtExact; the end is exclusive, a millionth of a frame before the start counts.
  SourceFrame frameShowingSource(qint64 sourceUs, const FrameRate& rate) const;
  // The longest the clip can last before its source of that length runs out; 2^61 - 1 when nothing
  // limits it (no length, a freeze frame, not a media clip).
  qint64 maxDurationForSource(qint64 sourceLengthUs, const FrameRate& rate) const;
  // Places the clip at a timeline time: it starts on the first frame at or after the time (a
  // forward clip's in-point then advances by the skipped time) and lasts as long as before.
  void placeAtTime(qint64 timeUs, const FrameRate& rate);

  // --- Animation ---

  // Timeline frame to animation frame (folded into [0, animationRepeat) when repeating and at or
  // after the start).
  double animationFrame(double frame) const;
  // Time an effect kernel receives for a timeline frame.
  double effectFrame(const EffectInstance& effect, double frame) const;
  // The parameter's value at a timeline frame, or the fallback when it is not animated.
  double paramValueAt(const QString& paramId, qint64 frame, double fallback) const;
  // The transform in effect at a timeline frame (opacity clamped to 0..1).
  Transform transformAt(double frame) const;
  // Removes the key under a timeline frame; drops the track when it is left empty.
  bool removeKeyframe(const QString& paramId, qint64 frame);
  // Moves the clip's whole path by (dx, dy) canvas units: its position and every key of
  // "transform.positionX" and "transform.positionY" (a clip that follows an object keeps following).
  void shiftPath(double dx, double dy);
  // First timeline frame at or after start whose animation frame is `keyFrame`.
  qint64 keyframeTimelineFrame(qint64 keyFrame) const;
  // The first frame now shows content delta frames later: keeps every animation on its content.
  void shiftAnimation(qint64 delta);
  // After a speed change of the clip's length.
  void rescaleAnimation(qint64 oldLength, qint64 newLength);
  // Frames the clip's animation needs (audio tracks and empty tracks left out; letter animations of
  // titles included).
  qint64 animationLength(const FrameRate& rate) const;
  // Sets the easing on every key; returns how many keys changed.
  int setEasingOfAll(Easing easing);
  // The easing shared by every segment, or nothing.
  std::optional<Easing> commonEasing() const;

  // --- Effects and masks ---

  // Instance with that id in effects, then audioEffects, or null.
  EffectInstance* findEffect(const QString& instanceId);
  const EffectInstance* findEffect(const QString& instanceId) const;
  // The first video effect of that catalogue id, or null; audio effects are not searched.
  EffectInstance* findEffectOfType(const QString& type);
  const EffectInstance* findEffectOfType(const QString& type) const;
  // Drops the position, scale and rotation keyframes and sets rotation and anchor to 0; position,
  // scale, opacity (with its keys) and flips stay, for the caller to set.
  void resetPlacement();
  // Appends a new enabled instance (new id) to audioEffects when `audio`, else to effects; its id.
  QString addEffect(const QString& type, const std::map<QString, double>& params, bool audio = false);
  // Removes every instance with that id and its "fx.<id>." tracks.
  bool removeEffect(const QString& instanceId);
  // Moves the instance within its own list to the clamped index; true when the order changed.
  bool moveEffect(const QString& instanceId, int index);
  // Samples the mixer reads ahead for this clip's audio chain: 1024 per enabled "audio.denoise".
  int audioLookahead() const;
  // Appends a new mask "Mask N"; polygon and freehand masks get the points (or a default square).
  QString addMask(MaskShape shape, const std::vector<QPointF>& points = {});
  // Removes every mask with that id and its "mask.<id>." tracks.
  bool removeMask(const QString& maskId);
};

}  // namespace kd
