/*
 * Finds out what a media file holds: it opens the file, picks at most one video and one audio
 * stream, and collects their facts in one MediaInfo. The order matters, because the container's
 * length is taken first and the video and then the audio stream supply one only while it is still
 * unset. The video step also decides between still and moving picture, and the closing length
 * check depends on that type. Once the file is open, each return goes through the finish lambda,
 * which sets the status and closes the input.
 */
#include "media/media_probe.h"

#include <QDir>
#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "media/display_matrix.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr int kStillLowres = 3;  // orientation only: an eighth of the size is plenty
constexpr int kMaxDimension = 1 << 16;
// A frame rate outside this range is treated as not stated.
constexpr double kMinFps = 1.0;
constexpr double kMaxFps = 1000.0;
// Lengths a file may claim (about 115 days): beyond this the timeline arithmetic would overflow.
constexpr qint64 kMaxDurationUs = 10000000000000;

// Cover art appears as a video stream; without this test a song with a cover would be probed as a
// picture.
bool isAttachedPicture(const AVStream* stream) {
  return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// Returns 0 for an unknown length, so that callers can try another source. As an example, 180000
// ticks of 1/90000 s give 2000000 microseconds.
qint64 streamDurationUs(const AVStream* stream) {
  if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) return 0;
  return av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
}

QString durationText(const QString& native) {
  return tr("Kadrelino cannot tell how long %1 is. The file is incomplete or still being written, or it is a "
            "bare video stream without a container (such as .h264 or .hevc): put that into an MP4 or MKV "
            "file "
            "first.")
      .arg(native);
}

// Decodes the still's picture at reduced size to learn its orientation (EXIF); 0 when that fails.
int stillRotation(AVFormatContext* format, const AVStream* stream) {
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return 0;
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int rotation = 0;
  if (context && packet && frame && avcodec_parameters_to_context(context, stream->codecpar) >= 0) {
    // Must be set before the decoder opens. A decoder that cannot scale down reports a max_lowres
    // of 0 and decodes at full size.
    context->lowres = std::min(int(decoder->max_lowres), kStillLowres);
    if (avcodec_open2(context, decoder, nullptr) >= 0) {
      while (av_read_frame(format, packet) >= 0) {
        const bool ours = packet->stream_index == stream->index;
        if (ours) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        if (ours) break;
      }
      // The null packet starts draining, so a decoder that holds frames back releases the only one
      // it has.
      avcodec_send_packet(context, nullptr);
      if (avcodec_receive_frame(context, frame) >= 0) rotation = frameRotation(frame);
    }
  }
  // The free functions accept null, so this cleanup also serves the case where one of the
  // allocations failed.
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return rotation;
}

// The end of the last audio packet, for files whose container length is only a bit-rate estimate.
qint64 measuredAudioDurationUs(AVFormatContext* format, const AVStream* stream) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return 0;
  // AV_NOPTS_VALUE is the smallest 64-bit integer, so the first real end time wins the std::max
  // below, and the value surviving the loop means that no packet had a timestamp.
  int64_t end = AV_NOPTS_VALUE;
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream->index && packet->pts != AV_NOPTS_VALUE)
      end = std::max<int64_t>(end, packet->pts + packet->duration);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  if (end == AV_NOPTS_VALUE) return 0;
  // Timestamps need not begin at zero, so the start is subtracted to get a length: an end at 12 s
  // with a start at 2 s gives 10 s. The container's start is already in microseconds, while the
  // stream's is in its own ticks.
  qint64 startUs = 0;
  if (format->start_time != AV_NOPTS_VALUE)
    startUs = format->start_time;
  else if (stream->start_time != AV_NOPTS_VALUE)
    startUs = av_rescale_q(stream->start_time, stream->time_base, AV_TIME_BASE_Q);
  const qint64 measured = av_rescale_q(end, stream->time_base, AV_TIME_BASE_Q) - startUs;
  // The two failure values differ: 0 above means that nothing could be measured and the caller
  // keeps its estimate, while -1 means that the measured length is unusable and replaces the
  // estimate, so the file is rejected.
  return measured > 0 ? measured : -1;
}

