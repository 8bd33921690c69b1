#include <gtest/gtest.h>

#include "model/ops/linked_clips.h"
#include "model/ops/split.h"
#include "model/time_base.h"
#include "ops_fixture.h"

namespace kd {
namespace {

using test::addClip;
using test::makeSequence;
using test::spans;

QStringList split(Sequence& s, qint64 frame, const QSet<QString>& ids) {
  const Sequence before = s;
  const QStringList made = ops::splitClipsAt(s, frame, ids);
  EXPECT_EQ(test::problems(s), "");
  if (made.isEmpty()) {
    EXPECT_TRUE(s == before);
  }
  return made;
}

TEST(Split, OnlyStrictlyInsideAClip) {
  struct Case {
    qint64 start;
    qint64 duration;
    qint64 frame;
    const char* layout;
  };
  const Case cases[] = {
      {100, 50, 100, "100-150"},  // at its first frame
      {100, 50, 150, "100-150"},  // at its end
      {100, 50, 20, "100-150"},   // outside
      {100, 1, 100, "100-101"},   // a one-frame clip cannot be split
      {100, 2, 101, "100-101 101-102"}, {100, 50, 120, "100-120 120-150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << c.duration << " at " << c.frame);
    for (const bool named : {true, false}) {
      Sequence s = makeSequence(1, 0);
      addClip(s, 0, 0, "c", c.start, c.duration);
      const QStringList made = split(s, c.frame, named ? QSet<QString>{"c"} : QSet<QString>{});
      EXPECT_EQ(spans(s.videoTracks[0]), c.layout);
      ASSERT_EQ(made.size(), static_cast<int>(s.videoTracks[0].clips.size()) - 1);
      if (!made.isEmpty()) {
        EXPECT_EQ(s.videoTracks[0].clips[0].id, "c");
        EXPECT_EQ(s.videoTracks[0].clips[1].id, made[0]);
      }
    }
  }
}

TEST(Split, LinkedPartnersShareANewLinkIdOnTheirSecondPieces) {
  Sequence s = makeSequence(1, 2);
  addClip(s, 0, 0, "v", 0, 100, "L");
  addClip(s, 1, 0, "a", 0, 100, "L");
  // A partner whose start was trimmed past the cut follows the second pieces; one before it stays.
  addClip(s, 1, 1, "late", 60, 40, "L");
  addClip(s, 1, 1, "early", 0, 30, "L");
  // Another linked pair split at the same frame gets a link id of its own.
  addClip(s, 0, 0, "w", 100, 100, "M");
  addClip(s, 1, 0, "b", 100, 100, "M");

  const QStringList made = split(s, 50, {"v"});
  ASSERT_EQ(made.size(), 2);
  const Clip* v2 = s.findClip(made[0]);
  const Clip* a2 = s.findClip(made[1]);
  ASSERT_TRUE(v2 && a2);
  EXPECT_EQ(s.videoTracks[0].clips[1].id, made[0]);  // video first
  EXPECT_EQ(s.audioTracks[0].clips[1].id, made[1]);
  EXPECT_FALSE(v2->linkId.isEmpty());
  EXPECT_NE(v2->linkId, "L");
  EXPECT_EQ(v2->linkId, a2->linkId);
  EXPECT_EQ(s.findClip("v")->linkId, "L");
  EXPECT_EQ(s.findClip("a")->linkId, "L");
  EXPECT_EQ(s.findClip("late")->linkId, v2->linkId);
  EXPECT_EQ(s.findClip("early")->linkId, "L");

  const QString firstNewLink = v2->linkId;  // the pointers do not survive the next split
  const QStringList more = split(s, 150, {"w"});
  ASSERT_EQ(more.size(), 2);
  EXPECT_EQ(s.findClip(more[0])->linkId, s.findClip(more[1])->linkId);
  EXPECT_NE(s.findClip(more[0])->linkId, firstNewLink);
  EXPECT_NE(s.findClip(more[0])->linkId, "M");
}

TEST(Split, EmptySetCutsEveryUnlockedTrackUnderTheFrame) {
  Sequence s = makeSequence(3, 0);
  addClip(s, 0, 0, "a", 0, 100);
  addClip(s, 0, 1, "b", 0, 100);
  addClip(s, 0, 2, "c", 50, 100);  // merely starts at the frame
  s.videoTracks[1].locked = true;
  EXPECT_EQ(split(s, 50, {}).size(), 1);
  EXPECT_EQ(spans(s.videoTracks[0]), "0-50 50-100");
  EXPECT_EQ(spans(s.videoTracks[1]), "0-100");
  EXPECT_EQ(spans(s.videoTracks[2]), "50-150");
  // A named clip on a locked track is passed over as well.
  EXPECT_TRUE(split(s, 20, {"b"}).isEmpty());
}

TEST(Split, TransitionAtTheEndMovesToTheSecondPiece) {
  Sequence s = makeSequence(1, 0);
  addClip(s, 0, 0, "a", 0, 100);
  addClip(s, 0, 0, "b", 100, 100);
  addClip(s, 0, 0, "c", 200, 100);
  Transition in;
  in.id = "in";
  in.from = "a";
  in.to = "b";
  Transition out;
  out.id = "out";
  out.from = "b";
  out.to = "c";
  s.videoTracks[0].transitions = {in, out};

  const QStringList made = split(s, 150, {"b"});
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(s.videoTracks[0].transitions[0].to, "b");
  EXPECT_EQ(s.videoTracks[0].transitions[1].from, made[0]);
}

TEST(Split, SecondPieceContinuesTheSourceAndTheMaterial) {
  struct Case {
    const char* name;
    double speed;
    bool reverse;
    qint64 sourceInUs;
    qint64 secondInUs;
  };
  // Cut 30 frames (1 s of timeline) into the clip.
  const Case cases[] = {
      {"forward", 1.0, false, 0, 1000000},
      {"speed 2", 2.0, false, 500000, 2500000},
      {"reversed: earlier source", 1.0, true, 5000000, 4000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence s = makeSequence(1, 0);
    Clip& clip = addClip(s, 0, 0, "c", 100, 90);
    clip.speed = c.speed;
    clip.reverse = c.reverse;
    clip.sourceInUs = c.sourceInUs;
    clip.keyframes["transform.opacity"].setKey(40, Easing::Linear, 0.5);
    clip.audio.fadeIn = 7;
    const QStringList made = split(s, 130, {"c"});
    ASSERT_EQ(made.size(), 1);
    const Clip& first = s.videoTracks[0].clips[0];
    const Clip& second = s.videoTracks[0].clips[1];
    EXPECT_EQ(first.sourceInUs, c.sourceInUs);
    EXPECT_EQ(second.sourceInUs, c.secondInUs);
    // The first piece keeps every key, also past its end; the second keeps the key on its material.
    EXPECT_NE(first.keyframes.at("transform.opacity").find(40), nullptr);
    EXPECT_NE(second.keyframes.at("transform.opacity").find(10), nullptr);
    EXPECT_EQ(second.audio.fadeIn, 7);
    EXPECT_EQ(second.speed, c.speed);
    EXPECT_EQ(second.reverse, c.reverse);
  }
}

TEST(Split, SpeedRampPointsGoToThePieceThatHoldsThem) {
  Sequence s = makeSequence(1, 0);
  Clip& clip = addClip(s, 0, 0, "c", 0, 100);
  clip.speedRamp = {{0.0, 1.0}, {20.0, 2.0}, {80.0, 0.5}, {100.0, 1.0}};
  ASSERT_EQ(split(s, 50, {"c"}).size(), 1);
  const Clip& first = s.videoTracks[0].clips[0];
  const Clip& second = s.videoTracks[0].clips[1];
  // Each piece keeps its own points and one beyond its edge so the curve over it stays the same.
  EXPECT_EQ(first.speedRamp, (std::vector<SpeedRampPoint>{{0.0, 1.0}, {20.0, 2.0}, {80.0, 0.5}}));
  EXPECT_EQ(second.speedRamp, (std::vector<SpeedRampPoint>{{-30.0, 2.0}, {30.0, 0.5}, {50.0, 1.0}}));
}

TEST(LinkedClips, WidensByOneLevelOfLinkIds) {
  Sequence s = makeSequence(1, 2);
  addClip(s, 0, 0, "v", 0, 10, "L");
  addClip(s, 1, 0, "a", 0, 10, "L");
  addClip(s, 1, 1, "b", 0, 10, "M");
  addClip(s, 0, 0, "u", 20, 10);
  s.audioTracks[0].locked = true;
  EXPECT_EQ(ops::clipsWithIds(s, {"v"}), (QSet<QString>{"v", "a"}));
  EXPECT_EQ(ops::clipsWithIds(s, {"u", "b"}), (QSet<QString>{"u", "b"}));
  EXPECT_TRUE(ops::clipsWithIds(s, {}).isEmpty());
}

}  // namespace
}  // namespace kd
