/*
 * Opens local media through FFmpeg in two steps: openMediaInput yields a format context with its
 * stream information read, and openDecoder turns one of its streams into a running decoder. A path
 * becomes either a numbered-picture pattern with a fixed demuxer or a plain file URL whose demuxer
 * is detected and checked first; both then meet in one avformat_open_input call. On failure both
 * functions release what they allocated, return null and, if the caller passed an error string,
 * fill it with a translated sentence.
 */
#include "media/media_input.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "media/image_sequence.h"

namespace kd {

namespace {

// Demuxers that open further files, addresses or programs named inside the input: lists and
// playlists, manifests, session descriptions, scripts and filter graphs.
constexpr const char* kRefusedDemuxers[] = {"concat", "hls", "dash",     "imf",         "sdp",
                                            "rtsp",   "rtp", "avisynth", "vapoursynth", "lavfi"};

// A demuxer's name can be a comma-separated list of aliases, such as "mov,mp4,m4a", so each alias
// is compared whole. A missing format or name counts as refused.
bool isRefusedDemuxer(const AVInputFormat* format) {
  if (!format || !format->name) return true;
  // Capture devices are recognised by their class category, so the name list does not have to
  // mention each of them.
  if (format->priv_class) {
    const AVClassCategory category = format->priv_class->category;
    if (category == AV_CLASS_CATEGORY_DEVICE_VIDEO_INPUT ||
        category == AV_CLASS_CATEGORY_DEVICE_AUDIO_INPUT || category == AV_CLASS_CATEGORY_DEVICE_INPUT)
      return true;
  }
  const QList<QByteArray> names = QByteArray(format->name).split(',');
  for (const QByteArray& name : names)
    for (const char* refused : kRefusedDemuxers)
      if (name == refused) return true;
  return false;
}

// Finds the demuxer the way avformat_open_input would (a name-only probe for the readers that open
// files themselves, then the file's first bytes), so that it can be checked before anything is read
// on its behalf. Returns null with *code set on failure.
const AVInputFormat* detectDemuxer(const QByteArray& url, int* code) {
  AVProbeData byName{};
  byName.filename = url.constData();
  // The starting score is a bar that a match must beat. The 0 passed as is_opened limits the probe
  // to demuxers that do their own file access, as no bytes have been read yet.
  int score = AVPROBE_SCORE_RETRY;
  const AVInputFormat* format = av_probe_input_format2(&byName, 0, &score);
  if (format) return format;

  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVIOContext* io = nullptr;
  int result = avio_open2(&io, url.constData(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  if (result < 0) {
    *code = result;
    return nullptr;
  }
  // Success returns a probe score, not zero, so only a negative result is an error code. The io
  // context serves the detection alone and is closed at once; the real open makes its own.
  result = av_probe_input_buffer2(io, &format, url.constData(), nullptr, 0, 0);
  avio_closep(&io);
  if (result < 0 || !format) {
    *code = result < 0 ? result : AVERROR_INVALIDDATA;
    return nullptr;
  }
  return format;
}

bool usableSequenceRate(const FrameRate& rate) {
  return rate.num > 0 && rate.den > 0;
}

}  // namespace

QString ffmpegErrorText(int code) {
  char buffer[64] = {};
  av_strerror(code, buffer, sizeof(buffer));
  return QString::fromUtf8(buffer, qsizetype(qstrnlen(buffer, sizeof(buffer))));
}

QString openErrorText(const QString& path, int code) {
  const QString native = QDir::toNativeSeparators(path);
  Log::dev(nullptr, 0, QStringLiteral("could not read %1: %2").arg(native, ffmpegErrorText(code)));
  // A file that ends before its headers are complete reports end of file, and gets the same
  // sentence as unrecognised data.
  if (code == AVERROR_INVALIDDATA || code == AVERROR_EOF)
    return tr("%1 is not a video, sound or picture file that Kadrelino can read, or the file is damaged.")
        .arg(native);
  if (code == AVERROR(EACCES))
    return tr("Kadrelino may not read %1. Another program may have it open, or you lack the rights to it.")
        .arg(native);
  if (code == AVERROR(ENOENT)) return tr("File not found: %1").arg(native);
  return tr("Kadrelino could not open %1: %2").arg(native, ffmpegErrorText(code));
}

QByteArray nativePathUtf8(const QString& path) {
  return QDir::toNativeSeparators(path).toUtf8();
}

// The explicit scheme keeps FFmpeg from reading a protocol name out of a path that contains a
// colon.
QByteArray localFileUrl(const QString& path) {
  return QByteArrayLiteral("file:") + nativePathUtf8(QFileInfo(path).absoluteFilePath());
}

AVFormatContext* openMediaInput(const QString& path, QString* error, const FrameRate* sequenceRate) {
  // A named pipe, device or socket named like media (from a project or a tool, not only from an import)
  // would block the reader forever: only regular files (or links to them) are opened.
  const QFileInfo info(path);
  if (!info.isFile()) {
    // A folder or pipe exists but is no regular file, so it gets the "not a file that can be read"
    // sentence; a missing path gets "File not found".
    if (error) *error = openErrorText(path, info.exists() ? AVERROR_INVALIDDATA : AVERROR(ENOENT));
    return nullptr;
  }
  std::optional<FrameRate> rate;
  // An explicit rate takes precedence over the registry even when it is unusable, so passing 0/0
  // forces a plain open of a picture that a project has registered as a sequence.
  if (sequenceRate) {
    if (usableSequenceRate(*sequenceRate)) rate = *sequenceRate;
  } else if (const std::optional<FrameRate> registered = lookupImageSequence(path)) {
    // A broken rate in a project must not turn a picture into an open failure: it opens plainly.
    if (usableSequenceRate(*registered)) rate = registered;
  }
  std::optional<ImageSequence> sequence;
  // A usable rate is not enough: if no sequence starts at this picture, the file is opened plainly
  // below.
  if (rate) sequence = detectImageSequence(path);

  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const AVInputFormat* format = nullptr;
  QByteArray url;
  int code = 0;
  if (sequence) {
    url = QByteArrayLiteral("file:") + nativePathUtf8(imageSequenceFfmpegPattern(*sequence));
    format = av_find_input_format("image2");
    av_dict_set(&options, "pattern_type", "sequence", 0);
    // By default the picture reader looks for the first file only at numbers near zero, so a run
    // starting at 1001 would not be found without this.
    av_dict_set_int(&options, "start_number", sequence->startNumber, 0);
    // The rate goes over as a fraction, so 30000/1001 stays exact instead of being rounded to
    // 29.97.
    av_dict_set(&options, "framerate", QStringLiteral("%1/%2").arg(rate->num).arg(rate->den).toLatin1(), 0);
  } else {
    url = localFileUrl(path);
    format = detectDemuxer(url, &code);
    if (format && isRefusedDemuxer(format)) {
      Log::dev(nullptr, 0,
               QStringLiteral("refused demuxer %1 for %2")
                   .arg(QString::fromLatin1(format->name), QDir::toNativeSeparators(path)));
      format = nullptr;
      code = AVERROR_INVALIDDATA;
    }
    // The picture reader takes "%d" in a plain file name as a number field unless told otherwise.
    if (format && std::strcmp(format->name, "image2") == 0) av_dict_set(&options, "pattern_type", "none", 0);
  }
  if (!format) {
    av_dict_free(&options);
    if (error) *error = openErrorText(path, code ? code : AVERROR_INVALIDDATA);
    return nullptr;
  }

  AVFormatContext* context = nullptr;
  // Passing the demuxer explicitly skips FFmpeg's own detection, so the one checked above is the
  // one that runs. On failure this call frees the context itself, which is why that path has no
  // close, unlike the one after avformat_find_stream_info. Options it did not consume stay in the
  // dictionary and must be freed either way.
  int result = avformat_open_input(&context, url.constData(), format, &options);
  av_dict_free(&options);
  if (result < 0) {
    if (error) *error = openErrorText(path, result);
    return nullptr;
  }
  result = avformat_find_stream_info(context, nullptr);
  if (result < 0) {
    if (error) *error = openErrorText(path, result);
    avformat_close_input(&context);
    return nullptr;
  }
  return context;
}

bool hasAlphaMode(const AVStream* stream) {
  if (!stream || !stream->codecpar) return false;
  const AVCodecID id = stream->codecpar->codec_id;
  if (id != AV_CODEC_ID_VP9 && id != AV_CODEC_ID_VP8) return false;
  const AVDictionaryEntry* entry = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
  return entry && entry->value && std::strcmp(entry->value, "1") == 0;
}

AVCodecContext* openDecoder(const AVStream* stream, int threadCount, QString* error) {
  const AVCodecID id = stream->codecpar->codec_id;
  const AVCodec* decoder = nullptr;
  // The libvpx decoders can output the alpha that such a stream carries beside its colour. If
  // FFmpeg was built without them, the lookup gives null and the codec's default decoder is taken
  // instead.
  if (hasAlphaMode(stream))
    decoder = avcodec_find_decoder_by_name(id == AV_CODEC_ID_VP9 ? "libvpx-vp9" : "libvpx");
  if (!decoder) decoder = avcodec_find_decoder(id);
  if (!decoder) {
    if (error)
      *error = tr("Kadrelino could not decode this stream because the required codec (%1) is unavailable.")
                   .arg(QString::fromLatin1(avcodec_get_name(id)));
    return nullptr;
  }
  const QString name = QString::fromLatin1(decoder->name);
  AVCodecContext* context = avcodec_alloc_context3(decoder);
  if (!context) {
    if (error) *error = tr("Out of memory while creating a %1 decoder.").arg(name);
    return nullptr;
  }
  int result = avcodec_parameters_to_context(context, stream->codecpar);
  if (result < 0) {
    if (error) *error = tr("Invalid codec parameters for %1: %2").arg(name, ffmpegErrorText(result));
    avcodec_free_context(&context);
    return nullptr;
  }
  // The thread count has to be set before avcodec_open2, which creates the decoder's threads. The
  // time base tells the decoder the unit of the packet timestamps.
  context->thread_count = threadCount;
  context->pkt_timebase = stream->time_base;
  result = avcodec_open2(context, decoder, nullptr);
  if (result < 0) {
    if (error) *error = tr("Kadrelino could not start the %1 decoder: %2").arg(name, ffmpegErrorText(result));
    avcodec_free_context(&context);
    return nullptr;
  }
  return context;
}

const AVPixelFormat* supportedPixelFormats(const AVCodec* codec) {
  return ff::codecPixelFormats(codec);
}

const AVSampleFormat* supportedSampleFormats(const AVCodec* codec) {
  return ff::codecSampleFormats(codec);
}

void initMediaBackend(bool gpuConversion) {
  Q_UNUSED(gpuConversion);
}

}  // namespace kd
