// Opening a VideoDecoder: the file and its video stream, hardware decoding with its fallback to
// software, timing and display size.

#include <QDir>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/display_matrix.h"
#include "media/hardware_decoding.h"
#include "media/media_input.h"
#include "media/video_decoder_state.h"

namespace kd {

namespace {

// Widest display width a file may claim once its sample aspect is applied; keeps the size arithmetic of
// every later conversion inside int.
constexpr int kMaxDisplayDimension = 1 << 16;
// Lengths a file may claim (about 115 days): beyond this the timeline arithmetic would overflow.
constexpr qint64 kLongestDurationUs = 10000000000000;

// The video stream to decode: the best one that is not an attached cover picture; -1 when there is none.
int videoStreamIndex(AVFormatContext* format) {
  int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A cover picture chosen as best is rejected here, and the scan below then takes the first video
  // stream that isn't one. An error code from the search is negative too, so it also starts the
  // scan.
  if (index >= 0 && (format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) index = -1;
  for (unsigned i = 0; index < 0 && i < format->nb_streams; ++i) {
    const AVStream* candidate = format->streams[i];
    if (candidate->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(candidate->disposition & AV_DISPOSITION_ATTACHED_PIC))
      index = int(i);
  }
  return index;
}

}  // namespace

// Images still holding a picture buffer stay valid: uninitialising the pool frees its memory only
// once the last buffer has come back.
VideoDecoder::State::~State() {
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

// Releases what a failed open() may have acquired, but keeps errorText so the failure can still be
// read. The stream belongs to the format context, so its pointer is cleared with it.
void VideoDecoder::State::close() {
  freeFrame(current);
  freeFrame(next);
  avcodec_free_context(&codec);
  av_buffer_unref(&hardwareDevice);
  avformat_close_input(&format);
  stream = nullptr;
  streamIndex = -1;
}

bool VideoDecoder::State::fallBackToSoftware() {
  // Opened before the old decoder is freed, so a failure here leaves the current one in place.
  AVCodecContext* software = openDecoder(stream, 0, nullptr);
  if (!software) return false;
  avcodec_free_context(&codec);
  codec = software;
  av_buffer_unref(&hardwareDevice);
  hardwarePixelFormat = -1;
  hardwareName.clear();
  // Tells position() to make its second attempt, which always seeks: the new decoder has seen no
  // packets and needs a keyframe to start from.
  fellBack = true;
  // The new context starts with the default loop filter setting, so the flag has to match it.
  roughDecoding = false;
  roughFrames = false;
  dropFrames();
  lastSeekTime = kUnknown;
  inputEnded = false;
  endReached = false;
  return true;
}

void VideoDecoder::State::decodingFailed(int code) {
  // The marker stands for a switch, not a final error: position() and warmUp() clear it. With
  // hardwareName now empty, the next failure gets the real message.
  if (!hardwareName.isEmpty() && fallBackToSoftware())
    errorText = fallbackMarker();
  else
    errorText = tr("Video decoding failed: %1").arg(ffmpegErrorText(code));
}

void VideoDecoder::State::useStream(int index) {
  for (unsigned i = 0; i < format->nb_streams; ++i)
    format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  streamIndex = index;
  stream = format->streams[index];
  const QByteArray formatName(format->iformat->name);
  const bool pictureReader = formatName.contains("image2") || formatName.endsWith("_pipe");
  // An unknown duration is AV_NOPTS_VALUE, which is negative, so a picture reader without one
  // counts as a still. Other containers must declare exactly one frame.
  still = pictureReader ? (stream->duration <= 1 || stream->nb_frames == 1) : stream->nb_frames == 1;
}

bool VideoDecoder::State::openCodec(bool allowHardware, QString* error) {
  if (allowHardware && !still && !hasAlphaMode(stream)) {
    HardwareDecoderSetup setup;
    if (openHardwareDecoder(stream, &setup)) {
      codec = setup.codec;
      hardwareDevice = setup.device;
      hardwarePixelFormat = setup.pixelFormat;
      hardwareName = setup.name;
    }
  }
  // Reached with no codec when hardware was ruled out or did not open; only this software attempt
  // fills in the error.
  if (!codec) codec = openDecoder(stream, 0, error);
  return codec != nullptr;
}

void VideoDecoder::State::readTiming() {
  // The container's start time is already in microseconds, while the stream's needs rescaling.
  // seek() adds this offset and packet times have it subtracted, so positions count from zero.
  if (format->start_time != AV_NOPTS_VALUE)
    startOffsetUs = format->start_time;
  else if (stream->start_time != AV_NOPTS_VALUE)
    startOffsetUs = av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
  const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
  // Truncated to whole microseconds: 25 fps gives 40000, 30000/1001 gives 33366.
  if (rate.num > 0 && rate.den > 0) frameDurationUs = qint64(1000000.0 / av_q2d(rate));
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
    durationUs = std::min<qint64>(format->duration, kLongestDurationUs);
}

bool VideoDecoder::State::readDisplaySize() {
  int width = codec->width;
  const int height = codec->height;
  const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
    const double ratio = av_q2d(aspect);
    // Only the width is stretched: 720x576 with aspect 16:11 becomes 1047x576. Ratios beyond 16 to
    // 1 either way are ignored.
    if (ratio >= 0.0625 && ratio <= 16.0)
      width = int(
          std::clamp(std::lround(double(width) * aspect.num / aspect.den), 1L, long(kMaxDisplayDimension)));
  }
  rotation = streamRotation(stream);
  // A still is decoded already here because its frame's own orientation replaces the stream's.
  // Failure does not stop the opening: the error is cleared, and position() tries again.
  if (still) {
    if (positionStill()) {
      rotation = frameRotation(current);
      mirrored = frameIsMirrored(current);
    }
    errorText.clear();
  }
  frameSize = rotation == 90 || rotation == 270 ? QSize(height, width) : QSize(width, height);
  return width >= 1 && height >= 1;
}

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
  const int index = videoStreamIndex(s.format);
  if (index < 0) return fail(tr("%1 has no video stream.").arg(native));
  // The order matters: this sets the still flag that openCodec() reads, and readDisplaySize()
  // needs the open codec, even decoding with it for a still.
  s.useStream(index);
  QString decoderError;
  if (!s.openCodec(allowHardware, &decoderError)) return fail(decoderError);
  s.readTiming();
  if (!s.readDisplaySize()) return fail(tr("%1 reports an invalid video size.").arg(native));
  return true;
}

}  // namespace kd
