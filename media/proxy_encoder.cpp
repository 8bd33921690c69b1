/*
 * Writes a run of pictures as H.264 into an MP4 file through FFmpeg, and picks the encoder object
 * that callers get. Opening builds the muxer, codec, one reusable frame and a scaler; each picture
 * is then converted into that frame as limited-range 4:2:0 YUV, numbered and sent to the codec,
 * whose packets go on to the muxer. Pictures and decoded frames have separate scalers but share
 * the frame and the running number, so both kinds can follow each other in one file. Finish comes
 * last and completes the file; discard throws the attempt away.
 */
#include "media/proxy_encoder.h"

#include <QDir>
#include <QFile>

#include "app/core/translation.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"

namespace kd {

namespace {

ProxyEncoderFactory& factorySlot() {
  static ProxyEncoderFactory factory;
  return factory;
}

// The tag must name the same matrix that swsMatrixOf picks for the conversion, or players show
// wrong colours; a new ProxyMatrix value needs a case in both.
AVColorSpace colourSpaceOf(ProxyMatrix matrix) {
  switch (matrix) {
    case ProxyMatrix::Bt709:
      return AVCOL_SPC_BT709;
    case ProxyMatrix::Bt2020:
      return AVCOL_SPC_BT2020_NCL;
    case ProxyMatrix::Bt601:
      break;
  }
  return AVCOL_SPC_SMPTE170M;
}

int swsMatrixOf(ProxyMatrix matrix) {
  switch (matrix) {
    case ProxyMatrix::Bt709:
      return SWS_CS_ITU709;
    case ProxyMatrix::Bt2020:
      return SWS_CS_BT2020;
    case ProxyMatrix::Bt601:
      break;
  }
  return SWS_CS_ITU601;
}

// Writes in `matrix` (SWS_CS_*) into limited range; sourceRange -1 keeps the scaler's own.
void setColourDetails(SwsContext* scaler, int matrix, int sourceRange) {
  int* sourceTable = nullptr;
  int* table = nullptr;
  int range = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  sws_getColorspaceDetails(scaler, &sourceTable, &range, &table, &targetRange, &brightness, &contrast, &saturation);
  const int* coefficients = sws_getCoefficients(matrix);
  // The target range 0 is limited range, so full-range luma 255 comes out as 235. Brightness,
  // contrast and saturation are read first only to be handed back unchanged, because this call
  // sets them all together.
  sws_setColorspaceDetails(scaler, sourceRange < 0 ? sourceTable : coefficients, sourceRange < 0 ? range : sourceRange,
                           coefficients, 0, brightness, contrast, saturation);
}

class BuiltInProxyEncoder final : public ProxyEncoder {
 public:
  ~BuiltInProxyEncoder() override { close(); }

  bool open(const ProxyEncoderConfig& config, QString* error) override {
    close();
    config_ = config;
    // config_ is already set here because discard needs its path. discard deletes the file only
    // once avio_open has succeeded, so an earlier failure leaves alone whatever stood at the path.
    auto fail = [&](const QString& text, int code = 0) {
      if (error) *error = code ? text + QStringLiteral(": ") + ffmpegErrorText(code) : text;
      discard();
      return false;
    };
    if (config.width < 2 || config.height < 2 || config.frameRate.num <= 0 || config.frameRate.den <= 0)
      return fail(tr("The proxy size or frame rate is not valid."));
    const QByteArray path = QFile::encodeName(config.outputPath);
    int result = avformat_alloc_output_context2(&format_, nullptr, "mp4", path.constData());
    if (result < 0 || !format_) return fail(tr("Could not start the proxy file"), result);

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) return fail(tr("No H.264 encoder is available."));
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_) return fail(tr("Could not start the H.264 encoder."));
    codec_->width = config.width;
    codec_->height = config.height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame: 30000/1001 frames per second gives a time base of 1001/30000, so the
    // frame numbers from nextPts_ serve directly as timestamps.
    codec_->time_base = AVRational{int(config.frameRate.den), int(config.frameRate.num)};
    codec_->framerate = AVRational{int(config.frameRate.num), int(config.frameRate.den)};
    // As many threads as the encoder likes: one thread made it the slowest step of a proxy.
    codec_->thread_count = 0;
    codec_->gop_size = std::max(1, config.keyFrameInterval);
    codec_->keyint_min = codec_->gop_size;
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = colourSpaceOf(config.matrix);
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // These option names belong to libx264; another H.264 encoder runs with its own defaults, and
    // quality and fast have no effect on it.
    if (QByteArray(codec->name) == "libx264") {
      av_dict_set(&options, "preset", config.fast ? "veryfast" : "medium", 0);
      av_dict_set(&options, "crf", QByteArray::number(config.quality).constData(), 0);
      // Key frames exactly every keyFrameInterval frames, none in between, so seeking stays cheap.
      av_dict_set(&options, "x264-params", "scenecut=0", 0);
    }
    result = avcodec_open2(codec_, codec, &options);
    av_dict_free(&options);
    if (result < 0) return fail(tr("Could not start the H.264 encoder"), result);

