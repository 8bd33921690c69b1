/*
 * Writes float samples to an Ogg file through FFmpeg and measures the peak of an encoded file by
 * decoding it again. encodeOgg sets up muxer and encoder, feeds the samples in blocks through
 * drain, then flushes and writes the trailer; FFmpeg needs that order. decodedPeak shares no state
 * with it and works from the path alone. Both free their FFmpeg objects through destructors, so an
 * early return needs no cleanup.
 */
#include "ui/library/sounds/assets/asset_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace kd::assets {

namespace {

// Also the encoder's time base, so timestamps count samples. Nothing here resamples, so the input
// must already be at this rate.
constexpr int kRate = 48000;
constexpr int kVorbisQuality = 3;    // about 80 kb/s for a mono recording
constexpr int kOpusBitRate = 32000;  // b/s for a stereo track: enough for the generated instruments

// Owns all but the stream, which belongs to the format context and goes with it. The output file
// is closed first because it is reached through that context.
struct Encoding {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Encoding() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

std::string averror(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Sends one frame (or the flush when frame is null) and writes every packet the encoder has ready.
int drain(Encoding& e, const AVFrame* frame) {
  int result = avcodec_send_frame(e.codec, frame);
  if (result < 0) return result;
  while ((result = avcodec_receive_packet(e.codec, e.packet)) >= 0) {
    // avformat_write_header may have replaced the stream's time base, so encoder timestamps are
    // converted for each packet.
    av_packet_rescale_ts(e.packet, e.codec->time_base, e.stream->time_base);
    e.packet->stream_index = e.stream->index;
    // Takes over the packet's data and leaves it blank, ready for the next receive.
    result = av_interleaved_write_frame(e.format, e.packet);
    if (result < 0) return result;
  }
  // EAGAIN means the encoder wants more input and EOF that the flush is complete; both are normal
  // ends of the loop.
  return result == AVERROR(EAGAIN) || result == AVERROR_EOF ? 0 : result;
}

}  // namespace

bool encodeOgg(const std::string& path, AssetCodec kind, int channels, const std::vector<float>& samples,
               std::string* error) {
  const auto fail = [&](const std::string& what, int code = 0) {
    if (error) *error = code ? what + ": " + averror(code) : what;
    return false;
  };
  Encoding e;
  const bool opus = kind == AssetCodec::Opus;
  // The container is named outright, so the path's extension does not decide it.
  int result = avformat_alloc_output_context2(&e.format, nullptr, opus ? "opus" : "ogg", path.c_str());
  if (result < 0 || !e.format) return fail("cannot start " + path, result);
  e.format->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* codec = avcodec_find_encoder_by_name(opus ? "libopus" : "libvorbis");
  if (!codec) return fail(opus ? "FFmpeg has no libopus encoder" : "FFmpeg has no libvorbis encoder");
  e.stream = avformat_new_stream(e.format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  if (!e.stream || !e.codec) return fail("out of memory");
  e.codec->sample_rate = kRate;
  av_channel_layout_default(&e.codec->ch_layout, channels);
  // libopus takes interleaved floats and libvorbis one plane per channel, hence the two ways of
  // copying below.
  e.codec->sample_fmt = opus ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  e.codec->time_base = AVRational{1, kRate};
  e.codec->flags |= AV_CODEC_FLAG_BITEXACT;
  if (opus) {
    e.codec->bit_rate = kOpusBitRate;
    e.codec->compression_level = 6;
  } else {
    e.codec->flags |= AV_CODEC_FLAG_QSCALE;
    // FFmpeg expects the quality in lambda units: 3 * 118 = 354.
    e.codec->global_quality = kVorbisQuality * FF_QP2LAMBDA;
  }
  // Must be set before the encoder opens, since opening it creates the headers that are then
  // copied to the stream.
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  result = avcodec_open2(e.codec, codec, nullptr);
  if (result < 0) return fail("cannot open the encoder", result);
  result = avcodec_parameters_from_context(e.stream->codecpar, e.codec);
  if (result < 0) return fail("cannot set up the stream", result);
  e.stream->time_base = e.codec->time_base;
  result = avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (result < 0) return fail("cannot write " + path, result);
  result = avformat_write_header(e.format, nullptr);
  if (result < 0) return fail("cannot write the header of " + path, result);

  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (!e.frame || !e.packet) return fail("out of memory");
  const int64_t frames = int64_t(samples.size()) / channels;
  // A frame_size of 0 means the encoder accepts any count. Only the last block may be shorter:
  // 2000 frames in blocks of 960 go out as 960, 960 and 80.
  const int block = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
  for (int64_t at = 0; at < frames; at += block) {
    const int count = int(std::min<int64_t>(block, frames - at));
    // Drops our hold on the last block, which the encoder may still be using, and resets the
    // fields; format, count and layout must be set again before av_frame_get_buffer.
    av_frame_unref(e.frame);
    e.frame->nb_samples = count;
    e.frame->format = e.codec->sample_fmt;
    e.frame->sample_rate = kRate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    result = av_frame_get_buffer(e.frame, 0);
    if (result < 0) return fail("out of memory", result);
    const float* in = samples.data() + at * channels;
    if (opus) {
      std::copy_n(in, size_t(count) * size_t(channels), reinterpret_cast<float*>(e.frame->data[0]));
    } else {
      for (int c = 0; c < channels; ++c) {
        float* plane = reinterpret_cast<float*>(e.frame->data[c]);
        // For stereo, channel 1 at k = 2 reads in[5].
        for (int k = 0; k < count; ++k) plane[k] = in[size_t(k) * size_t(channels) + size_t(c)];
      }
    }
    e.frame->pts = at;
    result = drain(e, e.frame);
    if (result < 0) return fail("cannot encode " + path, result);
  }
  // The flush brings out packets the encoder held back, which must be written before the trailer.
  result = drain(e, nullptr);
  if (result < 0) return fail("cannot finish " + path, result);
  result = av_write_trailer(e.format);
  if (result < 0) return fail("cannot finish " + path, result);
  return true;
}

// Returns -1 on failure, which no real peak can equal, and 0 for silence. Lossy coding can
// overshoot, so the result may lie above the peak that was encoded.
double decodedPeak(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1.0;
  // Holds the address of the local pointer because FFmpeg's close functions take one. The guards
  // run in reverse order, so the decoder is freed before the format.
  const std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFormat(&format,
                                                                                   avformat_close_input);
  if (avformat_find_stream_info(format, nullptr) < 0) return -1.0;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return -1.0;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  const std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> freeContext(&context,
                                                                                 avcodec_free_context);
  if (!context || avcodec_parameters_to_context(context, format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0)
    return -1.0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const std::unique_ptr<AVPacket*, void (*)(AVPacket**)> freePacket(&packet, av_packet_free);
  const std::unique_ptr<AVFrame*, void (*)(AVFrame**)> freeFrame(&frame, av_frame_free);
  double peak = 0.0;
  const auto take = [&] {
    while (avcodec_receive_frame(context, frame) >= 0) {
      const int channels = frame->ch_layout.nb_channels;
      const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
      // The loop below reads raw floats, so other sample formats end the measurement.
      if (frame->format != AV_SAMPLE_FMT_FLT && frame->format != AV_SAMPLE_FMT_FLTP) return false;
      for (int c = 0; c < (planar ? channels : 1); ++c) {
        const float* data = reinterpret_cast<const float*>(frame->extended_data[c]);
        // For 960 stereo samples, planar data is two arrays of 960 and interleaved data one array
        // of 1920.
        const int count = frame->nb_samples * (planar ? 1 : channels);
        for (int k = 0; k < count; ++k) peak = std::max(peak, double(std::abs(data[k])));
      }
    }
    return true;
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0 && !take()) return -1.0;
    av_packet_unref(packet);
  }
  // An empty packet makes the decoder release its delayed frames, which the last take then
  // measures.
  avcodec_send_packet(context, nullptr);
  return take() ? peak : -1.0;
}

}  // namespace kd::assets
