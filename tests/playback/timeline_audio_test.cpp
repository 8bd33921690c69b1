#include <gtest/gtest.h>

#include <cmath>

#include "playback/playback_fixtures.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "support/test_support.h"

namespace kd::test {
namespace {

constexpr int kRate = 48000;
constexpr int kSamplesPerFrame = kRate / 30;  // 1600 at 30 fps

// An aevalsrc expression of a stereo sine of that frequency and amplitude on both channels.
QString stereoSine(int hz, double amplitude = 0.125) {
  const QString channel = QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude).arg(hz);
  return QStringLiteral("aevalsrc=") + channel + QLatin1Char('|') + channel;
}

// A project whose first audio track holds one clip of the item over 60 frames (2 s).
Project oneClip(const MediaItem& media, int audioTracks = 1) {
  Project project = emptyProject(0, audioTracks);
  project.media.push_back(media);
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("a"), media, 0, 60));
  return project;
}

TEST(TimelineAudio, PlainClipKeepsItsLevelAndGainMinus96IsSilence) {
  const MediaItem tone = soundMedia(QStringLiteral("tone1k"), stereoSine(1000));
  ASSERT_FALSE(tone.path.isEmpty());
  Project project = oneClip(tone);
  const std::vector<float> out = mixRange(project, 4800, 9600);
  EXPECT_NEAR(peakOf(out, 0), 0.125f, 0.002f);
  EXPECT_NEAR(peakOf(out, 1), 0.125f, 0.002f);
  // 1 kHz: 2000 crossings a second.
  EXPECT_NEAR(zeroCrossings(out, 0), 400, 2);

  project.sequence.audioTracks[0].clips[0].audio.gainDb = -96;
  const std::vector<float> silent = mixRange(project, 4800, 9600);
  EXPECT_EQ(peakOf(silent, 0), 0.0f);
  EXPECT_EQ(peakOf(silent, 1), 0.0f);
}

TEST(TimelineAudio, FadeInFollowsTheSineCurve) {
  const MediaItem dc = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  ASSERT_FALSE(dc.path.isEmpty());
  Project project = oneClip(dc);
  project.sequence.audioTracks[0].clips[0].audio.fadeIn = 10;
  const std::vector<float> out = mixRange(project, 0, kRate);
  const size_t atFrame5 = 5 * kSamplesPerFrame;
  EXPECT_NEAR(out[2 * atFrame5] / 0.5f, 0.7071f, 1e-3f);
  EXPECT_NEAR(out[2 * (15 * kSamplesPerFrame)], 0.5f, 1e-4f);
  EXPECT_EQ(out[0], 0.0f);
}

TEST(TimelineAudio, SoloAndMute) {
  const MediaItem a = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  const MediaItem b = soundMedia(QStringLiteral("dc02"), QStringLiteral("aevalsrc=0.2|0.2"));
  ASSERT_FALSE(a.path.isEmpty());
  ASSERT_FALSE(b.path.isEmpty());
  Project project = emptyProject(0, 2);
  project.media = {a, b};
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("a"), a, 0, 60));
  project.sequence.audioTracks[1].clips.push_back(soundClip(QStringLiteral("b"), b, 0, 60));
  const size_t probe = 2 * 4800;

  struct Case {
    bool solo0, mute0, solo1, mute1;
    float expected;
  };
  const Case cases[] = {
      {false, false, false, false, 0.7f},  // both
      {false, false, true, false, 0.2f},   // solo on the second silences the first
      {true, false, true, false, 0.7f},    // two solo tracks both play
      {false, false, true, true, 0.0f},    // a muted solo track is silent too, and still silences
      {false, true, false, false, 0.2f},   // plain mute
  };
  for (const Case& c : cases) {
    project.sequence.audioTracks[0].solo = c.solo0;
    project.sequence.audioTracks[0].muted = c.mute0;
    project.sequence.audioTracks[1].solo = c.solo1;
    project.sequence.audioTracks[1].muted = c.mute1;
    const std::vector<float> out = mixRange(project, 0, 9600);
    EXPECT_NEAR(out[probe], c.expected, 1e-4f) << c.solo0 << c.mute0 << c.solo1 << c.mute1;
  }
}

