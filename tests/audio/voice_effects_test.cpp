/*
 * Pins down the built-in voice effects as the rest of the program sees them: the catalogue rows,
 * the preset lists and tables, the reading of a choice value and the processor factory. The
 * catalogue is compared field by field with a table written out here, so a change to a parameter
 * has to be made in both places. The preset lists are checked for their content and again as the
 * choices of the catalogue's parameters, which ties the two together.
 */
#include <gtest/gtest.h>

#include "audio/audio_processor.h"
#include "audio/voice_effects.h"
#include "render/effect_values.h"

namespace kd {
namespace {

// One expected parameter in plain types, so the table below can be written as nested braces. A
// displayScale of 100 goes with percentages: a stored 0.35 is shown as 35. Kind 2 marks the
// parameters picked from a list.
struct Param {
  const char* id;
  const char* label;
  const char* unit;
  double min, max, defaultValue, step, displayScale;
  int kind;
};

TEST(VoiceEffects, FiveRowsInOrderWithTheirParameters) {
  const EffectCatalogue rows = voiceEffectsCatalogue();
  // Stops the test on a wrong count, because the loops below index the rows without checking.
  ASSERT_EQ(rows.size(), 5u);
  const QStringList ids{"audio.voice", "audio.pitch", "audio.eq10", "audio.reverb", "audio.echo"};
  const QStringList names{"Voice Changer", "Pitch Shift", "Equalizer", "Reverb", "Echo"};
  for (int i = 0; i < 5; ++i) {
    const EffectDefinition& row = rows[size_t(i)];
    EXPECT_EQ(row.id, ids[i]);
    EXPECT_EQ(row.name, names[i]);
    EXPECT_EQ(row.category, QStringLiteral("Audio"));
    EXPECT_EQ(row.kind, EffectDefinition::Audio);
    EXPECT_FALSE(row.drawnByCompositor);
    EXPECT_FALSE(row.illustratedCard);
    EXPECT_FALSE(row.apply);
    EXPECT_FALSE(row.lut);
    EXPECT_EQ(row.origin, QStringLiteral("built-in"));
    EXPECT_FALSE(row.hidden);
    EXPECT_FALSE(row.description.isEmpty());
  }
  // One inner list for each catalogue row, in the same order. For a choice the range is that of
  // its index, so the maximum is the list's length minus one: nine voices give 0 to 8. A new
  // preset therefore moves the maximum too. The default space, 1, is "Room".
  const std::vector<std::vector<Param>> expected{
      {{"voice", "Voice", "", 0, 8, 0, 1, 1, 2}, {"mix", "Strength", "%", 0, 1, 1, 0.01, 100, 0}},
      {{"semitones", "Pitch", " semitones", -12, 12, 0, 0.5, 1, 0}, {"mix", "Mix", "%", 0, 1, 1, 0.01, 100, 0}},
      {{"style", "Style", "", 0, 10, 0, 1, 1, 2},
       {"b0", "31 Hz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b1", "62 Hz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b2", "125 Hz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b3", "250 Hz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b4", "500 Hz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b5", "1 kHz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b6", "2 kHz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b7", "4 kHz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b8", "8 kHz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"b9", "16 kHz", "dB", -12, 12, 0, 0.5, 1, 0},
       {"output", "Output", "dB", -12, 12, 0, 0.5, 1, 0}},
      {{"space", "Space", "", 0, 4, 1, 1, 1, 2},
       {"mix", "Amount", "%", 0, 1, 0.3, 0.01, 100, 0},
       {"size", "Size", "%", 0.5, 1.2, 1, 0.01, 100, 0}},
      {{"delay", "Delay", "ms", 40, 1500, 320, 5, 1, 0},
       {"feedback", "Repeats", "%", 0, 0.9, 0.35, 0.01, 100, 0},
       {"mix", "Amount", "%", 0, 1, 0.35, 0.01, 100, 0},
       {"mode", "Mode", "", 0, 1, 0, 1, 1, 2}}};
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].parameters.size(), expected[r].size()) << r;
    for (size_t p = 0; p < expected[r].size(); ++p) {
      const EffectParameter& got = rows[r].parameters[p];
      const Param& want = expected[r][p];
      SCOPED_TRACE(want.id);
      EXPECT_EQ(got.id, QLatin1String(want.id));
      EXPECT_EQ(got.label, QLatin1String(want.label));
      EXPECT_EQ(got.unit, QLatin1String(want.unit));
      // Compared exactly, without a tolerance, so the catalogue has to hold the same literals as
      // the table.
      EXPECT_EQ(got.min, want.min);
      EXPECT_EQ(got.max, want.max);
      EXPECT_EQ(got.defaultValue, want.defaultValue);
      EXPECT_EQ(got.step, want.step);
      EXPECT_EQ(got.displayScale, want.displayScale);
      EXPECT_EQ(got.kind, want.kind);
      // Only plain numbers can be keyframed; a choice has no values in between.
      EXPECT_EQ(got.keyframable, want.kind == EffectParameter::Number);
    }
  }
  EXPECT_EQ(rows[0].parameters[0].choices, voicePresets());
  EXPECT_EQ(rows[2].parameters[0].choices, eqPresets());
  EXPECT_EQ(rows[3].parameters[0].choices, reverbPresets());
  EXPECT_EQ(rows[4].parameters[3].choices, (QStringList{"Normal", "Ping-pong"}));
}

