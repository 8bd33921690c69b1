#include "media/video_decoder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/core/translation.h"
#include "media/display_matrix.h"
#include "media/ffmpeg_compat.h"
#include "media/hardware_decoding.h"
#include "media/hdr_tone_map.h"
#include "media/media_input.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr qint64 kUnknown = AV_NOPTS_VALUE;
constexpr qint64 kToleranceUs = 500;
// Forward requests closer than this decode on instead of seeking.
constexpr qint64 kDecodeOnWindowUs = 2000000;
constexpr qint64 kBackOffStepUs = 1000000;
constexpr int kBackOffSteps = 3;
constexpr qint64 kDefaultFrameDurationUs = 33333;
// Threads of each conversion. The decoder's own frame threads already keep the processor busy while
// playing; more conversion threads than this fight them for it and make playback slower, not faster.
constexpr int kScalerThreads = 4;
// After a seek, frames before the first keyframe are dropped (demuxers without an index land anywhere,
// and decoders then show pictures built on missing references); a stream that marks no keyframes at all
// passes again after this many.
constexpr int kMaxFramesBeforeKey = 300;
// Widest display width a file may claim once its sample aspect is applied; keeps the size arithmetic of
// every later conversion inside int.
constexpr int kMaxDisplayDimension = 1 << 16;
// Lengths a file may claim (about 115 days): beyond this the timeline arithmetic would overflow.
constexpr qint64 kMaxDurationUs = 10000000000000;
// Not translated: it only travels between the decoding step and the positioning step.
const QString kFallbackMarker = QStringLiteral("hw-fallback");

void freeFrame(AVFrame*& frame) {
  av_frame_free(&frame);
}

void noFree(void*, uint8_t*) {}

// Wraps pixels owned elsewhere for sws_scale_frame, which wants reference-counted buffers.
AVFrame* borrowedFrame(uint8_t* data, size_t bytes, int width, int height, int lineSize,
                       AVPixelFormat format) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  frame->buf[0] = av_buffer_create(data, bytes, noFree, nullptr, 0);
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

bool isHdrTransfer(AVColorTransferCharacteristic transfer) {
  return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

}  // namespace

struct VideoDecoder::State {
  QString path;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  SwsContext* scaler = nullptr;
  // Source width, height, format, target width, height, format, flags of the cached scaler.
  int scalerKey[7] = {0, 0, -1, 0, 0, -1, 0};
  int scalerCoefficients = -1;  // the colour details last set on scaler
  bool scalerFullRange = false;
  AVStream* stream = nullptr;
  int streamIndex = -1;
  qint64 startOffsetUs = 0;
  qint64 frameDurationUs = kDefaultFrameDurationUs;
  bool still = false;
  bool inputEnded = false;
  bool endReached = false;
  QSize frameSize{-1, -1};
  int rotation = 0;
  bool mirrored = false;
  qint64 durationUs = 0;
  QString errorText;
  AVBufferRef* hardwareDevice = nullptr;
  int hardwarePixelFormat = -1;
  QString hardwareName;
  bool fellBack = false;
  bool awaitingKeyFrame = false;
  int framesBeforeKey = 0;
  AVFrame* current = nullptr;
  qint64 currentTime = kUnknown;
  AVFrame* next = nullptr;
  qint64 nextTime = kUnknown;
  qint64 lastSeekTime = kUnknown;
  qint64 cacheTime = kUnknown;
  QSize cacheSize;
  QImage cachePicture;
  bool keepGainMap = false;
  QImage gainMap;
  // Picture buffers come from a pool, so that playing does not map and fault in fresh memory for every
  // frame; pictures still alive keep the pool alive.
  AVBufferPool* picturePool = nullptr;
  size_t picturePoolBytes = 0;
  uint16_t* hdrPixels = nullptr;  // the 16-bit conversion target of HDR frames, reused
  size_t hdrPixelValues = 0;
  AVFrame* halved[2] = {nullptr, nullptr};  // the halvings of the frame being converted, reused
  // Whether the decoder runs without its in-loop filter (rough mode, see useRoughFrames), and whether
  // frames it holds or will build on may have been made so.
  bool roughDecoding = false;
  bool roughFrames = false;

