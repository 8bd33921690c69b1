/*
 * Turns a video frame into one of four scope pictures. renderScope enforces a minimum size,
 * reduces the frame and hands it to one renderer. Each renderer starts from a plain background,
 * counts pixels into bins, finds the largest count and paints every bin relative to it, then lays
 * the graticule on top. The counting loops read scan lines as QRgb, so a frame has to pass through
 * prepareScopeFrame before it reaches a renderer directly. Nothing is kept between calls.
 */
#include "playback/video_scopes.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kd {

namespace {

constexpr int kPreparedWidth = 480;
const QColor kGrid(255, 255, 255, 40);
const QColor kLabel(255, 255, 255, 110);

QImage background(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(scopeBackground());
  return image;
}

double lumaOf(int r, int g, int b) { return (0.2126 * r + 0.7152 * g) + 0.0722 * b; }

// t = trunc(ln(1 + n) x 215 / ln(1 + M) + 40), at most 255.
int intensity(int n, int maxCount) {
  const int t = int(std::log(1.0 + n) * 215.0 / std::log(1.0 + maxCount) + 40.0);
  return std::min(t, 255);
}

QRgb scaled(const QColor& colour, int t) {
  return qRgb(colour.red() * t / 255, colour.green() * t / 255, colour.blue() * t / 255);
}

// Sizing in pixels keeps the labels inside their fixed 14-pixel-high boxes whatever the screen's
// DPI.
void setPixelSize(QPainter& painter, int pixels) {
  QFont font = painter.font();
  font.setPixelSize(pixels);
  painter.setFont(font);
}

}  // namespace

QColor scopeBackground() { return QColor(14, 15, 18); }

QImage prepareScopeFrame(const QImage& frame) {
  if (frame.isNull()) return {};
  // The fast transformation picks existing pixels instead of blending neighbours, so reduction
  // adds no colours that the frame lacks. Narrower frames keep their size.
  const QImage reduced =
      frame.width() > kPreparedWidth ? frame.scaledToWidth(kPreparedWidth, Qt::FastTransformation) : frame;
  return reduced.convertToFormat(QImage::Format_RGB32);
}

std::vector<int> histogramCounts(const QImage& prepared) {
  // Bins 0 to 255 hold red, 256 to 511 green, 512 to 767 blue and 768 to 1023 luma; each pixel
  // adds one to all four groups.
  std::vector<int> bins(4 * 256, 0);
  for (int y = 0; y < prepared.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(prepared.constScanLine(y));
    for (int x = 0; x < prepared.width(); ++x) {
      const QRgb p = line[x];
      ++bins[size_t(qRed(p))];
      ++bins[256 + size_t(qGreen(p))];
      ++bins[512 + size_t(qBlue(p))];
      ++bins[768 + size_t(std::clamp(int(lumaOf(qRed(p), qGreen(p), qBlue(p))), 0, 255))];
    }
  }
  return bins;
}

QPoint vectorscopePoint(QRgb colour, QSize size) {
  const int s = std::min(size.width(), size.height()) - 12;
  const double cx = size.width() / 2;
  const double cy = size.height() / 2;
  const double r = s / 2.0;
  const double R = qRed(colour) / 255.0;
  const double G = qGreen(colour) / 255.0;
  const double B = qBlue(colour) / 255.0;
  const double Y = (0.7152 * G + 0.2126 * R) + 0.0722 * B;
  // The divisors bring each colour difference into -0.5..0.5, so 2 * r stretches it to the radius.
  // Grey has no difference and lands in the centre; pure blue has B - Y = 0.9278, which gives 0.5
  // and reaches the right edge. Magenta is high on both axes and falls outside the circle.
  return QPoint(int((B - Y) / 1.8556 * 2 * r + cx), int(cy - (R - Y) / 1.5748 * 2 * r));
}

QImage renderScope(const QImage& frame, ScopeKind kind, QSize size) {
  size = size.expandedTo(QSize(32, 32));
  // Tested before the kind, so a null frame gives the background even for an unknown kind.
  if (frame.isNull()) return background(size);
  const QImage prepared = prepareScopeFrame(frame);
  switch (kind) {
    case 0:
      return renderWaveformScope(prepared, size, false);
    case 1:
      return renderWaveformScope(prepared, size, true);
    case 2:
      return renderVectorscope(prepared, size);
    case 3:
      return renderHistogram(prepared, size);
    default:
      return {};
  }
}

