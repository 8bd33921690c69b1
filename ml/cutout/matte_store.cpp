#include "ml/cutout/matte_store.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "app/core/translation.h"
#include "ml/cutout/cutout_runs.h"
#include "model/clip_parts.h"
#include "model/media_item.h"
#include "render/blur.h"
#include "render/cutout_mattes.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

constexpr double kMaxRadius = 512.0;

// A setting times the scale, 0 when not finite (a tiny laid-out clip makes the scale huge).
double scaled(double value, double scale) {
  const double product = value * scale;
  return std::isfinite(product) ? product : 0.0;
}

// The grey image turned on its side (rows become columns), so column passes run along rows.
QImage transposed(const QImage& image) {
  const int w = image.width();
  const int h = image.height();
  QImage out(h, w, QImage::Format_Grayscale8);
  uchar* bits = out.bits();
  const qsizetype stride = out.bytesPerLine();
  const uchar* source = image.constBits();
  const qsizetype sourceStride = image.bytesPerLine();
  constexpr int kTile = 32;
  runInRowBands((h + kTile - 1) / kTile, 1, [&](int begin, int end) {
    for (int ty = begin * kTile; ty < std::min(h, end * kTile); ty += kTile)
      for (int tx = 0; tx < w; tx += kTile)
        for (int y = ty; y < std::min(h, ty + kTile); ++y) {
          const uchar* in = source + y * sourceStride;
          for (int x = tx; x < std::min(w, tx + kTile); ++x) bits[x * stride + y] = in[x];
        }
  });
  return out;
}

// Grey dilation (r > 0) or erosion (r < 0) of every row over a window of half-width |r|; the window
// keeps its candidates in order, so the cost does not grow with the radius.
QImage shiftRows(const QImage& matte, int r) {
  const bool grow = r > 0;
  const int reach = std::abs(r);
  const int n = matte.width();
  QImage out(matte.size(), QImage::Format_Grayscale8);
  runInRowBands(matte.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<int> window(static_cast<size_t>(n));  // indices whose values fall (grow) or rise (shrink)
    for (int y = begin; y < end; ++y) {
      const uchar* in = matte.constScanLine(y);
      uchar* row = out.scanLine(y);
      size_t head = 0;
      size_t tail = 0;
      for (int j = 0; j < n + reach; ++j) {
        if (j < n) {
          while (tail > head && (grow ? in[window[tail - 1]] <= in[j] : in[window[tail - 1]] >= in[j])) --tail;
          window[tail++] = j;
        }
        const int i = j - reach;
        if (i < 0) continue;
        while (window[head] < i - reach) ++head;
        row[i] = in[window[head]];
      }
    }
  });
  return out;
}

// The square window of half-width |r|: rows, then columns (as rows of the image on its side).
QImage shiftEdge(const QImage& matte, int r) { return transposed(shiftRows(transposed(shiftRows(matte, r)), r)); }

// Three box passes over every row, edges repeated; half-width as the picture blur takes it.
QImage boxRows(const QImage& image, int half) {
  const int n = image.width();
  QImage out(image.size(), QImage::Format_Grayscale8);
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    std::vector<int> a(static_cast<size_t>(n));
    std::vector<int> b(static_cast<size_t>(n));
    // The mean as a multiplication: sums stay below 255 x 1025, so the product fits.
    const int inverse = static_cast<int>(std::lround(65536.0 / (2 * half + 1)));
    auto pass = [&](const std::vector<int>& source, std::vector<int>& target) {
      const int* in = source.data();
      int* to = target.data();
      int sum = 0;
      for (int k = -half; k <= half; ++k) sum += in[std::clamp(k, 0, n - 1)];
      for (int x = 0; x < n; ++x) {
        to[x] = (sum * inverse + 32768) >> 16;
        sum += (x + half + 1 < n ? in[x + half + 1] : in[n - 1]) - (x - half > 0 ? in[x - half] : in[0]);
      }
    };
    for (int y = begin; y < end; ++y) {
      const uchar* in = image.constScanLine(y);
      for (int x = 0; x < n; ++x) a[size_t(x)] = in[x];
      pass(a, b);
      pass(b, a);
      pass(a, b);
      uchar* row = out.scanLine(y);
      for (int x = 0; x < n; ++x) row[x] = uchar(b[size_t(x)]);
    }
  });
  return out;
}

// The grey matte feathered like blurImage feathers a picture: three box passes each way.
QImage featherMatte(const QImage& matte, double radius) {
  const int half = std::max(1, static_cast<int>(std::lround(std::sqrt(radius * radius + 1.0) / 2.0)));
  return transposed(boxRows(transposed(boxRows(matte, half)), half));
}

