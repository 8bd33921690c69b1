#pragma once

// Music made at test time for beat detection and tempo matching: click tracks of a known tempo with a
// 55 Hz kick on every fourth beat (ffmpeg's aevalsrc), chord sequences in an order that never
// repeats with a period (sox), their mix, and sox-made variants (trimmed, sped up, transposed).
// Files are 22050 Hz mono WAV in the test's scratch folder, made once per process; an empty path on
// failure.

#include <QString>
#include <QStringList>

#include <vector>

namespace kd::test {

// Clicks every 60 / bpm seconds from 0.25 s on; the kick sounds on beats kickBeat, kickBeat + 4, ….
QString clickTrack(double bpm, double seconds, int kickBeat = 0);
// seconds / 2 two-second chords of C, Dm, Em, F, G and Am in a fixed non-periodic order, at levels
// that change from chord to chord, or all at one level.
QString chordSequence(double seconds, bool oneLevel = false);
// The chord sequence mixed with the 120 BPM click track.
QString chordsWithClicks(double seconds, bool oneLevel = false);
// sox source result effects…, e.g. {"trim", "2.5"} or {"speed", "1.0003"}.
QString soxVariant(const QString& source, const QString& name, const QStringList& effects);
// A lavfi source (e.g. "anoisesrc=color=white:seed=3", "anullsrc") as a file.
QString lavfiSound(const QString& name, const QString& source, double seconds);

// Runs sox with the arguments; true on exit code 0.
bool runSox(const QStringList& arguments);

}  // namespace kd::test
