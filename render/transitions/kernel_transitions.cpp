#include "render/transitions/kernel_transitions.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/blur.h"
#include "render/image_mix.h"
#include "render/pixel_math.h"
#include "render/point_operations.h"
#include "render/row_bands.h"
#include "render/transitions/transition_pixels.h"

namespace kd {

namespace {

constexpr double kPi = 3.14159265;

QImage converted(const QImage& image) {
  QImage copy = image;
  return toPremultipliedArgb(copy);
}

const quint32* rowOf(const QImage& image, int y) {
  return reinterpret_cast<const quint32*>(image.constScanLine(y));
}

// Rows of a picture that bands write: its bits are taken once, on the calling thread, since
// scanLine() on a shared picture would detach it from inside a band.
struct Rows {
  explicit Rows(QImage& image) : bits(image.bits()), stride(image.bytesPerLine()) {}
  quint32* operator[](int y) const { return reinterpret_cast<quint32*>(bits + y * stride); }
  uchar* bits;
  qsizetype stride;
};

// The tearing hash: one value in 0..1 per strip and time step.
double glitchHash(std::uint32_t a, std::uint32_t seed) {
  std::uint32_t h = (a * 0x85ebca77u - 0x3e30c03du) ^ (seed * 0x9e3779b1u);
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return static_cast<double>(h & 0xffffffu) / 16777216.0;
}

// x * a / 255 per channel, rounded, red/blue and alpha/green lanes at once: the painter's product.
inline quint32 byteProduct(quint32 x, quint32 a) {
  quint32 rb = (x & 0x00ff00ffu) * a;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
  quint32 ag = ((x >> 8) & 0x00ff00ffu) * a;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu) + 0x00800080u) & 0xff00ff00u;
  return rb | ag;
}

#if defined(__SSE2__)
// byteProduct on four pixels at once, each pixel's factor in both 16-bit halves of its lane.
inline __m128i byteProducts(__m128i x, __m128i a) {
  const __m128i low = _mm_set1_epi32(0x00ff00ff);
  const __m128i half = _mm_set1_epi16(0x80);
  __m128i rb = _mm_mullo_epi16(_mm_and_si128(x, low), a);
  __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(x, 8), a);
  rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
  ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
  return _mm_or_si128(rb, ag);
}
#endif

}  // namespace

namespace {

// The painter's source-over of `over` at the constant alpha (0..255) onto `under`, pixel for pixel:
// s = over * alpha / 255, then s + under * (255 - alpha of s) / 255, both rounded as it rounds.
// A null picture stands for its colour all over. The result has the size given.
QImage paintedOver(QSize size, const QImage* under, quint32 underColour, const QImage* over, quint32 overColour,
                   quint32 alpha) {
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  const Rows outRows(out);
  const int w = size.width();
  runInRowBands(size.height(), kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* a = under ? rowOf(*under, y) : nullptr;
      const quint32* b = over ? rowOf(*over, y) : nullptr;
      quint32* o = outRows[y];
      int x = 0;
#if defined(__SSE2__)
      const __m128i factor = _mm_set1_epi16(static_cast<short>(alpha));
      const __m128i full = _mm_set1_epi32(0x00ff00ff);
      const __m128i underFill = _mm_set1_epi32(static_cast<int>(underColour));
      const __m128i overFill = _mm_set1_epi32(static_cast<int>(overColour));
      for (; x + 4 <= w; x += 4) {
        const __m128i top = b ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x)) : overFill;
        const __m128i bottom = a ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x)) : underFill;
        const __m128i s = byteProducts(top, factor);
        const __m128i sourceAlpha = _mm_srli_epi32(s, 24);
        const __m128i rest = _mm_sub_epi16(full, _mm_or_si128(sourceAlpha, _mm_slli_epi32(sourceAlpha, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_add_epi32(s, byteProducts(bottom, rest)));
      }
#endif
      for (; x < w; ++x) {
        const quint32 s = byteProduct(b ? b[x] : overColour, alpha);
        o[x] = s + byteProduct(a ? a[x] : underColour, 255u - (s >> 24));
      }
    }
  });
  return out;
}

// The painter keeps an opacity as trunc(256 o) and scales it to 0..255 before a source-over; 256
// (a plain draw) gives the same bytes as 255, since x * 255 / 255 rounds back to x.
quint32 painterAlpha(double opacity) {
  const int kept = static_cast<int>(std::clamp(opacity, 0.0, 1.0) * 256);
  return kept >= 256 ? 255u : static_cast<quint32>(kept * 255 >> 8);
}

}  // namespace

