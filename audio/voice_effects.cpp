/*
 * Supplies the names, numbers and catalogue rows of the audio effects. Name lists and number
 * tables are tied by position alone: a choice is stored as an index, and the same index picks the
 * row of gains or the reverb space. The rows are put together from small helpers that convert the
 * texts and fill the fields common to audio effects, and each call for a catalogue builds a new
 * list.
 */
#include "audio/voice_effects.h"

#include "app/core/translation.h"

namespace kd {

// The position is the voice number that applyRecipe switches on, so reordering the names would
// give them other sounds. tr() runs once, on the first call, and its result is kept from then on.
const QStringList& voicePresets() {
  static const QStringList names{QStringLiteral("Chipmunk"), tr("Deep voice"),        QStringLiteral("Monster"),
                                 QStringLiteral("Robot"),    QStringLiteral("Radio"), QStringLiteral("Telephone"),
                                 QStringLiteral("Alien"),    QStringLiteral("Child"), QStringLiteral("Cave")};
  return names;
}

// Must stay in step with the rows of eqPresetGains(): entry 3, "Bass boost", belongs to row 3
// there.
const QStringList& eqPresets() {
  static const QStringList names{QStringLiteral("Flat"),    tr("Clear voice"),      QStringLiteral("Podcast"),
                                 tr("Bass boost"),          tr("Treble boost"),     QStringLiteral("Warm"),
                                 QStringLiteral("Bright"),  QStringLiteral("Loudness"), tr("Less rumble"),
                                 tr("Less harsh"),          QStringLiteral("Telephone")};
  return names;
}

// The voice recipes index the same spaces by number, 1 for Monster and 3 for Cave, so a change of
// order here and in reverbSpaces() alters those voices too.
const QStringList& reverbPresets() {
  static const QStringList names{tr("Small room"), QStringLiteral("Room"), QStringLiteral("Hall"),
                                 QStringLiteral("Cathedral"), QStringLiteral("Plate")};
  return names;
}

// One row per style, one column per band from low to high. Style 3 gives 6, 5, 4 and 2 dB at 31,
// 62, 125 and 250 Hz and leaves the rest alone. A row left out would compile and read as zeros,
// that is, as a flat style. Telephone's -24 dB goes further than the band sliders, which end at
// -12.
const std::array<std::array<double, kEqBandCount>, 11>& eqPresetGains() {
  static constexpr std::array<std::array<double, kEqBandCount>, 11> gains{{
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},                // Flat
      {-6, -4, -2, -1, 0, 1.5, 3.5, 4, 2, 0},        // Clear voice
      {-9, -5, -1, 0, 1, 2, 3, 2, 1, -1},            // Podcast
      {6, 5, 4, 2, 0, 0, 0, 0, 0, 0},                // Bass boost
      {0, 0, 0, 0, 0, 0, 2, 4, 5, 6},                // Treble boost
      {2, 3, 2, 1, 0, 0, -1, -2, -2, -3},            // Warm
      {-2, -1, 0, 0, 0, 1, 2, 3, 4, 4},              // Bright
      {5, 4, 2, 0, -1, -1, 0, 2, 4, 5},              // Loudness
      {-14, -9, -3, 0, 0, 0, 0, 0, 0, 0},            // Less rumble
      {0, 0, 0, 0, 0, -1, -3, -4.5, -2, 0},          // Less harsh
      {-24, -24, -12, 0, 3, 4, 2, -6, -24, -24},     // Telephone
  }};
  return gains;
}

// The columns are room, damping and width. Plate has nearly the room value of Hall but much less
// damping, 0.1 against 0.35.
const std::array<ReverbSpace, 5>& reverbSpaces() {
  static constexpr std::array<ReverbSpace, 5> spaces{{
      {0.55, 0.55, 0.6},  // Small room
      {0.72, 0.45, 0.8},  // Room
      {0.86, 0.35, 1.0},  // Hall
      {0.95, 0.2, 1.0},   // Cathedral
      {0.88, 0.1, 1.0},   // Plate
  }};
  return spaces;
}

EffectDefinition makeAudioEffectDefinition(const char* id, const char* name, const char* description,
                                           std::vector<EffectParameter> parameters) {
  EffectDefinition definition;
  definition.id = QString::fromLatin1(id);
  definition.name = QString::fromLatin1(name);
  definition.category = QStringLiteral("Audio");
  definition.description = QString::fromUtf8(description);
  definition.kind = EffectDefinition::Audio;
  definition.drawnByCompositor = false;
  definition.illustratedCard = false;
  // The list arrives by value and is moved in, so a caller that passes its own with std::move, as
  // the equalizer row does, saves a copy.
  definition.parameters = std::move(parameters);
  definition.origin = QStringLiteral("built-in");
  definition.hidden = false;
  return definition;
}

