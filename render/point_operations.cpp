#include "render/point_operations.h"

#include <cmath>

#include "render/colour_tables.h"
#include "render/effects/pixel_lanes.h"
#include "render/effects/opaque_lanes.h"
#include "render/effects/pixel_pass.h"
#include "render/pixel_math.h"
#include "render/row_bands.h"

namespace kd {

namespace {

// Runs fn(pixel) -> pixel over every pixel of a converted image in row bands.
template <typename Fn>
void forEachPixel(QImage& image, Fn fn) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      for (int x = 0; x < width; ++x) row[x] = fn(row[x]);
    }
  });
}

// The floating-point adjustments: alpha-0 pixels untouched; the colour is taken unpremultiplied,
// adjusted, premultiplied again and stored rounded. The result is clamped to the pixel's alpha
// so that it stays a valid premultiplied pixel (a brightened half-transparent pixel would
// otherwise carry a channel above its alpha and overflow in later source-over drawing).
template <typename Adjust>
quint32 adjustedUnpremultiplied(quint32 p, Adjust& adjust) {
  const int a = pixelAlpha(p);
  if (a == 0) return p;
  double c[3] = {double(pixelRed(p)), double(pixelGreen(p)), double(pixelBlue(p))};
  if (a < 255) {
    const double k = 255.0 / a;
    for (double& v : c) v *= k;
  }
  adjust(c);
  if (a < 255) {
    const double k = a / 255.0;
    for (double& v : c) v *= k;
  }
  return makePixel(a, roundClamped(c[0], a), roundClamped(c[1], a), roundClamped(c[2], a));
}

template <typename Adjust>
void adjustUnpremultiplied(QImage& image, Adjust adjust) {
  mapPixelsInBands(image, [&adjust](quint32 p) -> quint32 { return adjustedUnpremultiplied(p, adjust); });
}

#if defined(__x86_64__)
// The saturation of four opaque pixels: the luma and the mix of adjustSaturation in its order.
__attribute__((target("avx2"))) void saturatedQuad(quint32* four, double factor) {
  const OpaqueQuad q = loadOpaqueQuad(four);
  const __m256d f = _mm256_set1_pd(factor);
  const __m256d l = _mm256_add_pd(
      _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.2126), q.r), _mm256_mul_pd(_mm256_set1_pd(0.7152), q.g)),
      _mm256_mul_pd(_mm256_set1_pd(0.0722), q.b));
  const __m256d r = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(q.r, l), f), l);
  const __m256d g = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(q.g, l), f), l);
  const __m256d b = _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(q.b, l), f), l);
  storeOpaqueQuad(four, roundedQuad(r), roundedQuad(g), roundedQuad(b));
}
#endif

}  // namespace

QImage& toPremultipliedArgb(QImage& image) {
  if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied, Qt::AutoColor);
  }
  return image;
}

namespace {

// applyChannelLuts on one pixel.
inline quint32 tablePixel(quint32 p, const ChannelLut& red, const ChannelLut& green, const ChannelLut& blue) {
  const quint32 a = p >> 24;
  if (a == 255)
    return 0xFF000000u | quint32(red[(p >> 16) & 0xFF]) << 16 | quint32(green[(p >> 8) & 0xFF]) << 8 |
           blue[p & 0xFF];
  if (a == 0) return p;
  // Qt's integer unpremultiply and premultiply, so identity tables give back every pixel.
  const quint32 inv = 0x00FF00FFu / a;
  const auto unpremultiply = [inv](quint32 c) { return ((c * inv + 0x8000u) >> 16) & 0xFFu; };
  const int r = premultiplyChannel(red[unpremultiply((p >> 16) & 0xFF)], int(a));
  const int g = premultiplyChannel(green[unpremultiply((p >> 8) & 0xFF)], int(a));
  const int b = premultiplyChannel(blue[unpremultiply(p & 0xFF)], int(a));
  return makePixel(int(a), r, g, b);
}

// The table passes' rows: opaque pixels through the tables' placed form `opaque`, any other through
// `pixel`. Each band reads its own copy of the tables, which no store to the rows can change, so the
// loop keeps them at hand instead of reloading them for every pixel.
template <typename Tables, typename Pixel>
void tableRows(QImage& image, const Tables& tables, Pixel pixel) {
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    const Tables local = tables;
    for (int y = begin; y < end; ++y) {
      placedRow(reinterpret_cast<quint32*>(bits + y * stride), width, local.opaque,
                [&local, &pixel](quint32 p) { return pixel(p, local); });
    }
  });
}

}  // namespace

