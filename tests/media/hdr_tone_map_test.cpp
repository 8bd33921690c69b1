// HDR tone mapping into sRGB with gain maps, and the expansion back into PQ and HLG.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/hdr_tone_map.h"

namespace kd {
namespace {

// PQ code (16-bit) of a light level in cd/m².
uint16_t pqCode(double nits) {
  const double y = std::pow(nits / 10000.0, 0.1593017578125);
  return uint16_t(std::lround(std::pow((0.8359375 + 18.8515625 * y) / (1 + 18.6875 * y), 78.84375) * 65535));
}

TEST(ToneMapHdrFrame, NeutralPixels) {
  struct Case {
    int transfer;
    uint16_t code;
    int srgb;
    int gain;
  };
  const Case cases[] = {
      {kHdrTransferPq, 0, 0, 0},                // black
      {kHdrTransferPq, pqCode(101.5), 188, 0},  // below the knee: passes unchanged
      {kHdrTransferPq, pqCode(203), 247, 12},   // reference white is compressed to 0.9264
      {kHdrTransferPq, 65535, 255, 255},        // far beyond 1000 cd/m²
      {kHdrTransferHlg, 32768, 137, 0},         // HLG signal 0.5 with the system gamma
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> pixel = {c.code, c.code, c.code, 65535};
    QImage gains;
    const QImage picture = toneMapHdrFrame(pixel.data(), 1, 1, 4, c.transfer, &gains);
    ASSERT_EQ(picture.format(), QImage::Format_RGB32);
    ASSERT_EQ(gains.format(), QImage::Format_Grayscale8);
    const QRgb rgb = picture.pixel(0, 0);
    EXPECT_NEAR(qRed(rgb), c.srgb, 1) << c.code;
    EXPECT_EQ(qRed(rgb), qGreen(rgb));
    EXPECT_EQ(qRed(rgb), qBlue(rgb));
    EXPECT_NEAR(gains.constScanLine(0)[0], c.gain, 1) << c.code;
  }
  EXPECT_TRUE(toneMapHdrFrame(nullptr, 1, 1, 4, kHdrTransferPq, nullptr).isNull());
  const uint16_t one[4] = {};
  EXPECT_TRUE(toneMapHdrFrame(one, 0, 1, 4, kHdrTransferPq, nullptr).isNull());
  EXPECT_TRUE(toneMapHdrFrame(one, 2, 1, 4, kHdrTransferPq, nullptr).isNull());  // stride too short
}

TEST(ExpandToHdr, WhiteWithAndWithoutGain) {
  QImage white(1, 1, QImage::Format_RGB32);
  white.fill(Qt::white);
  QImage fullGain(1, 1, QImage::Format_ARGB32_Premultiplied);
  fullGain.fill(qRgb(255, 255, 255));
  const QImage wrongSize(2, 2, QImage::Format_ARGB32_Premultiplied);
  struct Case {
    int transfer;
    const QImage* gain;
    int code;
  };
  const Case cases[] = {{kHdrTransferPq, nullptr, pqCode(203)},
                        {kHdrTransferPq, &fullGain, pqCode(1000)},
                        {kHdrTransferPq, &wrongSize, pqCode(203)},
                        {kHdrTransferHlg, nullptr, 49143}};
  for (const Case& c : cases) {
    uint16_t out[3] = {};
    expandToHdr(white, c.gain ? *c.gain : QImage(), c.transfer, out, 3);
    for (const uint16_t value : out) EXPECT_NEAR(value, c.code, 4) << c.transfer;
  }
}

TEST(ExpandToHdr, RestoresWhatToneMappingCompressed) {
  // Bright PQ pixels are compressed into sRGB with a gain map; expanding restores their light.
  for (const double nits : {150.0, 400.0, 600.0, 950.0}) {
    const uint16_t code = pqCode(nits);
    const std::vector<uint16_t> pixel = {code, code, code, 65535};
    QImage gains;
    const QImage picture = toneMapHdrFrame(pixel.data(), 1, 1, 4, kHdrTransferPq, &gains);
    uint16_t out[3] = {};
    expandToHdr(picture, gains.convertToFormat(QImage::Format_ARGB32_Premultiplied), kHdrTransferPq, out, 3);
    EXPECT_NEAR(out[1], code, 0.01 * code) << nits;
  }
}

TEST(ExpandToHdr, BandsCoverEveryRow) {
  // A tall picture runs in bands on several threads; every row must equal the same row done alone.
  QImage tall(37, 1080, QImage::Format_RGB32);
  for (int y = 0; y < tall.height(); ++y)
    for (int x = 0; x < tall.width(); ++x)
      tall.setPixel(x, y, qRgb((x * 7 + y) & 255, (y / 5) & 255, (x ^ y) & 255));
  const int stride = 37 * 3 + 5;
  std::vector<uint16_t> banded(size_t(stride) * 1080, 0xBEEF);
  expandToHdr(tall, QImage(), kHdrTransferHlg, banded.data(), stride);
  for (int y = 0; y < tall.height(); y += 1) {
    uint16_t row[37 * 3];
    expandToHdr(tall.copy(0, y, 37, 1), QImage(), kHdrTransferHlg, row, 37 * 3);
    for (int i = 0; i < 37 * 3; ++i) ASSERT_EQ(banded[size_t(y) * stride + i], row[i]) << "row " << y;
    ASSERT_EQ(banded[size_t(y) * stride + 37 * 3], 0xBEEF);  // padding beyond the row is left alone
  }
}

}  // namespace
}  // namespace kd
