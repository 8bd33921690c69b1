/*
 * Serves blocks of sound for requested times out of a buffer of resampled stereo frames. open sets
 * up the demuxer, decoder and resampler; State::read then decodes until the buffer covers the
 * request and copies the overlap out. Positions are sample frames at targetRate, and bufferStart
 * means something only while bufferValid is set. A request near the buffered stretch decodes on,
 * while any other goes through seekTo, which clears the buffer, the end mark and the decode error.
 */
#include "media/audio_decoder.h"

#include <QDir>
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/core/translation.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"

namespace kd {

namespace {

constexpr int kMinSampleRate = 1000;
constexpr int kMaxSampleRate = 768000;
// Requests up to this far beyond the buffered end decode on instead of seeking.
constexpr qint64 kDecodeOnSeconds = 3;
// Seeks land this much early so that the decoder has settled when the wanted sample arrives.
constexpr qint64 kSeekLeadUs = 100000;

}  // namespace

struct AudioDecoder::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVStream* stream = nullptr;
  int streamIndex = -1;
  int targetRate = 48000;
  qint64 startOffsetUs = 0;
  bool endReached = false;
  QString errorText;
  // Why decoding stopped before the end of the file; it speaks for every read that needs sound past the
  // buffer until the next seek.
  QString decodeError;
  std::vector<float> buffer;  // interleaved left/right at targetRate
  qint64 bufferStart = 0;     // sample frame index of buffer's first frame
  bool bufferValid = false;
  // What the resampler was built for; frames that differ (a stream changing its layout midway) rebuild
  // it rather than hand it planes it does not expect.
  int resamplerChannels = 0;
  int resamplerFormat = -1;
  int resamplerRate = 0;

  // The FFmpeg free functions accept null, so a State whose open stopped halfway can be destroyed
  // as well.
  ~State() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  qint64 bufferFrames() const { return qint64(buffer.size() / 2); }

  QString resamplingError(int sourceRate) const {
    return tr("Kadrelino could not set up audio resampling (%1 Hz -> %2 Hz).")
        .arg(sourceRate)
        .arg(targetRate);
  }

