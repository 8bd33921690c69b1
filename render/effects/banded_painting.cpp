#include "render/effects/banded_painting.h"

#include <QThread>

#include <atomic>

#include "app/core/paint_threads.h"
#include "render/row_bands.h"

namespace kd {

void paintInRowBands(QImage& picture, const std::function<void(QPainter&)>& paint) {
  if (picture.isNull() || picture.format() != QImage::Format_ARGB32_Premultiplied) return;
  const int w = picture.width(), h = picture.height();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  const auto paintBand = [&](int begin, int end) {
    QImage target(bits, w, h, stride, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    if (begin > 0 || end < h) painter.setClipRect(QRect(0, begin, w, end - begin));
    paint(painter);
  };
  const std::vector<RowBand> bands =
      insideImageKernel() ? std::vector<RowBand>{{0, h}} : planRowBands(h, kRowsPerBand, QThread::idealThreadCount());
  if (bands.size() == 1) {
    paintBand(0, h);
    return;
  }
  // The bands paint on Qt's global pool, where the raster engine fills each band's spans itself; on
  // the kernels' threads it cut every large fill into parts for that pool and waited for them.
  std::atomic<size_t> next{0};
  runOnPaintThreads(int(bands.size()), [&] {
    for (size_t i = next++; i < bands.size(); i = next++) paintBand(bands[i].begin, bands[i].end);
  });
}

}  // namespace kd
