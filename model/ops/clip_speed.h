#pragma once

// Changing how a clip plays its source: at a constant speed and direction, backwards or forwards along
// its speed curve, along a new speed curve, keeping the pitch of its sound or not, and how slow motion
// is shown. The clip keeps its source content, so a faster clip gets shorter, a slower one longer, and
// followRetimedClip brings its partners and the clips after it along. Model code on an edit's working
// copy, GUI thread; no locks.
//
//   2x:        V1 [a 0..100)[b 100..150)   ->   V1 [a 0..50)[b 50..100)
//   reverse:   [a] shows source s .. s+len forward   ->   the same stretch, last source frame first
//
// The three timing operations work on a copy and replace the sequence only at the end: on false the
// sequence is exactly as it was and *error (when given) holds the message. An edit that would change
// nothing is refused with "The clip already plays at that speed." or "The clip already has that
// speed curve.", so no undo step is pushed.

#include <QString>
#include <QStringList>
#include <vector>

#include "model/ops/speed_ramp_presets.h"
#include "model/project.h"
#include "model/sequence.h"

namespace kd {

// Whether the clip can change speed: not a title, it has a media id, and the look-up (when set) gives
// its source a length above 0, so still images cannot.
bool canChangeSpeed(const Clip& clip, const MediaLengthLookup& lookup);

// The short label painted on timeline clips: "Freeze", "Ramp" or the translated "Reverse Ramp",
// "Reverse", "0.5x", "Reverse 2x"; empty for a forward clip at 1x.
QString speedBadgeText(const Clip& clip);

// Translated "The clip already plays at that speed." and "The clip already has that speed curve.".
QString alreadyAtSpeedText();
QString sameSpeedCurveText();

}  // namespace kd

namespace kd::ops {

// Plays the clip at the constant speed (clamped to 0.1..16; the clip's own speed is kept exactly) in
// the direction; a speed ramp is removed. The new length covers the same source as before (as far as
// the media reaches), measured in exact frame lengths so that reversing, or a speed and back, keeps
// the clip's length.
// Messages: "The clip no longer exists.", "Titles and still images have no speed.", "A freeze frame
// has no speed; change its length instead.", "Invalid speed.", "Track %1 is locked.", the follow
// message, "The clip already plays at that speed.".
bool setClipSpeed(Sequence& seq, const QString& clipId, double speed, bool reverse,
                  const MediaLengthLookup& lookup, QString* error = nullptr);

// Turns the direction of a clip with a speed ramp: the same curve in timeline order now runs through
// the source the other way; its length stays. Messages: "The clip no longer exists.", "Track %1 is
// locked.", "The clip already plays that way." (same direction, or no ramp), the follow message.
bool setReverse(Sequence& seq, const QString& clipId, bool reverse, QString* error = nullptr);

// Gives the clip the speed curve of the shape (positions clamped to 0..1, speeds to 0.1..10; an empty
// shape plays the source at 1x without a ramp) over the same source, and speed 1.0; the direction
// stays. keepSpan (may be null): the source span to keep instead of the clip's present one, so that
// the steps of one drag all start from the same source. Messages: "The clip no longer exists.",
// "Titles and still images have no speed.", "A freeze frame has no speed.", "Track %1 is locked.", the
// follow message, "The clip already has that speed curve.".
bool applySpeedRamp(Sequence& seq, const QString& clipId, const std::vector<RampShapePoint>& shape,
                    const MediaLengthLookup& lookup, QString* error = nullptr,
                    const SourceSpan* keepSpan = nullptr);

// Set keep-pitch, or the slow-motion mode (0 repeat frames, 1 blend, 2 new frames; other numbers are
// clamped into that range), on the clips and their linked partners; clips on locked tracks are passed
// over. True when any clip changed.
bool setKeepPitch(Sequence& seq, const QStringList& clipIds, bool keepPitch);
bool setSlowMotionMode(Sequence& seq, const QStringList& clipIds, int mode);

}  // namespace kd::ops