  // A resampler from the given input to stereo float at the target rate; null when it cannot be made.
  SwrContext* makeResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
    // A layout of unspecified order carries only a channel count, so the default layout for that
    // count stands in: two channels become stereo.
    AVChannelLayout input{};
    if (layout.order != AV_CHANNEL_ORDER_UNSPEC && layout.nb_channels > 0)
      av_channel_layout_copy(&input, &layout);
    else
      av_channel_layout_default(&input, std::max(1, layout.nb_channels));
    AVChannelLayout output = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* context = nullptr;
    int result = swr_alloc_set_opts2(&context, &output, AV_SAMPLE_FMT_FLT, targetRate, &input,
                                     AVSampleFormat(sampleFormat), sampleRate, 0, nullptr);
    if (result >= 0) result = swr_init(context);
    // Read before the uninit below, which resets the layout. The three resampler fields change
    // only on success, so after a failure they still describe the resampler in use.
    const int channels = input.nb_channels;
    av_channel_layout_uninit(&input);
    if (result < 0) {
      swr_free(&context);
      return nullptr;
    }
    resamplerChannels = channels;
    resamplerFormat = sampleFormat;
    resamplerRate = sampleRate;
    return context;
  }

  bool rebuildResampler(const AVChannelLayout& layout, int sampleFormat, int sampleRate) {
    // The new resampler is made before the old one goes, so a failure leaves the old one in place.
    SwrContext* fresh = makeResampler(layout, sampleFormat, sampleRate);
    if (!fresh) return false;
    swr_free(&resampler);
    resampler = fresh;
    return true;
  }

  void append(const AVFrame* input) {
    if (!resampler) return;
    const int inputSamples = input ? input->nb_samples : 0;
    // An upper bound, so the buffer grows to it and then shrinks to what was converted: room for
    // 1030 frames with 1024 written keeps 2048 new floats. A null input has no samples and drains
    // what the resampler still holds.
    const int room = swr_get_out_samples(resampler, inputSamples);
    if (room <= 0) return;
    const size_t old = buffer.size();
    buffer.resize(old + size_t(room) * 2);
    auto* out = reinterpret_cast<uint8_t*>(buffer.data() + old);
    const int converted =
        swr_convert(resampler, &out, room,
                    input ? const_cast<const uint8_t**>(input->extended_data) : nullptr, inputSamples);
    buffer.resize(old + size_t(std::max(0, converted)) * 2);
  }

  qint64 frameTimeUs(const AVFrame* decoded) const {
    qint64 timestamp = decoded->best_effort_timestamp;
    if (timestamp == AV_NOPTS_VALUE) timestamp = decoded->pts;
    if (timestamp == AV_NOPTS_VALUE) return 0;
    // Shifts file time to the decoder's own zero: with a start offset of 1400000, a frame stamped
    // 1900000 µs lies at 500000.
    return av_rescale_q(timestamp, stream->time_base, AV_TIME_BASE_Q) - startOffsetUs;
  }

  void seekTo(qint64 startSample) {
    // Sample 96000 at 48000 Hz is 2000000 µs, so the seek aims at 1900000; near the start it stops
    // at 0. The file's start offset is added back because the demuxer works in file time.
    const qint64 seekUs = std::max<qint64>(0, startSample * 1000000 / targetRate - kSeekLeadUs);
    const int64_t timestamp = av_rescale_q(seekUs + startOffsetUs, AV_TIME_BASE_Q, stream->time_base);
    av_seek_frame(format, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    // Drops frames from the old position, and lets a decoder that was drained at the end of the
    // file take packets again.
    avcodec_flush_buffers(codec);
    // A fresh resampler drops what the old one still held from before the jump.
    if (!rebuildResampler(codec->ch_layout, codec->sample_fmt, codec->sample_rate))
      errorText = resamplingError(codec->sample_rate);
    buffer.clear();
    // Where the seek landed is unknown until a frame arrives; takeFrame then sets bufferStart from
    // its timestamp.
    bufferValid = false;
    endReached = false;
    decodeError.clear();
  }

  void takeFrame() {
    if (frame->ch_layout.nb_channels != resamplerChannels || frame->format != resamplerFormat ||
        (frame->sample_rate > 0 && frame->sample_rate != resamplerRate)) {
      const int rate = frame->sample_rate > 0 ? frame->sample_rate : codec->sample_rate;
      if (!rebuildResampler(frame->ch_layout, frame->format, rate)) {
        errorText = resamplingError(rate);
        return;
      }
    }
    if (!bufferValid) {
      // Only the first frame after a seek is placed by its time: 1900000 µs at 48000 Hz gives
      // 91200. Later frames are simply appended, so their positions follow from the sample count.
      bufferStart = av_rescale(frameTimeUs(frame), targetRate, 1000000);
      bufferValid = true;
    }
    append(frame);
  }

  bool read(qint64 startUs, int count, float* output) {
    errorText.clear();
    const qint64 startSample = av_rescale(startUs, targetRate, 1000000);
    // With frames 96000 to 100000 buffered at 48000 Hz, a start from 96000 up to 244000 decodes
    // on. A start at 95999 seeks, since earlier samples are no longer held.
    const bool continues = bufferValid && bufferStart <= startSample &&
                           startSample <= bufferStart + bufferFrames() + kDecodeOnSeconds * targetRate;
    if (!continues) seekTo(startSample);

    for (;;) {
      if (bufferValid && bufferStart + bufferFrames() >= startSample + count) break;
      if (endReached) {
        if (!decodeError.isEmpty()) errorText = decodeError;
        if (bufferValid) break;
        // No frame came since the seek, so there is nothing to copy; the silence already in output
        // stands, and only an error makes the read fail.
        return errorText.isEmpty();
      }
      // Frames are taken out first; a new packet is fed only when the decoder answers EAGAIN.
      const int received = avcodec_receive_frame(codec, frame);
      if (received >= 0) {
        takeFrame();
        av_frame_unref(frame);
        if (bufferStart + bufferFrames() < startSample) {
          // Everything so far lies before the request: keep the position, not the samples.
          bufferStart += bufferFrames();
          buffer.clear();
        }
      } else if (received == AVERROR_EOF) {
        // The resampler still holds a short tail, which belongs to the sound before the end is
        // marked.
        append(nullptr);
        endReached = true;
      } else if (received == AVERROR(EAGAIN)) {
        // Once no packet comes, a null packet starts draining: the decoder hands out its last
        // frames and then reports AVERROR_EOF.
        if (av_read_frame(format, packet) < 0)
          avcodec_send_packet(codec, nullptr);
        else if (packet->stream_index == streamIndex)
          avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
      } else {
        decodeError = tr("Audio decoding failed: %1").arg(ffmpegErrorText(received));
        endReached = true;
      }
    }

    // Copies only where request and buffer overlap. For request 1000 to 2000 and buffer 1200 to
    // 1800, 600 frames go to output from float 400 on, and the rest stays silent.
    const qint64 from = std::max(startSample, bufferStart);
    const qint64 to = std::min(bufferStart + bufferFrames(), startSample + count);
    if (from < to)
      std::memcpy(output + (from - startSample) * 2, buffer.data() + (from - bufferStart) * 2,
                  size_t(to - from) * 2 * sizeof(float));
    // Frames before this request are dropped, but the request's own stay, so the same or an
    // overlapping block can be read again without a seek.
    if (bufferStart < startSample) {
      const qint64 drop = std::min(startSample - bufferStart, bufferFrames());
      buffer.erase(buffer.begin(), buffer.begin() + drop * 2);
      bufferStart += drop;
    }
    return errorText.isEmpty();
  }
};

