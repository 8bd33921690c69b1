/*
 * Exercises inserting a held picture into a small sequence built in memory, and the check for
 * transitions whose clips no longer meet. Each freeze goes through one local helper, which copies
 * the sequence, runs the edit and compares the two states, so a test body only needs to look at
 * layout, links and messages. Spans are start and end frames with the end exclusive. An empty id
 * means the edit was refused, and the reason then arrives through the error string.
 */
#include <gtest/gtest.h>

#include "model/ops/freeze_frame.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::idsOf;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

const MediaLengthLookup kMedia = test::lengthsOf({{"m", 600000000}, {"s", 600000000}});

// The copy has to be taken before the edit, which changes seq in place. A non-empty id is passed
// on as "changed", so an id without an edit, or an edit without an id, is meant to fail here.
QString freeze(Sequence& seq, const QString& id, qint64 frame, qint64 length, QString* error = nullptr) {
  const Sequence before = seq;
  const QString made = ops::makeFreezeFrame(seq, id, frame, length, kMedia, error);
  EXPECT_TRUE(test::editLeftSound(before, seq, !made.isEmpty()));
  return made;
}

TEST(FreezeFrame, HoldsThePictureAtThePlayheadAndPushesTheRest) {
  Clip a = linkedClip("a", 0, 100, "L");
  a.sourceInUs = 1000000;
  a.audio.gainDb = -3;
  a.audio.fadeIn = 5;
  a.audioEffects.push_back(EffectInstance{});
  a.effects.push_back(EffectInstance{});
  // Key frames count from the clip's start. The hold begins at frame 40, so this key at 50 has to
  // turn up at 10 in the held clip.
  a.keyframes[QStringLiteral("transform.opacity")].keys = {{50, 0.5}};
  Sequence seq =
      sequenceOf({{a, clipAt("b", 100, 20)}}, {{linkedClip("s", 0, 100, "L", "s"), clipAt("c", 100, 10)}});

  const QString id = freeze(seq, "a", 40, 30);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 40}, {40, 70}, {70, 130}, {130, 150}}));
  EXPECT_EQ(spansOf(seq.audioTracks[0]), (Spans{{0, 40}, {70, 130}, {130, 140}})) << "silence under the hold";
  const QStringList v1 = idsOf(seq.videoTracks[0]);
  EXPECT_EQ(v1[0], "a");
  EXPECT_EQ(v1[1], id);
  // The piece before the hold keeps the id "a"; the piece after it needs a new one, because ids
  // are used to look clips up.
  EXPECT_NE(v1[2], "a");

  const Clip& f = clipNamed(seq, id);
  EXPECT_EQ(f.name, "a (Freeze)");
  EXPECT_EQ(f.speed, 0.0);
  // With speed 0 the clip stays on one source time, so its in point must be the time that a showed
  // at frame 40.
  EXPECT_EQ(f.sourceInUs, a.sourceTimeAt(40, seq.frameRate));
  EXPECT_TRUE(f.linkId.isEmpty());
  // Gain, fade and audio effects were set on a so that these checks can tell a cleared clip from a
  // copied one. The picture effect is kept.
  EXPECT_EQ(f.audio, ClipAudio{});
  EXPECT_TRUE(f.audioEffects.empty());
  EXPECT_EQ(f.effects.size(), 1u);
  EXPECT_EQ(f.keyframes.at(QStringLiteral("transform.opacity")).keys.at(0).frame, 10);
  // The rest of the picture and its sound stay linked to each other.
  const Clip& rest = seq.videoTracks[0].clips[2];
  EXPECT_EQ(rest.linkId, seq.audioTracks[0].clips[1].linkId);
  EXPECT_EQ(rest.sourceTimeAt(70, seq.frameRate), a.sourceTimeAt(40, seq.frameRate));
}