void applyChannelLuts(QImage& image, const ChannelLut& red, const ChannelLut& green, const ChannelLut& blue) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  struct Tables {
    ChannelLuts bytes;
    PlacedLuts opaque;
  };
  tableRows(image, Tables{{red, green, blue}, placedLuts(red, green, blue)},
            [](quint32 p, const Tables& t) { return tablePixel(p, t.bytes.red, t.bytes.green, t.bytes.blue); });
}

void applyChannelLutsThen(QImage& image, const ChannelLuts& first, const ChannelLuts& second) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  // An opaque pixel's colour is its bytes in both passes, so the composed tables give its result;
  // any other pixel takes both passes with their rounding in between.
  ChannelLuts both;
  for (size_t v = 0; v < 256; ++v) {
    both.red[v] = second.red[first.red[v]];
    both.green[v] = second.green[first.green[v]];
    both.blue[v] = second.blue[first.blue[v]];
  }
  struct Passes {
    ChannelLuts first, second;
    PlacedLuts opaque;
  } passes{first, second, placedLuts(both.red, both.green, both.blue)};
  tableRows(image, passes, [](quint32 p, const Passes& t) {
    return tablePixel(tablePixel(p, t.first.red, t.first.green, t.first.blue), t.second.red, t.second.green,
                      t.second.blue);
  });
}

void applyWhiteBalance(QImage& image, double temperature, double tint) {
  if (image.isNull()) return;
  applyChannelLuts(image, whiteBalanceLuts(temperature, tint));
}

void adjustSaturation(QImage& image, double amount) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const double f = clampFinite(amount, -1.0, 1.0) + 1.0;
  const auto saturate = [f](auto* c) {
    const auto l = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    for (int i = 0; i < 3; ++i) c[i] = (c[i] - l) * f + l;
  };
  // Two opaque pixels at a time in double lanes (their colour is their bytes), or four where the
  // processor has AVX2; the rest one by one.
  const auto one = [&saturate](quint32& p, int, int) { p = adjustedUnpremultiplied(p, saturate); };
#if defined(__x86_64__)
  if (hasAvx2()) {
    forEachPixelGroupInBands<4>(
        image,
        [&](quint32* four, int x, int y) {
          if (fourOpaque(four)) {
            saturatedQuad(four, f);
            return;
          }
          for (int i = 0; i < 4; ++i) one(four[i], x + i, y);
        },
        one);
    return;
  }
#endif
  forEachPixelGroupInBands<2>(
      image,
      [&](quint32* two, int x, int y) {
        if ((two[0] & two[1]) < 0xFF000000u) {
          one(two[0], x, y);
          one(two[1], x + 1, y);
          return;
        }
        const PixelPair q = loadPixelPair(two);
        Lanes2d c[3] = {lanesOf(q.r), lanesOf(q.g), lanesOf(q.b)};
        saturate(c);
        storePixelPair(two, q.a, roundClampedLanes(c[0], 255), roundClampedLanes(c[1], 255),
                       roundClampedLanes(c[2], 255));
      },
      one);
}

