/*
 * Checks the audio meter through its painted pixels and the values it reports. The level falls by
 * one step per setLevels call, while the peak hold depends on elapsed time, so the hold test
 * supplies its own clock.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "playback/viewer/audio_meter.h"
#include "ui/kit/theme.h"

namespace kd::test {
namespace {

TEST(AudioMeter, FullScaleDrawsGreenThenYellowAtMinusSixDb) {
  AudioMeter meter;
  meter.resize(90, 14);
  meter.setLevels(1.0f, 1.0f, false);
  const QImage image = meter.grab().toImage();
  // Scale 79 px, mark at int(79 x 0.89965665) = 71.
  for (int y : {3, 10}) {
    EXPECT_EQ(image.pixelColor(70, y), theme()[27]) << y;
    EXPECT_EQ(image.pixelColor(72, y), theme()[21]) << y;
  }
  EXPECT_EQ(image.pixelColor(86, 7), theme()[2]);  // clip light off
}

TEST(AudioMeter, FallsBackByPointEightPerCallAndHoldsThePeak) {
  AudioMeter meter;
  qint64 now = 1000000;
  // The clock reads `now` by reference, so time moves only when the test raises it.
  meter.setClock([&] { return now; });
  meter.setLevels(0.5f, 0.5f, false);
  for (int i = 0; i < 10; ++i) {
    now += 100;
    meter.setLevels(0.0f, 0.0f, false);
  }
  // Ten calls with silence multiply the level by 0.8 each: 0.5 x 0.107 = 0.054.
  EXPECT_NEAR(meter.level(0), 0.5 * std::pow(0.8, 10), 1e-6);
  EXPECT_EQ(meter.held(0), 0.5f);  // 1000 ms after the peak
  now += 150;
  meter.setLevels(0.1f, 0.1f, false);
  EXPECT_EQ(meter.held(0), 0.5f);  // 1150 ms
  now += 100;
  meter.setLevels(0.1f, 0.1f, false);
  EXPECT_EQ(meter.held(0), 0.1f);  // 1250 ms: follows the next value
  EXPECT_EQ(meterFraction(0.0005), 0.0);  // -66 dBFS is off the scale
}

TEST(AudioMeter, TheClipLightStaysUntilAClick) {
  AudioMeter meter;
  meter.resize(90, 14);
  meter.setLevels(1.0f, 1.0f, true);
  // Quieter levels without the clip flag must not put the light out.
  for (int i = 0; i < 20; ++i) meter.setLevels(0.1f, 0.1f, false);
  EXPECT_TRUE(meter.clipped());
  EXPECT_EQ(meter.grab().toImage().pixelColor(86, 7), theme()[20]);
  QTest::mouseClick(&meter, Qt::LeftButton);
  EXPECT_FALSE(meter.clipped());
}

}  // namespace
}  // namespace kd::test
