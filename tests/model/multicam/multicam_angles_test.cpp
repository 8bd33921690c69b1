// What a multicam piece shows and plays.

#include <gtest/gtest.h>

#include "model/multicam/multicam_angles.h"

namespace kd {
namespace {

// Each track's index equals its place in its own list, counted from 0 for pictures and sounds
// separately, and that is the number the angle calls take.
Sequence cameras(int video, int audio) {
  Sequence multicam;
  multicam.multicam = true;
  for (int i = 0; i < video; ++i) multicam.videoTracks.emplace_back(TrackKind::Video, i);
  for (int i = 0; i < audio; ++i) multicam.audioTracks.emplace_back(TrackKind::Audio, i);
  return multicam;
}

std::vector<bool> hidden(const Sequence& s) {
  std::vector<bool> flags;
  for (const Track& t : s.videoTracks) flags.push_back(t.hidden);
  return flags;
}

std::vector<bool> muted(const Sequence& s) {
  std::vector<bool> flags;
  for (const Track& t : s.audioTracks) flags.push_back(t.muted);
  return flags;
}

TEST(MulticamAngles, OneCameraShownAndOneOrEveryCameraHeard) {
  Sequence multicam = cameras(3, 3);
  // These flags are there to be overridden: in the -1 case this mute is gone from the result, and
  // the solo below is cleared in every case.
  multicam.audioTracks[1].muted = true;
  multicam.audioTracks[2].solo = true;
  multicam.videoTracks[0].muted = true;  // a video track's sound flags are left alone

  struct Case {
    int video;
    int audio;
    std::vector<bool> hidden;
    std::vector<bool> muted;
  };
  // With three cameras, video 5 and audio 7 both land on index 2. The value -1 works in opposite
  // ways: as video it hides all three pictures, as audio it opens all three sounds.
  const Case cases[] = {
      {1, -1, {true, false, true}, {false, false, false}},  // -1 plays every camera, the user's mute too
      {5, 0, {true, true, false}, {false, true, true}},     // beyond the last: the last camera
      {-1, 7, {true, true, true}, {true, true, false}},
      {0, 1, {false, true, true}, {true, false, true}},
  };
  for (const Case& c : cases) {
    const Sequence angle = multicamAngleSequence(multicam, c.video, c.audio);
    EXPECT_EQ(hidden(angle), c.hidden) << c.video << " " << c.audio;
    EXPECT_EQ(muted(angle), c.muted) << c.video << " " << c.audio;
    for (const Track& t : angle.audioTracks) EXPECT_FALSE(t.solo);
    EXPECT_TRUE(angle.videoTracks[0].muted);
  }
  // Without tracks there is no last camera to fall back on, so the result must simply stay empty.
  EXPECT_TRUE(multicamAngleSequence(Sequence(), 2, 2).videoTracks.empty());
}

TEST(MulticamAngles, LabelsNameTheTrackAndItsFirstClip) {
  Sequence multicam = cameras(2, 0);
  multicam.videoTracks[1].clips.push_back(Clip());
  multicam.videoTracks[1].clips[0].name = QStringLiteral("Wide");
  EXPECT_EQ(multicamAngleLabel(multicam, 0), QStringLiteral("V1"));
  EXPECT_EQ(multicamAngleLabel(multicam, 1), QStringLiteral("V2: Wide"));
  // A label is not moved to the nearest camera as an angle is: with two cameras, 2 and -1 both
  // give an empty text.
  EXPECT_TRUE(multicamAngleLabel(multicam, 2).isEmpty());
  EXPECT_TRUE(multicamAngleLabel(multicam, -1).isEmpty());
}

}  // namespace
}  // namespace kd
