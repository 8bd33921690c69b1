#include <gtest/gtest.h>

#include "model/ops/slip.h"
#include "model/ops/trim.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::lengths;
using test::makeSequence;
using test::seconds;
using test::spans;

// trimClips on the sequence, checking that clampTrimDelta promised the same amount, that the
// invariants hold afterwards and that an answer of 0 left the sequence as it was.
qint64 trim(Sequence& s, const QString& id, bool atEnd, qint64 delta, const MediaLengthLookup& lookup,
            bool withLinked = true) {
  const Sequence before = s;
  const qint64 clamped = ops::clampTrimDelta(s, id, atEnd, delta, lookup, withLinked);
  const qint64 applied = ops::trimClips(s, id, atEnd, delta, lookup, withLinked);
  EXPECT_EQ(clamped, applied);
  EXPECT_EQ(test::problems(s), "");
  if (applied == 0) {
    EXPECT_TRUE(s == before);
  }
  return applied;
}

qint64 slip(Sequence& s, const QString& id, qint64 delta, const MediaLengthLookup& lookup) {
  const Sequence before = s;
  const qint64 applied = ops::slipClips(s, id, delta, lookup);
  EXPECT_EQ(test::problems(s), "");
  if (applied == 0) {
    EXPECT_TRUE(s == before);
  }
  return applied;
}

constexpr bool kStart = false;
constexpr bool kEnd = true;

TEST(Trim, NeighboursFrameZeroAndTheOneFrameMinimum) {
  struct Case {
    const char* clip;
    bool atEnd;
    qint64 delta;
    qint64 applied;
    const char* layout;
  };
  // V1: a touches b, b touches a; c has a 50-frame gap before it and nothing after.
  const Case cases[] = {
      {"b", kStart, -10, 0, "0-100 100-200 250-350"},     // a in the way
      {"a", kStart, -5, 0, "0-100 100-200 250-350"},      // frame 0
      {"b", kEnd, 80, 50, "0-100 100-250 250-350"},       // stops at c's start
      {"c", kStart, -80, -50, "0-100 100-200 200-350"},   // stops at b's end
      {"b", kStart, 150, 99, "0-100 199-200 250-350"},    // one frame stays
      {"b", kEnd, -150, -99, "0-100 100-101 250-350"},    // one frame stays
      {"c", kEnd, 1000, 1000, "0-100 100-200 250-1350"},  // no neighbour, no look-up
      {"b", kEnd, 0, 0, "0-100 100-200 250-350"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clip << (c.atEnd ? " end " : " start ") << c.delta);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "a", 0, 100);
    addClip(s, 0, 0, "b", 100, 100);
    addClip(s, 0, 0, "c", 250, 100);
    EXPECT_EQ(trim(s, c.clip, c.atEnd, c.delta, {}), c.applied);
    EXPECT_EQ(spans(s.videoTracks[0]), c.layout);
  }
}

