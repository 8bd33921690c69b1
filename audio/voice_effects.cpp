// Voice changer presets and the voice and noise catalogue entries.

#include "audio/voice_effects.h"

#include "app/core/translation.h"

namespace kd {

QStringList voicePresets() {
  return {QStringLiteral("Chipmunk"), tr("Deep voice"),        QStringLiteral("Monster"),
          QStringLiteral("Robot"),    QStringLiteral("Radio"), QStringLiteral("Telephone"),
          QStringLiteral("Alien"),    QStringLiteral("Child"), QStringLiteral("Cave")};
}

EffectCatalogue voiceAndNoiseEffectDefinitions() {
  EffectCatalogue out;
  EffectDefinition voice;
  voice.id = QStringLiteral("audio.voice");
  voice.name = QStringLiteral("Voice Changer");
  voice.category = QStringLiteral("Audio");
  voice.description = QStringLiteral("Turns a voice into a chipmunk, a monster, a robot, an old radio, a phone call and more.");
  voice.kind = EffectDefinition::Audio;
  EffectParameter preset = choiceParameter(QStringLiteral("voice"), QStringLiteral("Voice"), voicePresets());
  voice.parameters = {preset, numberParameter(QStringLiteral("mix"), QStringLiteral("Strength"), QStringLiteral("%"),
                                              0, 1, 1, 100)};
  out.push_back(voice);
  EffectDefinition denoise;
  denoise.id = QStringLiteral("audio.denoise");
  denoise.name = QStringLiteral("Noise Reduction");
  denoise.category = QStringLiteral("Audio");
  denoise.description = QStringLiteral(
      "Learns steady background noise (hiss, hum, room tone, wind) and removes it while keeping voices.");
  denoise.kind = EffectDefinition::Audio;
  denoise.parameters = {
      numberParameter(QStringLiteral("strength"), QStringLiteral("Strength"), QStringLiteral("%"), 0, 1, 0.75, 100),
      numberParameter(QStringLiteral("floor"), QStringLiteral("Max reduction"), QStringLiteral("dB"), -40, 0, -20, 1,
                      0.5)};
  out.push_back(denoise);
  return out;
}

}  // namespace kd
