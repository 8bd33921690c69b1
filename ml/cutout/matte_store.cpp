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

namespace kd {

namespace {

constexpr double kMaxRadius = 512.0;

// A setting times the scale, 0 when not finite (a tiny laid-out clip makes the scale huge).
double scaled(double value, double scale) {
  const double product = value * scale;
  return std::isfinite(product) ? product : 0.0;
}

// Grey dilation (r > 0) or erosion (r < 0) over a square of half-width |r|, rows then columns; each
// pass keeps the window's candidates in order, so its cost does not grow with the radius.
QImage shiftEdge(const QImage& matte, int r) {
  const bool grow = r > 0;
  const int reach = std::abs(r);
  const int w = matte.width();
  const int h = matte.height();
  std::vector<int> window;  // indices whose values fall (grow) or rise (shrink) from the front
  auto pass = [&](const uchar* in, uchar* out, int n, qsizetype step) {
    window.assign(static_cast<size_t>(n), 0);
    size_t head = 0;
    size_t tail = 0;
    auto at = [&](int i) { return in[i * step]; };
    for (int j = 0; j < n + reach; ++j) {
      if (j < n) {
        while (tail > head && (grow ? at(window[tail - 1]) <= at(j) : at(window[tail - 1]) >= at(j))) --tail;
        window[tail++] = j;
      }
      const int i = j - reach;
      if (i < 0) continue;
      while (window[head] < i - reach) ++head;
      out[i * step] = at(window[head]);
    }
  };
  QImage rows(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y) pass(matte.constScanLine(y), rows.scanLine(y), w, 1);
  QImage out(w, h, QImage::Format_Grayscale8);
  for (int x = 0; x < w; ++x) pass(rows.constBits() + x, out.bits() + x, h, rows.bytesPerLine());
  return out;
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
  QImage alpha(matte.size(), QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < matte.height(); ++y) {
    const uchar* in = matte.constScanLine(y);
    auto* out = reinterpret_cast<quint32*>(alpha.scanLine(y));
    for (int x = 0; x < matte.width(); ++x) out[x] = quint32(in[x]) * 0x01010101u;
  }
  const double feather = std::min(scaled(settings.edgeSoftness, d), kMaxRadius);
  if (feather >= 0.5) blurImage(alpha, feather);
  if (alpha.size() != picture.size())
    alpha = alpha.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  toPremultipliedArgb(picture);
  if (settings.background != CutoutBackground::Removed) {
    QImage subject = picture.copy();
    applyAlphaMatte(subject, alpha);
    blurImage(picture, std::clamp(scaled(settings.blur, scale), 0.0, kMaxRadius));
    QPainter painter(&picture);
    painter.drawImage(0, 0, subject);
    return;
  }
  applyAlphaMatte(picture, alpha);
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
