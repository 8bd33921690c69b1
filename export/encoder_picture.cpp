// Picture input of the encoder: rendered QImages, HDR picture pairs, decoded source frames and, in smart
// rendering, copied access units; each converts into the reusable videoFrame and is sent.

#include <QImage>

#include "app/core/translation.h"
#include "export/encoder.h"
#include "export/encoder_state.h"
#include "export/smart/smart_splice.h"
#include "media/hdr_tone_map.h"
#include "media/media_input.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

#include <QDir>

namespace kd {

namespace {

// Callers may pass a null error; the text is then dropped.
void fail(QString* error, const QString& text) {
  if (error) *error = text;
}

// Free callback for an AVBufferRef laid over a QImage's pixels. The QImage owns that memory, so
// FFmpeg must not release it.
void noFree(void*, uint8_t*) {}

// A scaler from (w, h, format) to the encoder's frame with the colour conversion of the export:
// source matrix and range as given, destination limited range in the destination matrix.
SwsContext* makeScaler(int srcW, int srcH, AVPixelFormat srcFormat, const AVFrame* dst, int flags, int srcMatrix,
                       bool srcFull, int dstMatrix) {
  // The fields go in one by one as options because the thread count has to be known before
  // sws_init_context.
  SwsContext* scaler = sws_alloc_context();
  if (!scaler) return nullptr;
  av_opt_set_int(scaler, "srcw", srcW, 0);
  av_opt_set_int(scaler, "srch", srcH, 0);
  av_opt_set_int(scaler, "src_format", srcFormat, 0);
  av_opt_set_int(scaler, "dstw", dst->width, 0);
  av_opt_set_int(scaler, "dsth", dst->height, 0);
  av_opt_set_int(scaler, "dst_format", dst->format, 0);
  av_opt_set_int(scaler, "sws_flags", flags, 0);
  // Zero lets swscale choose the number of threads.
  av_opt_set_int(scaler, "threads", 0, 0);
  if (sws_init_context(scaler, nullptr, nullptr) < 0) {
    sws_freeContext(scaler);
    return nullptr;
  }
  // The two range flags are 1 for full and 0 for limited. Brightness stays at 0, and 1 << 16 is
  // 1.0 in 16.16 fixed point, so contrast and saturation are unchanged.
  sws_setColorspaceDetails(scaler, sws_getCoefficients(srcMatrix), srcFull ? 1 : 0, sws_getCoefficients(dstMatrix), 0,
                           0, 1 << 16, 1 << 16);
  return scaler;
}

// True for planar or packed YUV with at least minComponents channels. With 3, yuv420p and nv12
// pass while gray8, with one component, does not; palette and RGB formats are refused by their
// flags. A null frame or an unknown format gives false.
bool isYuvFrameFormat(const AVFrame* frame, int minComponents) {
  if (!frame) return false;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
  return desc && !(desc->flags & AV_PIX_FMT_FLAG_PAL) && !(desc->flags & AV_PIX_FMT_FLAG_RGB) &&
         desc->nb_components >= minComponents;
}

// Only the bit depth is compared, not the channel order. encodeVideoFrame reads the bytes as BGRA,
// which is how ARGB32 and RGB32 lie in memory on little-endian machines.
bool pictureFits(const QImage& picture, const EncoderConfig& config) {
  return picture.width() == config.width && picture.height() == config.height && picture.depth() == 32;
}

}  // namespace

// Defined here, not in the header, because destroying the unique_ptr<SmartSplice> needs the
// complete type, and encoder_state.h only declares it.
Encoder::State::~State() = default;

// Each of the two blocks is filled only when its side data could be allocated; a failure leaves
// that block out and does not stop the export.
void Encoder::State::addHdrSideData() {
  if (uint8_t* data =
          ff::newStreamSideData(videoStream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata))) {
    auto* md = reinterpret_cast<AVMasteringDisplayMetadata*>(data);
    // Chromaticities are stored as fractions over 50000. The added 0.5 rounds, so a product just
    // under a whole number is not cut down: 0.265 becomes 13250/50000.
    auto q = [](double value) { return AVRational{int(value * 50000 + 0.5), 50000}; };
    // Display P3 primaries in the order red, green, blue, each as x then y, followed by the D65
    // white point.
    md->display_primaries[0][0] = q(0.68);
    md->display_primaries[0][1] = q(0.32);
    md->display_primaries[1][0] = q(0.265);
    md->display_primaries[1][1] = q(0.69);
    md->display_primaries[2][0] = q(0.15);
    md->display_primaries[2][1] = q(0.06);
    md->white_point[0] = q(0.3127);
    md->white_point[1] = q(0.329);
    // Luminance is in candelas per square metre: 0.0001 to 1000.
    md->min_luminance = AVRational{1, 10000};
    md->max_luminance = AVRational{1000, 1};
    md->has_primaries = 1;
    md->has_luminance = 1;
  }
  if (uint8_t* data = ff::newStreamSideData(videoStream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata))) {
    auto* light = reinterpret_cast<AVContentLightMetadata*>(data);
    light->MaxCLL = 1000;
    light->MaxFALL = 0;
  }
}

