// The glow pack's "neon_trace" and its outline pictures.

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/blur.h"
#include "render/image_geometry.h"
#include "render/row_bands.h"
#include "render/transitions/fast_math.h"
#include "render/transitions/glow_kernel.h"
#include "render/transitions/glow_transitions.h"
#include "render/transitions/transition_rows.h"

namespace kd {

namespace {

using glow::S;

// The luma of the reduced picture, one int a pixel (Rec. 709 weights in 256ths).
std::vector<int> lumaOf(const QImage& image) {
  const int w = image.width();
  std::vector<int> luma(static_cast<size_t>(w) * static_cast<size_t>(image.height()));
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* row = constRow(image, y);
      int* out = &luma[static_cast<size_t>(y) * static_cast<size_t>(w)];
      // The weights add up to 256, so white stays at 255 after the shift.
      for (int x = 0; x < w; ++x)
        out[x] = static_cast<int>((183u * ((row[x] >> 8) & 255u) + 54u * ((row[x] >> 16) & 255u) + 19u * (row[x] & 255u)) >> 8);
    }
  });
  return luma;
}

// The painter's Plus draw of glow over edges (one size, opacity 1): a saturating add of each
// channel, in row bands.
void addGlow(QImage& edges, const QImage& glow) {
  const PixelRows rows(edges);
  // Four bytes a pixel, alpha included. Adding byte by byte with a cap keeps a sum such as 200 +
  // 100 from carrying into the next channel.
  const int bytes = edges.width() * 4;
  runInRowBands(edges.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* out = reinterpret_cast<uchar*>(rows[y]);
      const uchar* add = glow.constScanLine(y);
      for (int i = 0; i < bytes; ++i) out[i] = static_cast<uchar>(std::min(255, out[i] + add[i]));
    }
  });
}

}  // namespace

// Aims for a shorter side of 540, enlarging small pictures: 1920 x 1080 gives 960 x 540, and 270 x
// 270 gives 540 x 540. For long ones the 2160 limit wins: 10000 x 1000 gives 2160 x 216. The inner
// maxima avoid dividing by zero for an empty size.
QSize neonWorkSize(QSize size) {
  const double W = size.width(), H = size.height();
  double s = 540.0 / std::max(1.0, std::min(W, H));
  // A very long picture would otherwise ask for a work picture of hundreds of millions of pixels.
  s = std::min(s, 2160.0 / std::max(1.0, std::max(W, H)));
  return QSize(std::max(3, static_cast<int>(std::lround(W * s))), std::max(3, static_cast<int>(std::lround(H * s))));
}

// Finds outlines at the work size, colours them, adds a blurred copy as glow and brings the result
// to the picture's size. Working near one fixed size keeps line width and the gradient thresholds
// comparable between small and large pictures. A null picture gives a null result.
QImage neonEdgeMap(const QImage& picture, bool fast) {
  if (picture.isNull()) return QImage();
  const QSize work = neonWorkSize(picture.size());
  const int w = work.width(), h = work.height();
  const QImage reduced = picture.scaled(work, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const std::vector<int> L = lumaOf(reduced);
  QImage edges(work, QImage::Format_ARGB32_Premultiplied);
  const PixelRows rows(edges);
  std::vector<double> across(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) across[static_cast<size_t>(x)] = static_cast<double>(x) / w;
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      // Neighbours outside the picture are replaced by the border pixel itself, so the frame's
      // edge does not light up as an outline.
      const int* up = &L[static_cast<size_t>(std::max(0, y - 1)) * static_cast<size_t>(w)];
      const int* mid = &L[static_cast<size_t>(y) * static_cast<size_t>(w)];
      const int* down = &L[static_cast<size_t>(std::min(h - 1, y + 1)) * static_cast<size_t>(w)];
      quint32* row = rows[y];
      const double rowShare = static_cast<double>(y) / h;
      for (int x = 0; x < w; ++x) {
        const int l = std::max(0, x - 1), r = std::min(w - 1, x + 1);
        // Sobel gradients. Each is at most 4 · 255 = 1020 in size, so the sum of squares below
        // fits easily in an int.
        const int gx = (up[r] + 2 * mid[r] + down[r]) - (up[l] + 2 * mid[l] + down[l]);
        const int gy = (down[l] + 2 * down[x] + down[r]) - (up[l] + 2 * up[x] + up[r]);
        const int g2 = gx * gx + gy * gy;
        // A gradient of 70 or less (a whole square, so its root is exact) lights nothing.
        if (g2 <= 4900) {
          row[x] = 0;
          continue;
        }
        // Brightness rises smoothly from 0 at a gradient of 70 to 1 at 270; 170 gives one half.
        const double b = S((std::sqrt(static_cast<double>(g2)) - 70.0) / 200.0);
        // Diagonal position, from 0 at the top-left to nearly 1 at the bottom-right. It shifts the
        // colour from (255, 64, 160) to (64, 224, 255).
        const double t = (across[static_cast<size_t>(x)] + rowShare) / 2.0;
        // Every channel is scaled by b, which makes the pixel premultiplied: no colour factor
        // exceeds alpha's 255. With b = 0.5 and t = 0 the result is alpha 127, red 127, green 32,
        // blue 80.
        row[x] = static_cast<quint32>(255.0 * b) << 24 | static_cast<quint32>((255.0 - 191.0 * t) * b) << 16 |
                 static_cast<quint32>((64.0 + 160.0 * t) * b) << 8 | static_cast<quint32>((160.0 + 95.0 * t) * b);
      }
    }
  });
  // The blur works in place, so it gets its own copy and the sharp lines remain to be added to.
  QImage glowing = edges.copy();
  blurImageFast(glowing, 0.02 * std::min(w, h));
  addGlow(edges, glowing);
  // Found at the picture's size, the smooth resize would copy it unchanged.
  if (fast && work == picture.size()) return edges;
  // Here the work picture was an enlargement and has to shrink back.
  if (w > picture.width())
    return edges.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return resizedInBands(edges, picture.size());
}