QImage renderCrossfade(const QImage& from, const QImage& to, double p) {
  const QImage f = converted(from);
  const QImage t = converted(to);
  // Nothing is drawn at opacity 0.
  if (static_cast<int>(std::clamp(p, 0.0, 1.0) * 256) <= 0) return f;
  return paintedOver(f.size(), &f, 0, &t, 0, painterAlpha(p));
}

QImage renderDip(const QImage& from, const QImage& to, double p, const QColor& colour) {
  // The painter's premultiplied fill colour at an opacity, as it lays it over a transparent pixel
  // (its rounding of colour and opacity is its own).
  const auto paintedColour = [&colour](double opacity) {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    pixel.fill(Qt::transparent);
    QPainter painter(&pixel);
    painter.setOpacity(opacity);
    painter.fillRect(QRectF(0, 0, 1, 1), colour);
    painter.end();
    return *reinterpret_cast<const quint32*>(pixel.constScanLine(0));
  };
  const QImage f = converted(from);
  if (p >= 0.5) {
    const QImage t = converted(to);
    return paintedOver(f.size(), nullptr, paintedColour(1.0), &t, 0, painterAlpha((p - 0.5) * 2.0));
  }
  // The painted colour is already scaled by its opacity: it goes over F at full alpha.
  return paintedOver(f.size(), &f, 0, nullptr, paintedColour(2.0 * p), 255u);
}

QImage renderWipe(const QImage& from, const QImage& to, double p, int direction, double softness) {
  const bool horizontal = direction < 2;
  const int length = horizontal ? from.width() : from.height();
  const double L = length;
  const double s = std::clamp(softness, 0.0, 1.0) * L;
  const double edge = (L + s) * p - s;
  const bool forward = direction == 0 || direction == 2;
  std::vector<float> weights(static_cast<size_t>(std::max(0, length)));
  for (int i = 0; i < length; ++i) {
    const double x = forward ? i + 0.5 : L - (i + 0.5);
    double w;
    if (s < 0.5)
      w = x < edge ? 1.0 : 0.0;
    else
      w = std::clamp((edge + s - x) / s, 0.0, 1.0);
    weights[static_cast<size_t>(i)] = static_cast<float>(w);
  }
  return blendTransitionFrames(from, to, weights, horizontal);
}

QImage renderIris(const QImage& from, const QImage& to, double p) {
  const QImage f = converted(from);
  const QImage t = converted(to);
  const int w = f.width();
  const int h = f.height();
  const double W = w, H = h;
  const double e = p * p * (3.0 - 2.0 * p);
  // The inner radius reaches the half-diagonal at the end, so the last frames are all T and the next
  // clip follows without a jump.
  const double r = 0.5 * std::hypot(W, H) * e / 0.92 + 1.0;
  const double r1 = r > 1.0 ? r : 1.0;
  const double r0 = r > 1.0 ? 0.92 * r : 0.92;
  const double r0sq = r0 * r0, r1sq = r1 * r1;
  QImage out(f.size(), QImage::Format_ARGB32_Premultiplied);
  const Rows outRows(out);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const quint32* a = rowOf(f, y);
      const quint32* b = rowOf(t, y);
      quint32* o = outRows[y];
      const double dy = y + 0.5 - H / 2.0;
      const double dy2 = dy * dy;
      for (int x = 0; x < w; ++x) {
        const double dx = x + 0.5 - W / 2.0;
        const double qsq = dx * dx + dy2;
        if (qsq <= r0sq) {
          o[x] = b[x];
        } else if (qsq >= r1sq) {
          o[x] = a[x];
        } else {
          const int k = static_cast<int>((r1 - std::sqrt(qsq)) / (r1 - r0) * 256.0 + 0.5);
          o[x] = laneBlend(a[x], b[x], std::clamp(k, 0, 256));
        }
      }
    }
  });
  return out;
}

QImage renderBlurDissolve(const QImage& from, const QImage& to, double p, bool fast) {
  const double e = p * p * (3.0 - 2.0 * p);
  QImage mixed = mixImages(from, to, e);
  const double radius = std::sin(p * kPi) * std::min(mixed.width(), mixed.height()) * 0.05;
  if (fast)
    blurImageFast(mixed, radius);
  else
    blurImage(mixed, radius);
  return mixed;
}