// defaultIndex counts from 0 and has to lie within choices; it is stored as given.
EffectParameter makeChoiceParameter(const QString& id, const QString& label, const QStringList& choices,
                                    int defaultIndex) {
  EffectParameter parameter = choiceParameter(id, label, choices);
  parameter.defaultValue = defaultIndex;
  return parameter;
}

EffectCatalogue voiceEffectsCatalogue() {
  // Shortens the rows below. Values are kept in their own range and only shown scaled: a mix of
  // 0.35 with displayScale 100 reads as 35 %, while the processor gets 0.35.
  const auto number = [](const char* id, const char* label, const char* unit, double min, double max,
                         double defaultValue, double step, double displayScale = 1.0) {
    return numberParameter(QString::fromLatin1(id), QString::fromLatin1(label), QString::fromLatin1(unit), min, max,
                           defaultValue, step, displayScale);
  };
  EffectCatalogue rows;
  rows.push_back(makeAudioEffectDefinition(
      "audio.voice", "Voice Changer",
      "Turns a voice into a chipmunk, a monster, a robot, an old radio, a phone call and more.",
      {makeChoiceParameter(QStringLiteral("voice"), QStringLiteral("Voice"), voicePresets(), 0),
       number("mix", "Strength", "%", 0, 1, 1, 0.01, 100)}));
  rows.push_back(makeAudioEffectDefinition("audio.pitch", "Pitch Shift",
                                           "Raises or lowers the pitch without changing the length.",
                                           {number("semitones", "Pitch", " semitones", -12, 12, 0, 0.5),
                                            number("mix", "Mix", "%", 0, 1, 1, 0.01, 100)}));
  // The parameters go in as style, then b0 to b9, then output, twelve in all.
  std::vector<EffectParameter> equalizer{
      makeChoiceParameter(QStringLiteral("style"), QStringLiteral("Style"), eqPresets(), 0)};
  // Needs one label per band, in the band order of eqPresetGains(); a missing one would be a null
  // pointer.
  static const char* const kBandLabels[kEqBandCount] = {"31 Hz", "62 Hz", "125 Hz", "250 Hz", "500 Hz",
                                                        "1 kHz", "2 kHz", "4 kHz",  "8 kHz",  "16 kHz"};
  for (int band = 0; band < kEqBandCount; ++band) {
    // The id is built from the band number, so b0 is the 31 Hz slider and b9 the 16 kHz one.
    equalizer.push_back(numberParameter(QStringLiteral("b%1").arg(band), QString::fromLatin1(kBandLabels[band]),
                                        QStringLiteral("dB"), -12, 12, 0, 0.5, 1.0));
  }
  equalizer.push_back(number("output", "Output", "dB", -12, 12, 0, 0.5));
  rows.push_back(makeAudioEffectDefinition(
      "audio.eq10", "Equalizer",
      "Ten bands with ready styles (clear voice, podcast, bass, warm...). The band sliders fine-tune the style.",
      std::move(equalizer)));
  // The default space, index 1, is "Room".
  rows.push_back(makeAudioEffectDefinition(
      "audio.reverb", "Reverb", "Puts the sound in a room, a hall or a cathedral.",
      {makeChoiceParameter(QStringLiteral("space"), QStringLiteral("Space"), reverbPresets(), 1),
       number("mix", "Amount", "%", 0, 1, 0.3, 0.01, 100), number("size", "Size", "%", 0.5, 1.2, 1, 0.01, 100)}));
  // Repeats end at 0.9 because a feedback of 1 or more would never die away.
  rows.push_back(makeAudioEffectDefinition(
      "audio.echo", "Echo", "Repeats the sound after a delay; ping-pong bounces it left and right.",
      {number("delay", "Delay", "ms", 40, 1500, 320, 5), number("feedback", "Repeats", "%", 0, 0.9, 0.35, 0.01, 100),
       number("mix", "Amount", "%", 0, 1, 0.35, 0.01, 100),
       makeChoiceParameter(QStringLiteral("mode"), QStringLiteral("Mode"),
                           {QStringLiteral("Normal"), QStringLiteral("Ping-pong")}, 0)}));
  return rows;
}

// Starts from its own copy of the five voice rows, so the row appended here, the sixth, does not
// show up in voiceEffectsCatalogue().
EffectCatalogue voiceAndNoiseEffectDefinitions() {
  EffectCatalogue rows = voiceEffectsCatalogue();
  rows.push_back(makeAudioEffectDefinition(
      "audio.denoise", "Noise Reduction",
      "Learns steady background noise (hiss, hum, room tone, wind) and removes it while keeping voices.",
      {numberParameter(QStringLiteral("strength"), QStringLiteral("Strength"), QStringLiteral("%"), 0, 1, 0.75, 100),
       numberParameter(QStringLiteral("floor"), QStringLiteral("Max reduction"), QStringLiteral("dB"), -40, 0, -20, 0.5,
                       1)}));
  return rows;
}

}  // namespace kd