void adjustHighlightsShadows(QImage& image, double highlights, double shadows) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const double h = clampFinite(highlights, -1.0, 1.0);
  const double s = clampFinite(shadows, -1.0, 1.0);
  adjustUnpremultiplied(image, [h, s](double* c) {
    const double y = (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255.0;
    const double hw = std::clamp(2.0 * (y - 0.5), 0.0, 1.0);
    const double sw = std::clamp(2.0 * (0.5 - y), 0.0, 1.0);
    const double lift = (h * hw * hw + s * sw * sw) * 96.0;
    for (int i = 0; i < 3; ++i) c[i] += lift;
  });
}

void applyImageKernelB(QImage& image) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  // An opaque pixel's unpremultiplied colour is its bytes, and 255 - byte is exact: the colour
  // bits flipped. Other pixels take the floating-point way, which rounds.
  const auto inverted = [](double* c) {
    for (int i = 0; i < 3; ++i) c[i] = 255.0 - c[i];
  };
  forEachPixelGroupInBands<4>(
      image,
      [&inverted](quint32* four, int, int) {
        if ((four[0] & four[1] & four[2] & four[3]) >= 0xFF000000u) {
          for (int i = 0; i < 4; ++i) four[i] ^= 0x00FFFFFFu;
        } else {
          for (int i = 0; i < 4; ++i) four[i] = adjustedUnpremultiplied(four[i], inverted);
        }
      },
      [&inverted](quint32& p, int, int) { p = adjustedUnpremultiplied(p, inverted); });
}

void scaleOpacity(QImage& image, double factor) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  if (std::isnan(factor) || factor < 0.0) factor = 0.0;
  if (factor >= 1.0) return;
  if (factor == 0.0) {
    image.fill(Qt::transparent);
    return;
  }
  // Rounded to nearest, ties to even, as other tools scale alpha (truncating made half opacity 127,
  // not 128); rounding is monotone, so each channel stays within its alpha.
  forEachPixel(image, [factor](quint32 p) -> quint32 {
    const auto scaled = [factor](int c) { return int(std::lrint(c * factor)); };
    return makePixel(scaled(pixelAlpha(p)), scaled(pixelRed(p)), scaled(pixelGreen(p)), scaled(pixelBlue(p)));
  });
}

void fillKeepingAlpha(QImage& image, QRgb colour) {
  if (image.isNull()) return;
  toPremultipliedArgb(image);
  const quint32 rb = (quint32(qRed(colour)) << 16) | quint32(qBlue(colour));
  const quint32 g = quint32(qGreen(colour));
  forEachPixel(image, [rb, g](quint32 p) -> quint32 {
    const quint32 a = p >> 24;
    // Red and blue share one lane, green the other: the packed form of premultiplyChannel.
    quint32 x = rb * a;
    x = ((x + ((x >> 8) & 0x00FF00FFu) + 0x00800080u) >> 8) & 0x00FF00FFu;
    quint32 t = g * a;
    t = ((t + (t >> 8) + 0x80u) >> 8) & 0xFFu;
    return (a << 24) | x | (t << 8);
  });
}

void applyAlphaMatte(QImage& image, const QImage& matte) {
  if (image.isNull() || matte.isNull()) return;
  toPremultipliedArgb(image);
  QImage m = matte.size() == image.size()
                 ? matte
                 : matte.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  toPremultipliedArgb(m);
  const uchar* mbits = m.constBits();
  const qsizetype mstride = m.bytesPerLine();
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const int width = image.width();
  runInRowBands(image.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      auto* row = reinterpret_cast<quint32*>(bits + y * stride);
      const auto* mrow = reinterpret_cast<const quint32*>(mbits + y * mstride);
      for (int x = 0; x < width; ++x) {
        const int ma = pixelAlpha(mrow[x]);
        if (ma == 255) continue;
        const quint32 p = row[x];
        row[x] = makePixel(pixelAlpha(p) * ma / 255, pixelRed(p) * ma / 255, pixelGreen(p) * ma / 255,
                           pixelBlue(p) * ma / 255);
      }
    }
  });
}

}  // namespace kd
