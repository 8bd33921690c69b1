// Zoom pulses, beat effects following the music's tempo, and bar markers.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "render/effect_catalogue.h"
#include "smart/beat_effects.h"
#include "beat_fixture.h"

namespace kd {
namespace {

// Hands the clip's id back through the pointer, because the tests look the clip up again in the
// returned copy.
Sequence withClip(qint64 start, qint64 duration, QString* id) {
  Sequence s = test::beatProject(FrameRate{30, 1}).sequence;
  Clip clip = test::clipOf(QStringLiteral("v"), start, duration);
  *id = clip.id;
  s.videoTracks[0].clips.push_back(clip);
  return s;
}

// Key frames count from the clip's start, not from the timeline's. The parameter must have keys,
// as at() does not create an entry.
std::vector<std::pair<qint64, double>> keysOf(const Clip& clip, const char* param) {
  std::vector<std::pair<qint64, double>> out;
  for (const Keyframe& k : clip.keyframes.at(QString::fromLatin1(param)).keys) out.emplace_back(k.frame, k.value);
  return out;
}

TEST(BeatEffects, ZoomPulseKeys) {
  QString id;
  Sequence s = withClip(100, 60, &id);
  // This earlier key must be gone afterwards: the expected list has nothing at frame 3, so the
  // pulse replaces the keys of the parameter instead of adding to them.
  s.findClip(id)->keyframes[QStringLiteral("transform.scaleX")].setKey(3, 2.0);
  QString error;
  ASSERT_TRUE(ops::addZoomPulse(s, id, {115, 130, 145, 160}, 8, &error, 0.08));
  const Clip& clip = *s.findClip(id);
  // Each beat gives three keys: the resting size one frame before, the peak on the beat, and the
  // resting size again 8 frames later. Beat 115 in a clip starting at 100 gives 14, 15 and 23.
  // Beat 160 falls on the clip's end, which is outside, and gives none.
  const std::vector<std::pair<qint64, double>> expected = {{14, 1.0}, {15, 1.08}, {23, 1.0}, {29, 1.0}, {30, 1.08},
                                                           {38, 1.0}, {44, 1.0}, {45, 1.08}, {53, 1.0}};
  for (const char* param : {"transform.scaleX", "transform.scaleY"}) {
    const auto keys = keysOf(clip, param);
    ASSERT_EQ(keys.size(), expected.size()) << param;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].first, expected[i].first) << param << i;
      EXPECT_NEAR(keys[i].second, expected[i].second, 1e-12) << param << i;
    }
  }
  EXPECT_EQ(clip.keyframes.at(QStringLiteral("transform.scaleX")).keys[1].easing, Easing::EaseOut);
  EXPECT_EQ(clip.keyframes.at(QStringLiteral("transform.scaleX")).keys[0].easing, Easing::Linear);

  // Beats 5 apart pulse every second beat; a half-size clip pulses to 0.54; near the end two keys.
  s = withClip(100, 60, &id);
  s.findClip(id)->transform.scaleX = 0.5;
  // The pulse of beat 105 lasts until key 13, so beat 110, at 10, falls inside it and is passed
  // over; 120 is passed over in the same way after 115. Beat 159 peaks on the clip's last frame,
  // 59, and its return at 67 would lie outside, so it is left out.
  ASSERT_TRUE(ops::addZoomPulse(s, id, {105, 110, 115, 120, 159}, 8, nullptr, 0.08));
  const auto keys = keysOf(*s.findClip(id), "transform.scaleX");
  const std::vector<std::pair<qint64, double>> halves = {{4, 0.5}, {5, 0.54}, {13, 0.5}, {14, 0.5},
                                                         {15, 0.54}, {23, 0.5}, {58, 0.5}, {59, 0.54}};
  ASSERT_EQ(keys.size(), halves.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].first, halves[i].first) << i;
    EXPECT_NEAR(keys[i].second, halves[i].second, 1e-12) << i;
  }
}

TEST(BeatEffects, ZoomPulseRefusals) {
  QString id;
  Sequence s = withClip(100, 60, &id);
  s.audioTracks[0].clips.push_back(test::clipOf(QStringLiteral("a"), 0, 10));
  const QString sound = s.audioTracks[0].clips[0].id;
  const Sequence before = s;
  QString error;
  EXPECT_FALSE(ops::addZoomPulse(s, sound, {5}, 8, &error, 0.08));
  EXPECT_EQ(error, QStringLiteral("Select a video clip or title for the beat pulse."));
  // A beat exactly on the clip's first frame does not count as inside either; its resting key
  // would have to sit at frame -1.
  EXPECT_FALSE(ops::addZoomPulse(s, id, {100, 160, 200}, 8, &error, 0.08));
  EXPECT_EQ(error, QStringLiteral("No beats fall inside this clip."));
  s.videoTracks[0].locked = true;
  EXPECT_FALSE(ops::addZoomPulse(s, id, {120}, 8, &error, 0.08));
  EXPECT_EQ(error, QStringLiteral("Track V1 is locked."));
  // Unlocked again so that the comparison with the earlier copy shows only what the refused calls
  // might have changed.
  s.videoTracks[0].locked = false;
  EXPECT_TRUE(s == before);
}

