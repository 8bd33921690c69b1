#pragma once

// The generators of the synthesised library sounds, one per sound id unless it takes arguments. Each
// adds its sound into a zeroed buffer whose length the catalogue fixes; those without noise ignore the
// state. The fades and the normalisation come afterwards (soundSamples).

#include <vector>

#include "ui/library/sounds/sound_synthesis.h"

namespace kd {

// Moving noise and sweeps (synth_sweeps.cpp).
void synthSweep(SynthBuffer& buffer, uint32_t& state, bool falling);  // "riser", "downer"
void synthRevCymbal(SynthBuffer& buffer, uint32_t& state);
void synthDeepWhoosh(SynthBuffer& buffer, uint32_t& state);
void synthSoftSwipe(SynthBuffer& buffer, uint32_t& state);
void synthZip(SynthBuffer& buffer, uint32_t& state);
void synthRewind(SynthBuffer& buffer, uint32_t& state);
void synthScratch(SynthBuffer& buffer, uint32_t& state);
void synthTapeStop(SynthBuffer& buffer, uint32_t& state);

// Hits, clicks and chimes (synth_hits.cpp).
void synthBoom(SynthBuffer& buffer, uint32_t& state, bool ring);  // "boom", "impact"
void synthThud(SynthBuffer& buffer, uint32_t& state);
void synthBassDrop(SynthBuffer& buffer, uint32_t& state);
void synthClick(SynthBuffer& buffer, uint32_t& state);
void synthToggle(SynthBuffer& buffer, uint32_t& state);
void synthPop(SynthBuffer& buffer, uint32_t& state);
void synthBonk(SynthBuffer& buffer, uint32_t& state);
void synthBell(SynthBuffer& buffer, double frequency, double gain);  // from frame 0 to the end
void synthNotify(SynthBuffer& buffer, uint32_t& state);
void synthGem(SynthBuffer& buffer, uint32_t& state);
void synthSuccess(SynthBuffer& buffer, uint32_t& state);
void synthWarning(SynthBuffer& buffer, uint32_t& state);
void synthSlideWhistle(SynthBuffer& buffer, uint32_t& state);

// Game tones, horns and stingers (synth_game_tones.cpp, synth_stingers.cpp).
void synthCoin(SynthBuffer& buffer, uint32_t& state);
void synthLevelUp(SynthBuffer& buffer, uint32_t& state);
void synthLaser(SynthBuffer& buffer, uint32_t& state);
void synthPowerUp(SynthBuffer& buffer, uint32_t& state);
void synthError(SynthBuffer& buffer, uint32_t& state);
void synthGlitch(SynthBuffer& buffer, uint32_t& state);
void synthJump(SynthBuffer& buffer, uint32_t& state);
void synthExplosion8bit(SynthBuffer& buffer, uint32_t& state);
void synthGameOver(SynthBuffer& buffer, uint32_t& state);
void synthAirHorn(SynthBuffer& buffer, uint32_t& state);
// Adds one brass chord of the note frequencies (Hz) between start and end (seconds).
void synthBrassChord(SynthBuffer& buffer, const std::vector<double>& notes, double start, double end);
void synthTada(SynthBuffer& buffer, uint32_t& state);
void synthFail(SynthBuffer& buffer, uint32_t& state);
void synthStingSuspense(SynthBuffer& buffer, uint32_t& state);
void synthStingSuccess(SynthBuffer& buffer, uint32_t& state);
void synthStingSad(SynthBuffer& buffer, uint32_t& state);
void synthEpicHit(SynthBuffer& buffer, uint32_t& state);

}  // namespace kd
