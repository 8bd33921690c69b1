/*
 * Writes encoded picture and sound into a container file through FFmpeg. Opening sets up the video
 * stream, then the audio stream, then the file and its header, and encoding relies on that order.
 * Sound passes through a resampler and a FIFO that cuts it into encoder-sized frames; the packets
 * are written at once or collected in AudioPackets for a later write. Finishing empties the
 * encoders before the trailer is written, while discarding closes the file and deletes it. The
 * calls share one State in the caller's holder, which open replaces with a fresh one.
 */
#include "export/encoder.h"

#include <QDir>
#include <QFile>

#include <cstdlib>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/encoder_choice.h"
#include "export/encoder_state.h"
#include "export/smart/smart_splice.h"
#include "media/media_input.h"
#include "model/time_base.h"

namespace kd {

namespace {

QString nativePath(const QString& path) { return QDir::toNativeSeparators(path); }

void fail(QString* error, const QString& text) {
  if (error) *error = text;
}

// fail() for the steps of open, which end with false.
bool refuse(QString* error, const QString& text) {
  fail(error, text);
  return false;
}

// The encoder's rate nearest to the wanted one (the higher on a tie); the wanted one when the encoder
// lists none. The resampler converts from the sequence rate.
int nearestSampleRate(const AVCodec* codec, int wanted) {
  const int* rates = ff::codecSampleRates(codec);
  if (!rates || !*rates) return wanted;
  int best = rates[0];
  for (const int* r = rates; *r; ++r) {
    const int distance = std::abs(*r - wanted);
    const int bestDistance = std::abs(best - wanted);
    // With 24000 and 48000 on offer, 44100 gives 48000 (3900 away against 20100), and 36000,
    // equally far from both, gives 48000 as well. The list ends with a zero.
    if (distance < bestDistance || (distance == bestDistance && *r > best)) best = *r;
  }
  return best;
}

// Names are tried in order, so the external library's encoder wins over FFmpeg's own. Null when
// the opener finds none.
const AVCodec* findAudioEncoder(const QString& audioCodec, const EncoderOpener& opener) {
  QStringList names;
  if (audioCodec == QLatin1String("opus")) names = {QStringLiteral("libopus"), QStringLiteral("opus")};
  else if (audioCodec == QLatin1String("mp3")) names = {QStringLiteral("libmp3lame"), QStringLiteral("mp3")};
  else names = {audioCodec};
  for (const QString& name : names)
    if (const AVCodec* codec = opener.find(name)) return codec;
  return nullptr;
}

}  // namespace

AudioPackets& AudioPackets::operator=(AudioPackets&& other) noexcept {
  if (this != &other) {
    // Frees the packets held so far, which would leak if the list were just overwritten. Without
    // the self check this would free the very packets about to be moved.
    clear();
    packets_ = std::move(other.packets_);
  }
  return *this;
}

void AudioPackets::clear() {
  // The list owns its packets; freeing one also drops its reference to the data.
  for (AVPacket*& packet : packets_) av_packet_free(&packet);
  packets_.clear();
}

Encoder::Encoder() : d(std::make_unique<State>()) {
  d->packet = av_packet_alloc();
  // Audio drains through a packet of its own, so encoding sound apart never touches the one video
  // is using.
  d->audioPacket = av_packet_alloc();
}

// closeContexts leaves the packets, frames, resampler and scalers alone, so they are freed here.
Encoder::~Encoder() {
  d->closeContexts();
  av_packet_free(&d->packet);
  av_packet_free(&d->audioPacket);
  av_frame_free(&d->videoFrame);
  av_frame_free(&d->audioFrame);
  swr_free(&d->resampler);
  sws_freeContext(d->imageScaler);
  sws_freeContext(d->frameScaler);
}

// Pointers are cleared as they are freed, so a second call does nothing. That happens regularly:
// finish closes the contexts and the destructor calls this again.
void Encoder::State::closeContexts() {
  if (audioFifo) av_audio_fifo_free(audioFifo);
  audioFifo = nullptr;
  avcodec_free_context(&videoCodecContext);
  avcodec_free_context(&audioCodecContext);
  if (formatContext) {
    // The file handle is reached through the format context, so it has to be closed before that
    // context is freed. Formats with AVFMT_NOFILE have no handle opened here.
    if (formatContext->oformat && !(formatContext->oformat->flags & AVFMT_NOFILE) && formatContext->pb)
      avio_closep(&formatContext->pb);
    avformat_free_context(formatContext);
    formatContext = nullptr;
  }
  // The streams belonged to the format context and went with it, so just the pointers are reset.
  videoStream = nullptr;
  audioStream = nullptr;
}

void Encoder::create(std::unique_ptr<Encoder>& holder) { holder.reset(new Encoder()); }

bool Encoder::State::openVideo(QString* error) {
  QString setupError;
  // The encoder is opened before the stream is made, because the stream's parameters are copied
  // from the opened encoder.
  videoCodecContext = openVideoEncoder(config, formatContext, &videoEncoderName, &setupError);
  if (!videoCodecContext) return refuse(error, setupError);
  const QString outOfMemory = tr("Out of memory allocating export frame buffers.");
  videoStream = avformat_new_stream(formatContext, nullptr);
  if (!videoStream) return refuse(error, outOfMemory);
  avcodec_parameters_from_context(videoStream->codecpar, videoCodecContext);
  // The rotation is stored as a display matrix for the player to apply; the pixels stay as they
  // are. Whole turns need no matrix.
  if (config.rotation % 360 != 0) {
    if (uint8_t* matrix = ff::newStreamSideData(videoStream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)))
      av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), double(config.rotation));
  }
  if (config.hdr && config.hdrPq) addHdrSideData();
  // Has to follow the copying of the codec parameters, since it replaces the extradata copied
  // there.
  if (config.smart && !setUpSplice(error)) return false;
  // A wish to the muxer, which may choose another time base when the header is written. Packets
  // are therefore rescaled before writing.
  videoStream->time_base = videoCodecContext->time_base;
  videoStream->avg_frame_rate = videoCodecContext->framerate;
  // The hvc1 tag says that the parameter sets are in the track's description; Apple's players
  // expect it for HEVC.
  if (config.videoCodec == QLatin1String("hevc") && config.container != QLatin1String("webm"))
    videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');

  videoFrame = av_frame_alloc();
  if (!videoFrame) return refuse(error, outOfMemory);
  // Format and size must be set before av_frame_get_buffer, which works out the planes from them.
  videoFrame->format = videoCodecContext->pix_fmt;
  videoFrame->width = config.width;
  videoFrame->height = config.height;
  if (av_frame_get_buffer(videoFrame, 0) < 0) return refuse(error, outOfMemory);
  return true;
}