  ~State() {
    freeFrame(halved[0]);
    freeFrame(halved[1]);
    av_buffer_pool_uninit(&picturePool);
    av_free(hdrPixels);
    freeFrame(current);
    freeFrame(next);
    avcodec_free_context(&codec);
    av_buffer_unref(&hardwareDevice);
    sws_freeContext(scaler);
    av_packet_free(&packet);
    avformat_close_input(&format);
  }

  bool isOpen() const { return format && codec; }

  void close() {
    freeFrame(current);
    freeFrame(next);
    avcodec_free_context(&codec);
    av_buffer_unref(&hardwareDevice);
    avformat_close_input(&format);
    stream = nullptr;
    streamIndex = -1;
  }

  bool isHardwareFrame(const AVFrame* frame) const {
    return !hardwareName.isEmpty() && frame && frame->format == hardwarePixelFormat;
  }

  qint64 frameTime(const AVFrame* frame) const {
    qint64 timestamp = frame->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) timestamp = frame->pts;
    if (timestamp == AV_NOPTS_VALUE) return currentTime == kUnknown ? 0 : currentTime + frameDurationUs;
    return av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) - startOffsetUs;
  }

  void dropFrames() {
    freeFrame(current);
    freeFrame(next);
    currentTime = kUnknown;
    nextTime = kUnknown;
  }

  // Replaces a failing hardware decoder by a software one for the rest of this file. The frames on hand
  // came from the old decoder (they may live on the device) and the new one has seen no packets yet, so
  // they are dropped and the next positioning seeks.
  bool fallBackToSoftware() {
    AVCodecContext* software = openDecoder(stream, 0, nullptr);
    if (!software) return false;
    avcodec_free_context(&codec);
    codec = software;
    av_buffer_unref(&hardwareDevice);
    hardwarePixelFormat = -1;
    hardwareName.clear();
    fellBack = true;
    roughDecoding = false;
    roughFrames = false;
    dropFrames();
    lastSeekTime = kUnknown;
    inputEnded = false;
    endReached = false;
    return true;
  }

  void decodingFailed(int code) {
    if (!hardwareName.isEmpty() && fallBackToSoftware())
      errorText = kFallbackMarker;
    else
      errorText = tr("Video decoding failed: %1").arg(ffmpegErrorText(code));
  }

  // The next decoded frame (owned by the caller), or null at the end or on a failure.
  AVFrame* decodeNextFrame() {
    AVFrame* frame = av_frame_alloc();
    if (!frame) return nullptr;
    for (;;) {
      const int received = avcodec_receive_frame(codec, frame);
      if (received >= 0) {
        if (awaitingKeyFrame && !ff::frameIsKey(frame) && ++framesBeforeKey <= kMaxFramesBeforeKey) {
          av_frame_unref(frame);
          continue;
        }
        awaitingKeyFrame = false;
        return frame;
      }
      if (received == AVERROR_EOF) {
        endReached = true;
        break;
      }
      // With frame threads a damaged packet is reported here rather than when it was sent; a software
      // decoder skips it the same way. A hardware decoder falls back instead.
      if (received == AVERROR_INVALIDDATA && hardwareName.isEmpty()) continue;
      if (received != AVERROR(EAGAIN)) {
        decodingFailed(received);
        break;
      }
      if (inputEnded) {
        endReached = true;
        break;
      }
      int sent = 0;
      if (av_read_frame(format, packet) < 0) {
        inputEnded = true;
        sent = avcodec_send_packet(codec, nullptr);
      } else if (packet->stream_index == streamIndex) {
        sent = avcodec_send_packet(codec, packet);
      }
      av_packet_unref(packet);
      // Damaged packets are skipped; anything else is a failure of the decoder.
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) {
        decodingFailed(sent);
        break;
      }
    }
    av_frame_free(&frame);
    return nullptr;
  }

  void seek(qint64 targetUs, qint64 recordedUs) {
    lastSeekTime = recordedUs;
    const int64_t timestamp = av_rescale_q(targetUs + startOffsetUs, AV_TIME_BASE_Q, stream->time_base);
    if (av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(codec);
    inputEnded = false;
    endReached = false;
    awaitingKeyFrame = true;
    framesBeforeKey = 0;
    dropFrames();
  }

  bool readyAt(qint64 t) const {
    return current && currentTime <= t + kToleranceUs &&
           ((next && nextTime > t + kToleranceUs) || (!next && endReached));
  }

  bool seekedRecentlyBefore(qint64 t) const {
    return lastSeekTime != kUnknown && lastSeekTime <= t && t - lastSeekTime < kDecodeOnWindowUs;
  }

  // One frame forward by the positioning rule; false when decoding should stop.
  bool decodeStep(qint64 t) {
    AVFrame* frame = nullptr;
    qint64 time = kUnknown;
    if (next) {
      frame = next;
      time = nextTime;
      next = nullptr;
      nextTime = kUnknown;
    } else {
      frame = decodeNextFrame();
      if (!frame) return false;
      time = frameTime(frame);
    }
    if (time > t + kToleranceUs) {
      if (current) {
        next = frame;
        nextTime = time;
      } else {
        current = frame;
        currentTime = time;
      }
      return false;
    }
    freeFrame(current);
    current = frame;
    currentTime = time;
    return true;
  }

  void decodeForward(qint64 t) {
    while (decodeStep(t)) {
    }
  }

  bool positionStill() {
    if (current) return true;
    for (;;) {
      AVFrame* frame = decodeNextFrame();
      if (!frame) break;
      const qint64 time = frameTime(frame);
      if (time <= kToleranceUs) {
        freeFrame(current);
        current = frame;
        currentTime = time;
        continue;
      }
      if (!current) {
        current = frame;
        currentTime = time;
      } else {
        next = frame;
        nextTime = time;
      }
      break;
    }
    if (current) return true;
    if (errorText.isEmpty()) errorText = tr("The image could not be decoded.");
    return false;
  }

  // Fast previews (at most half the frame's size) are decoded without the codec's deblocking filter:
  // it is a good part of decoding, and its effect on block edges hardly shows once the picture is
  // halved. The frames are the same frames (frame accuracy is kept), only their pixels differ a little,
  // and since later frames build on them, an exact picture afterwards is decoded afresh from the
  // keyframe before it.
  void useRoughFrames(bool rough) {
    if (still || !codec) return;
    if (rough != roughDecoding) {
      codec->skip_loop_filter = rough ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
      roughDecoding = rough;
    }
    if (rough) {
      roughFrames = true;
    } else if (roughFrames) {
      dropFrames();
      cacheTime = kUnknown;
      lastSeekTime = kUnknown;
      roughFrames = false;
    }
  }

  bool wantsRoughFrames(const QSize& maxSize, int quality) const {
    return quality != 1 && maxSize.width() > 0 && maxSize.height() > 0 &&
           maxSize.width() * 2 <= frameSize.width() && maxSize.height() * 2 <= frameSize.height();
  }

  bool position(qint64 requestedUs) {
    if (still) return positionStill();
    const qint64 t = std::max<qint64>(0, requestedUs);
    if (readyAt(t)) return true;
    for (int attempt = 0; attempt < 2; ++attempt) {
      fellBack = false;
      const bool mustSeek = attempt > 0 || !current || currentTime > t + kToleranceUs ||
                            (t - currentTime >= kDecodeOnWindowUs && !seekedRecentlyBefore(t));
      if (mustSeek) seek(t, t);
      decodeForward(t);
      // A seek may land after the wanted time (missing index entries, open GOPs), or after the last
      // keyframe so that nothing decodes before the end: back off and retry.
      for (int k = 1; k <= kBackOffSteps && !fellBack; ++k) {
        if ((current && currentTime <= t + kToleranceUs) || requestedUs <= 0) break;
        const qint64 target = t - k * kBackOffStepUs;
        seek(std::max<qint64>(0, target), target);
        decodeForward(t);
      }
      if (!fellBack) break;
      errorText.clear();
    }
    if (current) return true;
    if (errorText.isEmpty()) errorText = tr("No video frame is available at %1.").arg(formatDuration(t));
    return false;
  }

  // A software copy of a frame that lives on the device; null when it cannot be downloaded.
  static AVFrame* download(const AVFrame* frame) {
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

  AVColorTransferCharacteristic transferOf(const AVFrame* frame) const {
    return frame->color_trc != AVCOL_TRC_UNSPECIFIED ? frame->color_trc : stream->codecpar->color_trc;
  }

  bool prepareScaler(const AVFrame* frame, const QSize& target, AVPixelFormat targetFormat, int flags) {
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

  static void releaseBuffer(void* reference) {
    auto* buffer = static_cast<AVBufferRef*>(reference);
    av_buffer_unref(&buffer);
  }

  AVBufferRef* pictureBuffer(size_t bytes) {
    if (!picturePool || picturePoolBytes != bytes) {
      av_buffer_pool_uninit(&picturePool);
      picturePool = av_buffer_pool_init(bytes, nullptr);
      picturePoolBytes = picturePool ? bytes : 0;
    }
    return picturePool ? av_buffer_pool_get(picturePool) : nullptr;
  }

  uint16_t* hdrBuffer(size_t values) {
    if (hdrPixelValues != values) {
      av_freep(&hdrPixels);
      hdrPixels = static_cast<uint16_t*>(av_malloc(values * sizeof(uint16_t)));
      hdrPixelValues = hdrPixels ? values : 0;
    }
    return hdrPixels;
  }

  QImage orient(QImage image) const {
    if (image.isNull()) return image;
    if (rotation != 0) image = image.transformed(QTransform().rotate(rotation), Qt::FastTransformation);
    if (mirrored) image = image.mirrored(true, false);
    return image;
  }

  // A picture of half the width and height of frame (a 4:2:0 8-bit frame), into the reused frame at
  // `level`; null when it cannot be allocated.
  const AVFrame* halve(const AVFrame* frame, int level) {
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
    halvePlane(frame->data[0], frame->linesize[0], frame->width, frame->height, out->data[0],
               out->linesize[0], width, height);
    const int chromaWidth = (frame->width + 1) / 2;
    const int chromaHeight = (frame->height + 1) / 2;
    for (int plane = 1; plane < 3; ++plane)
      halvePlane(frame->data[plane], frame->linesize[plane], chromaWidth, chromaHeight, out->data[plane],
                 out->linesize[plane], (width + 1) / 2, (height + 1) / 2);
    return out;
  }

  QImage convert(const AVFrame* original, const QSize& target, int quality) {
    const AVFrame* frame = original;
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
    const AVColorSpace space =
        frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : stream->codecpar->color_space;
    // The frame's own height picks the default colours, not that of a halving.
    const int coefficients = swsCoefficients(space, original->height);
    const AVPixelFormat sourceFormat = AVPixelFormat(frame->format);
    const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || sourceFormat == AV_PIX_FMT_YUVJ420P ||
                           sourceFormat == AV_PIX_FMT_YUVJ422P || sourceFormat == AV_PIX_FMT_YUVJ444P;
    const AVColorTransferCharacteristic transfer = transferOf(frame);
    const bool hdr = isHdrTransfer(transfer);
    const AVPixelFormat targetFormat = hdr ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA;
    gainMap = QImage();

    int flags = SWS_BILINEAR;
    if (quality == 1) {
      const bool shrinking = frame->width > target.width() || frame->height > target.height();
      flags = (shrinking ? SWS_LANCZOS : SWS_BICUBIC) | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
    }
    const SwsContext* before = scaler;
    if (!prepareScaler(frame, target, targetFormat, flags)) return {};
    // Setting the details rebuilds swscale's tables: only for a new context or other colour facts.
    if (scaler != before || scalerCoefficients != coefficients || scalerFullRange != fullRange) {
      sws_setColorspaceDetails(scaler, sws_getCoefficients(coefficients), fullRange ? 1 : 0,
                               sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
      scalerCoefficients = coefficients;
      scalerFullRange = fullRange;
    }

    const int width = target.width();
    const int height = target.height();
    if (hdr) {
      const size_t values = (size_t(width) * size_t(height) + 8) * 4;
      uint16_t* buffer = hdrBuffer(values);
      if (!buffer) {
        errorText = tr("Out of memory allocating a %1x%2 frame.").arg(width).arg(height);
        return {};
      }
      AVFrame* out = borrowedFrame(reinterpret_cast<uint8_t*>(buffer), values * sizeof(uint16_t), width,
                                   height, width * 8, AV_PIX_FMT_RGBA64LE);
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
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(sourceFormat);
    // Opaque sources convert with alpha 255 everywhere, which is premultiplied as it stands.
    if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_ALPHA))
      picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    return picture;
  }

  // The picture of the current frame; *retry is set when a failed download switched to software and
  // the request must run again.
  QImage picture(const QSize& maxSize, int quality, bool mayRetry, bool* retry) {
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

  bool warmUp(qint64 requestedUs, int budgetMs) {
    if (still) return true;
    const qint64 t = std::max<qint64>(0, requestedUs);
    if (readyAt(t)) return true;
    const bool mustSeek = (!current && !(lastSeekTime == t && !endReached)) ||
                          (current && currentTime > t + kToleranceUs) ||
                          (current && t - currentTime >= kDecodeOnWindowUs && !seekedRecentlyBefore(t));
    if (mustSeek) seek(t, t);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < budgetMs && decodeStep(t)) {
    }
    if (errorText == kFallbackMarker) errorText.clear();
    return readyAt(t);
  }
};

VideoDecoder::VideoDecoder() : state_(std::make_unique<State>()) {}

VideoDecoder::~VideoDecoder() = default;

VideoDecoder::VideoDecoder(VideoDecoder&& other) noexcept = default;

VideoDecoder& VideoDecoder::operator=(VideoDecoder&& other) noexcept = default;

bool VideoDecoder::open(const QString& path, QString* error, bool allowHardware,
                        const FrameRate* sequenceRate) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  const QString native = QDir::toNativeSeparators(path);
  auto fail = [&](const QString& text) {
    s.errorText = text;
    s.close();
    if (error) *error = text;
    return false;
  };

  QString openError;
  s.format = openMediaInput(path, &openError, sequenceRate);
  if (!s.format) return fail(openError);

  int index = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0 && (s.format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) index = -1;
  for (unsigned i = 0; index < 0 && i < s.format->nb_streams; ++i) {
    const AVStream* candidate = s.format->streams[i];
    if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC))
      index = int(i);
  }
  if (index < 0) return fail(tr("%1 has no video stream.").arg(native));
  for (unsigned i = 0; i < s.format->nb_streams; ++i)
    s.format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  s.streamIndex = index;
  s.stream = s.format->streams[index];

  const QByteArray formatName(s.format->iformat->name);
  const bool pictureReader = formatName.contains("image2") || formatName.endsWith("_pipe");
  s.still = pictureReader ? (s.stream->duration <= 1 || s.stream->nb_frames == 1) : s.stream->nb_frames == 1;

  if (allowHardware && !s.still && !hasAlphaMode(s.stream)) {
    HardwareDecoderSetup setup;
    if (openHardwareDecoder(s.stream, &setup)) {
      s.codec = setup.codec;
      s.hardwareDevice = setup.device;
      s.hardwarePixelFormat = setup.pixelFormat;
      s.hardwareName = setup.name;
    }
  }
  if (!s.codec) {
    QString decoderError;
    s.codec = openDecoder(s.stream, 0, &decoderError);
    if (!s.codec) return fail(decoderError);
  }

  if (s.format->start_time != AV_NOPTS_VALUE)
    s.startOffsetUs = s.format->start_time;
  else if (s.stream->start_time != AV_NOPTS_VALUE)
    s.startOffsetUs = av_rescale_q(s.stream->start_time, s.stream->time_base, AV_TIME_BASE_Q);
  const AVRational rate = av_guess_frame_rate(s.format, s.stream, nullptr);
  if (rate.num > 0 && rate.den > 0) s.frameDurationUs = qint64(1000000.0 / av_q2d(rate));
  if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
    s.durationUs = std::min<qint64>(s.format->duration, kMaxDurationUs);

  int width = s.codec->width;
  const int height = s.codec->height;
  const AVRational aspect = av_guess_sample_aspect_ratio(s.format, s.stream, nullptr);
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
    const double ratio = av_q2d(aspect);
    if (ratio >= 0.0625 && ratio <= 16.0)
      width = int(
          std::clamp(std::lround(double(width) * aspect.num / aspect.den), 1L, long(kMaxDisplayDimension)));
  }
  s.rotation = streamRotation(s.stream);
  if (s.still) {
    if (s.positionStill()) {
      s.rotation = frameRotation(s.current);
      s.mirrored = frameIsMirrored(s.current);
    }
    s.errorText.clear();
  }
  s.frameSize = s.rotation == 90 || s.rotation == 270 ? QSize(height, width) : QSize(width, height);
  if (width < 1 || height < 1) return fail(tr("%1 reports an invalid video size.").arg(native));
  return true;
}

