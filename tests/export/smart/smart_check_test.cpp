#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

#include "export/smart/camera_fixture.h"
#include "export/smart/smart_check.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Two pictures that swap their presentation times keep the packets' decode times rising and the set of
// presentation times even, so only the decoded pictures' own order shows the fault.
TEST(DecodeCheck, PicturesThatComeOutWithFallingTimesAreRefused) {
  const QString camera = test::cameraVariant(QStringLiteral("camera"), {});
  ASSERT_FALSE(camera.isEmpty());
  const QString swapped = QDir(test::scratchDir()).filePath(QStringLiteral("swapped-times.mp4"));
  ASSERT_TRUE(test::runFfmpeg({"-i", camera, "-c", "copy", "-bsf:v",
                               "setts=pts=if(eq(N\\,31)\\,PTS-512\\,if(eq(N\\,32)\\,PTS+512\\,PTS))", swapped}));

  std::vector<PacketFacts> packets;
  ASSERT_TRUE(readPacketFacts(swapped, &packets, nullptr));
  std::vector<qint64> pts;
  for (size_t k = 0; k < packets.size(); ++k) {
    EXPECT_GE(packets[k].pts, packets[k].dts);
    if (k > 0) {
      EXPECT_GT(packets[k].dts, packets[k - 1].dts);
    }
    pts.push_back(packets[k].pts);
  }
  std::sort(pts.begin(), pts.end());
  for (size_t j = 2; j < pts.size(); ++j) ASSERT_EQ(pts[j] - pts[j - 1], pts[1] - pts[0]) << j;

  std::vector<PictureFingerprint> pictures;
  QString error;
  EXPECT_FALSE(decodeCheck(swapped, &pictures, &error, nullptr));
  EXPECT_EQ(error, QStringLiteral("picture 32 comes out before the one before it"));

  error.clear();
  EXPECT_TRUE(decodeCheck(camera, &pictures, &error, nullptr)) << error.toStdString();
  EXPECT_EQ(pictures.size(), 300u);
}

}  // namespace
}  // namespace kd