// The track's decoder configuration record carries the cameras' parameter sets and the encoder's.
bool Encoder::State::setUpSplice(QString* error) {
  splice = std::make_unique<SmartSplice>();
  QString reason;
  const QByteArray extradata(reinterpret_cast<const char*>(videoCodecContext->extradata), videoCodecContext->extradata_size);
  if (!prepareSmartSplice(*splice, config.smart->sourceSps, config.smart->sourcePps, extradata, &reason))
    return refuse(error, QStringLiteral("smart rendering: %1").arg(reason));
  const QByteArray& record = splice->record;
  AVCodecParameters* par = videoStream->codecpar;
  // Frees the encoder's own extradata. The new block comes from FFmpeg's allocator because FFmpeg
  // frees it with the stream, and it needs zeroed padding behind the data.
  av_freep(&par->extradata);
  par->extradata = static_cast<uint8_t*>(av_mallocz(size_t(record.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return refuse(error, tr("Out of memory allocating export frame buffers."));
  memcpy(par->extradata, record.constData(), size_t(record.size()));
  par->extradata_size = int(record.size());
  par->profile = config.smart->sourceProfileIdc;
  // QByteArray holds plain char, which may be signed, so the cast keeps the level within 0 to 255.
  // A record of three bytes or fewer leaves the encoder's level in place.
  par->level = record.size() > 3 ? uint8_t(record[3]) : par->level;
  return true;
}

bool Encoder::State::openAudio(bool globalHeader, QString* error) {
  static const EncoderOpener ffmpegOpener;
  const AVCodec* codec = findAudioEncoder(config.audioCodec, config.opener ? *config.opener : ffmpegOpener);
  if (!codec)
    return refuse(error, tr("Export failed because the %1 audio encoder is unavailable.").arg(config.audioCodec.toUpper()));
  const QString outOfMemory = tr("Out of memory while encoding audio.");
  audioCodecContext = avcodec_alloc_context3(codec);
  if (!audioCodecContext) return refuse(error, outOfMemory);
  AVCodecContext* a = audioCodecContext;
  av_channel_layout_default(&a->ch_layout, 2);
  const bool ownOpus = QLatin1String(codec->name) == QLatin1String("opus");
  // FFmpeg's own Opus encoder is experimental and works at 48 kHz only.
  a->sample_rate = ownOpus ? 48000 : nearestSampleRate(codec, config.sampleRate);
  if (ownOpus) a->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
  a->bit_rate = config.audioBitrate;
  a->time_base = AVRational{1, a->sample_rate};
  // Planar float is preferred; an encoder that lists formats without it gets the first one it
  // lists. A null list leaves the preference standing.
  a->sample_fmt = AV_SAMPLE_FMT_FLTP;
  if (const AVSampleFormat* formats = supportedSampleFormats(codec)) {
    bool hasFltp = false;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
      if (*f == AV_SAMPLE_FMT_FLTP) hasFltp = true;
    if (!hasFltp && *formats != AV_SAMPLE_FMT_NONE) a->sample_fmt = *formats;
  }
  // Must be set before the encoder is opened. It makes the encoder put its setup data into
  // extradata, where a container with global headers looks for it.
  if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int code = avcodec_open2(a, codec, nullptr);
  if (code < 0)
    return refuse(error, tr("Export failed because the %1 audio encoder could not start: %2")
                           .arg(QLatin1String(codec->name), ffmpegErrorText(code)));
  audioEncoderName = QLatin1String(codec->name);

  audioStream = avformat_new_stream(formatContext, nullptr);
  if (!audioStream) return refuse(error, outOfMemory);
  avcodec_parameters_from_context(audioStream->codecpar, a);
  audioStream->time_base = a->time_base;

  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  // Input is interleaved stereo float at the configured rate; output is whatever format and rate
  // the encoder settled on above.
  if (swr_alloc_set_opts2(&resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &stereo, AV_SAMPLE_FMT_FLT,
                          config.sampleRate, 0, nullptr) < 0 ||
      swr_init(resampler) < 0)
    return refuse(error, tr("Kadrelino could not set up audio sample conversion for export."));
  // 4096 samples is just the starting size; the FIFO grows when more is written.
  audioFifo = av_audio_fifo_alloc(a->sample_fmt, 2, 4096);
  audioFrame = av_frame_alloc();
  if (!audioFifo || !audioFrame) return refuse(error, outOfMemory);
  return true;
}

bool Encoder::State::openFileAndWriteHeader(const QByteArray& path, QString* error) {
  if (!(formatContext->oformat->flags & AVFMT_NOFILE)) {
    const int code = avio_open(&formatContext->pb, path.constData(), AVIO_FLAG_WRITE);
    if (code < 0)
      return refuse(error, tr("Kadrelino could not create the export file %1: %2")
                             .arg(nativePath(config.outputPath), ffmpegErrorText(code)));
  }
  AVDictionary* headerOptions = nullptr;
  // Without flags from the configuration, faststart moves the index to the front of the file when
  // the trailer is written. Given flags replace it rather than add to it.
  if ((config.container == QLatin1String("mp4") || config.container == QLatin1String("mov")) &&
      config.videoCodec != QLatin1String("prores"))
    av_dict_set(&headerOptions, "movflags",
                config.muxerFlags.isEmpty() ? "+faststart" : config.muxerFlags.toUtf8().constData(), 0);
  // Fragments reach the disk as they are made, so a killed writer leaves every whole fragment. Each
  // fragment keeps its tracks apart, so pictures need not wait in memory for late sound (a stalled
  // microphone would otherwise hold up to ten seconds of them back from the disk).
  if (!config.muxerFlags.isEmpty()) {
    av_dict_set(&headerOptions, "flush_packets", "1", 0);
    // AV_TIME_BASE counts microseconds, so this is a quarter of a second.
    formatContext->max_interleave_delta = AV_TIME_BASE / 4;
  }
  const int code = avformat_write_header(formatContext, &headerOptions);
  // Needed on success and failure alike, because the muxer leaves the options it did not use in
  // the dictionary.
  av_dict_free(&headerOptions);
  if (code < 0)
    return refuse(error, tr("Kadrelino could not write the %1 header: %2").arg(config.container, ffmpegErrorText(code)));
  // finish and endAudioApart refuse to run until this is set.
  headerWritten = true;
  return true;
}

// After a failure the holder keeps the new encoder with its contexts closed and its configuration
// in place, so discard still knows the path.
bool Encoder::open(std::unique_ptr<Encoder>& holder, const EncoderConfig& config, QString* error) {
  std::unique_ptr<Encoder> fresh(new Encoder());
  holder.swap(fresh);
  // Destroys the previous encoder now, so its file is closed before a new one is opened, perhaps
  // at the same path.
  fresh.reset();
  State& s = *holder->d;
  s.config = config;

  auto failOpen = [&](const QString& text) {
    fail(error, text);
    s.closeContexts();
    return false;
  };

  if (config.hasVideo) {
    // Formats with 4:2:0 chroma halve both dimensions, so 1921x1080 is turned down before FFmpeg
    // sees it.
    if (config.width < 1 || config.height < 1 || config.width % 2 || config.height % 2)
      return failOpen(tr("Export resolution %1x%2 is invalid: width and height must be positive even numbers.")
                          .arg(config.width)
                          .arg(config.height));
    if (config.frameRate.num < 1 || config.frameRate.den < 1) return failOpen(tr("Export frame rate is invalid."));
  }

  const QByteArray path = nativePathUtf8(config.outputPath);
  const int allocated = avformat_alloc_output_context2(&s.formatContext, nullptr,
                                                       config.container.toLatin1().constData(), path.constData());
  if (allocated < 0 || !s.formatContext)
    return failOpen(tr("Export failed because the %1 container is not supported by this FFmpeg build.")
                        .arg(config.container));
  // Read before any encoder is opened, because the audio encoder needs it during its setup.
  const bool globalHeader = s.formatContext->oformat->flags & AVFMT_GLOBALHEADER;
  // The chain stops at the first step that fails, and that step has already filled in the error.
  // The header comes last because it describes the streams made before it.
  if ((config.hasVideo && !s.openVideo(error)) || (config.hasAudio && !s.openAudio(globalHeader, error)) ||
      !s.openFileAndWriteHeader(path, error)) {
    s.closeContexts();
    return false;
  }
  Log::dev(nullptr, 0,
           QStringLiteral("encoder opened: %1 %2x%3 @ %4, video=%5 audio=%6")
               .arg(config.container)
               .arg(config.width)
               .arg(config.height)
               .arg(frameRateText(config.frameRate), s.videoEncoderName, s.audioEncoderName));
  return true;
}

bool Encoder::State::writePacket(AVPacket* ready, QString* error) {
  // Takes over the packet's data and leaves the packet blank, even on failure, so the caller can
  // use it for the next one.
  const int written = av_interleaved_write_frame(formatContext, ready);
  if (written < 0) {
    fail(error, tr("Writing to %1 failed: %2. The disk may be full.")
                    .arg(nativePath(config.outputPath), ffmpegErrorText(written)));
    return false;
  }
  return true;
}

bool Encoder::State::drainPackets(AVCodecContext* context, AVStream* stream, QString* error) {
  for (;;) {
    const int received = avcodec_receive_packet(context, packet);
    // EAGAIN means the encoder wants more input, EOF that it has been flushed and is empty. Both
    // end the drain normally.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) {
      fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(received)));
      return false;
    }
    if (splice && context == videoCodecContext) {
      // Runs before the rescaling below, because it sets timestamps in the encoder's time base.
      if (!rewriteSplicedPacket(error)) {
        av_packet_unref(packet);
        return false;
      }
    }
    // With an encoder time base of 1/30 and a stream time base of 1/15360, a pts of 2 becomes
    // 1024.
    av_packet_rescale_ts(packet, context->time_base, stream->time_base);
    packet->stream_index = stream->index;
    if (!writePacket(packet, error)) return false;
  }
}

