#pragma once

// The features that tempo matching compares two recordings by: a chromagram (how strongly each pitch
// class sounds, one row per 1024 samples), its log-compressed, centred, unit-length form, one chroma
// row per beat, smoothed chroma windows, pitch-class onset envelopes (one row per 256 samples) and a
// 10 ms energy envelope. Pitch classes count from C = 0 (MIDI note number mod 12).
//
// Pure functions of their inputs, any thread; samples are mono floats.

#include <array>
#include <vector>

#include "model/beat_analysis.h"

namespace kd {

using ChromaRow = std::array<double, 12>;
using OnsetRow = std::array<float, 12>;

// Hann-windowed 4096-point spectra every 1024 samples, magnitudes of 60 Hz .. 2 kHz summed per class;
// ceil(n / 1024) rows.
std::vector<ChromaRow> chromagram(const std::vector<float>& samples, int sampleRate);

// Rising log magnitudes of 100 Hz .. 4 kHz per class every 256 samples, minus a moving mean of
// ±0.2 s and divided by their overall root mean square; ceil(n / 256) rows.
std::vector<OnsetRow> pitchClassOnsets(const std::vector<float>& samples, int sampleRate);

// Each row log1p-compressed, centred and scaled to unit length (all zeros when it has no length).
std::vector<ChromaRow> normaliseChroma(const std::vector<ChromaRow>& rows);

// One normalised row per beat (beat times in seconds, ascending) summing the chromagram rows from the
// beat to the next one; the log-compressed sums are appended to raw.
std::vector<ChromaRow> beatChroma(const std::vector<ChromaRow>& rows, const std::vector<double>& beatTimes,
                                  int sampleRate, std::vector<ChromaRow>& raw);

// Unit-length sums of the rows c - 8·step .. c + 9·step - 1 for c = from, from + step, … below to.
std::vector<ChromaRow> windowedChroma(const std::vector<ChromaRow>& rows, int from, int to, int step);

// log10 of the mean square per 10 ms block (a shorter tail is dropped), mean removed.
std::vector<double> logEnergyEnvelope(const std::vector<float>& samples, int sampleRate);

// The beats of an analysis in seconds.
std::vector<double> beatSeconds(const BeatAnalysis& analysis);

// Elements start, start + 2, … of values: a half-time beat list.
std::vector<double> alternateBeats(const std::vector<double>& values, int start);

// Shifted dot product: class i of a against class (i + shift) mod 12 of b; shift in 0..11.
double shiftedDot(const ChromaRow& a, const ChromaRow& b, int shift);

}  // namespace kd