TEST(VoiceEffects, PresetListsAndTables) {
  // The order counts as much as the names: a voice parameter holds an index, so 2 means Monster,
  // and reordering the list would change what a stored value selects.
  EXPECT_EQ(voicePresets(), (QStringList{"Chipmunk", "Deep voice", "Monster", "Robot", "Radio", "Telephone", "Alien",
                                         "Child", "Cave"}));
  EXPECT_EQ(eqPresets(), (QStringList{"Flat", "Clear voice", "Podcast", "Bass boost", "Treble boost", "Warm", "Bright",
                                      "Loudness", "Less rumble", "Less harsh", "Telephone"}));
  EXPECT_EQ(reverbPresets(), (QStringList{"Small room", "Room", "Hall", "Cathedral", "Plate"}));
  // Both calls have to return a reference to the same list, not a new one each time.
  EXPECT_EQ(&voicePresets(), &voicePresets());
  // Spot checks by index. Row 10 is the last style, and its first gain of -24 lies below the -12
  // that the band parameters allow, so preset gains are not bound to that range.
  EXPECT_EQ(eqPresetGains()[10][0], -24);
  EXPECT_EQ(eqPresetGains()[9][7], -4.5);
  EXPECT_EQ(reverbSpaces()[3].room, 0.95);
  EXPECT_EQ(reverbSpaces()[4].damping, 0.1);
}

// The value is rounded first and then held within 0 to count - 1: 9.6 becomes 10 and then 8, and
// 2.5 goes up to 3. NAN gives 0; it needs its own handling, since converting it to int is
// undefined.
TEST(VoiceEffects, ChoiceIndexRoundsAndClamps) {
  struct Case {
    double value;
    int expected;
  };
  for (const Case c : {Case{9.6, 8}, Case{-1, 0}, Case{2.5, 3}, Case{2.49, 2}, Case{NAN, 0}}) {
    EffectValues values;
    values.numbers[QStringLiteral("voice")] = c.value;
    EXPECT_EQ(choiceIndex(values, QStringLiteral("voice"), 9), c.expected) << c.value;
  }
  // A parameter that was never set also reads as the first choice.
  EXPECT_EQ(choiceIndex(EffectValues{}, QStringLiteral("voice"), 9), 0);
}

TEST(VoiceEffects, FactoryMakesExactlyTheFive) {
  for (const char* id : {"audio.voice", "audio.pitch", "audio.eq10", "audio.reverb", "audio.echo"}) {
    EXPECT_TRUE(isAudioProcessorEffect(QLatin1String(id))) << id;
    EXPECT_NE(makeAudioProcessor(QLatin1String(id)), nullptr) << id;
  }
  for (const char* id : {"audio.gain", "audio.denoise", "", "audio.Voice"}) {
    EXPECT_FALSE(isAudioProcessorEffect(QLatin1String(id))) << id;
    EXPECT_EQ(makeAudioProcessor(QLatin1String(id)), nullptr) << id;
  }
}

}  // namespace
}  // namespace kd