QImage VideoDecoder::frameAtTime(qint64 timeUs, const QSize& maxSize, int quality) {
  if (!state_ || !state_->isOpen()) return {};
  State& s = *state_;
  s.useRoughFrames(s.wantsRoughFrames(maxSize, quality));
  for (int attempt = 0; attempt < 2; ++attempt) {
    s.errorText.clear();
    if (!s.position(timeUs)) return {};
    bool retry = false;
    QImage image = s.picture(maxSize, quality, attempt == 0, &retry);
    if (!retry) return image;
  }
  return {};
}

std::shared_ptr<AVFrame> VideoDecoder::rawFrameAt(qint64 timeUs) {
  if (!state_ || !state_->isOpen() || state_->still || state_->rotation != 0) return {};
  State& s = *state_;
  s.errorText.clear();
  s.useRoughFrames(false);  // an encoder gets the exact frame
  if (!s.position(timeUs)) return {};
  AVFrame* frame = s.isHardwareFrame(s.current) ? State::download(s.current) : av_frame_clone(s.current);
  if (!frame) return {};
  const AVPixelFormat format = AVPixelFormat(frame->format);
  const bool plain =
      format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_NV12;
  if (!plain || isHdrTransfer(s.transferOf(frame))) {
    av_frame_free(&frame);
    return {};
  }
  return std::shared_ptr<AVFrame>(frame, [](AVFrame* f) { av_frame_free(&f); });
}

