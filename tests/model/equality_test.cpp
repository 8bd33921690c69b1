/*
 * Checks equality of Clip, TextStyle and Sequence, mostly by copying a well-filled value, changing
 * one thing and expecting the copy to differ. richSequence() holds a richClip(), so the sequence
 * tests also reach down into clips. The rows of the change tables index straight into the filled
 * lists, so removing an element from a builder can break a row. Other cases fix what still counts
 * as equal: signed zeros, null and empty strings, equal frame rates, reordered settings and nearly
 * equal mask points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/sequence.h"
#include "model_test_util.h"

namespace kd {
namespace {

using test::makeClip;

// A clip that uses every part, so that a change to any field can be seen.
Clip richClip() {
  Clip c = makeClip("c", 10, 50, "L");
  c.mediaId = "m";
  // Two points, because the "ramp point" row changes the second one, from 2 to 2.0000001, to show
  // that speeds have no tolerance.
  c.speedRamp = {{0, 1}, {20, 2}};
  c.transform.rotation = 15;
  c.addEffect("blur", {{"radius", 3.0}});
  c.effects[0].strings["path"] = "/tmp/a.cube";
  c.addEffect("audio.gain", {{"db", -3.0}}, true);
  // The polygon has to come with a point of its own: MaskPointsCompareFuzzily writes to points[0]
  // without adding one.
  c.addMask(MaskShape::Polygon);
  c.cutout.points.push_back(CutoutPoint{});
  c.text.text = "Hello";
  c.element.id = "star";
  // Two keys, because the table changes the easing of keys[0] and the handles of keys[1].
  c.keyframes[param::Opacity].setKey(0, 0.5);
  c.keyframes[param::Opacity].setKey(9, 1.0, Easing::Bezier);
  return c;
}

TEST(ClipEquality, EveryFieldCounts) {
  const Clip base = richClip();
  // Without this check, an operator that always said "different" would pass the whole table below.
  EXPECT_EQ(base, Clip(base));

  // Each row names a change and makes it. The "empty track" row looks as if it did nothing, but
  // operator[] inserts an entry for "audio.pan", and that entry without keys must already count as
  // a difference. The case rows show that strings are compared with regard to case.
  const std::pair<const char*, std::function<void(Clip&)>> changes[] = {
      {"id", [](Clip& c) { c.id = "other"; }},
      {"kind", [](Clip& c) { c.kind = ClipKind::Text; }},
      {"linkId case", [](Clip& c) { c.linkId = "l"; }},
      {"start", [](Clip& c) { c.start += 1; }},
      {"sourceInUs", [](Clip& c) { c.sourceInUs = 1; }},
      {"ramp point", [](Clip& c) { c.speedRamp[1].speed = 2.0000001; }},
      {"slowMotion", [](Clip& c) { c.slowMotion = SlowMotion::Blend; }},
      {"flipV", [](Clip& c) { c.transform.flipV = true; }},
      {"fade", [](Clip& c) { c.audio.fadeOut = 3; }},
      {"effect param", [](Clip& c) { c.effects[0].params["radius"] = 3.5; }},
      {"effect extra param", [](Clip& c) { c.effects[0].params["z"] = 0; }},
      {"effect string", [](Clip& c) { c.effects[0].strings["path"] = "/tmp/A.cube"; }},
      {"effect timeAtStart", [](Clip& c) { c.effects[0].timeAtStart = 2; }},
      {"audio effect enabled", [](Clip& c) { c.audioEffects[0].enabled = false; }},
      {"effect order",
       [](Clip& c) {
         c.addEffect("glow", {});
         std::swap(c.effects[0], c.effects[1]);
       }},
      {"mask feather", [](Clip& c) { c.masks[0].feather = 0.1; }},
      {"cutout point", [](Clip& c) { c.cutout.points[0].keep = false; }},
      {"text colour case", [](Clip& c) { c.text.color = "#FFFFFF"; }},
      {"letterAnimOut", [](Clip& c) { c.text.letterAnimOut = true; }},
      {"element group", [](Clip& c) { c.element.group = "replay"; }},
      {"compound", [](Clip& c) { c.compound = "n"; }},
      {"key handles", [](Clip& c) { c.keyframes[param::Opacity].keys[1].handles.y2 = 0.9; }},
      {"key easing", [](Clip& c) { c.keyframes[param::Opacity].keys[0].easing = Easing::Hold; }},
      {"empty track", [](Clip& c) { c.keyframes["audio.pan"]; }},
      {"timeAtStart", [](Clip& c) { c.timeAtStart = 1; }},
      {"NaN", [](Clip& c) { c.volume = std::nan(""); }},
  };
  for (const auto& [what, change] : changes) {
    // A fresh copy for each row, so an earlier change cannot hide that a later one goes unnoticed.
    Clip changed = base;
    change(changed);
    EXPECT_FALSE(changed == base) << what;
  }

  // Numbers are compared by value, not by their bits: 0.0 and -0.0 differ in the sign bit and are
  // still equal.
  Clip signedZero = base;
  signedZero.volume = 0.0;
  Clip negativeZero = base;
  negativeZero.volume = -0.0;
  EXPECT_EQ(signedZero, negativeZero);
  Clip nullLink = base;
  nullLink.linkId = QString();
  Clip emptyLink = base;
  emptyLink.linkId = QStringLiteral("");
  EXPECT_EQ(nullLink, emptyLink);
}

TEST(ClipEquality, MaskPointsCompareFuzzily) {
  // The expected results fit a relative tolerance of 1e-12. A gap of 1e-11 passes at 100, where
  // 1e-10 is allowed, but fails at 0.5, where only 5e-13 is. Next to zero the limit is absolute:
  // 5e-13 passes and 2e-12 does not. NaN stays unequal even to NaN.
  struct Case {
    double a;
    double b;
    bool equal;
  } cases[] = {
      {100.0, 100.0 + 1e-11, true}, {0.5, 0.5 + 1e-11, false},           {0.0, 5e-13, true},
      {0.0, 2e-12, false},          {std::nan(""), std::nan(""), false},
  };
  for (const Case& k : cases) {
    Clip a = richClip();
    Clip b = a;
    a.masks[0].points[0].setX(k.a);
    b.masks[0].points[0].setX(k.b);
    EXPECT_EQ(a == b, k.equal) << k.a << " vs " << k.b;
  }
}

TEST(TextStyleEquality, ExactAndNaN) {
  TextStyle a;
  EXPECT_EQ(a, TextStyle());
  TextStyle b;
  b.text = "title";
  EXPECT_FALSE(a == b);
  b = a;
  b.shadowOpacity = std::nan("");
  // Comparing an object with itself rules out a shortcut that takes the same address for equality.
  EXPECT_FALSE(b == b);
  b = a;
  // The spacing of doubles just above 1 is about 2.2e-16, so this is a different number from 1.0,
  // though a tolerance of 1e-12 would accept it.
  b.letterAnimDuration = 1.0 + 1e-15;
  EXPECT_FALSE(a == b);
}

Sequence richSequence() {
  Sequence s;
  s.videoTracks.push_back(test::trackWith({richClip()}));
  s.audioTracks.push_back(test::trackWith({makeClip("a", 0, 10)}, TrackKind::Audio));
  Transition t;
  t.from = "c";
  t.params["align"] = 1;
  t.params["softness"] = 0.5;
  s.videoTracks[0].transitions.push_back(t);
  // Two markers, so that the "marker order" row has something to swap.
  s.markers = {Marker{"m1", 5, "one", "", "#e0a33a"}, Marker{"m2", 9, "two", "", "#e0a33a"}};
  SubtitleTrack st = SubtitleTrack::makeNew();
  SubtitleItem item;
  item.id = "s";
  item.end = 10;
  item.words = {0, 4};
  item.key = QStringList{"word"};
  st.items.push_back(item);
  s.subtitleTracks.push_back(st);
  // A sequence inside the sequence: the "nested" row changes the length of its clip from 10 to 11,
  // which only a comparison that goes down into compounds can see.
  Sequence nested;
  nested.id = "n";
  nested.videoTracks.push_back(test::trackWith({makeClip("inner", 0, 10)}));
  s.compounds.push_back(nested);
  return s;
}

TEST(SequenceEquality, DeepAndExact) {
  const Sequence base = richSequence();
  EXPECT_EQ(base, Sequence(base));

  Sequence rate = base;
  // 60/2 and the base rate are the same 30 frames per second, so the ratio counts and not the two
  // numbers. 30000/1001 is about 29.97 and differs.
  rate.frameRate = FrameRate{60, 2};
  EXPECT_EQ(rate, base);
  rate.frameRate = FrameRate{30000, 1001};
  EXPECT_FALSE(rate == base);

  // Settings set in another order are the same map.
  Sequence settings = base;
  Transition& t = settings.videoTracks[0].transitions[0];
  t.params.clear();
  t.params["softness"] = 0.5;
  t.params["align"] = 1;
  EXPECT_EQ(settings, base);

  const std::pair<const char*, std::function<void(Sequence&)>> changes[] = {
      {"marker order", [](Sequence& s) { std::swap(s.markers[0], s.markers[1]); }},
      {"track solo", [](Sequence& s) { s.audioTracks[0].solo = true; }},
      {"track pan", [](Sequence& s) { s.audioTracks[0].pan = -0.5; }},
      {"clip", [](Sequence& s) { s.videoTracks[0].clips[0].name = "x"; }},
      {"transition colour", [](Sequence& s) { s.videoTracks[0].transitions[0].color = "#000001"; }},
      {"own style unused", [](Sequence& s) { s.subtitleTracks[0].items[0].style.fontSize = 10; }},
      {"word time", [](Sequence& s) { s.subtitleTracks[0].items[0].words[1] = 5; }},
      {"key word", [](Sequence& s) { s.subtitleTracks[0].items[0].key << "more"; }},
      {"track style", [](Sequence& s) { s.subtitleTracks[0].style.glow = true; }},
      {"nested", [](Sequence& s) { s.compounds[0].videoTracks[0].clips[0].duration = 11; }},
      {"multicam", [](Sequence& s) { s.multicam = true; }},
      {"NaN", [](Sequence& s) { s.videoTracks[0].clips[0].transform.positionX = std::nan(""); }},
  };
  for (const auto& [what, change] : changes) {
    Sequence changed = base;
    change(changed);
    EXPECT_FALSE(changed == base) << what;
  }
  Sequence nan = base;
  nan.audioTracks[0].volume = std::nan("");
  // A copy of a sequence that holds a NaN is never equal to its source.
  EXPECT_FALSE(nan == Sequence(nan));
}

}  // namespace
}  // namespace kd
