#pragma once

// The FFmpeg headers the media code uses, and every difference between the FFmpeg releases it builds
// against. Debian 12 ships FFmpeg 5.1 (libavcodec 59, libavformat 59, libavutil 57); newer releases
// renamed or replaced a handful of calls. Code outside this header calls the kd::ff helpers below and
// never tests a version macro itself. All helpers are pure look-ups, callable from any thread.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/spherical.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstddef>
#include <cstring>
#include <cstdint>

// Side data moved from AVStream into AVCodecParameters::coded_side_data in libavcodec 60.30 (6.1).
#define KD_FF_CODED_SIDE_DATA (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 30, 100))
// AVFrame::duration replaced pkt_duration and AV_FRAME_FLAG_KEY replaced key_frame in libavutil 58.
#define KD_FF_FRAME_DURATION (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 2, 100))
#define KD_FF_FRAME_FLAG_KEY (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100))
// avcodec_get_supported_config replaced AVCodec::pix_fmts and friends in libavcodec 61.13 (7.1).
#define KD_FF_SUPPORTED_CONFIG (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100))

namespace kd::ff {

// Side data of a stream's parameters, or null when there is none; *size receives its length in bytes.
inline const uint8_t* streamSideData(const AVStream* stream, AVPacketSideDataType type, size_t* size) {
  *size = 0;
  if (!stream || !stream->codecpar) return nullptr;
#if KD_FF_CODED_SIDE_DATA
  const AVPacketSideData* entry =
      av_packet_side_data_get(stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, type);
  if (!entry) return nullptr;
  *size = entry->size;
  return entry->data;
#else
  return av_stream_get_side_data(stream, type, size);
#endif
}

// New side data of `size` bytes on a stream an encoder writes (zeroed), or null when out of memory. FFmpeg
// 6.1 keeps it in the stream's codec parameters, older releases on the stream itself.
inline uint8_t* newStreamSideData(AVStream* stream, AVPacketSideDataType type, size_t size) {
  if (!stream || !stream->codecpar) return nullptr;
#if KD_FF_CODED_SIDE_DATA
  AVPacketSideData* entry = av_packet_side_data_new(&stream->codecpar->coded_side_data,
                                                    &stream->codecpar->nb_coded_side_data, type, size, 0);
  if (!entry) return nullptr;
  memset(entry->data, 0, size);
  return entry->data;
#else
  uint8_t* data = av_stream_new_side_data(stream, type, size);
  if (data) memset(data, 0, size);
  return data;
#endif
}

// Duration of a decoded frame in its stream's time base (0 when unknown).
inline int64_t frameDuration(const AVFrame* frame) {
#if KD_FF_FRAME_DURATION
  return frame->duration;
#else
  return frame->pkt_duration;
#endif
}

inline bool frameIsKey(const AVFrame* frame) {
#if KD_FF_FRAME_FLAG_KEY
  return (frame->flags & AV_FRAME_FLAG_KEY) != 0;
#else
  return frame->key_frame != 0;
#endif
}

// The lists an encoder states, ended by the NONE value or 0; null when the codec states none.
inline const AVPixelFormat* codecPixelFormats(const AVCodec* codec) {
  if (!codec) return nullptr;
#if KD_FF_SUPPORTED_CONFIG
  const void* list = nullptr;
  int count = 0;
  if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_PIX_FORMAT, 0, &list, &count) < 0)
    return nullptr;
  return static_cast<const AVPixelFormat*>(list);
#else
  return codec->pix_fmts;
#endif
}

inline const AVSampleFormat* codecSampleFormats(const AVCodec* codec) {
  if (!codec) return nullptr;
#if KD_FF_SUPPORTED_CONFIG
  const void* list = nullptr;
  int count = 0;
  if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_SAMPLE_FORMAT, 0, &list, &count) < 0)
    return nullptr;
  return static_cast<const AVSampleFormat*>(list);
#else
  return codec->sample_fmts;
#endif
}

inline const int* codecSampleRates(const AVCodec* codec) {
  if (!codec) return nullptr;
#if KD_FF_SUPPORTED_CONFIG
  const void* list = nullptr;
  int count = 0;
  if (avcodec_get_supported_config(nullptr, codec, AV_CODEC_CONFIG_SAMPLE_RATE, 0, &list, &count) < 0)
    return nullptr;
  return static_cast<const int*>(list);
#else
  return codec->supported_samplerates;
#endif
}

}  // namespace kd::ff