    stream_ = avformat_new_stream(format_, nullptr);
    if (!stream_) return fail(tr("Could not start the proxy file."));
    stream_->time_base = codec_->time_base;
    // Copied after avcodec_open2 because the encoder fills in its global header there, and the MP4
    // header written below needs it.
    avcodec_parameters_from_context(stream_->codecpar, codec_);
    result = avio_open(&format_->pb, path.constData(), AVIO_FLAG_WRITE);
    if (result < 0) return fail(tr("Could not create %1").arg(QDir::toNativeSeparators(config.outputPath)), result);
    fileOpen_ = true;
    result = avformat_write_header(format_, nullptr);
    if (result < 0) return fail(tr("Could not write the proxy file"), result);

    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    frame_->format = codec_->pix_fmt;
    frame_->width = config.width;
    frame_->height = config.height;
    if (!frame_ || !packet_ || av_frame_get_buffer(frame_, 0) < 0)
      return fail(tr("Not enough memory for the proxy."));
    scaler_ = sws_getContext(config.width, config.height, AV_PIX_FMT_BGRA, config.width, config.height,
                             AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_) return fail(tr("Could not set up the colour conversion for the proxy."));
    // The scaler starts out with BT.601 coefficients, so that case needs no call. The source is
    // RGB here, so -1 leaves its range as the scaler set it.
    if (config.matrix != ProxyMatrix::Bt601) setColourDetails(scaler_, swsMatrixOf(config.matrix), -1);
    nextPts_ = 0;
    return true;
  }

