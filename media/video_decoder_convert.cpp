// Turning the frame showing into a picture: downloading hardware frames, scaling and colour conversion
// through swscale, tone mapping HDR frames, and orienting the result. The fast previews of 4:2:0 frames
// are in video_decoder_halve.cpp.

#include <QTransform>
#include <algorithm>
#include <cstring>

#include "app/core/translation.h"
#include "media/hdr_tone_map.h"
#include "media/video_decoder_state.h"

namespace kd {

namespace {

// Free callback that does nothing: the pixels belong to whoever lent them and must outlive the
// frame.
void keepPixels(void*, uint8_t*) {}

// Wraps pixels owned elsewhere for sws_scale_frame, which wants reference-counted buffers.
AVFrame* borrowedFrame(uint8_t* data, size_t bytes, int width, int height, int lineSize,
                       AVPixelFormat format) {
  AVFrame* frame = av_frame_alloc();
  if (!frame) return nullptr;
  // Wraps the memory without copying it; only the reference itself is allocated.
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

}  // namespace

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
      // Untagged video, and tags not listed above, are judged by height: 576 lines count as
      // BT.601, 720 and more as BT.709.
      return height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709;
  }
}

AVFrame* VideoDecoder::State::download(const AVFrame* frame) {
  // FFmpeg dereferences the frame's device context without checking it.
  if (!frame->hw_frames_ctx) return nullptr;
  AVFrame* software = av_frame_alloc();
  if (!software) return nullptr;
  // The transfer brings over the pixels; the properties are copied separately because the
  // conversion later reads colour space, range and transfer from this frame. The caller frees the
  // result.
  if (av_hwframe_transfer_data(software, frame, 0) < 0 || av_frame_copy_props(software, frame) < 0) {
    av_frame_free(&software);
    return nullptr;
  }
  return software;
}

// Keeps one swscale context for as long as sizes, formats and flags stay the same, as they do
// during playback. A change in one of the seven values builds a new context.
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
    // The old context is gone, so its key must go too; the -1 formats match no real frame, and the
    // next call builds afresh.
    const int reset[7] = {0, 0, -1, 0, 0, -1, 0};
    std::copy(std::begin(reset), std::end(reset), std::begin(scalerKey));
    const char* name = av_get_pix_fmt_name(AVPixelFormat(frame->format));
    errorText = tr("Kadrelino cannot convert pixel format %1.").arg(QString::fromLatin1(name ? name : "?"));
    return false;
  }
  // The old context is freed only after the new one was allocated, so their addresses differ.
  // prepareConversion relies on that to notice a new context.
  sws_freeContext(scaler);
  scaler = context;
  std::copy(std::begin(key), std::end(key), std::begin(scalerKey));
  return true;
}

// Cleanup function of the QImage made in convertSdr; it gives up the one reference that picture
// holds.
void VideoDecoder::State::releaseBuffer(void* reference) {
  auto* buffer = static_cast<AVBufferRef*>(reference);
  av_buffer_unref(&buffer);
}

// Recycles equally sized picture buffers instead of allocating one per frame. A new size starts a
// new pool; buffers still held by older pictures stay valid, since FFmpeg frees the old pool only
// when the last of them returns. After a failed init the size is 0, so the next call tries again.
AVBufferRef* VideoDecoder::State::pictureBuffer(size_t bytes) {
  if (!picturePool || picturePoolBytes != bytes) {
    av_buffer_pool_uninit(&picturePool);
    picturePool = av_buffer_pool_init(bytes, nullptr);
    picturePoolBytes = picturePool ? bytes : 0;
  }
  return picturePool ? av_buffer_pool_get(picturePool) : nullptr;
}

// One buffer, reused while the size stays the same; its contents last only until the next HDR
// conversion. A failed allocation records 0 values, so that the next call tries again.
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
  // The turn comes before the mirroring. For a quarter turn, swapping the two would leave the
  // result rotated by 180 degrees.
  if (rotation != 0) image = image.transformed(QTransform().rotate(rotation), Qt::FastTransformation);
  if (mirrored) image = image.mirrored(true, false);
  return image;
}