void drawWaveformTrace(QImage& image, const QImage& prepared, int x0, int x1, int yb, int channel) {
  const int cols = x1 - x0 + 1;
  // The plot runs from image row 6 down to yb inclusive, which makes yb - 5 rows. A parade in a
  // narrow picture can ask for zero or negative columns, and then nothing is drawn.
  const int rows = yb - 5;
  if (cols <= 0 || rows <= 0 || prepared.isNull()) return;
  const int last = rows - 1;
  std::vector<int> counts(size_t(cols) * size_t(rows), 0);
  const int width = prepared.width();
  for (int y = 0; y < prepared.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(prepared.constScanLine(y));
    for (int x = 0; x < width; ++x) {
      const QRgb p = line[x];
      double v;
      switch (channel) {
        case 0:
          v = qRed(p);
          break;
        case 1:
          v = qGreen(p);
          break;
        case 2:
          v = qBlue(p);
          break;
        default:
          v = lumaOf(qRed(p), qGreen(p), qBlue(p));
          break;
      }
      // A fixed pattern of 32 offsets between -0.97 and 0.97 spreads each 8-bit level over nearby
      // rows, so the trace does not break into separate lines when the plot is taller than the
      // number of levels. It depends on position alone, so the same frame gives the same picture.
      const double d = (((17 * y + 37 * x) % 32) + 0.5) * 0.0625 - 1.0;
      int row = last - int((v + d) * last / 255.0 + 0.5);
      // The offset can push black below the last row or white above row 0 in a tall plot; without
      // the clamp the index would leave its column or the array.
      row = std::clamp(row, 0, last);
      // Since x is below width, the result stays below cols. A 480-pixel frame on 240 columns puts
      // two neighbouring pixels in each column.
      const int col = int(qint64(x) * cols / width);
      ++counts[size_t(row) * size_t(cols) + size_t(col)];
    }
  }
  // Brightness is relative to this trace's own busiest cell, so painting has to wait until all
  // pixels are counted, and the three parade traces are scaled independently.
  const int maxCount = *std::max_element(counts.begin(), counts.end());
  if (maxCount <= 0) return;
  QColor colour(200, 255, 200);
  if (channel == 0) colour = QColor(255, 80, 70);
  if (channel == 1) colour = QColor(80, 230, 110);
  if (channel == 2) colour = QColor(90, 150, 255);
  for (int row = 0; row < rows; ++row) {
    const int y = 6 + row;
    if (y < 0 || y >= image.height()) continue;
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int col = 0; col < cols; ++col) {
      const int n = counts[size_t(row) * size_t(cols) + size_t(col)];
      const int x = x0 + col;
      if (n > 0 && x >= 0 && x < image.width()) line[x] = scaled(colour, intensity(n, maxCount));
    }
  }
}

QImage renderWaveformScope(const QImage& prepared, QSize size, bool parade) {
  QImage image = background(size);
  const int w = size.width();
  const int h = size.height();
  if (w <= 41 || h <= 19) return image;
  if (parade) {
    // Each channel gets a third of the plot, less a gap of 4 columns: at width 334, c is 100 and
    // the traces cover 28..123, 128..223 and 228..323.
    const int c = (w - 34) / 3;
    for (int i = 0; i < 3; ++i) drawWaveformTrace(image, prepared, 28 + i * c, 28 + i * c + c - 5, h - 7, i);
  } else {
    drawWaveformTrace(image, prepared, 28, w - 7, h - 7, -1);
  }
  QPainter painter(&image);
  painter.setPen(kGrid);
  // Maps quarter n to a row: 0 gives h - 7 and 4 gives 6, the bottom and top rows of the trace, so
  // the lines match the levels they label.
  const auto rowOf = [h](int n) { return (h - 7) - int(n * (h - 13) / 4.0); };
  for (int n = 0; n <= 4; ++n) painter.drawLine(28, rowOf(n), w - 7, rowOf(n));
  painter.setPen(kLabel);
  setPixelSize(painter, 10);
  for (int n = 0; n <= 4; ++n) {
    painter.drawText(QRect(0, rowOf(n) - 7, 24, 14), Qt::AlignRight | Qt::AlignVCenter, QString::number(n * 25));
  }
  return image;
}

