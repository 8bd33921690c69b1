// Fast previews of 8-bit 4:2:0 frames at half their size or less: halving the planes by a 2 x 2 box
// filter, and the conversion of a frame at exactly half its size straight to RGB in slices.

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/translation.h"
#include "media/video_decoder_state.h"

namespace kd {

namespace {

// Halves one 8-bit plane with a 2x2 box filter; the last column and row repeat where the source has an
// odd count.
void halvePlane(const uint8_t* src, int srcStride, int srcWidth, int srcHeight, uint8_t* dst, int dstStride,
                int dstWidth, int dstHeight) {
  for (int y = 0; y < dstHeight; ++y) {
    const uint8_t* a = src + std::ptrdiff_t(std::min(2 * y, srcHeight - 1)) * srcStride;
    const uint8_t* b = src + std::ptrdiff_t(std::min(2 * y + 1, srcHeight - 1)) * srcStride;
    uint8_t* out = dst + std::ptrdiff_t(y) * dstStride;
    const int pairs = std::min(dstWidth, srcWidth / 2);
    int x = 0;
#if defined(__SSE2__)
    // 16 pictures' pixels at a time: rows averaged, then each even byte with its odd neighbour (the two
    // roundings may give one more than the exact mean: invisible in a preview).
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    for (; x + 16 <= pairs; x += 16) {
      const __m128i top0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x));
      const __m128i top1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 2 * x + 16));
      const __m128i bottom0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x));
      const __m128i bottom1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2 * x + 16));
      const __m128i rows0 = _mm_avg_epu8(top0, bottom0);
      const __m128i rows1 = _mm_avg_epu8(top1, bottom1);
      const __m128i pairs0 = _mm_avg_epu16(_mm_and_si128(rows0, lowBytes), _mm_srli_epi16(rows0, 8));
      const __m128i pairs1 = _mm_avg_epu16(_mm_and_si128(rows1, lowBytes), _mm_srli_epi16(rows1, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(pairs0, pairs1));
    }
#endif
    for (; x < pairs; ++x) out[x] = uint8_t((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
    for (; x < dstWidth; ++x) {
      const int c = std::min(2 * x, srcWidth - 1);
      out[x] = uint8_t((a[c] + b[c] + 1) >> 1);
    }
  }
}

// The luma and colour-difference weights of a swscale colour space (SWS_CS_*).
struct LumaWeights {
  double red, blue;
};
LumaWeights lumaWeights(int coefficients) {
  switch (coefficients) {
    case SWS_CS_ITU709:
      return {0.2126, 0.0722};
    case SWS_CS_BT2020:
      return {0.2627, 0.0593};
    default:
      return {0.299, 0.114};
  }
}

