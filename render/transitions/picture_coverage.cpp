/*
 * Tests a picture for full opacity and lowers pixels to the alpha of a second picture, both in row
 * bands. The bands of the test share one atomic flag that only goes from true to false, so a band
 * stops at its next row once another has cleared it.
 */
#include "render/transitions/picture_coverage.h"

#include <atomic>

#include "render/row_bands.h"
#include "render/transitions/transition_rows.h"

namespace kd {

bool isOpaquePicture(const QImage& picture) {
  std::atomic<bool> opaque = true;
  const int w = picture.width();
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end && opaque.load(std::memory_order_relaxed); ++y) {
      const quint32* row = constRow(picture, y);
      // The colour bits start at 0, so the AND leaves 0xff000000 only while each alpha in the row
      // is 255.
      quint32 all = 0xff000000u;
      for (int x = 0; x < w; ++x) all &= row[x];
      if (all != 0xff000000u) opaque = false;
    }
  });
  return opaque;
}

void holdToCoverage(QImage& picture, const QImage& coverage, const QImage* region) {
  if (picture.size() != coverage.size() || (region && region->size() != picture.size())) return;
  const int w = picture.width();
  const PixelRows rows(picture);
  runInRowBands(picture.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      quint32* row = rows[y];
      const quint32* limit = constRow(coverage, y);
      const quint32* inside = region ? constRow(*region, y) : nullptr;
      for (int x = 0; x < w; ++x) {
        const quint32 a = row[x] >> 24;
        quint32 allowed = limit[x] >> 24;
        if (inside) {
          const quint32 r = inside[x] >> 24;
          // With region alpha 128 and coverage 0 the limit is (127 * 255 + 127) / 255 = 127.
          allowed = ((255u - r) * 255u + r * allowed + 127u) / 255u;
        }
        // Past this test a is at least 1, so the division by a below is defined.
        if (a <= allowed) continue;
        const quint32 px = row[x];
        const auto part = [&](quint32 c) { return (c * allowed + a / 2) / a; };
        row[x] = capToAlpha(allowed << 24 | part((px >> 16) & 255u) << 16 | part((px >> 8) & 255u) << 8 |
                            part(px & 255u));
      }
    }
  });
}

}  // namespace kd