TEST(TimelineAudio, DuckingLowersOthersHoldsAndRecovers) {
  const MediaItem bed = soundMedia(QStringLiteral("dc02-6s"), QStringLiteral("aevalsrc=0.2|0.2"), 6.0);
  // 1.5 s of voice, then silence while the clip goes on.
  const QString speech = QStringLiteral("if(lt(t\\,1.5)\\,0.3*sin(2*PI*440*t)\\,0)");
  const MediaItem voice = soundMedia(QStringLiteral("voice"), QStringLiteral("aevalsrc=") + speech + QLatin1Char('|') + speech, 4.0);
  ASSERT_FALSE(bed.path.isEmpty());
  ASSERT_FALSE(voice.path.isEmpty());
  Project project = emptyProject(0, 2);
  project.media = {bed, voice};
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("bed"), bed, 0, 180));
  Clip ducker = soundClip(QStringLiteral("voice"), voice, 0, 120);
  ducker.audio.duckDb = -12;
  project.sequence.audioTracks[1].clips.push_back(ducker);
  // The voice's track pans hard right, so the left channel carries the bed alone.
  project.sequence.audioTracks[1].pan = 1.0;
  const std::vector<float> out = mixRange(project, 0, 5 * kRate);
  const auto leftAt = [&](double seconds) { return out[2 * size_t(seconds * kRate)]; };
  const double ducked = 0.2 * std::pow(10.0, -12.0 / 20.0);
  EXPECT_NEAR(leftAt(0.5) / 0.2, ducked / 0.2, 0.02 * ducked / 0.2);  // 0.251x after the 60 ms attack
  EXPECT_NEAR(leftAt(1.4) / 0.2, 0.251, 0.005);
  // The voice stops at 1.5 s; the hold keeps the bed down for a second...
  EXPECT_NEAR(leftAt(2.3) / 0.2, 0.251, 0.005);
  // ...then it recovers with the 450 ms release.
  EXPECT_NEAR(leftAt(4.9) / 0.2, 1.0, 0.01);
  EXPECT_GT(leftAt(2.9), leftAt(2.5));
}

TEST(TimelineAudio, CentredCrossfadeStartsTheIncomingClipEarly) {
  const MediaItem a = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  const MediaItem b = soundMedia(QStringLiteral("dc02"), QStringLiteral("aevalsrc=0.2|0.2"));
  ASSERT_FALSE(a.path.isEmpty());
  ASSERT_FALSE(b.path.isEmpty());
  Project project = emptyProject(0, 1);
  project.media = {a, b};
  Track& track = project.sequence.audioTracks[0];
  track.clips.push_back(soundClip(QStringLiteral("a"), a, 0, 30));
  track.clips.push_back(soundClip(QStringLiteral("b"), b, 30, 30, 500000));
  Transition fade;
  fade.id = QStringLiteral("x");
  fade.from = QStringLiteral("a");
  fade.to = QStringLiteral("b");
  fade.duration = 10;
  track.transitions.push_back(fade);
  const std::vector<float> out = mixRange(project, 0, 60 * kSamplesPerFrame);
  const auto at = [&](double frame) { return out[2 * size_t(frame * kSamplesPerFrame)]; };
  // Before frame 25 only the outgoing clip sounds; at 25 the incoming one begins (sin 0 = 0).
  EXPECT_NEAR(at(24), 0.5f, 1e-4f);
  // At the cut both are at equal power: 0.5 cos(pi/4) + 0.2 sin(pi/4).
  EXPECT_NEAR(at(30), float(0.7 * std::sqrt(0.5)), 1e-3f);
  // The outgoing clip plays 5 frames past its end; at 35 only the incoming one is left.
  EXPECT_NEAR(at(34), float(0.5 * std::cos(0.45 * M_PI) + 0.2 * std::sin(0.45 * M_PI)), 2e-3f);
  EXPECT_NEAR(at(36), 0.2f, 1e-4f);
}

