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

// The grey matte as the alpha of a premultiplied white image, so point operations can apply it.
QImage matteAsAlpha(const QImage& grey, const QSize& size) {
  QImage scaled =
      grey.size() == size ? grey : grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled = scaled.convertToFormat(QImage::Format_Grayscale8);
  QImage alpha(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    const uchar* in = scaled.constScanLine(y);
    auto* out = reinterpret_cast<quint32*>(alpha.scanLine(y));
    for (int x = 0; x < size.width(); ++x) out[x] = quint32(in[x]) * 0x01010101u;
  }
  return alpha;
}

}  // namespace

QImage readSmoothedMatte(MatteStore& store, int frame, int radius) {
  const QImage centre = store.read(frame);
  if (centre.isNull() || radius <= 0) return centre;
  std::vector<QImage> used{centre};
  for (int d = 1; d <= radius; ++d) {
    for (const int f : {frame - d, frame + d}) {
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

void applyCutoutMatte(QImage& picture, const QImage& matte, const CutoutSettings& settings,
                      double pictureScale) {
  if (picture.isNull() || matte.isNull()) return;
  toPremultipliedArgb(picture);
  QImage alpha = matteAsAlpha(matte, picture.size());
  const double softness =
      std::isfinite(settings.edgeSoftness * pictureScale) ? settings.edgeSoftness * pictureScale : 0;
  if (softness > 0.5) blurImage(alpha, std::min(softness, 512.0));
  if (settings.background == CutoutBackground::Blurred) {
    QImage background = picture.copy();
    const double radius = std::isfinite(settings.blur * pictureScale) ? settings.blur * pictureScale : 0;
    blurImage(background, std::clamp(radius, 0.0, 512.0));
    applyAlphaMatte(picture, alpha);
    QPainter painter(&background);
    painter.drawImage(0, 0, picture);
    painter.end();
    picture = background;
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
    return readSmoothedMatte(*matteFilePath(media, settings), frame, radius);
  };
  service.computeMatte = [](const MediaItem& media, const CutoutSettings& settings, int frame,
                            QString* error) {
    return workOutMatteAt(media, settings, frame, error);
  };
  service.applyMatte = applyCutoutMatte;
  setCutoutMatteService(std::move(service));
}

}  // namespace kd
