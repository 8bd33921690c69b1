// Beats of music clips placed on the timeline.

#include <gtest/gtest.h>

#include "smart/beat_times.h"
#include "beat_fixture.h"

namespace kd {
namespace {

using test::beatProject;
using test::clipOf;
using test::music;

std::vector<double> framesOf(const std::vector<TimelineBeat>& beats) {
  std::vector<double> out;
  for (const TimelineBeat& b : beats) out.push_back(b.frame);
  return out;
}

TEST(BeatTimes, ClipBeatsFollowStartInPointSpeedAndReverse) {
  const MediaItem song = music(QStringLiteral("song"), 60);
  const FrameRate rate{25, 1};
  struct Case {
    const char* what;
    std::function<void(Clip&)> prepare;
    std::vector<double> first;  // the first beats expected
    std::size_t count;
  };
  const std::vector<Case> cases = {
      {"plain", {}, {106.25, 118.75, 131.25}, 8},
      {"speed 2", [](Clip& c) { c.speed = 2.0; }, {103.125, 109.375, 115.625}, 16},
      {"freeze frame", [](Clip& c) { c.speed = 0.0; }, {}, 0},
      // Backwards from 250 000 µs: only the beat at 0, a quarter of a second in.
      {"reversed", [](Clip& c) { c.reverse = true; }, {106.25}, 1},
      {"reversed later", [](Clip& c) { c.reverse = true; c.sourceInUs = 1250000; }, {106.25, 118.75, 131.25}, 3},
      {"a beat at the in-point", [](Clip& c) { c.sourceInUs = 500000; }, {100.0, 112.5}, 8},
      // The beat at 4.25 s in would fall on frame 200, the end: not shown.
      {"end exclusive", [](Clip& c) { c.sourceInUs = 0; }, {100.0, 112.5}, 8},
      {"a title", [](Clip& c) { c.kind = ClipKind::Text; }, {}, 0},
  };
  for (const Case& c : cases) {
    Clip clip = clipOf(song.id, 100, 100, 250000);
    if (c.prepare) c.prepare(clip);
    const std::vector<double> got = framesOf(clipBeats(clip, song, rate));
    EXPECT_EQ(got.size(), c.count) << c.what;
    for (std::size_t i = 0; i < c.first.size() && i < got.size(); ++i) EXPECT_NEAR(got[i], c.first[i], 1e-9) << c.what;
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << c.what;
  }
  Clip other = clipOf(QStringLiteral("other"), 100, 100);
  EXPECT_TRUE(clipBeats(other, song, rate).empty());
}

TEST(BeatTimes, TimelineBeatsMergeCopiesAndSkipWhatIsNotHeard) {
  struct Case {
    const char* what;
    std::function<void(Project&)> prepare;
    std::size_t count;  // beats on the timeline
  };
  const std::vector<Case> cases = {
      {"one clip", {}, 8},
      {"muted track", [](Project& p) { p.sequence.audioTracks[0].muted = true; }, 0},
      {"disabled clip", [](Project& p) { p.sequence.audioTracks[0].clips[0].enabled = false; }, 0},
      {"on a video track",
       [](Project& p) {
         p.sequence.videoTracks[0].clips.push_back(p.sequence.audioTracks[0].clips[0]);
         p.sequence.audioTracks[0].clips.clear();
       },
       0},
      {"a compound clip", [](Project& p) { p.sequence.audioTracks[0].clips[0].kind = ClipKind::Compound; }, 0},
  };
  for (const Case& c : cases) {
    Project p = beatProject();
    p.media.push_back(music(QStringLiteral("song"), 60));
    p.sequence.audioTracks[0].clips.push_back(clipOf(QStringLiteral("song"), 100, 100, 250000));
    if (c.prepare) c.prepare(p);
    EXPECT_EQ(timelineBeats(p, {}).size(), c.count) << c.what;
  }
  Project p = beatProject();
  p.media.push_back(music(QStringLiteral("song"), 60));
  p.sequence.audioTracks[0].clips.push_back(clipOf(QStringLiteral("song"), 100, 100, 250000));
  EXPECT_TRUE(timelineBeats(p, {p.sequence.audioTracks[0].clips[0].id}).empty());
}

TEST(BeatTimes, CopiesLessThanHalfAFrameApartFold) {
  // Two copies of the music, the second's beats d frames later and its bars starting a beat later.
  for (const auto& [d, count] : {std::pair{0.3, std::size_t(8)}, std::pair{0.5, std::size_t(16)}}) {
    Project p = beatProject();
    MediaItem song = music(QStringLiteral("song"), 60);
    MediaItem copy = song;
    copy.id = QStringLiteral("copy");
    copy.beats.firstDownbeat = 2;
    p.media = {song, copy};
    p.sequence.audioTracks[0].clips.push_back(clipOf(song.id, 100, 100, 0));
    p.sequence.audioTracks[1].clips.push_back(clipOf(copy.id, 100, 100, 0));
    // An earlier in-point moves the copy's beats later; d frames is d × 40 000 µs at 25 fps.
    p.sequence.audioTracks[1].clips[0].sourceInUs = 500000 - qint64(d * 40000);
    const std::vector<TimelineBeat> beats = timelineBeats(p, {});
    EXPECT_EQ(beats.size(), count) << d;
    if (count == 8) {
      // Every beat of the song kept at its own frame; downbeats from either copy.
      EXPECT_DOUBLE_EQ(beats[0].frame, 100.0);
      EXPECT_TRUE(beats[0].downbeat);   // the song's bar start
      EXPECT_TRUE(beats[1].downbeat);   // the copy's bar start, 0.3 frames after the song's beat
      EXPECT_FALSE(beats[2].downbeat);  // neither
    }
  }
}

TEST(BeatTimes, EveryNthBeat) {
  const auto beats = [](std::vector<std::pair<double, bool>> list) {
    std::vector<TimelineBeat> out;
    for (const auto& [f, d] : list) out.push_back({f, d});
    return out;
  };
  EXPECT_EQ(everyNthBeat(beats({{10.4, false}, {10.6, false}}), 1, false), (std::vector<qint64>{10, 11}));
  EXPECT_EQ(everyNthBeat(beats({{10.5, false}, {10.9, false}}), 1, false), (std::vector<qint64>{11}));
  EXPECT_EQ(everyNthBeat(beats({{1, false}, {2, false}, {3, false}}), 0, false), (std::vector<qint64>{1, 2, 3}));
  EXPECT_EQ(everyNthBeat(beats({{1, false}, {2, false}, {3, false}}), 2, false), (std::vector<qint64>{1, 3}));
  // Downbeats from the third beat on, every second bar: beats 3, 11, 19.
  std::vector<TimelineBeat> bars;
  for (int i = 1; i <= 24; ++i) bars.push_back({double(i * 10), i >= 3 && (i - 3) % 4 == 0});
  EXPECT_EQ(everyNthBeat(bars, 2, true), (std::vector<qint64>{30, 110, 190}));
}

TEST(BeatTimes, TimelineBeatTimesAreEveryBeatRounded) {
  Project p = beatProject();
  p.media.push_back(music(QStringLiteral("song"), 60));
  p.sequence.audioTracks[0].clips.push_back(clipOf(QStringLiteral("song"), 100, 100, 250000));
  EXPECT_EQ(timelineBeatTimes(p, {}), (std::vector<qint64>{106, 119, 131, 144, 156, 169, 181, 194}));
}

TEST(BeatTimes, NoDriftAtNtscRates) {
  const FrameRate ntsc{30000, 1001};
  Clip clip = clipOf(QStringLiteral("song"), 0, 100000);
  const double frame = 600e6 * 30000.0 / (1001.0 * 1e6);
  const SourceFrame shown = clip.frameShowingSource(600000000, ntsc);
  ASSERT_TRUE(shown.shown);
  EXPECT_NEAR(shown.frame, frame, 1e-6);
  EXPECT_NEAR(clip.sourceTimeAtExact(shown.frame, ntsc), 600e6, 1e-3);
}

}  // namespace
}  // namespace kd
