/*
 * Enlarges a picture with several painters at once when both sides grow by a power of two, and
 * hands the work to resizedImage otherwise. smoothResized makes that choice; resizedInBands lets
 * each band paint straight into its own rows of one result.
 */
#include "render/transitions/banded_resize.h"

#include <QPainter>

#include "render/image_geometry.h"
#include "render/row_bands.h"
#include "render/transitions/transition_rows.h"

namespace kd {

QImage resizedInBands(const QImage& source, QSize size) {
  QImage result(size, QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(result);
  const QRectF target(0, 0, size.width(), size.height()), whole(0, 0, source.width(), source.height());
  runPaintingInRowBands(size.height(), kRowsPerBand, [&](int begin, int end) {
    // The band is a view over the result's memory, so nothing needs copying back.
    QImage band(rows.bits + begin * rows.stride, size.width(), end - begin, rows.stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&band);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(0, -begin);
    painter.drawImage(target, source, whole);
  });
  return result;
}

namespace {

bool growsByPowerOfTwo(int from, int to) {
  if (from <= 0 || to % from != 0) return false;
  // From 480 to 1920 the factor is 4 and 4 & 3 is 0; a factor of 3 gives 3 & 2 = 2 and fails.
  const int factor = to / from;
  return (factor & (factor - 1)) == 0;
}

}  // namespace

QImage smoothResized(const QImage& source, QSize size) {
  if (source.isNull() || size.isEmpty() || !growsByPowerOfTwo(source.width(), size.width()) ||
      !growsByPowerOfTwo(source.height(), size.height()))
    return resizedImage(source, size);
  return resizedInBands(source, size);
}

}  // namespace kd
