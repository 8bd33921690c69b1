// Retiming a recording to follow another one's beats.

#include <gtest/gtest.h>

#include "smart/match_tempo_edit.h"
#include "beat_fixture.h"

namespace kd {
namespace {

// 30 fps: the kept clip K (link LK, with sound) on V1/A1 and the following clip F (link LF, with
// sound) on V2/A2, both 30 s from frame 0.
Sequence twoRecordings() {
  // The fixture supplies the sequence; the indexes 0 and 1 used below need two video and two audio
  // tracks in it.
  Sequence s = test::beatProject(FrameRate{30, 1}).sequence;
  const auto put = [&](int track, const QString& id, const QString& link) {
    Clip picture = test::clipOf(id, 0, 900);
    picture.id = id;
    picture.linkId = link;
    // Copied after the link is set, so the sound shares the picture's link, start and length and
    // differs in its id alone.
    Clip sound = picture;
    sound.id = id + QStringLiteral("-sound");
    s.videoTracks[std::size_t(track)].clips.push_back(picture);
    s.audioTracks[std::size_t(track)].clips.push_back(sound);
  };
  put(0, QStringLiteral("K"), QStringLiteral("LK"));
  put(1, QStringLiteral("F"), QStringLiteral("LF"));
  return s;
}

// Pairs a beat time in the kept clip with one in the follower, both in microseconds. The default
// spacing of 600000 is 0.6 s, which is 100 BPM or 18 frames at 30 fps. No pair starts a new piece;
// tests that need that set the flag themselves.
std::vector<TempoMatchPair> pairs(int count, const std::function<qint64(int)>& follow, qint64 keptSpacing = 600000) {
  std::vector<TempoMatchPair> out;
  for (int i = 0; i < count; ++i) out.push_back({qint64(i) * keptSpacing, follow(i), false});
  return out;
}

TEST(MatchTempoEdit, OneSpeedAndTheTempoLimits) {
  struct Case {
    const char* what;
    std::function<qint64(int)> follow;
    bool ok;
    double speed;
  };
  const QString tooFar = QStringLiteral("The two recordings are too far apart in tempo to be the same music.");
  // The speed is the follower's beat spacing divided by the kept one: 545454 / 600000 = 0.909.
  // Ratios of exactly 2 and 0.5 are refused, while 1194000 / 600000 = 1.99 still passes.
  for (const Case& c : {Case{"110 against 100 BPM", [](int i) { return qint64(i) * 545454; }, true, 0.909},
                        Case{"twice the tempo", [](int i) { return qint64(i) * 1200000; }, false, 0},
                        Case{"half the tempo", [](int i) { return qint64(i) * 300000; }, false, 0},
                        Case{"1.99", [](int i) { return qint64(i) * 1194000; }, true, 1.99}}) {
    // A new sequence for each case, because matchTempo edits the one it is given.
    Sequence s = twoRecordings();
    QString error;
    QStringList ids;
    // The 1 before the error pointer asks for one speed over the piece; the beat by beat test
    // passes 0 there.
    const bool ok = ops::matchTempo(s, QStringLiteral("K"), QStringLiteral("F"), pairs(21, c.follow), 1, &error, &ids);
    ASSERT_EQ(ok, c.ok) << c.what << error.toStdString();
    if (!ok) {
      EXPECT_EQ(error, tooFar) << c.what;
      continue;
    }
    // One unbroken run gives one piece, which keeps the follower's id. The findClip result below
    // is used without a null check, so the test must stop here if the ids differ.
    ASSERT_EQ(ids, QStringList{QStringLiteral("F")}) << c.what;
    const Clip& piece = *s.findClip(QStringLiteral("F"));
    EXPECT_NEAR(piece.speed, c.speed, 0.001) << c.what;
    EXPECT_TRUE(piece.speedRamp.empty());
    EXPECT_TRUE(piece.keepPitch);
    // The linked sound is not passed in, yet must get the same speed or it would drift from its
    // picture.
    EXPECT_NEAR(s.findClip(QStringLiteral("F-sound"))->speed, c.speed, 0.001) << c.what;
  }
}

TEST(MatchTempoEdit, BeatByBeatThroughASpeedRamp) {
  // Beats every 15 frames in the kept clip; the follower's stretches alternate 1.2 and 0.8.
  std::vector<qint64> follow{0};
  // Odd steps add 0.6 s and even steps 0.4 s. Against a kept spacing of 0.5 s that makes speeds of
  // 1.2 and 0.8.
  for (int i = 1; i < 40; ++i) follow.push_back(follow.back() + (i % 2 ? 600000 : 400000));
  Sequence s = twoRecordings();
  QString error;
  QStringList ids;
  ASSERT_TRUE(ops::matchTempo(s, QStringLiteral("K"), QStringLiteral("F"),
                              pairs(40, [&](int i) { return follow[std::size_t(i)]; }, 500000), 0, &error, &ids))
      << error.toStdString();
  const Clip& piece = *s.findClip(QStringLiteral("F"));
  // The ramp carries the whole change, so the plain speed stays at 1.
  EXPECT_EQ(piece.speed, 1.0);
  ASSERT_GE(piece.speedRamp.size(), 20u);
  // Each beat has two ramp points, one on either side, and the loop below reads them in pairs.
  ASSERT_EQ(piece.speedRamp.size() % 2, 0u);
  for (std::size_t j = 0; j + 1 < piece.speedRamp.size(); j += 2) {
    const SpeedRampPoint& before = piece.speedRamp[j];
    const SpeedRampPoint& after = piece.speedRamp[j + 1];
    // Ramp frames count from the start of the piece, so the start is added to get a timeline
    // frame. The beat is midway between the two points.
    const double beat = double(piece.start) + (before.frame + after.frame) / 2;
    EXPECT_NEAR(after.frame - before.frame, 1.0, 1e-9);  // ±0.5 frame around the beat
    EXPECT_NEAR(std::fmod(beat, 15.0), 0.0, 1e-6) << beat;
    // Between beats the stretch's own ratio; past the last beat the run's average speed.
    if (j + 2 < piece.speedRamp.size()) {
      // One side is 1.2 and the other 0.8, in either order, so the sum is 2 at each beat.
      EXPECT_NEAR(before.speed + after.speed, 2.0, 1e-9);
    } else {
      // The 39 steps are 20 of 0.6 s and 19 of 0.4 s, 19.6 s of the follower, over 39 kept steps
      // of 0.5 s, 19.5 s.
      EXPECT_NEAR(after.speed, 19.6 / 19.5, 1e-9);
    }
    EXPECT_TRUE(std::abs(before.speed - 1.2) < 1e-9 || std::abs(before.speed - 0.8) < 1e-9) << before.speed;
  }
  // The follower's beats land on the kept clip's beat frames.
  for (int i = 2; i < 38; ++i) {
    // Turns a source time back into a timeline frame: follow[3] is 1.6 s and should land on frame
    // 45. The speed changes over a whole frame round the beat, hence the tolerance of 0.1.
    const double frame = piece.frameAtSourceTime(s.frameRate, double(follow[std::size_t(i)]));
    EXPECT_NEAR(frame, 15.0 * i, 0.1) << i;
  }

  // The same tempo: one speed of 1, even beat by beat.
  Sequence same = twoRecordings();
  // The constant lag of 0.1 s does not affect the speed, which depends on the spacing alone.
  ASSERT_TRUE(ops::matchTempo(same, QStringLiteral("K"), QStringLiteral("F"),
                              pairs(20, [](int i) { return qint64(i) * 600000 + 100000; }), 0, &error, &ids));
  EXPECT_EQ(same.findClip(QStringLiteral("F"))->speed, 1.0);
  EXPECT_TRUE(same.findClip(QStringLiteral("F"))->speedRamp.empty());
}

TEST(MatchTempoEdit, RunsBecomePiecesAndTheKeptHeadGoes) {
  // Two runs of 10 beats, the second jumping back 3 s in the follower; the first beat at 3 s.
  std::vector<TempoMatchPair> list;
  for (int i = 0; i < 20; ++i) {
    const qint64 kept = 3000000 + qint64(i) * 600000;
    // Pair 9 is at 8.4 s in both clips; pair 10 is at 9.0 s in the kept clip but 6.0 s in the
    // follower. One clip cannot play that jump, so the flag on pair 10 starts a second piece.
    const qint64 other = i < 10 ? kept : kept - 3000000;
    list.push_back({kept, other, i == 10});
  }
  Sequence s = twoRecordings();
  QString error;
  QStringList ids;
  ASSERT_TRUE(ops::matchTempo(s, QStringLiteral("K"), QStringLiteral("F"), list, 1, &error, &ids)) << error.toStdString();
  ASSERT_EQ(ids.size(), 2);
  EXPECT_EQ(ids[0], QStringLiteral("F"));
  const Clip& first = *s.findClip(ids[0]);
  const Clip& second = *s.findClip(ids[1]);
  EXPECT_EQ(first.linkId, QStringLiteral("LF"));
  // The second piece needs a link of its own, shared by its picture and sound; with "LF" it would
  // be tied to the first piece as well.
  EXPECT_NE(second.linkId, QStringLiteral("LF"));
  EXPECT_FALSE(second.linkId.isEmpty());
  int linkedToSecond = 0;
  for (const Track& t : s.audioTracks)
    for (const Clip& c : t.clips) linkedToSecond += c.linkId == second.linkId ? 1 : 0;
  EXPECT_EQ(linkedToSecond, 1);
  EXPECT_LE(first.end(), second.start);
  // The kept clip and its sound start with the first piece: one beat before the first pair.
  for (const char* id : {"K", "K-sound"}) {
    const Clip& kept = *s.findClip(QString::fromLatin1(id));
    EXPECT_EQ(kept.start, first.start) << id;
    // The first pair is at 3 s, frame 90, and one beat of 18 frames before it is 72. The head is
    // trimmed, not shifted: the source starts 72 / 30 = 2.4 s in and the end stays at 900.
    EXPECT_EQ(kept.start, 72) << id;
    EXPECT_EQ(kept.sourceInUs, 2400000) << id;
    EXPECT_EQ(kept.end(), 900) << id;
  }
  for (const Track& t : s.videoTracks) EXPECT_TRUE(t.clipsAreValid());
  for (const Track& t : s.audioTracks) EXPECT_TRUE(t.clipsAreValid());
}

TEST(MatchTempoEdit, Refusals) {
  struct Case {
    const char* what;
    std::function<void(Sequence&)> prepare;
    QString kept;
    QString other;
    std::vector<TempoMatchPair> pairs;
    QString text;
  };
  // These pairs are accepted in the first test, so in the rows that use them the refusal comes
  // from the clips or tracks.
  const auto steady = pairs(21, [](int i) { return qint64(i) * 545454; });
  const QString two = QStringLiteral(
      "Select two clips of music (videos or sound files): the original and the recording that should follow it.");
  // Flagging every third of the 21 pairs leaves seven runs of three beats, too short to use,
  // though the tempo itself is fine.
  std::vector<TempoMatchPair> threes = steady;
  for (std::size_t i = 0; i < threes.size(); i += 3) threes[i].startsPiece = true;
  // In the locked row just the track of the follower's sound is locked, which is enough to refuse
  // the edit. The last row has an allowed speed of 0.9, but its four beats span only 0.3 s.
  const std::vector<Case> cases = {
      {"same clip", {}, QStringLiteral("K"), QStringLiteral("K"), steady, two},
      {"linked", {}, QStringLiteral("K"), QStringLiteral("K-sound"), steady, two},
      {"missing", {}, QStringLiteral("K"), QStringLiteral("nope"), steady, two},
      {"reversed kept", [](Sequence& s) { s.findClip(QStringLiteral("K"))->reverse = true; }, QStringLiteral("K"),
       QStringLiteral("F"), steady,
       QStringLiteral("The clip whose tempo is kept must play forwards at one speed. Remove its speed ramp or reverse "
                      "first.")},
      {"locked sound", [](Sequence& s) { s.audioTracks[1].locked = true; }, QStringLiteral("K"), QStringLiteral("F"),
       steady, QStringLiteral("A track of one of the clips is locked. Unlock it first.")},
      {"runs of three", {}, QStringLiteral("K"), QStringLiteral("F"), threes,
       QStringLiteral("Too few beats of the two recordings lie in the clips. Use clips that play the same part of the "
                      "music.")},
      {"under a second", {}, QStringLiteral("K"), QStringLiteral("F"),
       pairs(4, [](int i) { return qint64(i) * 90000; }, 100000),
       QStringLiteral("The two clips hardly play the same part of the music. Use longer clips.")},
  };
  for (const Case& c : cases) {
    Sequence s = twoRecordings();
    // Most rows leave prepare empty, and calling an empty std::function throws.
    if (c.prepare) c.prepare(s);
    // Copied after prepare, so the comparison below shows changes made by matchTempo alone: a
    // refusal must leave the sequence as it was.
    const Sequence before = s;
    QString error;
    EXPECT_FALSE(ops::matchTempo(s, c.kept, c.other, c.pairs, 1, &error, nullptr)) << c.what;
    EXPECT_EQ(error, c.text) << c.what;
    EXPECT_TRUE(s == before) << c.what;
  }
}

TEST(MatchTempoEdit, RampOfAPiece) {
  TempoPiece piece;
  piece.fps = 30;
  // Each point is a timeline frame and a media time in seconds. The slopes are 0.6 s over 15
  // frames (0.5 s), which is 1.2, and then 0.4 s over 0.5 s, which is 0.8.
  piece.points = {{15, 0.5}, {30, 1.1}, {45, 1.5}};
  piece.averageSpeed = (1.5 - 0.5) / (30.0 / 30);
  const BeatRamp inner = beatSpeedRamp(piece, 20, 40);
  ASSERT_EQ(inner.points.size(), 2u);  // only the beat at 30 lies inside
  // Frames count from the start of the range: the beat at 30 is 10 frames after 20, and its first
  // point lies half a frame earlier.
  EXPECT_DOUBLE_EQ(inner.points[0].frame, 9.5);
  EXPECT_NEAR(inner.points[0].speed, 1.2, 1e-12);
  EXPECT_NEAR(inner.points[1].speed, 0.8, 1e-12);
  EXPECT_EQ(inner.speed, 1.0);
  // The range lies between two beats, so there is nothing to ramp. The speed is then 1.0, not the
  // 0.8 of the stretch it lies in.
  const BeatRamp none = beatSpeedRamp(piece, 31, 44);
  EXPECT_TRUE(none.points.empty());
  EXPECT_DOUBLE_EQ(none.speed, 1.0);
  piece.points[1].y = 5.0;  // a stretch of 9 media seconds per timeline second: clamped
  const BeatRamp wild = beatSpeedRamp(piece, 20, 40);
  EXPECT_DOUBLE_EQ(wild.points[0].speed, 9.0);
  // With the middle point at 5 s the second stretch runs backwards, (1.5 - 5) / 0.5 = -7, and is
  // raised to 0.1 so that the ramp keeps playing forwards.
  EXPECT_DOUBLE_EQ(wild.points[1].speed, 0.1);
}

}  // namespace
}  // namespace kd
