#pragma once

// Putting the beats into the picture: a zoom pulse on beat frames (scale keyframes), beat effects
// whose "tempo" and "shift" settings follow the music, and green numbered markers on the bars.
// Model code on an edit's working copy, except the pure tempo calculation.

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "model/sequence.h"
#include "smart/beat_times.h"

namespace kd {

// The ranges of a beat effect's "tempo" (BPM) and "shift" (ms) settings.
struct TempoShiftRanges {
  bool found = false;
  double tempoMin = 0.0;
  double tempoMax = 0.0;
  double shiftMin = 0.0;
  double shiftMax = 0.0;
};

// The catalogue effect's ranges when it has both a "tempo" and a "shift" setting with usable ranges
// (finite, tempo max above 0 and not below the min); not found otherwise.
TempoShiftRanges tempoShiftRanges(const QString& effectId);

struct TempoAndShift {
  double tempo = 0.0;
  double shift = 0.0;
};

// The tempo (the median beat spacing, halved or doubled into the range) and the shift that puts the
// effect's beat on the music's beat nearest the clip's start; {0, 0} when nothing fits.
TempoAndShift beatEffectTempoAndShift(const Clip& clip, const EffectInstance& effect,
                                      const std::vector<TimelineBeat>& beats, const FrameRate& rate,
                                      const TempoShiftRanges& ranges);

namespace ops {

// The clip pops (1 + amount) bigger on every beat frame inside it that comes after the previous
// pulse, easing back over pulseLength frames; replaces its scale keyframes. False with the reason.
bool addZoomPulse(Sequence& sequence, const QString& clipId, const std::vector<qint64>& beatFrames, qint64 pulseLength,
                  QString* error, double amount = 0.08);

// Sets tempo and shift of every beat effect of the clips (unlocked tracks) from the beats, removing
// their animation; the number of effect instances set.
int fitBeatEffectsToMusic(Sequence& sequence, const QStringList& clipIds, const std::vector<TimelineBeat>& beats,
                          const std::function<TempoShiftRanges(const QString&)>& ranges);

// A green marker "<label> n" on every frame that has none yet, numbered from 1; markers sorted by
// frame. The number added.
int addMarkersAt(Sequence& sequence, const std::vector<qint64>& frames, const QString& label);

}  // namespace ops
}  // namespace kd