TEST(FreezeFrame, AtTheFirstAndTheLastFrame) {
  Sequence seq = sequenceOf({{clipAt("p", 0, 50), clipAt("a", 50, 50), clipAt("n", 100, 50)}});
  seq.videoTracks[0].transitions = {test::transitionOf("pa", "p", "a", 10),
                                    test::transitionOf("an", "a", "n", 10)};
  // Frame 50 is a's own start, so there is no piece before the hold: a moves whole from 50 to 70
  // and n from 100 to 120.
  const QString id = freeze(seq, "a", 50, 20);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(spansOf(seq.videoTracks[0]), (Spans{{0, 50}, {50, 70}, {70, 120}, {120, 170}}));
  EXPECT_EQ(clipNamed(seq, "a").start, 70) << "nothing split: the whole clip moved";
  ASSERT_EQ(seq.videoTracks[0].transitions.size(), 1u);
  // The hold now lies between p and a, so "pa" is gone. a and n moved by the same 20 frames and
  // still touch, which keeps "an".
  EXPECT_EQ(seq.videoTracks[0].transitions[0].id, "an");

  Sequence last = sequenceOf({{clipAt("a", 0, 50)}});
  // Frame 49 is the last one inside [0, 50). The hold takes 49 to 59 and a single frame of the
  // clip remains after it.
  const QString held = freeze(last, "a", 49, 10);
  ASSERT_FALSE(held.isEmpty());
  EXPECT_EQ(spansOf(last.videoTracks[0]), (Spans{{0, 49}, {49, 59}, {59, 60}}));
}

TEST(FreezeFrame, Refusals) {
  Clip title = clipAt("title", 0, 30, "");
  title.kind = ClipKind::Text;
  Clip frozen = clipAt("frozen", 30, 30);
  frozen.speed = 0;
  Sequence seq = sequenceOf({{title, frozen, clipAt("still", 60, 30, "pic"), linkedClip("a", 90, 30, "L")}},
                            {{linkedClip("s", 90, 30, "L", "s"), clipAt("sound", 200, 30, "s")}});
  // The lock stays on for every case, so the other messages also show that their checks come
  // before the lock check.
  seq.audioTracks[0].locked = true;
  struct Case {
    const char* id;
    qint64 frame, length;
    const char* message;
  };
  // The clip a covers [90, 120), so 120 and 89 are the nearest frames outside it. The largest
  // qint64 as a length would overflow once added to frame 100.
  for (const Case& c :
       std::vector<Case>{{"gone", 10, 10, "The clip no longer exists."},
                         {"sound", 210, 10, "Freeze frames need a video clip."},
                         {"title", 10, 10, "Freeze frames need a video clip."},
                         {"still", 70, 10, "Freeze frames need a video clip."},
                         {"frozen", 40, 10, "This clip already is a freeze frame."},
                         {"a", 120, 10, "Move the playhead over the clip first."},
                         {"a", 89, 10, "Move the playhead over the clip first."},
                         {"a", 100, 0, "Invalid freeze length."},
                         {"a", 100, -5, "Invalid freeze length."},
                         {"a", 100, std::numeric_limits<qint64>::max(), "Invalid freeze length."},
                         {"a", 100, 10, "Track A1 is locked."}}) {
    SCOPED_TRACE(c.message);
    QString error;
    EXPECT_TRUE(freeze(seq, c.id, c.frame, c.length, &error).isEmpty());
    EXPECT_EQ(error, c.message);
  }
}

TEST(FreezeFrame, BrokenTransitionTest) {
  // a ends at 10 where b starts, while b ends at 20 and c starts at 25. A gap, the reverse order
  // and a missing clip each break a transition.
  const Sequence seq = sequenceOf({{clipAt("a", 0, 10), clipAt("b", 10, 10), clipAt("c", 25, 10)}});
  EXPECT_FALSE(transitionIsBroken(seq, test::transitionOf("t", "a", "b", 4)));
  EXPECT_TRUE(transitionIsBroken(seq, test::transitionOf("t", "b", "c", 4)));
  EXPECT_TRUE(transitionIsBroken(seq, test::transitionOf("t", "b", "a", 4)));
  EXPECT_TRUE(transitionIsBroken(seq, test::transitionOf("t", "a", "gone", 4)));
}

}  // namespace
}  // namespace kd