// Fixed-point (16 fractional bits) factors of a Y'CbCr to R'G'B' conversion.
struct YuvToRgb {
  int yOffset, yScale, redFromV, greenFromU, greenFromV, blueFromU;
};
YuvToRgb yuvToRgb(int coefficients, bool fullRange) {
  const LumaWeights k = lumaWeights(coefficients);
  const double green = 1.0 - k.red - k.blue;
  const double luma = fullRange ? 1.0 : 255.0 / 219.0;
  const double chroma = fullRange ? 1.0 : 255.0 / 224.0;
  auto fixed = [](double v) { return int(std::lround(v * 65536.0)); };
  return {fullRange ? 0 : 16,
          fixed(luma),
          fixed((2 - 2 * k.red) * chroma),
          fixed(2 * k.blue * (1 - k.blue) / green * chroma),
          fixed(2 * k.red * (1 - k.red) / green * chroma),
          fixed((2 - 2 * k.blue) * chroma)};
}

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Output rows [from, to) of a half-size picture: each luma value the mean of a 2 x 2 square, the
// chroma of the same place taken as it is.
void convertHalfRows(const AVFrame* frame, const YuvToRgb& m, uint8_t* out, int outStride, int width, int from,
                     int to, std::vector<uint8_t>& luma) {
  luma.resize(size_t(width) + 16);
#if defined(__SSE2__)
  // Eight pixels at a time in 13 fractional bits (the factors then fit 16-bit lanes); packing with
  // saturation clamps to 0..255.
  auto thirteen = [](int v) { return int16_t((v + 4) >> 3); };
  const __m128i lumaRed = _mm_setr_epi16(thirteen(m.yScale), thirteen(m.redFromV), thirteen(m.yScale),
                                         thirteen(m.redFromV), thirteen(m.yScale), thirteen(m.redFromV),
                                         thirteen(m.yScale), thirteen(m.redFromV));
  const __m128i lumaBlue = _mm_setr_epi16(thirteen(m.yScale), thirteen(m.blueFromU), thirteen(m.yScale),
                                          thirteen(m.blueFromU), thirteen(m.yScale), thirteen(m.blueFromU),
                                          thirteen(m.yScale), thirteen(m.blueFromU));
  const __m128i lumaGreen = _mm_setr_epi16(thirteen(m.yScale), int16_t(-thirteen(m.greenFromU)), thirteen(m.yScale),
                                           int16_t(-thirteen(m.greenFromU)), thirteen(m.yScale),
                                           int16_t(-thirteen(m.greenFromU)), thirteen(m.yScale),
                                           int16_t(-thirteen(m.greenFromU)));
  const __m128i greenV = _mm_set1_epi32(int16_t(-thirteen(m.greenFromV)) & 0xffff);
  const __m128i zero = _mm_setzero_si128();
  const __m128i half = _mm_set1_epi32(1 << 12);
  const __m128i offset = _mm_set1_epi16(int16_t(m.yOffset));
  const __m128i centre = _mm_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi16(255);
  // The sums of products of (a, b) pairs with the factors, for the low and the high four pixels.
  auto sums = [](__m128i a, __m128i b, const __m128i& factors) {
    return std::pair{_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors), _mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors)};
  };
  auto finish = [&](__m128i low, __m128i high) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(low, half), 13), _mm_srai_epi32(_mm_add_epi32(high, half), 13));
  };
#endif
  for (int y = from; y < to; ++y) {
    halvePlane(frame->data[0] + std::ptrdiff_t(2 * y) * frame->linesize[0], frame->linesize[0], frame->width,
               std::min(2, frame->height - 2 * y), luma.data(), 0, width, 1);
    const uint8_t* u = frame->data[1] + std::ptrdiff_t(y) * frame->linesize[1];
    const uint8_t* v = frame->data[2] + std::ptrdiff_t(y) * frame->linesize[2];
    uint8_t* pixel = out + std::ptrdiff_t(y) * outStride;
    int x = 0;
#if defined(__SSE2__)
    for (; x + 8 <= width; x += 8, pixel += 32) {
      const __m128i l = _mm_sub_epi16(
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma.data() + x)), zero), offset);
      const __m128i cb =
          _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x)), zero), centre);
      const __m128i cr =
          _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x)), zero), centre);
      const auto [redLow, redHigh] = sums(l, cr, lumaRed);
      const auto [blueLow, blueHigh] = sums(l, cb, lumaBlue);
      const auto [greenLow, greenHigh] = sums(l, cb, lumaGreen);
      const auto [fromVLow, fromVHigh] = sums(cr, zero, greenV);
      const __m128i red = finish(redLow, redHigh);
      const __m128i green = finish(_mm_add_epi32(greenLow, fromVLow), _mm_add_epi32(greenHigh, fromVHigh));
      const __m128i blue = finish(blueLow, blueHigh);
      // Bytes B G R A per pixel.
      const __m128i blueGreen = _mm_packus_epi16(blue, green);   // b0..b7 g0..g7
      const __m128i redAlpha = _mm_packus_epi16(red, opaque);    // r0..r7 255..
      const __m128i bg = _mm_unpacklo_epi8(blueGreen, _mm_srli_si128(blueGreen, 8));
      const __m128i ra = _mm_unpacklo_epi8(redAlpha, _mm_srli_si128(redAlpha, 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel), _mm_unpacklo_epi16(bg, ra));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(pixel + 16), _mm_unpackhi_epi16(bg, ra));
    }
