// Turning the frame showing into a picture: downloading hardware frames, halving 4:2:0 frames for fast
// previews, scaling and colour conversion through swscale, tone mapping HDR frames, and orienting the
// result.

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTransform>
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/translation.h"
#include "media/hdr_tone_map.h"
#include "media/video_decoder_state.h"

namespace kd {

namespace {

// Threads of each conversion. The decoder's own frame threads already keep the processor busy while
// playing; more conversion threads than this fight them for it and make playback slower, not faster.
constexpr int kScalerThreads = 4;

void keepPixels(void*, uint8_t*) {}

// Wraps pixels owned elsewhere for sws_scale_frame, which wants reference-counted buffers.
AVFrame* borrowedFrame(uint8_t* data, size_t bytes, int width, int height, int lineSize,
                       AVPixelFormat format) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_create(data, bytes, keepPixels, nullptr, 0);
  if (!frame->buf[0]) {
    av_frame_free(&frame);
    return nullptr;
  }
  frame->data[0] = data;
  frame->linesize[0] = lineSize;
  frame->width = width;
  frame->height = height;
  frame->format = format;
  return frame;
}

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

// Formats whose planes halve as they are: 8-bit planar 4:2:0 (what nearly every camera and encoder
// writes).
bool halvable(int format) {
  return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

int swsCoefficients(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    default:
      return height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709;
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

AVFrame* VideoDecoder::State::download(const AVFrame* frame) {
  // FFmpeg dereferences the frame's device context without checking it.
  if (!frame->hw_frames_ctx) return nullptr;
  AVFrame* software = av_frame_alloc();
  if (!software) return nullptr;
  if (av_hwframe_transfer_data(software, frame, 0) < 0 || av_frame_copy_props(software, frame) < 0) {
    av_frame_free(&software);
    return nullptr;
  }
  return software;
}

bool VideoDecoder::State::prepareScaler(const AVFrame* frame, const QSize& target, AVPixelFormat targetFormat,
                                        int flags) {
  const int key[7] = {frame->width,    frame->height, frame->format, target.width(),
                      target.height(), targetFormat,  flags};
  if (scaler && std::equal(std::begin(key), std::end(key), std::begin(scalerKey))) return true;
  SwsContext* context = sws_alloc_context();
  bool ok = context != nullptr;
  if (ok) {
    av_opt_set_int(context, "srcw", frame->width, 0);
    av_opt_set_int(context, "srch", frame->height, 0);
    av_opt_set_int(context, "src_format", frame->format, 0);
    av_opt_set_int(context, "dstw", target.width(), 0);
    av_opt_set_int(context, "dsth", target.height(), 0);
    av_opt_set_int(context, "dst_format", targetFormat, 0);
    av_opt_set_int(context, "sws_flags", flags, 0);
    av_opt_set_int(context, "threads", kScalerThreads, 0);
    ok = sws_init_context(context, nullptr, nullptr) >= 0;
  }
  if (!ok) {
    sws_freeContext(context);
    sws_freeContext(scaler);
    scaler = nullptr;
    const int reset[7] = {0, 0, -1, 0, 0, -1, 0};
    std::copy(std::begin(reset), std::end(reset), std::begin(scalerKey));
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame->format));
    errorText = tr("Kadrelino cannot convert pixel format %1.").arg(QString::fromLatin1(name ? name : "?"));
    return false;
  }
  sws_freeContext(scaler);
  scaler = context;
  std::copy(std::begin(key), std::end(key), std::begin(scalerKey));
  return true;
}

void VideoDecoder::State::releaseBuffer(void* reference) {
  auto* buffer = static_cast<AVBufferRef*>(reference);
  av_buffer_unref(&buffer);
}

AVBufferRef* VideoDecoder::State::pictureBuffer(size_t bytes) {
  if (!picturePool || picturePoolBytes != bytes) {
    av_buffer_pool_uninit(&picturePool);
    picturePool = av_buffer_pool_init(bytes, nullptr);
    picturePoolBytes = picturePool ? bytes : 0;
  }
  return picturePool ? av_buffer_pool_get(picturePool) : nullptr;
}

uint16_t* VideoDecoder::State::hdrBuffer(size_t values) {
  if (hdrPixelValues != values) {
    av_freep(&hdrPixels);
    hdrPixels = static_cast<uint16_t*>(av_malloc(values * sizeof(uint16_t)));
    hdrPixelValues = hdrPixels ? values : 0;
  }
  return hdrPixels;
}

QImage VideoDecoder::State::orient(QImage image) const {
  if (image.isNull()) return image;
  if (rotation != 0) image = image.transformed(QTransform().rotate(rotation), Qt::FastTransformation);
  if (mirrored) image = image.mirrored(true, false);
  return image;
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

bool VideoDecoder::State::prepareConversion(const AVFrame* frame, int originalHeight, const QSize& target,
                                            int quality, AVPixelFormat targetFormat) {
  const AVColorSpace space =
      frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : stream->codecpar->color_space;
  // The frame's own height picks the default colours, not that of a halving.
  const int coefficients = swsCoefficients(space, originalHeight);
  const AVPixelFormat sourceFormat = AVPixelFormat(frame->format);
  const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || sourceFormat == AV_PIX_FMT_YUVJ420P ||
                         sourceFormat == AV_PIX_FMT_YUVJ422P || sourceFormat == AV_PIX_FMT_YUVJ444P;
  int flags = SWS_BILINEAR;
  if (quality == 1) {
    const bool shrinking = frame->width > target.width() || frame->height > target.height();
    flags = (shrinking ? SWS_LANCZOS : SWS_BICUBIC) | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
  }
  const SwsContext* before = scaler;
  if (!prepareScaler(frame, target, targetFormat, flags)) return false;
  // Setting the details rebuilds swscale's tables: only for a new context or other colour facts.
  if (scaler != before || scalerCoefficients != coefficients || scalerFullRange != fullRange) {
    sws_setColorspaceDetails(scaler, sws_getCoefficients(coefficients), fullRange ? 1 : 0,
                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    scalerCoefficients = coefficients;
    scalerFullRange = fullRange;
  }
  return true;
}

QImage VideoDecoder::State::convertHdr(const AVFrame* frame, const QSize& target,
                                       AVColorTransferCharacteristic transfer) {
  const int width = target.width();
  const int height = target.height();
  const size_t values = (size_t(width) * size_t(height) + 8) * 4;
  uint16_t* buffer = hdrBuffer(values);
  if (!buffer) {
    errorText = tr("Out of memory allocating a %1x%2 frame.").arg(width).arg(height);
    return {};
  }
  AVFrame* out = borrowedFrame(reinterpret_cast<uint8_t*>(buffer), values * sizeof(uint16_t), width, height,
                               width * 8, AV_PIX_FMT_RGBA64LE);
  const int result = out ? sws_scale_frame(scaler, out, frame) : AVERROR(ENOMEM);
  av_frame_free(&out);
  QImage picture;
  if (result >= 0) {
    QImage map;
    picture = toneMapHdrFrame(buffer, width, height, width * 4,
                              transfer == AVCOL_TRC_SMPTE2084 ? kHdrTransferPq : kHdrTransferHlg,
                              keepGainMap ? &map : nullptr);
    if (keepGainMap) gainMap = orient(map);
  }
  // A frame that did not convert must not show as a black picture.
  if (result < 0 || picture.isNull()) {
    errorText = tr("Kadrelino could not convert a video frame.");
    return {};
  }
  return picture;
}

QImage VideoDecoder::State::convertSdr(const AVFrame* frame, const QSize& target) {
  const int width = target.width();
  const int height = target.height();
  const size_t bytes = size_t(height) * size_t(width) * 4 + 64;
  AVBufferRef* buffer = pictureBuffer(bytes);
  if (!buffer) {
    errorText = tr("Out of memory allocating a %1x%2 frame.").arg(width).arg(height);
    return {};
  }
  // The picture holds the buffer's reference and hands it back to the pool when it dies, on any thread.
  QImage picture(buffer->data, width, height, width * 4, QImage::Format_ARGB32, releaseBuffer, buffer);
  AVFrame* out = av_frame_alloc();
  int result = AVERROR(ENOMEM);
  if (out && (out->buf[0] = av_buffer_ref(buffer))) {
    out->data[0] = buffer->data;
    out->linesize[0] = width * 4;
    out->width = width;
    out->height = height;
    out->format = AV_PIX_FMT_BGRA;
    result = sws_scale_frame(scaler, out, frame);
  }
  av_frame_free(&out);
  if (result < 0) {
    errorText = tr("Kadrelino could not convert a video frame.");
    return {};
  }
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  // Opaque sources convert with alpha 255 everywhere, which is premultiplied as it stands.
  if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_ALPHA))
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
  return picture;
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

QImage VideoDecoder::State::convert(const AVFrame* original, const QSize& target, int quality) {
  if (quality != 1 && halvable(original->format) && original->width >= 2 && original->height >= 2 &&
      target == QSize(original->width / 2, original->height / 2) && !isHdrTransfer(transferOf(original))) {
    gainMap = QImage();
    return convertHalf(original);
  }
  const AVFrame* frame = halvedForPreview(original, target, quality);
  const AVColorTransferCharacteristic transfer = transferOf(frame);
  const bool hdr = isHdrTransfer(transfer);
  gainMap = QImage();
  if (!prepareConversion(frame, original->height, target, quality,
                         hdr ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA))
    return {};
  return hdr ? convertHdr(frame, target, transfer) : convertSdr(frame, target);
}

QImage VideoDecoder::State::picture(const QSize& maxSize, int quality, bool mayRetry, bool* retry) {
  QSize requested = maxSize.width() > 0 && maxSize.height() > 0
                        ? frameSize.scaled(maxSize, Qt::KeepAspectRatio)
                        : frameSize;
  requested = requested.expandedTo(QSize(2, 2));
  if (cacheTime != kUnknown && cacheTime == currentTime && cacheSize == requested && !cachePicture.isNull())
    return cachePicture;

  const AVFrame* source = current;
  AVFrame* downloaded = nullptr;
  if (isHardwareFrame(current)) {
    downloaded = download(current);
    if (!downloaded) {
      if (mayRetry && fallBackToSoftware()) {
        avcodec_flush_buffers(codec);
        *retry = true;
        return {};
      }
      errorText = tr("The graphics card could not hand over the video frame.");
      return {};
    }
    source = downloaded;
  }
  const QSize target = rotation == 90 || rotation == 270 ? requested.transposed() : requested;
  QImage image = orient(convert(source, target, quality));
  av_frame_free(&downloaded);
  if (image.isNull()) return {};
  cacheTime = currentTime;
  cacheSize = requested;
  cachePicture = image;
  return image;
}

}  // namespace kd
