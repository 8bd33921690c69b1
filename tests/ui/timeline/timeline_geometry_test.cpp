// The timeline's measures as plain functions: lane layout, ruler steps and labels, edge bands, the
// header volume strip and the zoom slider mapping.

#include <gtest/gtest.h>

#include "model/sequence.h"
#include "ui/timeline/timeline_geometry.h"

namespace kd {
namespace {

// Sizes outside 0 to 3 clamp to the nearest end, so 9 gives the heights of 3 and -4 those of 0.
// The audio heights are three quarters of the video ones, rounded down: 90 gives 67.
TEST(TimelineGeometry, LaneHeightsFollowTheTrackSizeAndClampIt) {
  struct Row {
    int size, video, audio;
  };
  for (const Row& row : {Row{0, 51, 38}, Row{1, 64, 48}, Row{2, 90, 67}, Row{3, 122, 91}, Row{9, 122, 91}, Row{-4, 51, 38}}) {
    EXPECT_EQ(timelineLaneHeight(row.size, 0), row.video) << row.size;
    EXPECT_EQ(timelineLaneHeight(row.size, 1), row.audio) << row.size;
  }
}

TEST(TimelineGeometry, LanesStackSubtitlesVideoFromTheTopTrackThenAudio) {
  Sequence seq;
  seq.videoTracks = {Track(0, 0), Track(0, 1)};
  seq.audioTracks = {Track(1, 0)};
  int height = 0;
  std::vector<TimelineLane> lanes = layoutTimelineLanes(seq, 1, &height);
  ASSERT_EQ(lanes.size(), 3u);
  EXPECT_EQ(lanes[0], (TimelineLane{0, 1, 0, 64, false}));  // V2 on top
  EXPECT_EQ(lanes[1], (TimelineLane{0, 0, 64, 64, false}));
  EXPECT_EQ(lanes[2], (TimelineLane{1, 0, 134, 48, false}));  // after the 6 px gap
  // The height adds 24 px below the last lane: 134 + 48 + 24 = 206.
  EXPECT_EQ(height, 134 + 48 + 24);

  seq.subtitleTracks.push_back(SubtitleTrack::makeNew());
  lanes = layoutTimelineLanes(seq, 1);
  EXPECT_TRUE(lanes[0].subtitle);
  EXPECT_EQ(lanes[0].height, 34);
  EXPECT_EQ(lanes[1].y, 40);  // the first video lane after the subtitle lane and its gap
}

TEST(TimelineGeometry, RulerStepsAndLabels) {
  struct Row {
    int fps;
    double scale;
    qint64 major, minor;
  };
  // Steps are in frames. In these rows a major step spans at least 90 px (9000 frames x 0.01 is
  // exactly 90), and the minor step is a tenth of it but never less than one frame, as 5 gives 1.
  for (const Row& row : {Row{30, 2.0, 60, 6}, Row{30, 40.0, 5, 1}, Row{30, 1.0, 150, 15}, Row{30, 0.01, 9000, 900},
                         Row{1, 100.0, 1, 1}, Row{25, 9.0, 10, 1}}) {
    const RulerSteps steps = rulerSteps(row.fps, row.scale);
    EXPECT_EQ(steps.major, row.major) << row.fps << " " << row.scale;
    EXPECT_EQ(steps.minor, row.minor) << row.fps << " " << row.scale;
  }
  const FrameRate r30{30, 1};
  EXPECT_EQ(rulerLabel(60, r30), QStringLiteral("0:02"));
  EXPECT_EQ(rulerLabel(59 * 30, r30), QStringLiteral("0:59"));
  EXPECT_EQ(rulerLabel(3600 * 30, r30), QStringLiteral("1:00:00"));
  // A frame that is not on a whole second gets the full timecode: 35 is one second and five
  // frames.
  EXPECT_EQ(rulerLabel(35, r30), QStringLiteral("00:00:01:05"));
  const FrameRate ntsc{30000, 1001};
  EXPECT_EQ(rulerLabel(90, ntsc), QStringLiteral("0:03"));
}

// The neighbouring widths, such as 7 and 8 or 22 and 23, pin the points where a band grows by one
// pixel.
TEST(TimelineGeometry, EdgeBands) {
  EXPECT_EQ(clipEdgeBand(7), 2);
  EXPECT_EQ(clipEdgeBand(8), 3);
  EXPECT_EQ(clipEdgeBand(16), 5);
  EXPECT_EQ(clipEdgeBand(29), 6);
  EXPECT_EQ(transitionEdgeBand(14), 3);
  EXPECT_EQ(transitionEdgeBand(15), 4);
  EXPECT_EQ(transitionEdgeBand(22), 5);
  EXPECT_EQ(transitionEdgeBand(23), 6);
}

TEST(TimelineGeometry, VolumeStripHasADetentAtOneHundredPercent) {
  struct Row {
    int x;
    double volume;
  };
  // 57 px either side of 99 reach 0 and 2.0, so 97 would be about 0.965 and 101 about 1.035; the
  // detent pulls both to 1.0.
  for (const Row& row : {Row{96, 0.95}, Row{97, 1.0}, Row{99, 1.0}, Row{101, 1.0}, Row{102, 1.05}, Row{42, 0.0}, Row{10, 0.0},
                         Row{156, 2.0}, Row{300, 2.0}}) {
    EXPECT_DOUBLE_EQ(volumeAtX(row.x), row.volume) << row.x;
  }
}

TEST(TimelineGeometry, ZoomSliderMapsLogarithmically) {
  EXPECT_EQ(zoomSliderValue(2.0), 639);
  EXPECT_DOUBLE_EQ(zoomForSliderValue(0), 0.01);
  EXPECT_NEAR(zoomForSliderValue(1000), 40.0, 1e-9);
  // Halfway along is the geometric mean, sqrt(0.01 x 40) = 0.632.
  EXPECT_NEAR(zoomForSliderValue(500), 0.632, 0.001);
  EXPECT_DOUBLE_EQ(zoomForSliderValue(-5), 0.01);
  EXPECT_NEAR(zoomForSliderValue(5000), 40.0, 1e-9);
  EXPECT_EQ(zoomSliderValue(1000.0), 1000);
  for (int v : {0, 123, 639, 999}) EXPECT_EQ(zoomSliderValue(zoomForSliderValue(v)), v);
}

TEST(TimelineGeometry, MenuNamesKeepTheirAmpersands) {
  EXPECT_EQ(escapeMnemonics(QStringLiteral("Music & FX")), QStringLiteral("Music && FX"));
}

}  // namespace
}  // namespace kd