// The caller has already filled videoFrame. A plain export accepts that the encoder may return
// packets later; with a splice each picture must yield its packet at once, because copied packets
// may follow it directly.
bool Encoder::State::sendVideoFrame(QString* error) {
  // Times count pictures, one unit per frame. writeCopiedPacket moves the same counter past its
  // own pictures.
  videoFrame->pts = nextVideoPts++;
  if (!splice) {
    const int sent = avcodec_send_frame(videoCodecContext, videoFrame);
    // AVERROR_EOF says the encoder was already flushed; it is not reported as a failure.
    if (sent < 0 && sent != AVERROR_EOF) {
      fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(sent)));
      return false;
    }
    return drainPackets(videoCodecContext, videoStream, error);
  }
  // Two seconds in whole frames, rounded down: 50 at 25/1 and 59 at 30000/1001. An encoded stretch
  // that long without a key frame gets one requested.
  const qint64 twoSeconds = qint64(2.0 * config.frameRate.num / config.frameRate.den);
  if (framesSinceKeyframe >= twoSeconds) keyframeRequested = true;
  videoFrame->pict_type = keyframeRequested ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  // Reset before the send so the test below counts this picture's packets alone.
  packetsFromLastFrame = 0;
  const int sent = avcodec_send_frame(videoCodecContext, videoFrame);
  if (sent < 0 && sent != AVERROR_EOF) {
    fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(sent)));
    return false;
  }
  if (!drainPackets(videoCodecContext, videoStream, error)) return false;
  // Zero packets means the picture is still inside the encoder and would come out after copied
  // packets that belong behind it; more than one means an earlier picture was late. Either breaks
  // the packet order, so the caller gives smart rendering up.
  if (packetsFromLastFrame != 1) {
    fail(error, QStringLiteral("smart rendering: the encoder held a picture back"));
    return false;
  }
  return true;
}