void probeVideo(AVFormatContext* format, AVStream* stream, bool pictureLike, ProbeResult& result) {
  MediaInfo& info = result.info;
  const AVCodecParameters* parameters = stream->codecpar;
  info.hasVideo = true;
  // The transfer function decides: SMPTE 2084 is PQ and ARIB STD-B67 is HLG.
  info.hdr = parameters->color_trc == AVCOL_TRC_SMPTE2084 || parameters->color_trc == AVCOL_TRC_ARIB_STD_B67;
  int width = std::clamp(parameters->width, 0, kMaxDimension);
  int height = std::clamp(parameters->height, 0, kMaxDimension);
  const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
  // Non-square pixels are resolved by stretching the width and keeping the height: 720x576 with an
  // aspect of 64:45 becomes 1024x576. Ratios beyond 1:16 or 16:1 are ignored as implausible.
  if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
    const double ratio = av_q2d(aspect);
    if (ratio >= 0.0625 && ratio <= 16.0)
      width = int(std::clamp(std::lround(double(aspect.num) * width / aspect.den), 0L, long(kMaxDimension)));
  }
  const int rotation = streamRotation(stream);
  // Swapped after the stretch, because the pixel aspect applies to the width as stored, before
  // rotation.
  if (rotation == 90 || rotation == 270) std::swap(width, height);
  info.width = width;
  info.height = height;

  size_t size = 0;
  const auto* spherical =
      reinterpret_cast<const AVSphericalMapping*>(ff::streamSideData(stream, AV_PKT_DATA_SPHERICAL, &size));
  // The size is checked before the projection is read, so a block too short for the structure is
  // not interpreted.
  info.spherical = spherical && size >= sizeof(AVSphericalMapping) &&
                   spherical->projection == AV_SPHERICAL_EQUIRECTANGULAR;
  info.videoCodec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
  const char* pixelFormat = av_get_pix_fmt_name(AVPixelFormat(parameters->format));
  info.pixelFormat = pixelFormat ? QString::fromLatin1(pixelFormat) : QString();
  if (info.durationUs <= 0) info.durationUs = streamDurationUs(stream);

  const AVRational guess = av_guess_frame_rate(format, stream, nullptr);
  const double guessedFps = guess.num > 0 && guess.den > 0 ? av_q2d(guess) : 0.0;
  // When the guess is out of range, the rate is counted from the frames: 300 frames in 10000000
  // microseconds give 30. If that fails too, durationProblem supplies the default for videos.
  if (guessedFps >= kMinFps && guessedFps <= kMaxFps) {
    info.frameRate = frameRateFromFps(guessedFps);
  } else if (stream->nb_frames > 1 && info.durationUs > 0) {
    const double counted = double(stream->nb_frames) * 1000000.0 / double(info.durationUs);
    if (counted >= kMinFps && counted <= kMaxFps) info.frameRate = frameRateFromFps(counted);
  }

  // A single frame makes a still in any container. Picture demuxers may give no frame count, so
  // for them a duration of at most one tick, or an unknown one (a negative value), also counts; a
  // longer numbered sequence stays a video.
  const bool still = stream->nb_frames == 1 || (pictureLike && stream->duration <= 1);
  if (still) {
    result.type = MediaType::Image;
    info.durationUs = 0;
    info.frameRate = FrameRate{0, 0};
    // This orientation is stored with the picture itself and is known only after decoding, so it
    // is applied on top of the stream rotation handled above. Only quarter turns change the size.
    const int orientation = stillRotation(format, stream);
    if (orientation == 90 || orientation == 270) std::swap(info.width, info.height);
  } else {
    result.type = MediaType::Video;
  }
}

// The streams to probe: the best video stream that is not a cover picture and the best audio
// stream, else the first of each kind; both null when there is neither.
struct ProbedStreams {
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
};

ProbedStreams chooseStreams(AVFormatContext* format) {
  AVStream* scannedVideo = nullptr;
  AVStream* scannedAudio = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* stream = format->streams[i];
    const AVMediaType kind = stream->codecpar->codec_type;
    if (kind == AVMEDIA_TYPE_AUDIO && !scannedAudio) scannedAudio = stream;
    if (kind == AVMEDIA_TYPE_VIDEO && !scannedVideo && !isAttachedPicture(stream)) scannedVideo = stream;
  }
  ProbedStreams streams;
  streams.video = scannedVideo;
  const int bestVideo = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // The best stream may still be a cover picture; then the first ordinary video stream found by
  // the scan stays chosen, or null if there is none, which leaves the file to be probed as sound.
  if (bestVideo >= 0 && !isAttachedPicture(format->streams[bestVideo])) streams.video = format->streams[bestVideo];
  const int bestAudio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  streams.audio = bestAudio >= 0 ? format->streams[bestAudio] : scannedAudio;
  return streams;
}

// The facts of a decodable audio stream; without a video stream the media is sound.
void probeAudioStream(const AVStream* audio, bool hasVideo, ProbeResult& result) {
  MediaInfo& info = result.info;
  info.hasAudio = true;
  info.audioCodec = QString::fromLatin1(avcodec_get_name(audio->codecpar->codec_id));
  info.audioChannels = std::max(0, audio->codecpar->ch_layout.nb_channels);
  info.audioSampleRate = std::max(0, audio->codecpar->sample_rate);
  if (info.durationUs <= 0) info.durationUs = streamDurationUs(audio);
  if (!hasVideo) result.type = MediaType::Audio;
}