bool Encoder::State::drainAudioPackets(AudioPackets* apart, QString* error) {
  AVCodecContext* a = audioCodecContext;
  for (;;) {
    const int received = avcodec_receive_packet(a, audioPacket);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) {
      fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(received)));
      return false;
    }
    // Done before a packet is set aside, so writeAudioPackets can write it unchanged. The stream's
    // time base must be final by then, which it is once the header is written.
    av_packet_rescale_ts(audioPacket, a->time_base, audioStream->time_base);
    audioPacket->stream_index = audioStream->index;
    if (!apart) {
      if (!writePacket(audioPacket, error)) return false;
      continue;
    }
    AVPacket* kept = av_packet_alloc();
    if (!kept) {
      av_packet_unref(audioPacket);
      fail(error, tr("Out of memory while encoding audio."));
      return false;
    }
    // Moves the reference without copying the data and leaves audioPacket blank for the next
    // round. The list then owns the new packet.
    av_packet_move_ref(kept, audioPacket);
    apart->append(kept);
  }
}

bool Encoder::State::rewriteSplicedPacket(QString* error) {
  // A copy of the bytes, since the packet's own buffer is released further down.
  const QByteArray input(reinterpret_cast<const char*>(packet->data), packet->size);
  QByteArray output;
  bool idr = false;
  const QString doesNotFit = QStringLiteral("smart rendering: the encoder's picture does not fit the track");
  if (!spliceEncodedPacket(*splice, input, &output, &idr)) {
    fail(error, doesNotFit);
    return false;
  }
  if (keyframeRequested) {
    // A requested keyframe has to come out as an IDR picture; any other picture here ends the
    // export with an error.
    if (!idr) {
      fail(error, doesNotFit);
      return false;
    }
    keyframeRequested = false;
    // The keyframe counts as the first frame of its group, so the picture after it makes this 2.
    framesSinceKeyframe = 1;
  } else {
    framesSinceKeyframe = idr ? 1 : framesSinceKeyframe + 1;
  }
  ++packetsFromLastFrame;
  // Taken from the frame last sent, which relies on the encoder returning each picture before the
  // next frame goes in.
  const int64_t pts = videoFrame->pts;
  av_packet_unref(packet);
  // Resets the packet's fields along with its buffer, so timestamps and the key flag are set again
  // afterwards.
  if (av_new_packet(packet, int(output.size())) < 0) {
    fail(error, tr("Out of memory while encoding video."));
    return false;
  }
  memcpy(packet->data, output.constData(), size_t(output.size()));
  packet->pts = pts;
  // Counts up by one per packet, starting below zero to leave room for reordered pictures: with a
  // decodeDelay of 2 the first packets get -2, -1 and 0.
  packet->dts = packetsWritten - config.smart->decodeDelay;
  ++packetsWritten;
  if (idr) packet->flags |= AV_PKT_FLAG_KEY;
  return true;
}

