/*
 * Paints a picture through one unclipped painter, or through one clipped painter per row band, all
 * writing to the same pixels.
 */
#include "render/picture_bands.h"

#include <QPainter>
#include <QThread>

#include "render/row_bands.h"

namespace kd {

void paintInRowBands(QImage& picture, int rowsPerBand, int bands, const std::function<void(QPainter&)>& paint) {
  if (picture.isNull()) return;
  const double ratio = picture.devicePixelRatio();
  const bool whole = !(ratio == 1.0 || ratio == 2.0 || ratio == 4.0) || bands == 1 ||
                     (bands <= 0 && (insideImageKernel() || planRowBands(picture.height(), rowsPerBand,
                                                                          QThread::idealThreadCount()).size() <= 1));
  if (whole) {
    QPainter painter(&picture);
    paint(painter);
    return;
  }
  // Taken once before any band starts, because bits() detaches a picture whose pixels are shared.
  uchar* const bits = picture.bits();
  const auto paintRows = [&](int begin, int end) {
    // Borrows the pixels without copying, so each band has its own paint device; a device takes
    // one painter at a time.
    QImage rows(bits, picture.width(), picture.height(), picture.bytesPerLine(), picture.format());
    rows.setDevicePixelRatio(ratio);
    QPainter painter(&rows);
    // The clip is in logical units: at ratio 2, rows 100 to 200 give y 50 and height 50.
    painter.setClipRect(QRectF(0, begin / ratio, picture.width() / ratio, (end - begin) / ratio));
    paint(painter);
  };
  if (bands <= 0) {
    runInRowBands(picture.height(), rowsPerBand, paintRows);
    return;
  }
  for (const RowBand& band : planRowBands(picture.height(), 1, bands)) paintRows(band.begin, band.end);
}

}  // namespace kd
