#include "render/denoise.h"

#include <cmath>
#include <vector>

#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"

namespace kd {

namespace {

template <size_t N>
void fillGaussian(std::array<float, N>& table, double sigma) {
  for (size_t d = 0; d < N; ++d) {
    table[d] = static_cast<float>(std::exp(-double(d) * double(d) / (2.0 * sigma * sigma)));
  }
}

inline int roundChannel(float v, int hi) {
  if (!(v > -0.5f)) return 0;
  const long r = std::lround(v);
  return r > hi ? hi : static_cast<int>(r);
}

}  // namespace

PixelRows pixelRows(QImage& image) {
  return {image.bits(), image.bytesPerLine()};
}

void denoiseRowPass(int width, const PixelRows& source, const PixelRows& destination, int lumaRadius,
                    int colourRadius, const DenoiseTables& tables, int begin, int end) {
  const size_t w = static_cast<size_t>(width);
  std::vector<float> red(w), green(w), blue(w), luma(w);
  std::vector<int> lumaIndex(w);
  for (int y = begin; y < end; ++y) {
    const quint32* in = source.row(y);
    quint32* out = destination.row(y);
    for (int k = 0; k < width; ++k) {
      red[k] = float(pixelRed(in[k]));
      green[k] = float(pixelGreen(in[k]));
      blue[k] = float(pixelBlue(in[k]));
      luma[k] = 0.299f * red[k] + 0.587f * green[k] + 0.114f * blue[k];
      lumaIndex[k] = static_cast<int>(luma[k] + 0.5f);
    }
    for (int k = 0; k < width; ++k) {
      const int yk = lumaIndex[k];
      float yBar = luma[k];
      if (lumaRadius > 0) {
        float sum = 0.0f, weight = 0.0f;
        const int lo = std::max(0, k - lumaRadius), hi = std::min(width - 1, k + lumaRadius);
        for (int l = lo; l <= hi; ++l) {
          const float u = tables.luma[static_cast<size_t>(std::abs(lumaIndex[l] - yk))];
          sum += u * luma[l];
          weight += u;
        }
        yBar = sum / weight;
      }
      float rBar = red[k], gBar = green[k], bBar = blue[k];
      if (colourRadius > 0) {
        const float cbk = blue[k] - luma[k];
        const float crk = red[k] - luma[k];
        float sr = 0.0f, sg = 0.0f, sb = 0.0f, weight = 0.0f;
        const int lo = std::max(0, k - colourRadius), hi = std::min(width - 1, k + colourRadius);
        for (int l = lo; l <= hi; ++l) {
          const int e = static_cast<int>(std::abs((blue[l] - luma[l]) - cbk) +
                                         std::abs((red[l] - luma[l]) - crk) + 0.5f);
          const float v = tables.colourLuma[static_cast<size_t>(std::abs(lumaIndex[l] - yk))] *
                          tables.colour[static_cast<size_t>(std::min(e, 510))];
          sr += v * red[l];
          sg += v * green[l];
          sb += v * blue[l];
          weight += v;
        }
        rBar = sr / weight;
        gBar = sg / weight;
        bBar = sb / weight;
      }
      const float o = yBar - (0.299f * rBar + 0.587f * gBar + 0.114f * bBar);
      const int a = pixelAlpha(in[k]);
      out[k] = makePixel(a, roundChannel(rBar + o, a), roundChannel(gBar + o, a), roundChannel(bBar + o, a));
    }
  }
}

void transposeImage(const PixelRows& source, const PixelRows& destination, int destinationWidth, int begin,
                    int end) {
  for (int i = begin; i < end; ++i) {
    quint32* out = destination.row(i);
    for (int j = 0; j < destinationWidth; ++j) out[j] = source.row(j)[i];
  }
}

void denoiseImage(QImage& image, double luma, double chroma, double radius) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const double ls = clampFinite(luma, 0.0, 1.0);
  const double cs = clampFinite(chroma, 0.0, 1.0);
  if (ls <= 0.0 && cs <= 0.0) return;
  const int r = std::max(1, static_cast<int>(std::lround(clampFinite(radius, 0.0, 1e6))));
  const int lumaRadius = ls > 0.0 ? r : 0;
  const int colourRadius = cs > 0.0 ? 2 * r : 0;
  DenoiseTables tables;
  fillGaussian(tables.luma, std::max(0.01, 30.0 * ls));
  fillGaussian(tables.colourLuma, 40.0 * cs + 12.0);
  fillGaussian(tables.colour, std::max(0.01, 80.0 * cs));

  const int w = image.width();
  const int h = image.height();
  QImage pass1(w, h, QImage::Format_ARGB32_Premultiplied);
  QImage transposed(h, w, QImage::Format_ARGB32_Premultiplied);
  QImage pass2(h, w, QImage::Format_ARGB32_Premultiplied);
  const PixelRows source = pixelRows(image);
  const PixelRows rows1 = pixelRows(pass1);
  const PixelRows rowsT = pixelRows(transposed);
  const PixelRows rows2 = pixelRows(pass2);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    denoiseRowPass(w, source, rows1, lumaRadius, colourRadius, tables, begin, end);
  });
  runInRowBands(w, kRowsPerBand, [&](int begin, int end) { transposeImage(rows1, rowsT, h, begin, end); });
  runInRowBands(w, kRowsPerBand, [&](int begin, int end) {
    denoiseRowPass(h, rowsT, rows2, lumaRadius, colourRadius, tables, begin, end);
  });
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) { transposeImage(rows2, rows1, w, begin, end); });
  image = pass1;
}

}  // namespace kd