TEST(TimelineAudio, ContinuousJointsHaveNoEdgeRampsAndJumpCutsDo) {
  const MediaItem dc = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  ASSERT_FALSE(dc.path.isEmpty());
  const qint64 joint = 30 * kSamplesPerFrame;
  struct Case {
    const char* what;
    qint64 secondSourceUs;
    bool ramped;
  };
  const Case cases[] = {{"continuous", 1000000, false}, {"jump cut", 1500000, true}};
  for (const Case& c : cases) {
    Project project = emptyProject(0, 1);
    project.media = {dc};
    Track& track = project.sequence.audioTracks[0];
    track.clips.push_back(soundClip(QStringLiteral("a"), dc, 0, 30, 0));
    track.clips.push_back(soundClip(QStringLiteral("b"), dc, 30, 15, c.secondSourceUs));
    const std::vector<float> out = mixRange(project, joint - 480, 960);
    const float beforeJoint = out[2 * 479];
    const float atJoint = out[2 * 480];
    if (c.ramped) {
      EXPECT_NEAR(beforeJoint, 0.5f / 144.0f, 1e-3f) << c.what;  // last sample of the 3 ms fade-out
      EXPECT_EQ(atJoint, 0.0f) << c.what;                        // first sample of the fade-in
      EXPECT_NEAR(out[2 * (480 + 72)], 0.25f, 1e-3f) << c.what;  // half way up the 144-sample ramp
    } else {
      EXPECT_NEAR(beforeJoint, 0.5f, 1e-5f) << c.what;
      EXPECT_NEAR(atJoint, 0.5f, 1e-5f) << c.what;
    }
  }
}

TEST(TimelineAudio, SpeedTwoDoublesTheFrequencyAndReversePlaysBackwards) {
  const MediaItem tone = soundMedia(QStringLiteral("tone440-4s"), stereoSine(440), 4.0);
  const MediaItem rampUp = soundMedia(QStringLiteral("ramp"), QStringLiteral("aevalsrc=t/4|t/4"), 4.0);
  ASSERT_FALSE(tone.path.isEmpty());
  ASSERT_FALSE(rampUp.path.isEmpty());

  Project fast = oneClip(tone);
  fast.sequence.audioTracks[0].clips[0].speed = 2.0;
  const std::vector<float> octave = mixRange(fast, 4800, kRate / 2);
  EXPECT_NEAR(zeroCrossings(octave, 0), 880, 4);  // 880 Hz for half a second

  Project backwards = emptyProject(0, 1);
  backwards.media = {rampUp};
  Clip reversed = soundClip(QStringLiteral("r"), rampUp, 0, 60, 3000000);
  reversed.reverse = true;
  backwards.sequence.audioTracks[0].clips.push_back(reversed);
  const std::vector<float> out = mixRange(backwards, 4800, kRate);
  // The source rises by 1/4 a second; backwards from 3 s it falls by the same.
  const float first = out[0];
  const float last = out[2 * (kRate - 1)];
  EXPECT_NEAR(first - last, 0.25f, 0.01f);
  EXPECT_NEAR(first, 0.75f - 0.1f / 4.0f, 0.02f);
}

