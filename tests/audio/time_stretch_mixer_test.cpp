// The timeline mixer with the pitch-keeping stretcher: a clip at another speed keeps its pitch
// when it keeps pitch, and follows the speed when it does not.

#include <gtest/gtest.h>

#include <vector>

#include "playback/playback_fixtures.h"

namespace kd {
namespace {

TEST(MixerTimeStretch, KeepPitchDecidesWhetherSpeedChangesThePitch) {
  const MediaItem media =
      test::soundMedia(QStringLiteral("tone-440"), QStringLiteral("sine=frequency=440"), 10.0);
  ASSERT_FALSE(media.path.isEmpty());
  for (const bool keepPitch : {true, false}) {
    Project project = test::emptyProject(0, 1);
    project.media.push_back(media);
    Clip clip = test::soundClip(QStringLiteral("c"), media, 0, 150);
    clip.speed = 1.5;
    clip.keepPitch = keepPitch;
    project.sequence.audioTracks[0].clips.push_back(clip);
    // Two seconds from half a second in, in blocks as playback mixes them.
    const std::vector<float> out = test::mixRange(project, 24000, 96000);
    const double seconds = double(out.size() / 2) / 48000.0;
    const double hz = test::zeroCrossings(out, 0) / 2.0 / seconds;
    EXPECT_NEAR(hz, keepPitch ? 440.0 : 660.0, 2.0) << "keepPitch " << keepPitch;
  }
}

}  // namespace
}  // namespace kd
