// Laying chosen clips out so that their cuts fall on beats.

#include <gtest/gtest.h>

#include "smart/cut_to_beat.h"
#include "beat_fixture.h"

namespace kd {
namespace {

// A clip whose id is also its media id.
Clip named(const QString& id, qint64 start, qint64 duration, qint64 sourceInUs = 0) {
  // The id and the media id are made equal so that expectations and the media length lookup can
  // both use short letters. Ids must therefore be unique within a test, or findClip could not tell
  // the clips apart.
  Clip clip = test::clipOf(id, start, duration, sourceInUs);
  clip.id = id;
  return clip;
}

// Beats stand at frames 0, 10, 20 and so on; the default 40 of them end at frame 390, well past
// the clips laid out here.
std::vector<qint64> everyTen(int count = 40) {
  std::vector<qint64> beats;
  for (int i = 0; i < count; ++i) beats.push_back(qint64(i) * 10);
  return beats;
}

struct Placed {
  qint64 start;
  qint64 duration;
};

// A missing clip gives {-1, -1}, so a wrong id shows up as a failed expectation and not as a null
// dereference.
Placed at(const Sequence& s, const QString& id) {
  const Clip* c = s.findClip(id);
  return c ? Placed{c->start, c->duration} : Placed{-1, -1};
}

// Returned by value, so a test can assign it to s again and start over with tracks that carry
// nothing from the step before.
Sequence sequence() { return test::beatProject().sequence; }

// Replaces the clips without sorting or overlap checks, so callers pass them in start order.
// Transitions on the track are left as they are.
void setClips(Track& track, const std::vector<Clip>& clips) {
  track.clips.clear();
  for (const Clip& clip : clips) track.clips.push_back(clip);
}

TEST(CutToTheBeat, ClipsEndOnBeatsAndWhatFollowsCloses) {
  Sequence s = sequence();
  const Clip a = named(QStringLiteral("a"), 0, 14);
  const Clip b = named(QStringLiteral("b"), 14, 30);
  const Clip c = named(QStringLiteral("c"), 44, 10);
  setClips(s.videoTracks[0], {a, b, c});
  // The transition names its two clips by id and sits where they touch, at frame 14. It has to
  // survive the cut moving to frame 10.
  Transition t;
  t.id = QStringLiteral("t");
  t.from = a.id;
  t.to = b.id;
  t.duration = 4;
  s.videoTracks[0].transitions.push_back(t);
  QString error;
  // Each chosen clip ends on the next beat that is far enough away, whatever its old length: a
  // becomes 0 to 10, and b, once 30 frames long, becomes 10 to 20. The clip c is not chosen, yet
  // it moves from 44 to 20 so that no gap is left behind b.
  ASSERT_TRUE(ops::cutToTheBeat(s, {a.id, b.id}, everyTen(), {}, &error)) << error.toStdString();
  EXPECT_EQ(at(s, a.id).start, 0);
  EXPECT_EQ(at(s, a.id).duration, 10);
  EXPECT_EQ(at(s, b.id).start, 10);
  EXPECT_EQ(at(s, b.id).duration, 10);
  EXPECT_EQ(at(s, c.id).start, 20);
  EXPECT_EQ(s.videoTracks[0].transitions.size(), 1u);  // a and b still touch
  // A second run would produce the same layout, which counts as a refusal with its own message and
  // not as a success that changed nothing.
  EXPECT_FALSE(ops::cutToTheBeat(s, {a.id, b.id}, everyTen(), {}, &error));
  EXPECT_EQ(error, QStringLiteral("The clips already sit on the beat."));
}

TEST(CutToTheBeat, HalfABeatSourceLimitsAndLinkedSound) {
  // A first clip at 8: the beat at 10 is less than half a beat away, so it ends at 20.
  Sequence s = sequence();
  setClips(s.videoTracks[0], {named(QStringLiteral("a"), 8, 30)});
  // Beats are 10 frames apart, so half a beat is 5, and 10 - 8 is only 2. The end moves on to 20
  // and the length is 20 - 8 = 12. A null error pointer is accepted.
  ASSERT_TRUE(ops::cutToTheBeat(s, {QStringLiteral("a")}, {10, 20, 30}, {}, nullptr));
  EXPECT_EQ(at(s, QStringLiteral("a")).duration, 12);

  // 3 s of media at 25 fps allow 75 frames although the next beat is 80 frames away.
  s = sequence();
  setClips(s.videoTracks[0], {named(QStringLiteral("m"), 0, 100), named(QStringLiteral("n"), 100, 100)});
  // Only m has a known length, 3 s. The 0 given for n means unknown and sets no limit.
  const MediaLengthLookup length = [](const QString& id) { return id == QStringLiteral("m") ? 3000000 : 0; };
  ASSERT_TRUE(ops::cutToTheBeat(s, {QStringLiteral("m"), QStringLiteral("n")}, {0, 80, 160, 240}, length, nullptr));
  EXPECT_EQ(at(s, QStringLiteral("m")).duration, 75);
  // The clip n starts where m really ends, at 75, not on the beat at 80. That beat is only 5
  // frames away, less than half of the 80 frame spacing, so n runs to 160 and lasts 160 - 75 = 85.
  EXPECT_EQ(at(s, QStringLiteral("n")).start, 75);
  EXPECT_EQ(at(s, QStringLiteral("n")).duration, 85);

  // Linked sound 2 frames longer stays 2 frames longer, its fades within its length.
  s = sequence();
  Clip picture = named(QStringLiteral("v"), 0, 14);
  picture.linkId = QStringLiteral("L");
  Clip sound = named(QStringLiteral("s"), 0, 16);
  sound.linkId = QStringLiteral("L");
  // A fade of 15 fits the old length of 16 but not the new one of 12, so it has to be shortened
  // too.
  sound.audio.fadeOut = 15;
  setClips(s.videoTracks[0], {picture});
  setClips(s.audioTracks[0], {sound});
  // Only the picture is chosen; the sound follows through the shared linkId. The picture loses 14
  // - 10 = 4 frames, and the sound goes from 16 to 12.
  ASSERT_TRUE(ops::cutToTheBeat(s, {QStringLiteral("v")}, everyTen(), {}, nullptr));
  EXPECT_EQ(at(s, QStringLiteral("v")).duration, 10);
  EXPECT_EQ(at(s, QStringLiteral("s")).duration, 12);
  EXPECT_EQ(s.findClip(QStringLiteral("s"))->audio.fadeOut, 12);
}

TEST(CutToTheBeat, LinkedChosenClipsEachMoveOnce) {
  Sequence s = sequence();
  Clip a = named(QStringLiteral("a"), 0, 14);
  Clip b = named(QStringLiteral("b"), 14, 30);
  // Both clips are chosen and each is also the other's linked partner. If a partner were moved
  // along as well as in its own turn, b would be shifted twice and miss frame 10.
  a.linkId = b.linkId = QStringLiteral("L");
  setClips(s.videoTracks[0], {a});
  setClips(s.videoTracks[1], {b});
  ASSERT_TRUE(ops::cutToTheBeat(s, {a.id, b.id}, everyTen(), {}, nullptr));
  EXPECT_EQ(at(s, a.id).start, 0);
  EXPECT_EQ(at(s, a.id).duration, 10);
  EXPECT_EQ(at(s, b.id).start, 10);
  EXPECT_EQ(at(s, b.id).duration, 10);
}

TEST(CutToTheBeat, Refusals) {
  struct Case {
    const char* what;
    std::function<void(Sequence&)> prepare;
    QStringList ids;
    std::vector<qint64> beats;
    QString text;
  };
  // Ids are compared with case, so "A" does not find the clip a. A single beat is refused because
  // it gives no spacing to work with.
  const std::vector<Case> cases = {
      {"in the way", [](Sequence& s) { s.videoTracks[0].clips.insert(s.videoTracks[0].clips.begin() + 1, named(QStringLiteral("x"), 14, 16)); },
       {QStringLiteral("a"), QStringLiteral("b")}, everyTen(),
       QStringLiteral("Other clips on track V1 are in the way. Move them first.")},
      {"one beat", {}, {QStringLiteral("a")}, {10},
       QStringLiteral("Detect the beats of a music clip first (Beat Sync > Detect Beats).")},
      {"case differs", {}, {QStringLiteral("A"), QStringLiteral("B")}, everyTen(),
       QStringLiteral("Select the video clips to cut to the beat.")},
      {"audio only", [](Sequence& s) { s.audioTracks[0].clips.push_back(named(QStringLiteral("snd"), 0, 10)); },
       {QStringLiteral("snd")}, everyTen(), QStringLiteral("Select the video clips to cut to the beat.")},
      {"locked", [](Sequence& s) { s.videoTracks[0].locked = true; }, {QStringLiteral("a")}, everyTen(),
       QStringLiteral("Track V1 is locked.")},
      {"linked sound locked",
       [](Sequence& s) {
         // Only the picture is chosen and its own track V1 is open, but the linked sound would
         // have to change with it, so the lock on A1 stops the whole operation.
         s.videoTracks[0].clips[0].linkId = QStringLiteral("L");
         Clip sound = named(QStringLiteral("snd"), 0, 14);
         sound.linkId = QStringLiteral("L");
         s.audioTracks[0].clips.push_back(sound);
         s.audioTracks[0].locked = true;
       },
       {QStringLiteral("a")}, everyTen(), QStringLiteral("Track A1 is locked.")},
  };
  for (const Case& c : cases) {
    Sequence s = sequence();
    // The gap from 14 to 30 leaves exactly the room that the "in the way" case fills with x, a
    // clip that is not chosen.
    setClips(s.videoTracks[0], {named(QStringLiteral("a"), 0, 14), named(QStringLiteral("b"), 30, 30)});
    if (c.prepare) c.prepare(s);
    // Copied after prepare, so the comparison below shows that a refusal leaves the sequence
    // untouched.
    const Sequence before = s;
    QString error;
    EXPECT_FALSE(ops::cutToTheBeat(s, c.ids, c.beats, {}, &error)) << c.what;
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_TRUE(s == before) << c.what;
  }
}

TEST(CutToTheBeat, LongestDurationTheSourceAllows) {
  const FrameRate rate{25, 1};
  struct Case {
    qint64 lengthUs;
    qint64 sourceInUs;
    double speed;
    bool reverse;
    qint64 frames;
  };
  // At 25 fps, 3 s give 75 frames. From 1 s on, 2 s remain, which at double speed last 1 s, or 25
  // frames. In reverse the clip plays from 1 s back to the start: 25 frames and one more, 26. An
  // unknown length of 0 gives a huge limit, and a start beyond the end of the source gives 0.
  for (const Case& c : {Case{3000000, 0, 1.0, false, 75}, Case{3000000, 1000000, 2.0, false, 25},
                        Case{3000000, 1000000, 1.0, true, 26}, Case{0, 0, 1.0, false, 0x1fffffffffffffffLL},
                        Case{3000000, 4000000, 1.0, false, 0}}) {
    Clip clip = named(QStringLiteral("m"), 0, 10, c.sourceInUs);
    clip.speed = c.speed;
    clip.reverse = c.reverse;
    EXPECT_EQ(clip.maxDurationForSource(c.lengthUs, rate), c.frames) << c.lengthUs << " " << c.sourceInUs;
  }
}

}  // namespace
}  // namespace kd