bool VideoDecoder::warmUp(qint64 timeUs, int budgetMs) {
  if (!state_ || !state_->isOpen()) return true;
  return state_->warmUp(timeUs, budgetMs);
}

bool VideoDecoder::isOpen() const {
  return state_ && state_->isOpen();
}

qint64 VideoDecoder::lastFrameTimeUs() const {
  if (!state_ || state_->still || !state_->endReached || state_->next || !state_->current) return -1;
  return state_->currentTime;
}

bool VideoDecoder::isStill() const {
  return state_ && state_->still;
}

QSize VideoDecoder::frameSize() const {
  return state_ && state_->isOpen() ? state_->frameSize : QSize(-1, -1);
}

qint64 VideoDecoder::durationUs() const {
  return state_ ? state_->durationUs : 0;
}

QString VideoDecoder::errorText() const {
  return state_ ? state_->errorText : QString();
}

QString VideoDecoder::hardwareStatus() const {
  return state_ ? state_->hardwareName : QString();
}

void VideoDecoder::setKeepGainMap(bool keep) {
  if (!state_ || state_->keepGainMap == keep) return;
  state_->keepGainMap = keep;
  state_->cacheTime = kUnknown;
  state_->gainMap = QImage();
}

QImage VideoDecoder::gainMap() const {
  return state_ ? state_->gainMap : QImage();
}

}  // namespace kd