std::vector<TimelineBeat> beatsFrom(double first, double spacing, int count) {
  std::vector<TimelineBeat> out;
  // The flag is set on the first beat and on every fourth one after it.
  for (int i = 0; i < count; ++i) out.push_back({first + spacing * i, i % 4 == 0});
  return out;
}

TEST(BeatEffects, TempoAndShiftFromTheBeats) {
  QString id;
  const Sequence s = withClip(0, 60, &id);
  const Clip& clip = *s.findClip(id);
  EffectInstance effect;
  effect.id = QStringLiteral("fx");
  const FrameRate rate{30, 1};
  struct Case {
    TempoShiftRanges ranges;
    double tempo;
    double shift;
  };
  // Beats every 15 frames (120 BPM) from 400 ms in.
  for (const Case& c : {Case{{true, 40, 200, -1000, 1000}, 120, -100}, Case{{true, 40, 100, -1000, 1000}, 60, 400},
                        Case{{true, 130, 200, -1000, 1000}, 0, 0}, Case{{true, 40, 200, 0, 1000}, 120, 400}}) {
    // At 120 BPM a beat lasts 500 ms, so a first beat at 400 ms equals a shift of -100. A maximum
    // of 100 halves the tempo to 60, where 400 fits a period of 1000 ms. With 130 to 200, 120 is
    // too low and its double 240 too high, so both results are 0. A shift range starting at 0
    // rules out -100 and leaves 400.
    const TempoAndShift got = beatEffectTempoAndShift(clip, effect, beatsFrom(12, 15, 8), rate, c.ranges);
    EXPECT_DOUBLE_EQ(got.tempo, c.tempo) << c.ranges.tempoMin << "-" << c.ranges.tempoMax;
    EXPECT_DOUBLE_EQ(got.shift, c.shift) << c.ranges.tempoMin << "-" << c.ranges.tempoMax;
  }
  // One beat inside the clip: the tempo comes from every beat.
  const TempoAndShift all = beatEffectTempoAndShift(clip, effect, {{30, false}, {90, false}, {110, false}, {130, false}}, rate,
                                                    {true, 40, 200, -1000, 1000});
  // The spacings are 60, 20 and 20 frames; at 30 fps, 20 frames make 90 BPM.
  EXPECT_DOUBLE_EQ(all.tempo, 90.0);  // median spacing 20 frames
  // A single beat has no spacing to measure, so the tempo is 0, which stands for no result.
  EXPECT_EQ(beatEffectTempoAndShift(clip, effect, {{30, false}}, rate, {true, 40, 200, -1000, 1000}).tempo, 0.0);
}

TEST(BeatEffects, BeatEffectsFollowTheMusic) {
  QString id;
  Sequence s = withClip(0, 60, &id);
  Clip& clip = *s.findClip(id);
  const QString beat = clip.addEffect(QStringLiteral("test.beat"), {{QStringLiteral("tempo"), 90.0}});
  const QString plain = clip.addEffect(QStringLiteral("test.plain"), {{QStringLiteral("amount"), 1.0}});
  clip.keyframes[QStringLiteral("fx.%1.tempo").arg(beat)].setKey(0, 100.0);
  clip.keyframes[QStringLiteral("fx.%1.shift").arg(beat)].setKey(0, 10.0);
  clip.keyframes[QStringLiteral("fx.%1.amount").arg(plain)].setKey(0, 1.0);
  // Stands in for the catalogue, so the test needs no registered effects. For other types it
  // returns the default ranges, and such effects are left alone.
  const auto ranges = [](const QString& type) {
    return type == QStringLiteral("test.beat") ? TempoShiftRanges{true, 40, 200, -1000, 1000} : TempoShiftRanges{};
  };
  // The unknown clip id is passed over without spoiling the rest, and the count covers just the
  // one effect that was fitted.
  EXPECT_EQ(ops::fitBeatEffectsToMusic(s, {id, QStringLiteral("missing")}, beatsFrom(12, 15, 8), ranges), 1);
  const Clip& fitted = *s.findClip(id);
  EXPECT_DOUBLE_EQ(fitted.findEffect(beat)->params.at(QStringLiteral("tempo")), 120.0);
  EXPECT_DOUBLE_EQ(fitted.findEffect(beat)->params.at(QStringLiteral("shift")), -100.0);
  // The old keys for tempo and shift must go along with the old values, while the plain effect
  // keeps its key.
  EXPECT_FALSE(fitted.keyframes.count(QStringLiteral("fx.%1.tempo").arg(beat)));
  EXPECT_FALSE(fitted.keyframes.count(QStringLiteral("fx.%1.shift").arg(beat)));
  EXPECT_TRUE(fitted.keyframes.count(QStringLiteral("fx.%1.amount").arg(plain)));
  s.videoTracks[0].locked = true;
  EXPECT_EQ(ops::fitBeatEffectsToMusic(s, {id}, beatsFrom(12, 15, 8), ranges), 0);
}