QImage renderVectorscope(const QImage& prepared, QSize size) {
  QImage image = background(size);
  const int w = size.width();
  const int h = size.height();
  const int s = std::min(w, h) - 12;
  // Below 28 pixels on the shorter side there is no room for the plot. Passing this test also
  // means the count array is not empty when its maximum is taken.
  if (s <= 15) return image;
  const double cx = w / 2;
  const double cy = h / 2;
  const double r = s / 2.0;
  std::vector<int> counts(size_t(w) * size_t(h), 0);
  std::vector<QRgb> colours(size_t(w) * size_t(h), 0);
  for (int y = 0; y < prepared.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(prepared.constScanLine(y));
    for (int x = 0; x < prepared.width(); ++x) {
      const QRgb p = line[x];
      const QPoint point = vectorscopePoint(p, size);
      const int px = point.x();
      const int py = point.y();
      if (px < 0 || px >= w || py < 0 || py >= h) continue;
      const size_t at = size_t(py) * size_t(w) + size_t(px);
      ++counts[at];
      // When several colours land on one point, the last pixel in scan order gives the point its
      // colour, while the count sets its brightness.
      colours[at] = p;
    }
  }
  const int maxCount = *std::max_element(counts.begin(), counts.end());
  if (maxCount > 0) {
    for (int y = 0; y < h; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < w; ++x) {
        const size_t at = size_t(y) * size_t(w) + size_t(x);
        if (counts[at] > 0) line[x] = scaled(QColor(colours[at]).lighter(160), intensity(counts[at], maxCount));
      }
    }
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(kGrid);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(cx, cy), r, r);
  painter.drawLine(QPointF(cx - r, cy), QPointF(cx + r, cy));
  painter.drawLine(QPointF(cx, cy - r), QPointF(cx, cy + r));
  setPixelSize(painter, 10);
  // Each box marks where a colour of about 75% strength lands. The position uses the same formula
  // as vectorscopePoint, unrounded, so a change to one has to be made in the other.
  const std::pair<const char*, QColor> targets[] = {
      {"R", QColor(191, 0, 0)},    {"Mg", QColor(191, 0, 191)}, {"B", QColor(0, 0, 191)},
      {"Cy", QColor(0, 191, 191)}, {"G", QColor(0, 191, 0)},    {"Yl", QColor(191, 191, 0)}};
  for (const auto& [label, colour] : targets) {
    const double R = colour.redF();
    const double G = colour.greenF();
    const double B = colour.blueF();
    const double Y = (0.2126 * R + 0.7152 * G) + 0.0722 * B;
    const double tx = cx + (B - Y) / 1.8556 * 2 * r;
    const double ty = cy - (R - Y) / 1.5748 * 2 * r;
    painter.setPen(colour.lighter(170));
    painter.drawRect(QRectF(tx - 5, ty - 5, 10, 10));
    painter.drawText(QRectF(tx + 7, ty - 7, 24, 14), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(label));
  }
  painter.setPen(QPen(QColor(255, 200, 150, 150), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
  // The squares of the two factors add up to 1, so the dashed line ends on the circle, up and to
  // the left of the centre.
  painter.drawLine(QPointF(cx, cy), QPointF(cx - 0.5446390350150253 * r, cy - 0.8386705679454252 * r));
  return image;
}

QImage renderHistogram(const QImage& prepared, QSize size) {
  QImage image = background(size);
  const int w = size.width();
  const int h = size.height();
  const std::vector<int> bins = histogramCounts(prepared);
  int peak = 1;
  for (int c = 0; c < 4; ++c) {
    // Bins 0 and 255 are left out, so large areas of pure black or white do not flatten the rest
    // of the curve. All four histograms share one peak and stay comparable. Starting at 1 avoids
    // dividing by zero.
    for (int i = 1; i <= 254; ++i) peak = std::max(peak, bins[size_t(c * 256 + i)]);
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Adding the colours makes overlapping curves brighten towards white instead of the later one
  // hiding the earlier.
  painter.setCompositionMode(QPainter::CompositionMode_Plus);
  painter.setPen(Qt::NoPen);
  const QColor colours[] = {QColor(200, 50, 50, 170), QColor(50, 190, 80, 170), QColor(60, 110, 230, 170),
                            QColor(150, 150, 150, 120)};
  for (int c = 0; c < 4; ++c) {
    QPainterPath path(QPointF(6, h - 7));
    for (int i = 0; i < 256; ++i) {
      // The end bins may exceed the peak: 5000 pixels of black against a peak of 500 would give
      // 10, and is cut to full height.
      const double level = std::min(double(bins[size_t(c * 256 + i)]) / peak, 1.0);
      path.lineTo(6 + i * (w - 12) / 255.0, (h - 7) - level * (h - 12));
    }
    path.lineTo(w - 7, h - 7);
    path.closeSubpath();
    painter.fillPath(path, colours[c]);
  }
  // Normal blending returns for the grid, and without antialiasing its lines stay one pixel sharp.
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(kGrid);
  for (int n = 0; n <= 4; ++n) {
    const int x = 6 + int(n * (w - 13) / 4.0);
    painter.drawLine(x, 6, x, h - 7);
  }
  return image;
}

}  // namespace kd
