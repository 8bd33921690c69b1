#pragma once

// Recognises two recordings that are one: the same sound, possibly starting at another moment and
// playing at a slightly different constant speed (two recorders drifting apart). The offset and
// the speed ratio come from the waveforms themselves, sample-exact, so tempo matching can skip its
// chord analysis.
//
// Pure function of its inputs, any thread; mono samples at one rate (22050 in practice).

#include <optional>
#include <vector>

#include "audio/tempo_match_types.h"

namespace kd {

// Present with sameRecording set, semitones 0, alike 1 and one pair a second over the overlap when
// the two are one recording; absent otherwise (there is no failure message).
std::optional<TempoMatchResult> detectSameRecording(const std::vector<float>& first,
                                                    const std::vector<float>& second, int sampleRate);

}  // namespace kd