bool Encoder::encodeAudio(std::unique_ptr<Encoder>& holder, const float* samples, int frames, QString* error) {
  return holder->d->queueAudio(samples, frames, nullptr, error);
}

bool Encoder::encodeAudioApart(std::unique_ptr<Encoder>& holder, const float* samples, int frames,
                               AudioPackets* packets, QString* error) {
  return holder->d->queueAudio(samples, frames, packets, error);
}

// Ends the sound while the video may still be running. Packets made from leftover samples go into
// rest, those the encoder was holding back into flushed, which finish can take later. No sound can
// be encoded after this.
bool Encoder::endAudioApart(std::unique_ptr<Encoder>& holder, AudioPackets* rest, AudioPackets* flushed,
                            QString* error) {
  State& s = *holder->d;
  if (!s.headerWritten || s.finished) return false;
  return s.sendAudioRest(rest, error) && s.flushAudio(flushed, error);
}

bool Encoder::writeAudioPackets(std::unique_ptr<Encoder>& holder, AudioPackets& packets, QString* error) {
  State& s = *holder->d;
  bool written = true;
  for (AVPacket* packet : packets.packets_)
    if (written && !s.writePacket(packet, error)) written = false;
  packets.clear();
  return written;
}

bool Encoder::State::queueAudio(const float* samples, int frames, AudioPackets* apart, QString* error) {
  // Without an audio stream the samples are dropped and the call counts as a success.
  if (!audioCodecContext || frames <= 0) return true;
  AVCodecContext* a = audioCodecContext;
  // The resampler may hold back or add samples when the encoder's rate differs from the input's.
  const int room = int(swr_get_out_samples(resampler, frames)) + 16;
  uint8_t** buffer = nullptr;
  if (av_samples_alloc_array_and_samples(&buffer, nullptr, 2, room, a->sample_fmt, 0) < 0) {
    fail(error, tr("Out of memory while encoding audio."));
    return false;
  }
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
  const int converted = swr_convert(resampler, buffer, room, input, frames);
  if (converted > 0) av_audio_fifo_write(audioFifo, reinterpret_cast<void**>(buffer), converted);
  // The planes lie in one block that starts at buffer[0], so this frees them together; the next
  // call frees the array of pointers.
  av_freep(&buffer[0]);
  av_freep(&buffer);
  // A frame_size of 0 means the encoder accepts any length. With 1024, a call with 1600 samples
  // sends one frame and leaves 576; the next 1600 make 2176, so two frames go out and 128 stay.
  const int frameSize = a->frame_size > 0 ? a->frame_size : 1024;
  while (av_audio_fifo_size(audioFifo) >= frameSize)
    if (!sendAudioFrame(frameSize, apart, error)) return false;
  return true;
}