// Dims F while a bright tip draws its outlines, swaps to T in the dark, shows T's outlines whole
// and then fades them as T brightens.
QImage renderNeonTrace(const QImage& from, const QImage& to, double p) {
  const double W = from.width(), H = from.height();
  const bool first = p < 0.5;
  // Dimming is complete from p = 0.35 to 0.55, so the jump from F to T at 0.5 happens at the
  // darkest level. There dim is 0.12 · 256, rounded to 31.
  const double dark = first ? S(p / 0.35) : S((1.0 - p) / 0.45);
  const auto dim = static_cast<quint32>(std::lround((1.0 - 0.88 * dark) * 256.0));
  // F's outlines fade in by 0.15 and out from 0.42 to 0.52. T's come in from 0.45 to 0.55 and
  // leave from 0.62 to 0.95, so the two overlap briefly.
  const double aA = S(p / 0.15) * (1.0 - S((p - 0.42) / 0.1));
  const double aB = S((p - 0.45) / 0.1) * (1.0 - S((p - 0.62) / 0.33));
  // The tip's position along the sweep. Pixels lie between 0 and 1, so a run from -0.1 to 1.2
  // starts before the first and ends beyond the last.
  const double phi = 1.3 * S(p / 0.42) - 0.1;
  const double tipGain = phi < 1.1 ? 1.5 : 0.0;
  // Edge finding is the costly step, so it is skipped while an outline has no strength. The null
  // image then switches its branch off in the loop.
  const QImage OA = aA > 0.0 ? neonEdgeMap(from) : QImage();
  const QImage OB = aB > 0.0 ? neonEdgeMap(to) : QImage();
  const QImage& base = first ? from : to;
  std::vector<double> across(static_cast<size_t>(from.width()));
  for (int x = 0; x < from.width(); ++x) across[static_cast<size_t>(x)] = 0.85 * (x + 0.5) / W;
  // The outline pictures' rows taken once here: a scan-line call a pixel cost a fifth of the loop.
  const bool withA = !OA.isNull(), withB = !OB.isNull();
  // These pointers stay valid because OA and OB live, unmodified, until perPixel returns.
  const uchar* bitsA = withA ? OA.constBits() : nullptr;
  const uchar* bitsB = withB ? OB.constBits() : nullptr;
  const qsizetype strideA = withA ? OA.bytesPerLine() : 0, strideB = withB ? OB.bytesPerLine() : 0;
  return glow::perPixel(base, base, [&](int x, int y, quint32 px, quint32) {
    const quint32 dimmed = scaledColour(px, dim);
    double red = 0.0, green = 0.0, blue = 0.0;
    if (withA) {
      // How far the tip has passed this pixel: negative ahead of it, positive on the part already
      // traced. The 0.15 share of y slants the front.
      const double v = phi - (across[static_cast<size_t>(x)] + 0.15 * (y + 0.5) / H);
      // Beyond six widths the tip's light is below 1e-13 of a step.
      const double tip = std::abs(v) > 0.18 ? 0.0 : fast::expNegative(-(v * (1.0 / 0.03)) * (v * (1.0 / 0.03)));
      // A flash at the tip plus a steady line that reaches full strength 0.04 behind it. At v =
      // 0.02 the tip is about 0.64, so the weight is (0.96 + 0.5) · aA.
      const double weight = (tip * tipGain + std::clamp(v * 25.0, 0.0, 1.0)) * aA;
      const quint32 o = reinterpret_cast<const quint32*>(bitsA + y * strideA)[x];
      red += weight * ((o >> 16) & 255u);
      green += weight * ((o >> 8) & 255u);
      blue += weight * (o & 255u);
    }
    if (withB) {
      const quint32 o = reinterpret_cast<const quint32*>(bitsB + y * strideB)[x];
      red += aB * ((o >> 16) & 255u);
      green += aB * ((o >> 8) & 255u);
      blue += aB * (o & 255u);
    }
    return red + green + blue > 1.0 ? addLightWithinAlpha(dimmed, red, green, blue) : dimmed;
  });
}

}  // namespace kd