QImage renderGlitch(const QImage& from, const QImage& to, double p) {
  const QImage source = converted(p < 0.5 ? from : to);
  const int w = source.width();
  const int h = source.height();
  const double W = w;
  const double s = std::sin(p * kPi);
  const std::uint32_t seg = static_cast<std::uint32_t>(std::floor(p * 18.0));
  const int off = static_cast<int>(std::lround(W * s * 0.02));
  QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
  const Rows outRows(out);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const int band = h <= 1 ? 0 : static_cast<int>(static_cast<qint64>(y) * 12 / h);
      int shift = 0;
      if (0.8 * s > glitchHash(static_cast<std::uint32_t>(band), seg)) {
        const double r2 = glitchHash(static_cast<std::uint32_t>(band + 50), seg);
        shift = static_cast<int>((r2 - 0.5) * 2.0 * s * W * 0.12);
      }
      const quint32* in = rowOf(source, y);
      quint32* o = outRows[y];
      const auto at = [&](int v) { return in[v < 0 ? 0 : std::min(v, w - 1)]; };
      for (int x = 0; x < w; ++x) {
        const quint32 px = at(x - shift);
        const int alpha = pixelAlpha(px);
        const int red = std::min(alpha, pixelRed(at(x - shift - off)));
        const int blue = std::min(alpha, pixelBlue(at(x - shift + off)));
        o[x] = makePixel(alpha, red, pixelGreen(px), blue);
      }
    }
  });
  return out;
}

QImage renderPixelate(const QImage& from, const QImage& to, double p) {
  const QImage& source = p < 0.5 ? from : to;
  const double block = std::sin(p * kPi) * std::min(source.width(), source.height()) / 10.0 + 1.0;
  return pixelateImage(source, block);
}

QImage pixelateImage(const QImage& source, double block) {
  QImage s = converted(source);
  if (s.isNull()) return s;
  if (!(block >= 1.5)) return s;  // also a NaN block
  const int w = s.width();
  const int h = s.height();
  const int m = std::max(1, static_cast<int>(std::min<double>(w / block, w)));
  const int n = std::max(1, static_cast<int>(std::min<double>(h / block, h)));
  std::vector<quint32> cells(static_cast<size_t>(m) * static_cast<size_t>(n));
  // One band per cell row at least: the cells are large, so the rows of cells are the work units.
  runInRowBands(n, 1, [&](int begin, int end) {
    for (int cy = begin; cy < end; ++cy) {
      const int y0 = static_cast<int>(static_cast<qint64>(cy) * h / n);
      const int y1 = std::max(static_cast<int>(static_cast<qint64>(cy + 1) * h / n), y0 + 1);
      for (int cx = 0; cx < m; ++cx) {
        const int x0 = static_cast<int>(static_cast<qint64>(cx) * w / m);
        const int x1 = std::max(static_cast<int>(static_cast<qint64>(cx + 1) * w / m), x0 + 1);
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (int y = y0; y < y1; ++y) {
          const quint32* row = rowOf(s, y);
          for (int x = x0; x < x1; ++x) {
            const quint32 px = row[x];
            sum[0] += px >> 24;
            sum[1] += (px >> 16) & 0xff;
            sum[2] += (px >> 8) & 0xff;
            sum[3] += px & 0xff;
          }
        }
        const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
        int c[4];
        for (int k = 0; k < 4; ++k) c[k] = static_cast<int>((sum[k] + count / 2) / count);
        cells[static_cast<size_t>(cy) * static_cast<size_t>(m) + static_cast<size_t>(cx)] =
            makePixel(c[0], c[1], c[2], c[3]);
      }
    }
  });
  std::vector<int> column(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x)
    column[static_cast<size_t>(x)] = std::min(m - 1, static_cast<int>((x + 0.5) * m / w));
  QImage out(s.size(), QImage::Format_ARGB32_Premultiplied);
  const Rows outRows(out);
  runInRowBands(h, kRowsPerBand, [&](int begin, int end) {
    for (int y = begin; y < end; ++y) {
      const int cellRow = std::min(n - 1, static_cast<int>((y + 0.5) * n / h));
      const quint32* cellValues = cells.data() + static_cast<size_t>(cellRow) * static_cast<size_t>(m);
      quint32* o = outRows[y];
      for (int x = 0; x < w; ++x) o[x] = cellValues[column[static_cast<size_t>(x)]];
    }
  });
  return out;
}

}  // namespace kd
