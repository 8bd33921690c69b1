#pragma once

// Golden images of the UI kit's painted art. An image is compared with the stored one channel by
// channel: a pixel counts as different when a channel differs by more than channelTolerance, and at
// most maxDifferentFraction of the pixels may differ (antialiasing varies slightly between builds).
// With KD_UPDATE_GOLDEN=1 in the environment the images are written instead (look at them before
// committing).

#include <QImage>
#include <QString>

namespace kd::test {

struct GoldenResult {
  bool ok = false;
  QString message;
};

GoldenResult compareWithGolden(const QImage& image, const QString& name, int channelTolerance = 40,
                               double maxDifferentFraction = 0.004);

// Images side by side on a dark backdrop, with a gap, so that one golden file shows a set.
QImage sheet(const QList<QImage>& images, int gap = 8);

}  // namespace kd::test