TEST(BeatEffects, RangesFromTheCatalogue) {
  const auto define = [](const QString& id, double tempoMin, double tempoMax, bool shift) {
    EffectDefinition definition;
    definition.id = id;
    definition.name = id;
    definition.parameters.push_back(numberParameter(QStringLiteral("tempo"), QStringLiteral("Tempo"), {}, tempoMin,
                                                    tempoMax, 120));
    if (shift)
      definition.parameters.push_back(
          numberParameter(QStringLiteral("shift"), QStringLiteral("Shift"), {}, -500, 500, 0));
    // Registers into the catalogue that tempoShiftRanges reads, so the definitions must be in
    // place before the lookups below.
    registerEffect(mutableEffectCatalogue(), std::move(definition));
  };
  define(QStringLiteral("test.beats"), 60, 180, true);
  define(QStringLiteral("test.tempoOnly"), 60, 180, false);
  define(QStringLiteral("test.broken"), 10, -1, true);
  const TempoShiftRanges found = tempoShiftRanges(QStringLiteral("test.beats"));
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.tempoMax, 180);
  EXPECT_EQ(found.shiftMin, -500);
  // An effect needs both parameters to qualify; a tempo without a shift is not enough.
  EXPECT_FALSE(tempoShiftRanges(QStringLiteral("test.tempoOnly")).found);
  EXPECT_FALSE(tempoShiftRanges(QStringLiteral("nope")).found);
  // A tempo max below 0 would halve the tempo forever: not a beat effect, answered at once.
  EXPECT_FALSE(tempoShiftRanges(QStringLiteral("test.broken")).found);
  QString id;
  const Sequence s = withClip(0, 60, &id);
  EffectInstance effect;
  QElapsedTimer timer;
  timer.start();
  // The ranges are passed by hand with found set to true, which goes around the catalogue's check.
  // The calculation has to give up on the impossible maximum by itself.
  EXPECT_EQ(beatEffectTempoAndShift(*s.findClip(id), effect, beatsFrom(12, 15, 8), FrameRate{30, 1},
                                    {true, 10, -1, -500, 500})
                .tempo,
            0.0);
  EXPECT_LT(timer.elapsed(), 1000);
}

TEST(BeatEffects, BarMarkers) {
  Sequence s = test::beatProject().sequence;
  Marker existing;
  existing.id = QStringLiteral("m");
  existing.frame = 60;
  existing.name = QStringLiteral("Mine");
  s.markers.push_back(existing);
  // Frame 60 already has a marker, so it is skipped and uses up no number: frame 120 becomes "Bar
  // 2". The new markers are sorted in around the old one, which keeps its name and colour.
  EXPECT_EQ(ops::addMarkersAt(s, {0, 60, 120, 180}, QStringLiteral("Bar")), 3);
  ASSERT_EQ(s.markers.size(), 4u);
  const std::vector<std::pair<qint64, QString>> expected = {
      {0, QStringLiteral("Bar 1")}, {60, QStringLiteral("Mine")}, {120, QStringLiteral("Bar 2")}, {180, QStringLiteral("Bar 3")}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(s.markers[i].frame, expected[i].first);
    EXPECT_EQ(s.markers[i].name, expected[i].second);
    EXPECT_EQ(s.markers[i].color, i == 1 ? QStringLiteral("#e0a33a") : QStringLiteral("#5fb87a"));
  }
  const Sequence before = s;
  // A second run finds a marker on every frame and changes nothing.
  EXPECT_EQ(ops::addMarkersAt(s, {0, 60, 120, 180}, QStringLiteral("Bar")), 0);
  EXPECT_TRUE(s == before);
}

}  // namespace
}  // namespace kd
