/*
 * Covers the two steps that decide what may be copied. analyseSmartSource opens a camera file and
 * either returns its closed groups of pictures, display times and packets, or null with a reason.
 * planSmartRender then lays those groups over a timeline and keeps the ones shown whole and
 * unchanged, or returns an empty plan with a reason. The fixture has 300 frames at 30 fps in ten
 * groups of 30, so the expected frame numbers are multiples of 30, shifted by the export's start.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "export/export_fixtures.h"
#include "export/smart/camera_fixture.h"
#include "export/smart/h264_bitstream.h"
#include "export/smart/smart_source.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::cameraVariant;

TEST(SmartSource, CameraFileIsAcceptedWithItsClosedGroups) {
  const QString path = cameraVariant(QStringLiteral("camera"), {});
  ASSERT_FALSE(path.isEmpty());
  QString reason;
  std::unique_ptr<SmartSource> source = analyseSmartSource(path, &reason);
  ASSERT_TRUE(source) << reason.toStdString();
  ASSERT_EQ(source->closedGops().size(), 10u);
  // Packet index and display position agree at each group's start because no picture is shown
  // across a group's border. Inside a group they may differ, as the reorder delay of 1 says.
  for (size_t g = 0; g < 10; ++g) {
    const ClosedGop& gop = source->closedGops()[g];
    EXPECT_EQ(gop.firstPacket, qint64(g) * 30);
    EXPECT_EQ(gop.endPacket - gop.firstPacket, 30);
    EXPECT_EQ(gop.firstDisplayPosition, qint64(g) * 30);
    EXPECT_EQ(gop.reorderDelay, 1);
  }
  EXPECT_EQ(source->spsInfo().width, 640);
  EXPECT_EQ(source->frameRate(), (FrameRate{30, 1}));
  EXPECT_EQ(source->displayTimesUs().size(), 300u);
  // A time 400 µs before a picture finds it; 600 µs before finds the one before.
  const qint64 t = source->displayTimesUs()[45];
  EXPECT_EQ(source->displayIndexAt(t - 400), 45);
  EXPECT_EQ(source->displayIndexAt(t - 600), 44);
  // A time before the first picture is held at index 0, so callers never get a negative index.
  EXPECT_EQ(source->displayIndexAt(-100000), 0);

  std::vector<QByteArray> packets;
  QString error;
  // The end is exclusive: 30 to 60 is the second group, 30 packets.
  ASSERT_TRUE(source->readPackets(30, 60, &packets, &error)) << error.toStdString();
  ASSERT_EQ(packets.size(), 30u);
  // value(0) yields an empty unit if the packet does not split, so the test fails here instead of
  // reading out of bounds. The group must open with an IDR slice, the point where a decoder can
  // start afresh.
  EXPECT_EQ(nalType(splitLengthPrefixed(packets[0], 4).value(0)) , kNalIdrSlice);
  for (const QByteArray& packet : packets) {
    const QList<QByteArray> units = splitLengthPrefixed(packet, 4);
    ASSERT_FALSE(units.isEmpty());
    for (const QByteArray& unit : units) {
      // Copied packets carry no parameter sets of their own; prepareSmartSplice puts those into
      // the file's record.
      EXPECT_NE(nalType(unit), kNalSps);
      EXPECT_NE(nalType(unit), kNalPps);
    }
  }
  // Reading again gives the same bytes.
  std::vector<QByteArray> again;
  ASSERT_TRUE(source->readPackets(30, 60, &again, &error));
  EXPECT_EQ(again, packets);
}

TEST(SmartSource, RefusedVariants) {
  struct Case {
    const char* name;
    QStringList extra;
    QString size;
    bool tagged;
    QString reason;
  };
  // Profile and level are reported as the stream stores them, the level times ten, so 5.2 reads
  // 52. In the last case pictures from 15 on come 0.01 s late, about a third of the 33.3 ms
  // between pictures; passthrough and the fine time base keep ffmpeg from rounding them back onto
  // the grid.
  const std::vector<Case> cases = {
      {"high10", {"-profile:v", "high10", "-pix_fmt", "yuv420p10le"}, "640x360", true, "profile 110"},
      {"level52", {"-level", "5.2"}, "640x360", true, "level 52"},
      {"fullrange", {"-pix_fmt", "yuvj420p"}, "640x360", true, "full range"},
      {"untagged", {}, "640x480", false, "not BT.709"},
      {"anamorphic", {"-vf", "setsar=4/3"}, "640x360", true, "pixels that are not square"},
      {"offgrid",
       {"-vf", "settb=1/15360,setpts=N/30/TB+if(gte(N\\,15)\\,0.01/TB\\,0)", "-fps_mode", "passthrough",
        "-enc_time_base", "1/15360"},
       "640x360", true, "pictures off the frame rate's grid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = cameraVariant(QLatin1String(c.name), c.extra, c.size, 1, c.tagged);
    ASSERT_FALSE(path.isEmpty());
    QString reason;
    EXPECT_FALSE(analyseSmartSource(path, &reason));
    EXPECT_EQ(reason, c.reason);
  }
  // A rotation tag is written by remuxing, as phones do.
  const QString plain = cameraVariant(QStringLiteral("plain"), {}, "640x360", 1);
  const QString rotated = QDir(test::scratchDir()).filePath(QStringLiteral("rotated.mp4"));
  // The packets are copied, so the pictures stay as they were and only the container's tag can
  // cause the refusal.
  ASSERT_TRUE(test::runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", rotated}));
  QString rotation;
  EXPECT_FALSE(analyseSmartSource(rotated, &rotation));
  EXPECT_EQ(rotation, QStringLiteral("turned by a rotation tag"));

  // Identical parameter sets repeated in the stream are no change.
  const QString repeated = cameraVariant(QStringLiteral("repeated"), {"-x264-params", "open-gop=0:repeat-headers=1"}, "640x360", 2);
  QString reason;
  EXPECT_TRUE(analyseSmartSource(repeated, &reason)) << reason.toStdString();
}

}  // namespace
}  // namespace kd

#include "export/smart/smart_plan.h"
#include "media/media_import_queue.h"
#include "model/new_clips.h"
#include "model/project.h"

namespace kd {
namespace {

using test::cameraVariant;

// The camera fixture on V1 over [0, 300) as the whole timeline, sequence 640x360 at 30 fps.
Project cameraProject() {
  // The clip finds its file through mediaId, so the imported item has to be in the project's media
  // list under the same id. No start is set, which leaves the clip at frame 0.
  Project project = makeNewProject();
  const ImportOutcome outcome = checkImportFile(cameraVariant(QStringLiteral("camera"), {}));
  EXPECT_TRUE(outcome.ok) << outcome.error.toStdString();
  project.media.push_back(outcome.item);
  project.sequence.width = 640;
  project.sequence.height = 360;
  Clip clip;
  clip.id = QStringLiteral("camera-clip");
  clip.mediaId = outcome.item.id;
  clip.duration = 300;
  project.sequence.videoTracks[0].clips.push_back(clip);
  return project;
}

// Nothing is written, as the tests only plan. Frame rate, codec and bitrate mode stay at their
// defaults, which permit copying; the refusal cases change them one at a time.
ExportSettings cameraSettings() {
  ExportSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.outputPath = QStringLiteral("/tmp/unused.mp4");
  return settings;
}

std::vector<qint64> segmentFrames(const SmartPlan& plan) {
  std::vector<qint64> frames;
  for (const SmartSegment& segment : plan.segments) frames.push_back(segment.frame);
  return frames;
}

TEST(SmartPlan, WholeGroupsInsideTheRange) {
  Project project = cameraProject();
  // The range cuts the first group in half, so it goes to the encoder. The next starts at timeline
  // frame 30, which is export frame 30 - 15 = 15, since segments count from the start of the
  // export. Nine groups of 30 make 270.
  project.sequence.inPoint = 15;
  project.sequence.outPoint = 300;
  ExportSettings settings = cameraSettings();
  settings.useInOutRange = true;
  const SmartPlan plan = planSmartRender(project, settings);
  EXPECT_TRUE(plan.reason.isEmpty()) << plan.reason.toStdString();
  EXPECT_EQ(segmentFrames(plan), (std::vector<qint64>{15, 45, 75, 105, 135, 165, 195, 225, 255}));
  EXPECT_EQ(plan.copiedFrameCount(), 270);
  EXPECT_EQ(plan.sources.size(), 1u);
}

TEST(SmartPlan, ATitleKeepsItsGroupsWithTheEncoder) {
  Project project = cameraProject();
  project.sequence.addTrack(TrackKind::Video);
  QString error;
  // Frames 100 to 159 touch the groups at 90, 120 and 150. A group is copied whole or not at all,
  // so 90 frames are lost to a title of 60.
  ASSERT_FALSE(ops::addTextClip(project.sequence, 1, 100, 60, TextStyle(), &error).isEmpty());
  const SmartPlan plan = planSmartRender(project, cameraSettings());
  EXPECT_EQ(segmentFrames(plan), (std::vector<qint64>{0, 30, 60, 180, 210, 240, 270}));
  EXPECT_EQ(plan.copiedFrameCount(), 210);
  // The same title on a hidden track changes nothing.
  project.sequence.videoTracks[1].hidden = true;
  EXPECT_EQ(planSmartRender(project, cameraSettings()).copiedFrameCount(), 300);
}

TEST(SmartPlan, Refusals) {
  struct Case {
    const char* reason;
    std::function<void(Project&, ExportSettings&)> change;
  };
  // The first three reasons come from the settings alone and rule out the whole export. The last
  // two come from finding no usable group: one scales the picture, the other shows that even an
  // opacity of 0.99 counts as a change.
  const std::vector<Case> cases = {
      {"the export's frame rate is not the timeline's", [](Project&, ExportSettings& s) { s.frameRate = {25, 1}; }},
      {"a chosen bitrate or file size is kept by encoding everything",
       [](Project&, ExportSettings& s) { s.bitrateMode = QStringLiteral("custom"); }},
      {"only H.264 in MP4 is copied", [](Project&, ExportSettings& s) { s.videoCodec = QStringLiteral("hevc"); }},
      {"no stretch shows a file unchanged in whole groups of pictures",
       [](Project&, ExportSettings& s) {
         s.width = 1280;
         s.height = 720;
       }},
      {"no stretch shows a file unchanged in whole groups of pictures",
       [](Project& p, ExportSettings&) { p.sequence.videoTracks[0].clips[0].transform.opacity = 0.99; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Project project = cameraProject();
    ExportSettings settings = cameraSettings();
    c.change(project, settings);
    const SmartPlan plan = planSmartRender(project, settings);
    EXPECT_TRUE(plan.segments.empty());
    EXPECT_TRUE(plan.sources.empty());
    EXPECT_EQ(plan.reason, QLatin1String(c.reason));
  }
}

}  // namespace
}  // namespace kd
