#include "render/transitions/image_stack.h"

#include <algorithm>
#include <cmath>

#include "render/image_geometry.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

// Where one destination column (or row) reads its layer: the first texel, the weight of the second
// (0..255) and whether each of the two lies inside the picture.
struct Tap {
  int first = 0;
  int weight = 0;
  bool covered = false;
  bool firstInside = false;
  bool secondInside = false;
};

// A layer reduced to what the pixel loop needs. The taps repeat drawImageTransformed's arithmetic:
// with no rotation and no perspective its source x depends on the column only, its y on the row.
struct Plan {
  const uchar* bits = nullptr;
  qsizetype stride = 0;
  int opacity = 256;
  std::vector<Tap> columns, rows;
};

bool scalesAndMoves(const QTransform& t) {
  return t.m12() == 0.0 && t.m21() == 0.0 && t.m13() == 0.0 && t.m23() == 0.0 && t.m33() == 1.0;
}

Tap tapAt(double s, int size, bool inTarget) {
  Tap tap;
  if (!inTarget || !(s > -1.0) || !(s < size)) return tap;
  tap.first = static_cast<int>(std::floor(s));
  tap.weight = static_cast<int>((s - tap.first) * 256.0);
  tap.covered = true;
  tap.firstInside = tap.first >= 0 && tap.first < size;
  tap.secondInside = tap.first + 1 >= 0 && tap.first + 1 < size;
  return tap;
}

// False when the layer draws nothing (the same early returns as drawImageTransformed).
bool planLayer(const StackLayer& layer, const QImage& picture, QSize size, Plan& plan) {
  const QTransform& t = layer.transform;
  for (qreal v : {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()})
    if (!std::isfinite(v)) return false;
  if (picture.isNull() || !t.isInvertible() || !(layer.opacity > 0.0)) return false;
  bool invertible = false;
  const QTransform inv = t.inverted(&invertible);
  if (!invertible) return false;
  const int sw = picture.width(), sh = picture.height(), dw = size.width(), dh = size.height();
  const QRectF mapped = t.mapRect(QRectF(0, 0, sw, sh)) & QRectF(-2, -2, dw + 4.0, dh + 4.0);
  if (mapped.isEmpty() || !std::isfinite(mapped.left()) || !std::isfinite(mapped.right())) return false;
  const QRect target = mapped.toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), size);
  if (target.isEmpty()) return false;
  plan.bits = picture.constBits();
  plan.stride = picture.bytesPerLine();
  plan.opacity = static_cast<int>(std::lround(256.0 * std::clamp(layer.opacity, 0.0, 1.0)));
  // w = i13 cx + i23 cy + i33 is exactly 1 and the cross terms exactly 0.
  const double i11 = inv.m11(), i22 = inv.m22(), i31 = inv.m31(), i32 = inv.m32();
  plan.columns.resize(static_cast<size_t>(dw));
  for (int x = 0; x < dw; ++x)
    plan.columns[static_cast<size_t>(x)] =
        tapAt((i11 * (x + 0.5) + i31) - 0.5, sw, x >= target.left() && x <= target.right());
  plan.rows.resize(static_cast<size_t>(dh));
  for (int y = 0; y < dh; ++y)
    plan.rows[static_cast<size_t>(y)] =
        tapAt((i22 * (y + 0.5) + i32) - 0.5, sh, y >= target.top() && y <= target.bottom());
  return true;
}

}  // namespace

QImage drawImageStack(QSize size, const std::vector<StackLayer>& layers) {
  QImage out = transparentPicture(size);
  if (out.isNull()) return out;
  // Runs of layers that scale and move are stacked in one pass; any other layer is drawn on its own.
  std::vector<QImage> pictures;
  pictures.reserve(layers.size());
  for (const StackLayer& layer : layers) {
    QImage picture = layer.picture ? *layer.picture : QImage();
    toPremultipliedArgb(picture);
    pictures.push_back(picture);
  }
  size_t i = 0;
  while (i < layers.size()) {
    if (!scalesAndMoves(layers[i].transform)) {
      drawImageTransformed(out, pictures[i], layers[i].transform, 0.0, layers[i].opacity);
      ++i;
      continue;
    }
    std::vector<Plan> plans;
    for (; i < layers.size() && scalesAndMoves(layers[i].transform); ++i) {
      Plan plan;
      if (planLayer(layers[i], pictures[i], size, plan)) plans.push_back(std::move(plan));
    }
    if (plans.empty()) continue;
    const int n = static_cast<int>(plans.size());
    const int w = size.width();
    const PixelRows target(out);
    runInRowBands(size.height(), kRowsPerBand, [&](int begin, int end) {
      std::vector<quint32> visible(static_cast<size_t>(n));
      for (int y = begin; y < end; ++y) {
        quint32* row = target[y];
        for (int x = 0; x < w; ++x) {
          // From the top down to the first opaque layer, then composed upwards from it.
          int count = 0;
          bool opaque = false;
          for (int l = n - 1; l >= 0; --l) {
            const Plan& plan = plans[static_cast<size_t>(l)];
            const Tap& r = plan.rows[static_cast<size_t>(y)];
            const Tap& c = plan.columns[static_cast<size_t>(x)];
            if (!r.covered || !c.covered) continue;
            const auto line = [&](int sy) { return reinterpret_cast<const quint32*>(plan.bits + sy * plan.stride); };
            quint32 t00 = 0, t10 = 0, t01 = 0, t11 = 0;
            if (r.firstInside) {
              const quint32* s = line(r.first);
              if (c.firstInside) t00 = s[c.first];
              if (c.secondInside) t10 = s[c.first + 1];
            }
            if (r.secondInside) {
              const quint32* s = line(r.first + 1);
              if (c.firstInside) t01 = s[c.first];
              if (c.secondInside) t11 = s[c.first + 1];
            }
            quint32 colour = laneBlend(laneBlend(t00, t10, c.weight), laneBlend(t01, t11, c.weight), r.weight);
            if (plan.opacity <= 255) colour = scaledChannels(colour, static_cast<quint32>(plan.opacity));
            const quint32 alpha = colour >> 24;
            if (alpha == 0) continue;
            visible[static_cast<size_t>(count++)] = colour;
            if (alpha == 255) {
              opaque = true;
              break;
            }
          }
          if (count == 0) continue;
          quint32 px = opaque ? visible[static_cast<size_t>(--count)] : row[x];
          while (count > 0) px = overPremultiplied(visible[static_cast<size_t>(--count)], px);
          row[x] = px;
        }
      }
    });
  }
  return out;
}

}  // namespace kd
