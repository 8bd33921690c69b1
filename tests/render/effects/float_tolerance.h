#pragma once

// For the colour routines whose arithmetic is float against a double reference: the pictures they
// are compared on, and the comparison (every colour channel within one step, alpha equal, clear
// pixels clear).

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <cstdlib>
#include <vector>

#include "effect_fixtures.h"
#include "image_fixtures.h"

namespace kd::test {

struct TolerancePicture {
  const char* name;
  QImage picture;
};

// Noisy opaque and translucent pictures of odd sizes, smooth content, and a picture whose first
// column and last row are clear.
inline std::vector<TolerancePicture> tolerancePictures() {
  QImage framed = randomPremultiplied(61, 37, 5);
  for (int y = 0; y < framed.height(); ++y) reinterpret_cast<quint32*>(framed.scanLine(y))[0] = 0;
  std::fill_n(reinterpret_cast<quint32*>(framed.scanLine(framed.height() - 1)), framed.width(), 0u);
  return {{"noisy opaque 97x61", randomPremultiplied(97, 61, 11, true)},
          {"noisy translucent 97x61", randomPremultiplied(97, 61, 12)},
          {"smooth 160x90", testsrc2Frame(QSize(160, 90))},
          {"clear edges 61x37", framed},
          {"one pixel", randomPremultiplied(1, 1, 3, true)},
          {"one column", randomPremultiplied(1, 77, 4)}};
}

// Every colour channel of got within 1 of want, every alpha equal, and pixels clear in want all 0.
inline void expectWithinOneStep(const QImage& got, const QImage& want, const QString& what) {
  ASSERT_EQ(got.size(), want.size()) << what.toStdString();
  ASSERT_EQ(got.format(), want.format()) << what.toStdString();
  int worst = 0, alphaFaults = 0;
  for (int y = 0; y < got.height(); ++y) {
    const auto* p = reinterpret_cast<const quint32*>(got.constScanLine(y));
    const auto* q = reinterpret_cast<const quint32*>(want.constScanLine(y));
    for (int x = 0; x < got.width(); ++x) {
      if ((p[x] >> 24) != (q[x] >> 24) || ((q[x] >> 24) == 0 && p[x] != 0)) ++alphaFaults;
      for (int shift = 0; shift < 24; shift += 8)
        worst = std::max(worst, std::abs(int((p[x] >> shift) & 0xFF) - int((q[x] >> shift) & 0xFF)));
    }
  }
  EXPECT_LE(worst, 1) << what.toStdString();
  EXPECT_EQ(alphaFaults, 0) << what.toStdString();
}

// Pixels clear in before are 0 in after.
inline void expectClearStaysClear(const QImage& before, const QImage& after, const QString& what) {
  int faults = 0;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x)
      if ((pixelAt(before, x, y) >> 24) == 0 && pixelAt(after, x, y) != 0) ++faults;
  EXPECT_EQ(faults, 0) << what.toStdString();
}

}  // namespace kd::test
