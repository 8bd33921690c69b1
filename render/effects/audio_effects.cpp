/*
 * Builds the audio rows of the catalogue as data: ids, texts, ranges and defaults, with no
 * processing. The rows written out here come first, then the definitions moved over from the voice
 * list. Parameter ids are the keys under which instances store their values, so renaming one makes
 * effectValuesAt fall back to the default, and narrowing a range clamps stored values when they
 * are read.
 */
#include "render/effects/audio_effects.h"

#include "audio/voice_effects.h"

namespace kd {

namespace {

// A keyframable number with display scale 1 and the given step.
EffectParameter audioParameter(const char* id, const char* label, const char* unit, double min, double max,
                               double defaultValue, double step) {
  // Eight arguments select the overload with an explicit step; the closing 1.0 is the display
  // scale, so values are shown as stored.
  return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(unit), min, max,
                         defaultValue, step, 1.0);
}

void appendRow(EffectCatalogue& rows, const char* id, const char* name, const char* description,
               std::vector<EffectParameter>&& parameters) {
  // The apply and lut callables stay empty, and the kind is set to Audio; either the missing apply
  // or the kind makes applyEffectClip pass over such a row.
  EffectDefinition d;
  d.id = QString::fromLatin1(id);
  d.name = QString::fromLatin1(name);
  d.category = QStringLiteral("Audio");
  d.description = QString::fromLatin1(description);
  d.kind = EffectDefinition::Audio;
  d.parameters = std::move(parameters);
  rows.push_back(std::move(d));
}

}  // namespace

EffectCatalogue audioEffectsCatalogue() {
  EffectCatalogue rows;
  appendRow(rows, "audio.gain", "Gain", "Boosts or cuts the level.",
            {audioParameter("gainDb", "Gain", "dB", -40, 24, 0, 0.5)});
  // The frequency ranges overlap (low reaches 500 Hz while mid starts at 200, mid reaches 6000
  // while high starts at 1500), and each value is clamped by itself, so nothing here keeps the
  // bands in ascending order.
  appendRow(rows, "audio.eq3", "3-Band EQ", "Low shelf, peaking mid and high shelf (RBJ biquads).",
            {audioParameter("lowDb", "Low", "dB", -18, 18, 0, 0.5),
             audioParameter("lowFreq", "Low freq", "Hz", 40, 500, 120, 1),
             audioParameter("midDb", "Mid", "dB", -18, 18, 0, 0.5),
             audioParameter("midFreq", "Mid freq", "Hz", 200, 6000, 1000, 10),
             audioParameter("midQ", "Mid Q", "", 0.3, 6, 0.9, 0.05),
             audioParameter("highDb", "High", "dB", -18, 18, 0, 0.5),
             audioParameter("highFreq", "High freq", "Hz", 1500, 16000, 6000, 50)});
  // The chain detects peaks, not RMS: the description says what it does.
  appendRow(rows, "audio.compressor", "Compressor", "Feed-forward peak compressor with makeup gain.",
            {audioParameter("threshold", "Threshold", "dB", -60, 0, -18, 0.5),
             audioParameter("ratio", "Ratio", ":1", 1, 20, 3, 0.1),
             audioParameter("attack", "Attack", "ms", 0.1, 200, 10, 0.1),
             audioParameter("release", "Release", "ms", 5, 2000, 120, 1),
             audioParameter("makeup", "Makeup", "dB", 0, 24, 0, 0.5)});
  appendRow(rows, "audio.limiter", "Limiter", "Look-ahead-free peak limiter that keeps the signal under the ceiling.",
            {audioParameter("ceiling", "Ceiling", "dB", -12, 0, -1, 0.1),
             audioParameter("release", "Release", "ms", 5, 1000, 80, 1)});
  // Strength uses the shorter overload, where the last argument is the display scale and the step
  // is 0.01: the stored default 0.75 is shown as 75 %.
  appendRow(rows, "audio.denoise", "Noise Reduction",
            "Learns steady background noise (hiss, hum, room tone, wind) and removes it while keeping voices.",
            {numberParameter(QStringLiteral("strength"), QStringLiteral("Strength"), QStringLiteral("%"), 0, 1, 0.75,
                             100),
             audioParameter("floor", "Max reduction", "dB", -40, 0, -20, 0.5)});
  // Reduction is a level in dB, so lower means quieter: as an amplitude ratio, the default -40 is
  // a factor of 0.01.
  appendRow(rows, "audio.noisegate", "Noise Gate",
            "Silences the signal while it stays below the threshold (reduces background noise between phrases).",
            {audioParameter("threshold", "Threshold", "dB", -80, -10, -45, 0.5),
             audioParameter("attack", "Attack", "ms", 0.5, 50, 2, 0.1),
             audioParameter("release", "Release", "ms", 10, 1000, 150, 1),
             audioParameter("reduction", "Reduction", "dB", -80, 0, -40, 0.5)});
  appendRow(rows, "audio.highpass", "High-Pass Filter", "Removes rumble below the cutoff.",
            {audioParameter("freq", "Cutoff", "Hz", 20, 1000, 80, 1)});
  for (EffectDefinition& voice : voiceAndNoiseEffectDefinitions()) {
    // Noise reduction is one of the rows above.
    if (voice.id == QLatin1String("audio.denoise")) continue;
    rows.push_back(std::move(voice));
  }
  return rows;
}

}  // namespace kd