bool Encoder::State::sendAudioFrame(int frameSize, AudioPackets* apart, QString* error) {
  AVCodecContext* a = audioCodecContext;
  // Lets go of the previous buffer, which the encoder may still be reading, and a new one is
  // allocated below. It also wipes the fields, so they are filled in again.
  av_frame_unref(audioFrame);
  audioFrame->nb_samples = frameSize;
  audioFrame->format = a->sample_fmt;
  audioFrame->sample_rate = a->sample_rate;
  av_channel_layout_copy(&audioFrame->ch_layout, &a->ch_layout);
  if (av_frame_get_buffer(audioFrame, 0) < 0) {
    fail(error, tr("Out of memory while encoding audio."));
    return false;
  }
  // Filled with silence before reading, so a short last read is padded rather than followed by
  // random data.
  av_samples_set_silence(audioFrame->data, 0, frameSize, 2, a->sample_fmt);
  const int read = av_audio_fifo_read(audioFifo, reinterpret_cast<void**>(audioFrame->data), frameSize);
  // With 300 samples left of 1024, an encoder that takes variable lengths gets a frame of 300;
  // another gets all 1024, the rest silent.
  if (read < frameSize && (a->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) audioFrame->nb_samples = read;
  // Counted in samples, which matches the encoder's time base of one over the sample rate.
  audioFrame->pts = nextAudioPts;
  nextAudioPts += audioFrame->nb_samples;
  const int sent = avcodec_send_frame(a, audioFrame);
  if (sent < 0 && sent != AVERROR_EOF) {
    fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(sent)));
    return false;
  }
  return drainAudioPackets(apart, error);
}