#endif
    for (; x < width; ++x, pixel += 4) {
      const int l = (luma[size_t(x)] - m.yOffset) * m.yScale + (1 << 15);
      const int cb = u[x] - 128, cr = v[x] - 128;
      pixel[0] = clampByte((l + m.blueFromU * cb) >> 16);
      pixel[1] = clampByte((l - m.greenFromU * cb - m.greenFromV * cr) >> 16);
      pixel[2] = clampByte((l + m.redFromV * cr) >> 16);
      pixel[3] = 255;
    }
  }
}

// The pool of the half-size conversions: the calling thread does one slice itself, so a busy pool
// never blocks a picture.
QThreadPool& conversionPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(kScalerThreads - 1);
    return made;
  }();
  return *pool;
}

}  // namespace

bool halvable(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

const AVFrame* VideoDecoder::State::halve(const AVFrame* frame, int level) {
  const int width = std::max(1, frame->width / 2);
  const int height = std::max(1, frame->height / 2);
  AVFrame*& out = halved[level];
  if (!out || out->width != width || out->height != height || out->format != frame->format) {
    freeFrame(out);
    out = av_frame_alloc();
    if (!out) return nullptr;
    out->width = width;
    out->height = height;
    out->format = frame->format;
    if (av_frame_get_buffer(out, 0) < 0) {
      freeFrame(out);
      return nullptr;
    }
  }
  if (av_frame_make_writable(out) < 0) return nullptr;
  av_frame_copy_props(out, frame);
  halvePlane(frame->data[0], frame->linesize[0], frame->width, frame->height, out->data[0], out->linesize[0],
             width, height);
  const int chromaWidth = (frame->width + 1) / 2;
  const int chromaHeight = (frame->height + 1) / 2;
  for (int plane = 1; plane < 3; ++plane)
    halvePlane(frame->data[plane], frame->linesize[plane], chromaWidth, chromaHeight, out->data[plane],
               out->linesize[plane], (width + 1) / 2, (height + 1) / 2);
  return out;
}

const AVFrame* VideoDecoder::State::halvedForPreview(const AVFrame* frame, const QSize& target, int quality) {
  // Fast previews of at most half the frame's size: swscale's general scaler costs more than the
  // pixels it saves, while halving by box filter and converting at the same size (its fast path) is
  // cheaper than converting the whole frame.
  for (int level = 0; level < 2 && quality != 1 && halvable(frame->format) &&
                      target.width() * 2 <= frame->width && target.height() * 2 <= frame->height;
       ++level) {
    const AVFrame* smaller = halve(frame, level);
    if (!smaller) break;
    frame = smaller;
  }
  return frame;
}

QImage VideoDecoder::State::convertHalf(const AVFrame* frame) {
  const int width = frame->width / 2;
  const int height = frame->height / 2;
  const size_t bytes = size_t(height) * size_t(width) * 4 + 64;
  AVBufferRef* buffer = pictureBuffer(bytes);
  if (!buffer) {
    errorText = tr("Out of memory allocating a %1x%2 frame.").arg(width).arg(height);
    return {};
  }
  const AVColorSpace space =
      frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : stream->codecpar->color_space;
  const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
  const YuvToRgb m = yuvToRgb(swsCoefficients(space, frame->height), fullRange);
  uint8_t* out = buffer->data;
  const int slices = std::clamp(std::min(kScalerThreads, QThread::idealThreadCount()), 1, std::max(1, height / 16));
  QSemaphore done;
  int started = 0;
  for (int k = 1; k < slices; ++k) {
    const int from = height * k / slices, to = height * (k + 1) / slices;
    const bool queued = conversionPool().tryStart([=, &done] {
      std::vector<uint8_t> luma;
      convertHalfRows(frame, m, out, width * 4, width, from, to, luma);
      done.release();
    });
    if (queued) {
      ++started;
    } else {
      std::vector<uint8_t> luma;
      convertHalfRows(frame, m, out, width * 4, width, from, to, luma);
    }
  }
  std::vector<uint8_t> luma;
  convertHalfRows(frame, m, out, width * 4, width, 0, height / slices, luma);
  done.acquire(started);
  // Opaque: alpha 255 everywhere, which is premultiplied as it stands.
  return QImage(buffer->data, width, height, width * 4, QImage::Format_ARGB32_Premultiplied, releaseBuffer, buffer);
}

}  // namespace kd
