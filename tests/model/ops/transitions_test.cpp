/*
 * Checks the geometry of transitions at a cut, the longest duration a cut allows, and how
 * transitions are found, removed and added. Sequences are built from short clip lists, handed to
 * the model functions, and then compared field by field or against a copy taken beforehand. That
 * copy shows that a refused edit changes nothing. The add tests share a fixture with touching
 * clips, a gap and an audio track, and each takes its own instance because a successful add alters
 * the sequence.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/ops/transition_kinds.h"
#include "model/ops/transitions.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::sequenceOf;
using test::transitionOf;

// The clips touch at frame 30, and each row gives the frames the transition covers on either side
// of that cut. Centred, 7 frames split into 3 on the outgoing clip and 4 on the incoming one, so
// the odd frame goes to the incoming side. Alignment 1 puts all 7 on the outgoing clip and 2 puts
// them on the incoming one. 1.9 is cut down to 1, while values outside 0 to 2, NaN and 1e300 count
// as centred. A negative duration covers nothing.
TEST(TransitionGeometry, OverlapOnEachSideByAlignment) {
  const Clip out = clipAt("a", 0, 30);
  const Clip in = clipAt("b", 30, 30);
  struct Case {
    qint64 duration;
    double align;
    qint64 onOut, onIn;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : std::vector<Case>{{7, 0, 3, 4},
                                         {8, 0, 4, 4},
                                         {7, 1, 7, 0},
                                         {7, 1.9, 7, 0},
                                         {7, 2, 0, 7},
                                         {7, -1, 3, 4},
                                         {7, 3, 3, 4},
                                         {7, nan, 3, 4},
                                         {7, 1e300, 3, 4},
                                         {-4, 0, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "duration " << c.duration << " align " << c.align);
    Transition t = transitionOf("t", "a", "b", c.duration);
    t.params[QStringLiteral("align")] = c.align;
    EXPECT_EQ(transitionOverlap(t, out), c.onOut);
    EXPECT_EQ(transitionOverlap(t, in), c.onIn);
  }
}

// The neighbouring transitions take 5 frames from the head of `out` and 8 from the tail of `in`,
// leaving 30 - 5 = 25 and 20 - 8 = 12. A centred transition is held by the smaller side, 2 * 12 =
// 24. Lying wholly on one clip it may use that clip's room, 25 or 12.
TEST(TransitionGeometry, LongestDurationLeavesRoomForNeighbours) {
  // a:[0,10) out:[10,40) in:[40,60) c:[60,80); 10 centred at out's start, 8 ending at in's end.
  Sequence seq =
      sequenceOf({{clipAt("a", 0, 10), clipAt("out", 10, 30), clipAt("in", 40, 20), clipAt("c", 60, 20)}});
  Track& track = seq.videoTracks[0];
  track.transitions = {transitionOf("t1", "a", "out", 10), transitionOf("t3", "in", "c", 8, 1)};
  const Clip& out = track.clips[1];
  const Clip& in = track.clips[2];
  EXPECT_EQ(maxTransitionDuration(track, out, in, 0), 24);
  EXPECT_EQ(maxTransitionDuration(track, out, in, 1), 25);
  EXPECT_EQ(maxTransitionDuration(track, out, in, 2), 12);

  // The one-frame clip limits a centred transition to twice its length. Three frames would split
  // into 1 and 2 and still fit, but the expected answer is 2.
  Sequence tiny = sequenceOf({{clipAt("a", 0, 1), clipAt("b", 1, 50)}});
  EXPECT_EQ(maxTransitionDuration(tiny.videoTracks[0], tiny.videoTracks[0].clips[0],
                                  tiny.videoTracks[0].clips[1], 0),
            2);
}

// Two transitions share the audio cut, so removal by id has to take exactly one of them.
TEST(TransitionLookup, FindAndRemove) {
  Sequence seq =
      sequenceOf({{clipAt("a", 0, 10), clipAt("b", 10, 10)}}, {{clipAt("c", 0, 10), clipAt("d", 10, 10)}});
  seq.videoTracks[0].transitions = {transitionOf("v", "a", "b", 4)};
  seq.audioTracks[0].transitions = {transitionOf("x", "c", "d", 4), transitionOf("y", "c", "d", 4)};
  seq.audioTracks[0].locked = true;

  const Sequence& cseq = seq;
  // Starts at the video track, so the change to the audio track below proves that the look-up
  // wrote the pointer.
  const Track* ctrack = &cseq.videoTracks[0];
  EXPECT_EQ(findTransition(cseq, "y", &ctrack), &cseq.audioTracks[0].transitions[1]);
  EXPECT_EQ(ctrack, &cseq.audioTracks[0]);
  EXPECT_EQ(findTransition(cseq, "none", &ctrack), nullptr);
  EXPECT_EQ(ctrack, &cseq.audioTracks[0]) << "the const look-up leaves trackOut alone";
  Track* mtrack = &seq.videoTracks[0];
  EXPECT_EQ(findTransition(seq, "none", &mtrack), nullptr);
  EXPECT_EQ(mtrack, nullptr) << "the mutable look-up clears trackOut";

  const Sequence before = seq;
  EXPECT_FALSE(ops::removeTransition(seq, "none"));
  EXPECT_TRUE(seq == before);
  // With `x` on a locked track, the refusal has to carry a message naming the track as well as
  // leave the sequence equal to `before`.
  QString error;
  EXPECT_FALSE(ops::removeTransition(seq, "x", &error)) << "a locked track keeps its transitions";
  EXPECT_EQ(error, QStringLiteral("Track A1 is locked."));
  EXPECT_TRUE(seq == before);
  seq.audioTracks[0].locked = false;
  EXPECT_TRUE(ops::removeTransition(seq, "x"));
  ASSERT_EQ(seq.audioTracks[0].transitions.size(), 1u);
  EXPECT_EQ(seq.audioTracks[0].transitions[0].id, "y");
  // Removing a transition leaves the clips on both sides of the cut as they were.
  EXPECT_EQ(seq.audioTracks[0].clips, before.audioTracks[0].clips);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// On the video track `a` [0,10) touches `b` [10,50), then a gap runs up to `c` [60,65). Frame 10
// is therefore the only valid video cut, and the audio clips meet at frame 10 too.
struct AddFixture {
  Sequence seq =
      test::sequenceOf({{test::clipAt("a", 0, 10), test::clipAt("b", 10, 40), test::clipAt("c", 60, 5)}},
                       {{test::clipAt("x", 0, 10), test::clipAt("y", 10, 10)}});
};

TEST(AddTransition, RefusalsLeaveTheSequenceUnchanged) {
  AddFixture f;
  f.seq.videoTracks.push_back(Track(0, 1));
  f.seq.videoTracks[1].locked = true;
  f.seq.videoTracks[1].name = "V2";
  f.seq.videoTracks[1].clips = {test::clipAt("l1", 0, 10), test::clipAt("l2", 10, 10)};
  const QString v1 = f.seq.videoTracks[0].id;
  const QString touch = "A transition needs two clips that touch at the cut. Move the clips together first.";
  struct Case {
    QString track;
    qint64 cut;
    const char* type;
    QString message;
  };
  // The last three rows name frames with a clip on one side only: 50 is the end of `b` before the
  // gap, 0 the start of `a`, and 65 the end of `c`. The locked track does have touching clips at
  // 10, so the lock alone causes that refusal.
  for (const Case& c : std::vector<Case>{
           {"nope", 10, "crossfade", "Track not found."},
           {f.seq.videoTracks[1].id, 10, "crossfade", "Track V2 is locked."},
           {f.seq.audioTracks[0].id, 10, "dip", "Audio tracks support the Crossfade transition only."},
           {v1, 50, "crossfade", touch},
           {v1, 0, "crossfade", touch},
           {v1, 65, "crossfade", touch}}) {
    SCOPED_TRACE(c.message.toStdString());
    const Sequence before = f.seq;
    QString error;
    EXPECT_TRUE(ops::addTransitionAtCut(f.seq, c.track, c.cut, c.type, 30, &error).isEmpty());
    EXPECT_EQ(error, c.message);
    EXPECT_TRUE(f.seq == before);
  }
  // A refusal must also work when the caller passes no place for the message.
  EXPECT_TRUE(ops::addTransitionAtCut(f.seq, "nope", 10, "crossfade", 30, nullptr).isEmpty());
}

TEST(AddTransition, DurationIsLimitedToTheShorterClip) {
  struct Case {
    qint64 outLen, inLen, requested, expected;
  };
  // Requests of 0 and 1 are raised to the minimum of 2 frames. A request of 60 between clips of 10
  // and 40 frames is cut to 2 * 10 = 20, and a request that fits, such as 30, is kept.
  for (const Case& c :
       std::vector<Case>{{10, 40, 0, 2}, {10, 40, 1, 2}, {10, 40, 60, 20}, {1, 1, 60, 2}, {40, 40, 30, 30}}) {
    SCOPED_TRACE(testing::Message() << c.outLen << " " << c.inLen << " " << c.requested);
    Sequence seq = test::sequenceOf({{test::clipAt("a", 0, c.outLen), test::clipAt("b", c.outLen, c.inLen)}});
    const QString id = ops::addTransitionAtCut(seq, seq.videoTracks[0].id, c.outLen, "wipe", c.requested);
    ASSERT_FALSE(id.isEmpty());
    const Transition& t = seq.videoTracks[0].transitions.at(0);
    EXPECT_EQ(t.id, id);
    EXPECT_EQ(t.type, "wipe");
    EXPECT_EQ(t.from, "a");
    EXPECT_EQ(t.to, "b");
    EXPECT_EQ(t.duration, c.expected);
    EXPECT_TRUE(t.params.empty());
  }
}

TEST(AddTransition, ReplacesTheTransitionAtTheCutAndOnlyTouchesItsTrack) {
  AddFixture f;
  // Linking `b` with the sound `y` shows that adding to the picture's cut does not add a
  // transition at the partner's cut.
  f.seq.videoTracks[0].clips[1].linkId = "L";
  f.seq.audioTracks[0].clips[1].linkId = "L";
  // Alignment 1 and the red colour differ from the defaults, so the checks below would notice if
  // the replacement inherited either of them.
  Transition old = test::transitionOf("old", "a", "b", 8, 1);
  old.color = "#ff0000";
  f.seq.videoTracks[0].transitions = {old};
  const QString id = ops::addTransitionAtCut(f.seq, f.seq.videoTracks[0].id, 10, "crossfade", 6);
  ASSERT_EQ(f.seq.videoTracks[0].transitions.size(), 1u);
  const Transition& t = f.seq.videoTracks[0].transitions[0];
  EXPECT_EQ(t.id, id);
  EXPECT_NE(t.id, "old");
  EXPECT_EQ(transitionAlignment(t), 0);
  EXPECT_EQ(t.color, "#000000");
  EXPECT_TRUE(f.seq.audioTracks[0].transitions.empty());

  EXPECT_FALSE(ops::addTransitionAtCut(f.seq, f.seq.audioTracks[0].id, 10, "crossfade", 6).isEmpty());
  EXPECT_TRUE(test::invariantsHold(f.seq));
}

TEST(AddTransition, PluginKindThatUsesColourGivesItsColour) {
  PluginTransitionKind tinted;
  tinted.id = "plugin.paint.tint";
  tinted.usesColor = true;
  tinted.color = "#12abef";
  // Copies the colour as well, so the two kinds differ in id and `usesColor` only. The black
  // result for this one shows that the flag decides whether the kind's colour is used.
  PluginTransitionKind plain = tinted;
  plain.id = "plugin.paint.plain";
  plain.usesColor = false;
  registerPluginTransitionKind(tinted);
  registerPluginTransitionKind(plain);
  for (const auto& [type, colour] : std::vector<std::pair<QString, QString>>{
           {"plugin.paint.tint", "#12abef"}, {"plugin.paint.plain", "#000000"}, {"dip", "#000000"}}) {
    AddFixture f;
    ops::addTransitionAtCut(f.seq, f.seq.videoTracks[0].id, 10, type, 6);
    ASSERT_EQ(f.seq.videoTracks[0].transitions.size(), 1u);
    EXPECT_EQ(f.seq.videoTracks[0].transitions[0].color, colour) << type.toStdString();
  }
}

}  // namespace
}  // namespace kd
