#include <gtest/gtest.h>

#include <QDir>

#include "export/export_fixtures.h"
#include "export/smart/h264_bitstream.h"
#include "export/smart/smart_source.h"
#include "support/test_support.h"

namespace kd {
namespace {

// A camera-like file: testsrc2 at 30 fps, libx264 with closed groups of 30, one B-frame, BT.709 tags and
// AAC sound, changed by the extra arguments (placed before the output; later ones win).
QString cameraVariant(const QString& name, const QStringList& extra, const QString& size = QStringLiteral("640x360"),
                      int seconds = 10, bool tagged = true) {
  const QString path = QDir(test::scratchDir()).filePath(name + QStringLiteral(".mp4"));
  if (QFile::exists(path)) return path;
  QStringList args = {"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=%1:rate=30:duration=%2").arg(size).arg(seconds),
                      "-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds),
                      "-c:v", "libx264", "-profile:v", "high", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0",
                      "-bf", "1", "-x264-params", "open-gop=0", "-pix_fmt", "yuv420p", "-c:a", "aac"};
  if (tagged) args << QStringList{"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"};
  args << extra << path;
  return test::runFfmpeg(args) ? path : QString();
}

TEST(SmartSource, CameraFileIsAcceptedWithItsClosedGroups) {
  const QString path = cameraVariant(QStringLiteral("camera"), {});
  ASSERT_FALSE(path.isEmpty());
  QString reason;
  std::unique_ptr<SmartSource> source = analyseSmartSource(path, &reason);
  ASSERT_TRUE(source) << reason.toStdString();
  ASSERT_EQ(source->closedGops().size(), 10u);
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
  EXPECT_EQ(source->displayIndexAt(-100000), 0);

  std::vector<QByteArray> packets;
  QString error;
  ASSERT_TRUE(source->readPackets(30, 60, &packets, &error)) << error.toStdString();
  ASSERT_EQ(packets.size(), 30u);
  EXPECT_EQ(nalType(splitLengthPrefixed(packets[0], 4).value(0)) , kNalIdrSlice);
  for (const QByteArray& packet : packets) {
    const QList<QByteArray> units = splitLengthPrefixed(packet, 4);
    ASSERT_FALSE(units.isEmpty());
    for (const QByteArray& unit : units) {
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