// Belongs at the very end of the sound, because it sends what is left even when that does not fill
// a frame.
bool Encoder::State::sendAudioRest(AudioPackets* apart, QString* error) {
  if (!audioCodecContext) return true;
  // Samples the resampler still holds.
  const int room = int(swr_get_out_samples(resampler, 0)) + 16;
  uint8_t** buffer = nullptr;
  if (av_samples_alloc_array_and_samples(&buffer, nullptr, 2, room, audioCodecContext->sample_fmt, 0) >= 0) {
    // Null input tells the resampler to hand over the samples it kept back for filtering.
    const int flushed = swr_convert(resampler, buffer, room, nullptr, 0);
    if (flushed > 0) av_audio_fifo_write(audioFifo, reinterpret_cast<void**>(buffer), flushed);
    av_freep(&buffer[0]);
    av_freep(&buffer);
  }
  const int frameSize = audioCodecContext->frame_size > 0 ? audioCodecContext->frame_size : 1024;
  // Also runs for a partly filled frame; each pass takes at least one sample, so the loop ends.
  while (av_audio_fifo_size(audioFifo) > 0)
    if (!sendAudioFrame(frameSize, apart, error)) return false;
  return true;
}

bool Encoder::State::flushAudio(AudioPackets* apart, QString* error) {
  if (!audioCodecContext) return true;
  // A null frame marks the end of the stream, and the encoder then releases the packets it was
  // holding. EOF means that it had been flushed before.
  const int sent = avcodec_send_frame(audioCodecContext, nullptr);
  if (sent < 0 && sent != AVERROR_EOF) {
    fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(sent)));
    return false;
  }
  return drainAudioPackets(apart, error);
}