bool VideoDecoder::State::prepareConversion(const AVFrame* frame, int originalHeight, const QSize& target,
                                            int quality, AVPixelFormat targetFormat) {
  // The frame's own tag wins; the stream's is used only when the frame has none.
  const AVColorSpace space =
      frame->colorspace != AVCOL_SPC_UNSPECIFIED ? frame->colorspace : stream->codecpar->color_space;
  // The frame's own height picks the default colours, not that of a halving.
  const int coefficients = swsCoefficients(space, originalHeight);
  const AVPixelFormat sourceFormat = AVPixelFormat(frame->format);
  // The YUVJ formats mean full range by definition, even when the range field is not set.
  const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || sourceFormat == AV_PIX_FMT_YUVJ420P ||
                         sourceFormat == AV_PIX_FMT_YUVJ422P || sourceFormat == AV_PIX_FMT_YUVJ444P;
  int flags = SWS_BILINEAR;
  if (quality == 1) {
    const bool shrinking = frame->width > target.width() || frame->height > target.height();
    // Shrinking on either axis selects Lanczos, otherwise bicubic: 1920x1080 to 192x108 takes
    // Lanczos, 320x180 to 640x360 bicubic.
    flags = (shrinking ? SWS_LANCZOS : SWS_BICUBIC) | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND;
  }
  const SwsContext* before = scaler;
  if (!prepareScaler(frame, target, targetFormat, flags)) return false;
  // Setting the details rebuilds swscale's tables: only for a new context or other colour facts.
  if (scaler != before || scalerCoefficients != coefficients || scalerFullRange != fullRange) {
    // The output is full range. Brightness 0 with contrast and saturation at 1 << 16, which is 1.0
    // in 16.16 fixed point, leaves the colours unadjusted.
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
  // Four 16-bit values per pixel, with room for 8 pixels more than the picture has: 192x108 gives
  // (20736 + 8) * 4 = 82976 values.
  const size_t values = (size_t(width) * size_t(height) + 8) * 4;
  uint16_t* buffer = hdrBuffer(values);
  if (!buffer) {
    errorText = tr("Out of memory allocating a %1x%2 frame.").arg(width).arg(height);
    return {};
  }
  // The line size here is in bytes, 8 per pixel, while toneMapHdrFrame below receives it in 16-bit
  // values, 4 per pixel.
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
    // The map is turned here because picture() orients only the image it gets back, and the two
    // must match.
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
  // Four bytes per pixel and 64 spare bytes at the end; the rows themselves have no padding, so
  // the stride is width * 4.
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
  // A second reference to the picture's own buffer, so swscale writes straight into it. Freeing
  // the frame drops this reference only; on failure the picture gives up the other as it goes out
  // of scope.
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

// Chooses among three ways: a direct halving for fast previews, tone mapping for HDR, and plain
// swscale for the rest. The target is in the frame's own orientation, before any rotation.
QImage VideoDecoder::State::convert(const AVFrame* original, const QSize& target, int quality) {
  // Only an exact half qualifies, rounded down for odd sizes: 1920x1080 to 960x540. High quality
  // and HDR frames take the longer way.
  if (quality != 1 && halvable(original->format) && original->width >= 2 && original->height >= 2 &&
      target == QSize(original->width / 2, original->height / 2) && !isHdrTransfer(transferOf(original))) {
    gainMap = QImage();
    return convertHalf(original);
  }
  const AVFrame* frame = halvedForPreview(original, target, quality);
  const AVColorTransferCharacteristic transfer = transferOf(frame);
  const bool hdr = isHdrTransfer(transfer);
  // Cleared before converting, so that an SDR or failed frame does not keep the map of an earlier
  // HDR one.
  gainMap = QImage();
  if (!prepareConversion(frame, original->height, target, quality,
                         hdr ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_BGRA))
    return {};
  return hdr ? convertHdr(frame, target, transfer) : convertSdr(frame, target);
}

QImage VideoDecoder::State::picture(const QSize& maxSize, int quality, bool mayRetry, bool* retry) {
  // Fitted in display orientation: a 1920x1080 video asked for at 200x200 gives 200x112.
  QSize requested = maxSize.width() > 0 && maxSize.height() > 0
                        ? frameSize.scaled(maxSize, Qt::KeepAspectRatio)
                        : frameSize;
  requested = requested.expandedTo(QSize(2, 2));
  // Compared by the time of the frame showing, not the time asked for, so requests that land on
  // the same frame at the same size convert once.
  if (cacheTime != kUnknown && cacheTime == currentTime && cacheSize == requested && !cachePicture.isNull())
    return cachePicture;

  const AVFrame* source = current;
  AVFrame* downloaded = nullptr;
  if (isHardwareFrame(current)) {
    downloaded = download(current);
    if (!downloaded) {
      if (mayRetry && fallBackToSoftware()) {
        // Empties the codec of frames from before the switch; frameAtTime then positions the
        // stream again and calls back with mayRetry off.
        avcodec_flush_buffers(codec);
        *retry = true;
        return {};
      }
      errorText = tr("The graphics card could not hand over the video frame.");
      return {};
    }
    source = downloaded;
  }
  // Conversion comes before the turn, so a quarter turn swaps the sides: a 1080x1920 portrait
  // video fitted to 192x108 shows at 60x108 and is converted at 108x60.
  const QSize target = rotation == 90 || rotation == 270 ? requested.transposed() : requested;
  QImage image = orient(convert(source, target, quality));
  // Does nothing when the frame was not downloaded; the current frame stays with the state.
  av_frame_free(&downloaded);
  if (image.isNull()) return {};
  // Time, size and picture change together and only after success, so a failed conversion leaves
  // the earlier entry consistent.
  cacheTime = currentTime;
  cacheSize = requested;
  cachePicture = image;
  return image;
}

}  // namespace kd