// A chain of `levels` compound clips, each holding the next, the innermost holding the sound.
Project nested(const MediaItem& media, int levels) {
  Sequence inner;
  inner.id = QStringLiteral("level%1").arg(levels);
  inner.frameRate = FrameRate{30, 1};
  inner.sampleRate = kRate;
  inner.audioTracks.emplace_back(TrackKind::Audio, 0);
  inner.audioTracks[0].clips.push_back(soundClip(QStringLiteral("sound"), media, 0, 60));
  for (int level = levels - 1; level >= 0; --level) {
    Sequence outer;
    outer.id = QStringLiteral("level%1").arg(level);
    outer.frameRate = FrameRate{30, 1};
    outer.sampleRate = kRate;
    outer.audioTracks.emplace_back(TrackKind::Audio, 0);
    Clip compound;
    compound.id = QStringLiteral("c%1").arg(level);
    compound.kind = ClipKind::Compound;
    compound.compound = inner.id;
    compound.start = 0;
    compound.duration = 60;
    outer.audioTracks[0].clips.push_back(compound);
    outer.compounds.push_back(inner);
    inner = outer;
  }
  Project project = emptyProject(0, 0);
  project.media = {media};
  project.sequence.audioTracks = inner.audioTracks;
  project.sequence.compounds = inner.compounds;
  return project;
}

TEST(TimelineAudio, NestingStopsAfterSixteenLevels) {
  const MediaItem dc = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  ASSERT_FALSE(dc.path.isEmpty());
  EXPECT_NEAR(mixRange(nested(dc, 1), 4800, 16)[0], 0.5f, 1e-5f);
  EXPECT_NEAR(mixRange(nested(dc, 16), 4800, 16)[0], 0.5f, 1e-5f);
  EXPECT_EQ(mixRange(nested(dc, 17), 4800, 16)[0], 0.0f);
}

TEST(TimelineAudio, SameFileOnATrackAndInsideACompoundUsesTwoDecoders) {
  // The clip on track 0 and the clip inside the compound on track 1 read one file; sharing one
  // decoder would make it seek back and forth every block.
  const MediaItem tone = soundMedia(QStringLiteral("tone440-4s"), stereoSine(440), 4.0);
  ASSERT_FALSE(tone.path.isEmpty());
  Project project = nested(tone, 1);
  project.sequence.audioTracks.insert(project.sequence.audioTracks.begin(), Track(TrackKind::Audio, 0));
  project.sequence.audioTracks[0].clips.push_back(soundClip(QStringLiteral("plain"), tone, 0, 60, 1234567));

  DecoderPool pool(4, 16);
  TimelineAudio mixer(&pool);
  std::vector<float> both(2 * 8192);
  for (int done = 0; done < 8192; done += 1024) mixer.mix(project, done, 1024, both.data() + 2 * done, nullptr, nullptr);
  EXPECT_EQ(pool.audioDecoderCount(), 2);

  Project plainOnly = project;
  plainOnly.sequence.audioTracks.resize(1);
  Project compoundOnly = project;
  compoundOnly.sequence.audioTracks.erase(compoundOnly.sequence.audioTracks.begin());
  const std::vector<float> a = mixRange(plainOnly, 0, 8192);
  const std::vector<float> b = mixRange(compoundOnly, 0, 8192);
  for (size_t i = 0; i < both.size(); i += 97) ASSERT_NEAR(both[i], a[i] + b[i], 1e-5f) << i;
}

TEST(TimelineAudio, MissingMediaIsSilentAndUnreadableMediaIsReported) {
  const MediaItem dc = soundMedia(QStringLiteral("dc05"), QStringLiteral("aevalsrc=0.5|0.5"));
  ASSERT_FALSE(dc.path.isEmpty());
  Project missing = oneClip(dc);
  missing.media[0].missing = true;
  QStringList problems;
  EXPECT_EQ(peakOf(mixRange(missing, 0, 2048, &problems), 0), 0.0f);
  EXPECT_TRUE(problems.isEmpty());

  Project broken = oneClip(dc);
  broken.media[0].path = scratchDir() + QStringLiteral("/no-such-file.wav");
  EXPECT_EQ(peakOf(mixRange(broken, 0, 2048, &problems), 0), 0.0f);
  EXPECT_FALSE(problems.isEmpty());
}

}  // namespace
}  // namespace kd::test