AudioDecoder::AudioDecoder() : state_(std::make_unique<State>()) {}

AudioDecoder::~AudioDecoder() = default;

AudioDecoder::AudioDecoder(AudioDecoder&& other) noexcept = default;

AudioDecoder& AudioDecoder::operator=(AudioDecoder&& other) noexcept = default;

bool AudioDecoder::open(const QString& path, int sampleRate, QString* error) {
  // A fresh State discards everything of the previous file, even if this open fails.
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.targetRate = std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
  auto fail = [&](const QString& text) {
    s.errorText = text;
    // Freeing the codec is what makes later reads refuse, as read tests for it.
    avcodec_free_context(&s.codec);
    if (error) *error = text;
    return false;
  };

  QString openError;
  s.format = openMediaInput(path, &openError, nullptr);
  if (!s.format) return fail(openError);
  const int index = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return fail(tr("%1 has no audio stream.").arg(QDir::toNativeSeparators(path)));
  // The demuxer can skip the packets of all other streams.
  for (unsigned i = 0; i < s.format->nb_streams; ++i)
    s.format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  s.streamIndex = index;
  s.stream = s.format->streams[index];

  QString decoderError;
  s.codec = openDecoder(s.stream, 1, &decoderError);
  if (!s.codec) return fail(decoderError);

  // The container's start is preferred to the stream's, so sound that begins later than the file
  // keeps its delay.
  if (s.format->start_time != AV_NOPTS_VALUE)
    s.startOffsetUs = s.format->start_time;
  else if (s.stream->start_time != AV_NOPTS_VALUE)
    s.startOffsetUs = av_rescale_q(s.stream->start_time, s.stream->time_base, AV_TIME_BASE_Q);

  s.resampler = s.makeResampler(s.codec->ch_layout, s.codec->sample_fmt, s.codec->sample_rate);
  if (!s.resampler) return fail(s.resamplingError(s.codec->sample_rate));
  return true;
}

bool AudioDecoder::read(qint64 startUs, int count, float* output) {
  // Silence comes before the checks, so a refused read leaves no stale samples behind.
  if (count >= 1 && output) std::fill(output, output + qsizetype(count) * 2, 0.0f);
  // A moved-from decoder has a null state_.
  if (!state_ || !state_->codec || count < 1 || !output) return false;
  return state_->read(startUs, count, output);
}

QString AudioDecoder::errorText() const {
  return state_ ? state_->errorText : QString();
}

qint64 AudioDecoder::decodedEndUs() const {
  // A later seek clears endReached, so this can go back to -1.
  if (!state_ || !state_->endReached || !state_->bufferValid) return -1;
  return av_rescale(state_->bufferStart + state_->bufferFrames(), 1000000, state_->targetRate);
}

int AudioDecoder::sourceChannelCount() const {
  return state_ && state_->codec && state_->stream ? state_->stream->codecpar->ch_layout.nb_channels : 0;
}

}  // namespace kd