// Why a sound or video of this type has no usable length (empty when it has one); a sound's length
// guessed from its bit rate is measured, and a video without a frame rate gets 30.
QString durationProblem(AVFormatContext* format, const AVStream* audio, const QString& native, MediaType type,
                        MediaInfo& info) {
  switch (type) {
    case MediaType::Audio:
      // An estimate from the bit rate can be far off when the rate varies. Measuring reads every
      // packet to the end of the file, so it is done only for this kind of estimate.
      if (format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        const qint64 measured = measuredAudioDurationUs(format, audio);
        if (measured != 0) info.durationUs = measured;
      }
      if (info.durationUs <= 0) return durationText(native);
      break;
    case MediaType::Image:
      break;
    case MediaType::Video:
      if (info.durationUs <= 0) return durationText(native);
      if (info.frameRate.num < 1 || info.frameRate.den < 1) info.frameRate = FrameRate{30, 1};
      break;
  }
  return QString();
}

}  // namespace

// Entries are lower case without a dot, because expandImportPaths lowers a file's suffix before
// looking it up here.
QStringList mediaFileExtensions() {
  return {QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("m4v"),  QStringLiteral("mkv"),
          QStringLiteral("avi"),  QStringLiteral("webm"), QStringLiteral("wmv"),  QStringLiteral("mts"),
          QStringLiteral("m2ts"), QStringLiteral("mpg"),  QStringLiteral("mpeg"), QStringLiteral("png"),
          QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("webp"), QStringLiteral("bmp"),
          QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("wav"),  QStringLiteral("mp3"),
          QStringLiteral("aac"),  QStringLiteral("m4a"),  QStringLiteral("flac"), QStringLiteral("ogg"),
          QStringLiteral("opus")};
}

ProbeResult probeMedia(const QString& path, const FrameRate* sequenceRate) {
  ProbeResult result;
  MediaInfo& info = result.info;
  const QString native = QDir::toNativeSeparators(path);
  AVFormatContext* format = openMediaInput(path, &result.error, sequenceRate);
  if (!format) return result;
  // An empty error means success. The clamp also turns the -1 of a failed measurement into 0, and
  // info refers into result, so its changes are part of the returned copy.
  auto finish = [&](const QString& error) {
    info.durationUs = std::clamp<qint64>(info.durationUs, 0, kMaxDurationUs);
    result.error = error;
    result.ok = error.isEmpty();
    info.type = result.type;
    avformat_close_input(&format);
    return result;
  };

  const QByteArray formatName(format->iformat->name);
  info.container = QString::fromLatin1(formatName);
  // Single pictures are read either by image2 or by a demuxer of their format such as png_pipe.
  const bool pictureLike = formatName.contains("image2") || formatName.endsWith("_pipe");

  const ProbedStreams streams = chooseStreams(format);
  AVStream* video = streams.video;
  AVStream* audio = streams.audio;
  if (!video && !audio) return finish(tr("%1 contains no video or audio streams.").arg(native));

  // The container's duration is already in microseconds (AV_TIME_BASE units) and needs no
  // rescaling.
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) info.durationUs = format->duration;
  info.bitRate = std::max<int64_t>(0, format->bit_rate);

  if (video) {
    // A video stream without a decoder fails the whole file even if its sound could be decoded.
    // The reverse is tolerated: with a video present, undecodable sound just leaves hasAudio
    // unset.
    if (!avcodec_find_decoder(video->codecpar->codec_id))
      return finish(tr("Kadrelino could not decode the video stream in %1 because the required codec (%2) is "
                       "unavailable.")
                        .arg(native, QString::fromLatin1(avcodec_get_name(video->codecpar->codec_id))));
    probeVideo(format, video, pictureLike, result);
  }
  if (audio) {
    if (avcodec_find_decoder(audio->codecpar->codec_id)) {
      probeAudioStream(audio, video != nullptr, result);
    } else if (!video) {
      return finish(tr("Kadrelino could not decode the audio stream in %1 because the required codec (%2) is "
                       "unavailable.")
                        .arg(native, QString::fromLatin1(avcodec_get_name(audio->codecpar->codec_id))));
    }
  }
  if (!video && !info.hasAudio) return finish(tr("%1 contains no video or audio streams.").arg(native));

  // The audio pointer may be null here, but durationProblem uses it only for the Audio type, which
  // is set only from an existing audio stream.
  return finish(durationProblem(format, audio, native, result.type, info));
}

}  // namespace kd