TEST(Trim, SourceLimitsFollowSpeedAndDirection) {
  struct Case {
    const char* name;
    double speed;
    bool reverse;
    qint64 sourceInUs;
    qint64 duration;
    qint64 mediaUs;
    bool atEnd;
    qint64 delta;
    qint64 applied;
    qint64 sourceInAfter;
  };
  const Case cases[] = {
      {"forward end", 1.0, false, 0, 100, seconds(10), kEnd, 1000, 200, 0},
      {"forward start", 1.0, false, seconds(1), 100, seconds(10), kStart, -100, -30, 0},
      // 10 s of source left at speed 2 is 5 s of timeline.
      {"speed 2 end", 2.0, false, 0, 150, seconds(20), kEnd, 1000, 150, 0},
      {"speed 2 start", 2.0, false, seconds(2), 100, seconds(20), kStart, -100, -30, 0},
      // Backwards to source time 0, inclusive: frames 0..150 show 5 s down to 0.
      {"reversed end", 1.0, true, seconds(5), 30, seconds(10), kEnd, 1000, 121, seconds(5)},
      // Until the first frame shows the last frame of the source (10 s less one frame).
      {"reversed start", 1.0, true, seconds(5), 30, seconds(10), kStart, -1000, -149, 9966667},
      {"still end", 1.0, false, 0, 100, 0, kEnd, 1000, 1000, 0},
      {"still start", 1.0, false, 0, 100, 0, kStart, -500, -500, 0},
      // Already past its source: it cannot grow, but it can shrink.
      {"past the source, longer", 1.0, false, 0, 100, seconds(1), kEnd, 10, 0, 0},
      {"past the source, shorter", 1.0, false, 0, 100, seconds(1), kEnd, -10, -10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    Clip& clip = addClip(s, 0, 0, "c", 1000, c.duration);
    clip.speed = c.speed;
    clip.reverse = c.reverse;
    clip.sourceInUs = c.sourceInUs;
    EXPECT_EQ(trim(s, "c", c.atEnd, c.delta, lengths({{"m", c.mediaUs}})), c.applied);
    const Clip& after = s.videoTracks[0].clips[0];
    EXPECT_EQ(after.sourceInUs, c.sourceInAfter);
    EXPECT_EQ(after.start, c.atEnd ? 1000 : 1000 + c.applied);
    EXPECT_EQ(after.duration, c.duration + (c.atEnd ? c.applied : -c.applied));
  }
}

TEST(Trim, StartTrimOfAStillClearsItsInPoint) {
  Sequence s = makeSequence(1, 0);
  addClip(s, 0, 0, "p", 100, 50, {}, "picture").sourceInUs = 12345;
  EXPECT_EQ(trim(s, "p", kStart, -40, lengths({})), -40);
  EXPECT_EQ(s.videoTracks[0].clips[0].sourceInUs, 0);
  EXPECT_EQ(spans(s.videoTracks[0]), "60-150");
}

TEST(Trim, SpeedRampMapsTheSourceRoomThroughTheCurve) {
  // A ramp at twice the speed over the whole clip uses two source frames per timeline frame.
  Sequence s = makeSequence(1, 0);
  Clip& clip = addClip(s, 0, 0, "r", 100, 100);
  clip.speedRamp = {{0.0, 2.0}, {100.0, 2.0}};
  clip.sourceInUs = seconds(1);
  const MediaLengthLookup lookup = lengths({{"m", seconds(10)}});

  // 1 s (30 source frames) in front of the in-point: 15 timeline frames.
  EXPECT_EQ(trim(s, "r", kStart, -100, lookup), -15);
  const Clip& trimmed = s.videoTracks[0].clips[0];
  EXPECT_EQ(trimmed.sourceInUs, 0);
  EXPECT_EQ(trimmed.speedRamp, (std::vector<SpeedRampPoint>{{15.0, 2.0}, {115.0, 2.0}}));

  // 300 source frames from 0, at speed 2: 150 timeline frames in all.
  EXPECT_EQ(trim(s, "r", kEnd, 1000, lookup), 35);
  EXPECT_EQ(spans(s.videoTracks[0]), "85-235");
}

TEST(Trim, LinkedPartnersMoveTogetherAndLimitEachOther) {
  struct Case {
    const char* name;
    bool withLinked;
    bool lockAudio;
    bool lockVideo;
    qint64 applied;
    const char* video;
    const char* audio;
  };
  // The sound's source (4 s) ends long before the picture's (10 s).
  const Case cases[] = {
      {"together", true, false, false, 20, "0-120", "0-120"},
      {"alone", false, false, false, 200, "0-300", "0-100"},
      {"partner locked", true, true, false, 0, "0-100", "0-100"},
      {"alone, partner locked", false, true, false, 200, "0-300", "0-100"},
      {"own track locked", false, false, true, 0, "0-100", "0-100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 1);
    addClip(s, 0, 0, "v", 0, 100, "L", "mv");
    addClip(s, 1, 0, "a", 0, 100, "L", "ma");
    s.audioTracks[0].locked = c.lockAudio;
    s.videoTracks[0].locked = c.lockVideo;
    EXPECT_EQ(trim(s, "v", kEnd, 500, lengths({{"mv", seconds(10)}, {"ma", seconds(4)}}), c.withLinked),
              c.applied);
    EXPECT_EQ(spans(s.videoTracks[0]), c.video);
    EXPECT_EQ(spans(s.audioTracks[0]), c.audio);
  }
}

TEST(Trim, UnknownClipAppliesNothingAndSaysSo) {
  Sequence s = makeSequence(1, 0);
  addClip(s, 0, 0, "a", 0, 100);
  const Sequence before = s;
  QString error;
  EXPECT_EQ(ops::clampTrimDelta(s, "gone", kEnd, 25, {}, true, &error), 0);
  EXPECT_EQ(error, "The clip no longer exists.");
  error.clear();
  EXPECT_EQ(ops::trimClips(s, "gone", kStart, -25, {}, true, &error), 0);
  EXPECT_EQ(error, "The clip no longer exists.");
  error.clear();
  EXPECT_EQ(ops::slipClips(s, "gone", 25, lengths({{"m", seconds(10)}}), &error), 0);
  EXPECT_EQ(error, "The clip no longer exists.");
  EXPECT_TRUE(s == before);
}

TEST(Slip, ClampedToTheSpareSourceOnEitherSide) {
  struct Case {
    qint64 sourceInUs;
    qint64 duration;
    qint64 delta;
    qint64 applied;
    qint64 sourceInAfter;
  };
  // 10 s of media; the clip plays 3 s from 2 s: 60 frames spare before, 150 after.
  const Case cases[] = {
      {seconds(2), 90, -100, -60, 0},
      {seconds(2), 90, 500, 150, seconds(7)},
      {seconds(2), 90, 10, 10, seconds(2) + 333333},
      // The whole source is used: nothing to slip either way.
      {0, 300, 5, 0, 0},
      {0, 300, -5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceInUs << " " << c.delta);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "v", 40, c.duration).sourceInUs = c.sourceInUs;
    EXPECT_EQ(slip(s, "v", c.delta, lengths({{"m", seconds(10)}})), c.applied);
    EXPECT_EQ(s.videoTracks[0].clips[0].sourceInUs, c.sourceInAfter);
    EXPECT_EQ(spans(s.videoTracks[0]), "40-" + std::to_string(40 + c.duration));
  }
}

TEST(Slip, PartnerSlipsByTheSourceTimeOfItsOwnSpeed) {
  Sequence s = makeSequence(1, 1);
  addClip(s, 0, 0, "v", 0, 30, "L", "mv").sourceInUs = seconds(1);
  Clip& sound = addClip(s, 1, 0, "a", 0, 30, "L", "ma");
  sound.speed = 2.0;
  sound.sourceInUs = seconds(2);
  const MediaLengthLookup lookup = lengths({{"mv", seconds(10)}, {"ma", seconds(10)}});

  Sequence far = s;
  EXPECT_EQ(slip(s, "v", 10, lookup), 10);
  EXPECT_EQ(s.videoTracks[0].clips[0].sourceInUs, seconds(1) + 333333);
  EXPECT_EQ(s.audioTracks[0].clips[0].sourceInUs, seconds(2) + 666667);
  // The sound (6 s after its stretch, at 2 s per second: 90 frames) limits the picture (240 frames).
  EXPECT_EQ(slip(far, "a", 1000, lookup), 90);
  EXPECT_EQ(far.videoTracks[0].clips[0].sourceInUs, seconds(4));
  EXPECT_EQ(far.audioTracks[0].clips[0].sourceInUs, seconds(8));
}

TEST(Slip, RefusedWithoutATimedSource) {
  struct Case {
    const char* name;
    bool withLookup;
    qint64 mediaUs;
    bool locked;
  };
  const Case cases[] = {
      {"no look-up", false, seconds(10), false},
      {"still picture", true, 0, false},
      {"locked track", true, seconds(10), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    addClip(s, 0, 0, "v", 0, 30).sourceInUs = seconds(1);
    s.videoTracks[0].locked = c.locked;
    EXPECT_EQ(slip(s, "v", 5, c.withLookup ? lengths({{"m", c.mediaUs}}) : MediaLengthLookup()), 0);
  }
}

}  // namespace
}  // namespace kd