  bool encodeVideoFrame(const QImage& picture, QString* error) override {
    if (!codec_ || !frame_) {
      if (error) *error = tr("The proxy encoder is not open.");
      return false;
    }
    QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    if (rgb.size() != QSize(config_.width, config_.height))
      rgb = rgb.scaled(config_.width, config_.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The encoder may still hold the last picture's buffers; the frame then gets new ones, so the
    // next picture does not overwrite one still waiting to be encoded.
    int result = av_frame_make_writable(frame_);
    if (result < 0) return failed(error, result);
    const uint8_t* source[1] = {rgb.constBits()};
    const int stride[1] = {int(rgb.bytesPerLine())};
    sws_scale(scaler_, source, stride, 0, config_.height, frame_->data, frame_->linesize);
    frame_->pts = nextPts_++;
    result = avcodec_send_frame(codec_, frame_);
    if (result < 0) return failed(error, result);
    return drain(error);
  }

  bool takesRawFrames() const override { return true; }

  bool encodeRawFrame(const AVFrame& raw, QString* error) override {
    if (!codec_ || !frame_) {
      if (error) *error = tr("The proxy encoder is not open.");
      return false;
    }
    const AVPixelFormat format = AVPixelFormat(raw.format);
    if ((format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_YUVJ420P && format != AV_PIX_FMT_NV12) ||
        raw.width < 2 || raw.height < 2) {
      if (error) *error = tr("The proxy encoder cannot take this kind of frame.");
      return false;
    }
    const bool fullRange = raw.color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P;
    // swscale reads yuvj420p as full range on its own; the range is given once more below.
    const AVPixelFormat plainFormat = format == AV_PIX_FMT_YUVJ420P ? AV_PIX_FMT_YUV420P : format;
    SwsContext* before = rawScaler_;
    // Returns the same context while sizes and format stay as they were and otherwise replaces it,
    // so a source that changes size midway still comes out at the configured size.
    rawScaler_ = sws_getCachedContext(rawScaler_, raw.width, raw.height, plainFormat, config_.width, config_.height,
                                      AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!rawScaler_) {
      if (error) *error = tr("Could not set up the colour conversion for the proxy.");
      return false;
    }
    if (rawScaler_ != before || rawFullRange_ != fullRange) {
      setColourDetails(rawScaler_, swsMatrixOf(config_.matrix), fullRange ? 1 : 0);
      rawFullRange_ = fullRange;
    }
    int result = av_frame_make_writable(frame_);
    if (result < 0) return failed(error, result);
    sws_scale(rawScaler_, raw.data, raw.linesize, 0, raw.height, frame_->data, frame_->linesize);
    frame_->pts = nextPts_++;
    result = avcodec_send_frame(codec_, frame_);
    if (result < 0) return failed(error, result);
    return drain(error);
  }

  bool finish(QString* error) override {
    if (!codec_ || !format_) {
      if (error) *error = tr("The proxy encoder is not open.");
      return false;
    }
    // A null frame tells the codec that no more pictures follow, so that drain gets those it still
    // holds back. AVERROR_EOF means it was told before.
    int result = avcodec_send_frame(codec_, nullptr);
    if (result < 0 && result != AVERROR_EOF) return failed(error, result);
    if (!drain(error)) return false;
    // The trailer carries the MP4 index, so it has to follow the last packet. A failure here
    // leaves the file in place for the caller to discard.
    result = av_write_trailer(format_);
    if (result < 0) return failed(error, result);
    close();
    return true;
  }

  void discard() override {
    // close clears fileOpen_, so it is read first. After finish it is false, and discard then
    // leaves the finished file alone.
    const bool hadFile = fileOpen_;
    close();
    if (hadFile) QFile::remove(config_.outputPath);
  }

 private:
  bool failed(QString* error, int code) {
    if (error) *error = tr("H.264 encoding failed: %1").arg(ffmpegErrorText(code));
    return false;
  }

  bool drain(QString* error) {
    for (;;) {
      // One picture in may give no packet or several out, as the codec looks ahead and reorders.
      // EAGAIN means it wants more input, the normal end after a picture; EOF ends the flush.
      const int received = avcodec_receive_packet(codec_, packet_);
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return failed(error, received);
      // Every picture lasts one frame; without a duration the muxer's edit list cuts the last one.
      if (packet_->duration <= 0) packet_->duration = 1;
      // The muxer may choose another stream time base when the header is written. With 1/15360 at
      // 30 frames per second, a duration of 1 becomes 512.
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      const int written = av_interleaved_write_frame(format_, packet_);
      av_packet_unref(packet_);
      if (written < 0) return failed(error, written);
    }
  }

  // May be called in any state and more than once, as the pointers end up null. The stream belongs
  // to the format context and goes with it, so it is only forgotten here.
  void close() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    sws_freeContext(rawScaler_);
    rawScaler_ = nullptr;
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    if (format_) {
      if (fileOpen_) avio_closep(&format_->pb);
      avformat_free_context(format_);
      format_ = nullptr;
    }
    fileOpen_ = false;
    stream_ = nullptr;
  }

  ProxyEncoderConfig config_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  SwsContext* rawScaler_ = nullptr;  // decoded frames, kept while their size and format stay
  bool rawFullRange_ = false;
  int64_t nextPts_ = 0;
  bool fileOpen_ = false;
};

}  // namespace

// Matches the default takesRawFrames of false; an encoder that returns true there must override
// this as well.
bool ProxyEncoder::encodeRawFrame(const AVFrame&, QString* error) {
  if (error) *error = tr("The proxy encoder cannot take this kind of frame.");
  return false;
}

std::unique_ptr<ProxyEncoder> makeBuiltInProxyEncoder() {
  return std::make_unique<BuiltInProxyEncoder>();
}

void setProxyEncoderFactory(ProxyEncoderFactory factory) {
  factorySlot() = std::move(factory);
}

std::unique_ptr<ProxyEncoder> createProxyEncoder() {
  const ProxyEncoderFactory& factory = factorySlot();
  if (factory) {
    // A factory may return null to decline, and the built-in writer steps in, so callers get an
    // encoder without checking for null.
    if (auto encoder = factory()) return encoder;
  }
  return makeBuiltInProxyEncoder();
}

}  // namespace kd