// Multiplies every channel of the premultiplied picture by the matte, stretched bilinearly to it.
void multiplyByMatte(QImage& picture, const QImage& matte) {
  const int pw = picture.width();
  const int mw = matte.width();
  const int mh = matte.height();
  const bool same = matte.size() == picture.size();
  // Per column: the two matte columns and the weight of the right one in 1/256.
  std::vector<int> x0(static_cast<size_t>(pw)), x1(static_cast<size_t>(pw)), wx(static_cast<size_t>(pw));
  for (int x = 0; x < pw; ++x) {
    const double at = std::clamp((x + 0.5) * mw / pw - 0.5, 0.0, double(mw - 1));
    x0[size_t(x)] = int(at);
    x1[size_t(x)] = std::min(mw - 1, x0[size_t(x)] + 1);
    wx[size_t(x)] = int(std::lround((at - x0[size_t(x)]) * 256));
  }
  const int ph = picture.height();
  uchar* bits = picture.bits();
  const qsizetype stride = picture.bytesPerLine();
  runInRowBands(ph, kRowsPerBand, [&](int begin, int end) {
    std::vector<uchar> line(static_cast<size_t>(pw));
    for (int y = begin; y < end; ++y) {
      const uchar* alpha = nullptr;
      if (same) {
        alpha = matte.constScanLine(y);
      } else {
        const double at = std::clamp((y + 0.5) * mh / ph - 0.5, 0.0, double(mh - 1));
        const int y0 = int(at);
        const int wy = int(std::lround((at - y0) * 256));
        const uchar* top = matte.constScanLine(y0);
        const uchar* bottom = matte.constScanLine(std::min(mh - 1, y0 + 1));
        for (int x = 0; x < pw; ++x) {
          const size_t i = size_t(x);
          const int upper = top[x0[i]] * (256 - wx[i]) + top[x1[i]] * wx[i];
          const int lower = bottom[x0[i]] * (256 - wx[i]) + bottom[x1[i]] * wx[i];
          line[i] = uchar((upper * (256 - wy) + lower * wy + 32768) >> 16);
        }
        alpha = line.data();
      }
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      for (int x = 0; x < pw; ++x) {
        const quint32 a = alpha[x];
        if (a == 255) continue;
        const quint32 p = row[x];
        // Two channels at once, each c * a / 255 rounded.
        quint32 rb = (p & 0x00ff00ffu) * a;
        rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
        quint32 ag = ((p >> 8) & 0x00ff00ffu) * a;
        ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
        row[x] = rb | ag;
      }
    }
  });
}

}  // namespace

QImage steadiedMatte(MatteStore& store, int frame, int radius) {
  const QImage centre = store.read(frame);
  if (centre.isNull() || radius <= 0) return centre;
  std::vector<QImage> used{centre};
  for (int d = 1; d <= radius; ++d) {
    for (const int f : {frame - d, frame + d}) {
      if (f < 0) continue;
      const QImage other = store.read(f);
      if (!other.isNull() && other.size() == centre.size()) used.push_back(other);
    }
  }
  if (used.size() == 1) return centre;
  QImage result(centre.size(), QImage::Format_Grayscale8);
  const int n = int(used.size());
  for (int y = 0; y < centre.height(); ++y) {
    uchar* out = result.scanLine(y);
    for (int x = 0; x < centre.width(); ++x) {
      int sum = 0;
      for (const QImage& m : used) sum += m.constScanLine(y)[x];
      out[x] = uchar((sum + n / 2) / n);
    }
  }
  return result;
}

void applyCutout(QImage& picture, const QImage& source, const CutoutSettings& settings, double scale) {
  if (picture.isNull() || source.isNull()) return;
  QImage matte = source.convertToFormat(QImage::Format_Grayscale8);
  const double d = static_cast<double>(matte.width()) / picture.width() * scale;
  const double shift = scaled(settings.edgeShift, d);
  const double longest = std::max(matte.width(), matte.height());
  const int r = static_cast<int>(std::lround(std::clamp(shift, -longest, longest)));
  if (r != 0) matte = shiftEdge(matte, r);
  // The matte is feathered, one channel at the matte's size, not the picture.
  const double feather = std::min(scaled(settings.edgeSoftness, d), kMaxRadius);
  if (feather >= 0.5) matte = featherMatte(matte, feather);
  toPremultipliedArgb(picture);
  if (settings.background != CutoutBackground::Removed) {
    QImage subject = picture.copy();
    multiplyByMatte(subject, matte);
    blurImage(picture, std::clamp(scaled(settings.blur, scale), 0.0, kMaxRadius));
    QPainter painter(&picture);
    painter.drawImage(0, 0, subject);
    return;
  }
  multiplyByMatte(picture, matte);
}

void installCutoutMatteService() {
  CutoutMatteService service;
  service.hasMatte = [](const MediaItem& media, const CutoutSettings& settings, int frame) {
    return matteFilePath(media, settings)->contains(frame);
  };
  service.readSmoothedMatte = [](const MediaItem& media, const CutoutSettings& settings, int frame,
                                 int radius) {
    return steadiedMatte(*matteFilePath(media, settings), frame, radius);
  };
  service.computeMatte = [](const MediaItem& media, const CutoutSettings& settings, int frame,
                            QString* error) {
    return workOutMatteAt(media, settings, frame, error);
  };
  service.applyMatte = applyCutout;
  setCutoutMatteService(std::move(service));
}

}  // namespace kd