// A caller that ended the sound with endAudioApart passes the flushed packets here, and both audio
// steps are then skipped. After a failure finished stays false and the contexts stay open until
// discard or destruction.
bool Encoder::finish(std::unique_ptr<Encoder>& holder, QString* error, AudioPackets* flushedApart) {
  State& s = *holder->d;
  if (!s.headerWritten || s.finished) return false;
  if (!flushedApart && !s.sendAudioRest(nullptr, error)) return false;
  if (s.videoCodecContext) {
    // Flushes the video encoder, so pictures it held back still reach the file ahead of the last
    // sound packets.
    const int sent = avcodec_send_frame(s.videoCodecContext, nullptr);
    if (sent < 0 && sent != AVERROR_EOF) {
      fail(error, tr("Encoding failed: %1").arg(ffmpegErrorText(sent)));
      return false;
    }
    if (!s.drainPackets(s.videoCodecContext, s.videoStream, error)) return false;
  }
  if (flushedApart ? !writeAudioPackets(holder, *flushedApart, error) : !s.flushAudio(nullptr, error)) return false;
  // Completes the file's index, so it must follow the last packet and needs the file still open.
  const int trailer = av_write_trailer(s.formatContext);
  if (trailer < 0) {
    fail(error, tr("Kadrelino could not finalize %1: %2").arg(nativePath(s.config.outputPath), ffmpegErrorText(trailer)));
    return false;
  }
  s.finished = true;
  s.closeContexts();
  return true;
}

void Encoder::discard(std::unique_ptr<Encoder>& holder) {
  if (!holder) return;
  State& s = *holder->d;
  const QString path = s.config.outputPath;
  // Closed first because Windows does not delete a file that is open. The path is copied
  // beforehand, and whatever lies there is removed, including a finished export.
  s.closeContexts();
  if (!path.isEmpty()) QFile::remove(path);
}

QString Encoder::videoEncoderName(const std::unique_ptr<Encoder>& holder) {
  return holder ? holder->d->videoEncoderName : QString();
}

QString Encoder::audioEncoderName(const std::unique_ptr<Encoder>& holder) {
  return holder ? holder->d->audioEncoderName : QString();
}

// Like the two name queries above, answers for an empty holder too, here with 0.
qint64 Encoder::nextVideoPts(const std::unique_ptr<Encoder>& holder) { return holder ? holder->d->nextVideoPts : 0; }

}  // namespace kd