// Wraps the QImage's pixels as a BGRA frame without copying them and lets swscale convert into
// videoFrame. The holder must not be null. Without a picture encoder it returns false and leaves
// *error untouched.
bool Encoder::encodeVideoFrame(std::unique_ptr<Encoder>& holder, const QImage& picture, QString* error) {
  State& s = *holder->d;
  if (!s.videoCodecContext || !s.videoFrame) return false;
  if (!pictureFits(picture, s.config)) {
    fail(error, tr("Internal error: export frame has the wrong size or format."));
    return false;
  }
  // The encoder may still hold a reference to the last picture's buffers; this gives videoFrame
  // its own before they are overwritten.
  if (av_frame_make_writable(s.videoFrame) < 0) {
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  // Built once and kept, since pictureFits pins the size. encodeHdrFrame keeps its scaler in the
  // same field with RGB48 input, so one encoder must be fed through one of the two methods
  // throughout.
  if (!s.imageScaler) {
    s.imageScaler = makeScaler(picture.width(), picture.height(), AV_PIX_FMT_BGRA, s.videoFrame,
                               SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND, SWS_CS_ITU601, true, SWS_CS_ITU709);
    if (!s.imageScaler) {
      fail(error, tr("Kadrelino could not set up colour conversion for export."));
      return false;
    }
  }
  // A shallow copy that keeps the pixels alive until the scaler has read them.
  QImage source = picture;
  // Transparent exports pass on straight alpha, so premultiplied colours are divided out first.
  if (s.config.transparent && picture.format() == QImage::Format_ARGB32_Premultiplied)
    source = picture.convertToFormat(QImage::Format_ARGB32);
  AVFrame* input = av_frame_alloc();
  const QString conversionFailed = tr("Kadrelino could not convert the colours of a frame for export.");
  if (!input) {
    fail(error, conversionFailed);
    return false;
  }
  input->format = AV_PIX_FMT_BGRA;
  input->width = source.width();
  input->height = source.height();
  // constBits does not detach, which would copy the picture; the cast is needed because AVFrame's
  // pointers are not const, and the scaler only reads here.
  input->data[0] = const_cast<uint8_t*>(source.constBits());
  input->linesize[0] = int(source.bytesPerLine());
  // Referencing a frame without a buffer makes FFmpeg copy its pixels, so the QImage's memory is
  // wrapped in one. The frame is freed below while `source` still exists.
  input->buf[0] = av_buffer_create(input->data[0], size_t(source.sizeInBytes()), noFree, nullptr, AV_BUFFER_FLAG_READONLY);
  const bool scaled = input->buf[0] && sws_scale_frame(s.imageScaler, s.videoFrame, input) >= 0;
  av_frame_free(&input);
  if (!scaled) {
    fail(error, conversionFailed);
    return false;
  }
  return s.sendVideoFrame(error);
}

// Expands the picture and its gain into a temporary 16-bit RGB frame that already carries the PQ
// or HLG curve; the scaler then changes only matrix, range and pixel format.
bool Encoder::encodeHdrFrame(std::unique_ptr<Encoder>& holder, const QImage& picture, const QImage& gain,
                             QString* error) {
  State& s = *holder->d;
  if (!s.videoCodecContext || !s.videoFrame) return false;
  if (!pictureFits(picture, s.config)) {
    fail(error, tr("Internal error: export frame has the wrong size or format."));
    return false;
  }
  AVFrame* rgb = av_frame_alloc();
  if (rgb) {
    rgb->format = AV_PIX_FMT_RGB48LE;
    rgb->width = picture.width();
    rgb->height = picture.height();
  }
  // av_frame_get_buffer needs the format and size set above. av_frame_free accepts a pointer to
  // null, so one exit serves all three failures.
  if (!rgb || av_frame_make_writable(s.videoFrame) < 0 || av_frame_get_buffer(rgb, 0) < 0) {
    av_frame_free(&rgb);
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  // A gain of another size is replaced by a null image. The stride is passed in 16-bit values, not
  // bytes: a row of 1920 pixels takes at least 11520 bytes, or 5760 values.
  expandToHdr(picture, gain.size() == picture.size() ? gain : QImage(), s.config.hdrPq ? kHdrTransferPq : kHdrTransferHlg,
              reinterpret_cast<uint16_t*>(rgb->data[0]), rgb->linesize[0] / 2);
  if (!s.imageScaler) {
    s.imageScaler = makeScaler(picture.width(), picture.height(), AV_PIX_FMT_RGB48LE, s.videoFrame,
                               SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND, SWS_CS_ITU601, true, SWS_CS_BT2020);
    if (!s.imageScaler) {
      av_frame_free(&rgb);
      fail(error, tr("Kadrelino could not set up colour conversion for export."));
      return false;
    }
  }
  const bool scaled = sws_scale_frame(s.imageScaler, s.videoFrame, rgb) >= 0;
  av_frame_free(&rgb);
  if (!scaled) {
    fail(error, tr("Kadrelino could not convert the colours of a frame for export."));
    return false;
  }
  return s.sendVideoFrame(error);
}

// Scales a decoded frame straight to the encoder's size, without bars for another aspect ratio, so
// the caller must have compared the shapes. The output matrix is BT.709 whatever the source has.
bool Encoder::encodeDecodedFrame(std::unique_ptr<Encoder>& holder, const AVFrame* frame, QString* error) {
  State& s = *holder->d;
  if (!s.videoCodecContext || !isYuvFrameFormat(s.videoFrame, 3) || !frame ||
      av_frame_make_writable(s.videoFrame) < 0) {
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  int matrix;
  switch (frame->colorspace) {
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: matrix = SWS_CS_BT2020; break;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: matrix = SWS_CS_ITU601; break;
    case AVCOL_SPC_BT709: matrix = SWS_CS_ITU709; break;
    // Frames with no tag or another one go by height: 480 lines are read as BT.601, 720 and more
    // as BT.709.
    default: matrix = frame->height < 720 ? SWS_CS_ITU601 : SWS_CS_ITU709; break;
  }
  // YUVJ420P means full range by its format alone, even when the range tag is missing. Unspecified
  // range counts as limited.
  const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P;
  // The scaler lasts as long as size, format, matrix and range stay the same; a cut to a clip that
  // differs in one of them rebuilds it.
  if (!s.frameScaler || s.frameScalerWidth != frame->width || s.frameScalerHeight != frame->height ||
      s.frameScalerFormat != frame->format || s.frameScalerMatrix != matrix || s.frameScalerFullRange != fullRange) {
    SwsContext* scaler = makeScaler(frame->width, frame->height, AVPixelFormat(frame->format), s.videoFrame,
                                    SWS_BICUBIC | SWS_ACCURATE_RND, matrix, fullRange, SWS_CS_ITU709);
    if (!scaler) {
      fail(error, tr("Kadrelino could not set up colour conversion for export."));
      return false;
    }
    // The old scaler goes only once the new one exists, so after a failure the stored key still
    // describes the scaler in place.
    sws_freeContext(s.frameScaler);
    s.frameScaler = scaler;
    s.frameScalerWidth = frame->width;
    s.frameScalerHeight = frame->height;
    s.frameScalerFormat = frame->format;
    s.frameScalerMatrix = matrix;
    s.frameScalerFullRange = fullRange;
  }
  // swscale reads the frame's own colour tags over the details set above; hand it a reference whose
  // tags say what was decided here.
  AVFrame* input = av_frame_clone(frame);
  // The clone shares the pixels but has its own tags, so clearing them leaves the caller's frame
  // as it was.
  if (!input) {
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  input->colorspace = AVCOL_SPC_UNSPECIFIED;
  input->color_range = AVCOL_RANGE_UNSPECIFIED;
  const bool scaled = sws_scale_frame(s.frameScaler, s.videoFrame, input) >= 0;
  av_frame_free(&input);
  if (!scaled) {
    fail(error, tr("Kadrelino could not convert the colours of a frame for export."));
    return false;
  }
  return s.sendVideoFrame(error);
}

// Asked before the producer is told to hand over decoded frames; it applies the same format test
// as encodeDecodedFrame. A null holder gives false.
bool Encoder::takesYuvFrames(const std::unique_ptr<Encoder>& holder) {
  return holder && holder->d->videoCodecContext && isYuvFrameFormat(holder->d->videoFrame, 3);
}

// Only the splice branch of sendVideoFrame reads this flag, so in a plain export the request has
// no effect.
void Encoder::requestKeyFrame(std::unique_ptr<Encoder>& holder) {
  if (holder) holder->d->keyframeRequested = true;
}

// Packets must come in decode order, with pts counted in frames from the start of the export.
bool Encoder::writeCopiedPacket(std::unique_ptr<Encoder>& holder, const QByteArray& accessUnit, qint64 pts, bool key,
                                QString* error) {
  State& s = *holder->d;
  if (!s.splice) return false;
  AVPacket* packet = av_packet_alloc();
  if (!packet || av_new_packet(packet, int(accessUnit.size())) < 0) {
    av_packet_free(&packet);
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  // av_new_packet allocated padded memory of the packet's own, so accessUnit need not outlive the
  // call.
  memcpy(packet->data, accessUnit.constData(), size_t(accessUnit.size()));
  packet->pts = pts;
  // The decode time is the packet's place in the file, moved back by the delay so that it does not
  // pass the display time. With a delay of 2 the first packets get -2, -1, 0; the fifth packet,
  // shown third, has dts 4 - 2 = 2 and pts 2.
  packet->dts = s.packetsWritten - s.config.smart->decodeDelay;
  ++s.packetsWritten;
  if (key) packet->flags |= AV_PKT_FLAG_KEY;
  av_packet_rescale_ts(packet, s.videoCodecContext->time_base, s.videoStream->time_base);
  packet->stream_index = s.videoStream->index;
  // Display times jump about in decode order, so the maximum is kept: pts 0, 3, 1, 2 leave the
  // counter at 1, 4, 4, 4, and the next encoded picture gets 4.
  s.nextVideoPts = std::max(s.nextVideoPts, pts + 1);
  // The muxer takes over the packet's data, also on failure; av_packet_free then releases the
  // empty shell.
  const int written = av_interleaved_write_frame(s.formatContext, packet);
  av_packet_free(&packet);
  if (written < 0) {
    fail(error, tr("Writing to %1 failed: %2. The disk may be full.")
                    .arg(QDir::toNativeSeparators(s.config.outputPath), ffmpegErrorText(written)));
    return false;
  }
  return true;
}

}  // namespace kd
