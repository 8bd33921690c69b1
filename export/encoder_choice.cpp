/*
 * Turns an EncoderConfig into an opened video encoder context. openVideoEncoder walks an ordered
 * list of encoder names and returns the first one that can be found, offers a usable pixel format
 * and opens with its settings; each rejected name that was found leaves a reason for the final
 * error text. Settings travel two ways, as fields of the codec context and as a dictionary of
 * private options, and both must be complete before the open call. Later steps overwrite earlier
 * ones: general options first, then the HDR profile, then the smart rendering settings. Lookup and
 * opening go through an EncoderOpener, so that a caller can replace FFmpeg.
 */
#include "export/encoder_choice.h"

#include <QThread>

#include <cmath>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/encoder.h"
#include "media/ffmpeg_compat.h"
#include "media/media_input.h"
#include "model/time_base.h"

namespace kd {

namespace {

// One codec family with its encoders in three groups. Within a group the order is the order of
// trial; encoderCandidates decides which group goes first.
struct CandidateRow {
  const char* family;
  QStringList hardware;
  QStringList software;
  QStringList fallback;
};

// Built once, on the first call. The family strings are compared exactly, case included, with
// EncoderConfig::videoCodec, so a new family needs the same spelling in both places.
const std::vector<CandidateRow>& candidateTable() {
  static const std::vector<CandidateRow> table = {
      {"h264",
       {"h264_nvenc", "h264_amf", "h264_qsv", "h264_videotoolbox", "h264_vaapi"},
       {"libx264"},
       {"libopenh264", "h264_mf"}},
      {"hevc",
       {"hevc_nvenc", "hevc_amf", "hevc_qsv", "hevc_videotoolbox", "hevc_vaapi"},
       {"libx265"},
       {"libkvazaar", "hevc_mf"}},
      {"av1", {"av1_nvenc", "av1_amf", "av1_qsv"}, {"libsvtav1"}, {"av1_mf"}},
      {"vp9", {}, {"libvpx-vp9"}, {}},
      {"prores", {}, {"prores_ks"}, {}},
      {"dnxhr", {}, {"dnxhd"}, {}},
  };
  return table;
}

// av_dict_set copies key and value, so the temporary Latin-1 buffer may die at the end of the
// statement. With flags 0 an existing entry of the same key is replaced, which is what lets later
// settings override earlier ones.
void setOption(AVDictionary** options, const char* key, const QString& value) {
  av_dict_set(options, key, value.toLatin1().constData(), 0);
}

void setOption(AVDictionary** options, const char* key, qint64 value) {
  av_dict_set(options, key, QByteArray::number(value).constData(), 0);
}

// The list ends with AV_PIX_FMT_NONE; a null list holds nothing.
bool listHolds(const AVPixelFormat* list, AVPixelFormat format) {
  for (const AVPixelFormat* p = list; p && *p != AV_PIX_FMT_NONE; ++p)
    if (*p == format) return true;
  return false;
}

// The pixel format rule of the setup; AV_PIX_FMT_NONE with the reason's format in *reason.
AVPixelFormat choosePixelFormat(const AVCodec* codec, const QString& name, const EncoderConfig& config,
                                const char** reason) {
  const AVPixelFormat* list = supportedPixelFormats(codec);
  // The loops further down read the list without a null check and rely on this return.
  if (!list) return AV_PIX_FMT_YUV420P;
  if (config.hdr) {
    // The order here is this function's preference, whatever order the encoder lists its formats
    // in.
    for (AVPixelFormat f : {AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_P010LE, AV_PIX_FMT_YUV422P10LE})
      if (listHolds(list, f)) return f;
    *reason = "%1 (no 10-bit pictures)";
    return AV_PIX_FMT_NONE;
  }
  if (config.transparent) {
    // Here the encoder's own order counts: the first of the two alpha formats it lists is taken.
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == AV_PIX_FMT_YUVA420P || *p == AV_PIX_FMT_YUVA444P10LE) return *p;
    *reason = "%1 (needs hardware surfaces)";
    return AV_PIX_FMT_NONE;
  }
  // Must match the dnxhr_hq profile set in applyEncoderOptions, which is 8-bit 4:2:2.
  if (name == QLatin1String("dnxhd")) return AV_PIX_FMT_YUV422P;
  if (listHolds(list, AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
  // Reached by encoders without planar 4:2:0. prores_ks, for example, gets YUV422P10LE here, while
  // an encoder that lists nothing but hardware surfaces falls through and is rejected.
  for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == AV_PIX_FMT_NV12 || *p == AV_PIX_FMT_YUV422P10LE) return *p;
  *reason = "%1 (needs hardware surfaces)";
  return AV_PIX_FMT_NONE;
}

// Labels the stream and converts no pixels, so the pictures fed in must already be in these
// colours. SMPTE2084 is PQ, ARIB_STD_B67 is HLG, and the MPEG range is the limited one.
void applyColourTags(AVCodecContext* context, const EncoderConfig& config) {
  if (config.hdr) {
    context->color_primaries = AVCOL_PRI_BT2020;
    context->color_trc = config.hdrPq ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67;
    context->colorspace = AVCOL_SPC_BT2020_NCL;
  } else {
    context->color_primaries = AVCOL_PRI_BT709;
    context->color_trc = AVCOL_TRC_BT709;
    context->colorspace = AVCOL_SPC_BT709;
  }
  context->color_range = AVCOL_RANGE_MPEG;
}

// Needs config.smart to be set, and must run after applyEncoderOptions because it replaces values
// written there: for h264_nvenc the lookahead goes from 20 back to 0 and multipass from "qres" to
// "disabled".
void applySmartSettings(AVCodecContext* context, AVDictionary** options, const QString& name,
                        const EncoderConfig& config) {
  const int profile = config.smart->sourceProfileIdc;
  // Any value other than 100 and 77 counts as baseline. A source with 66 gives
  // "constrained_baseline" for libopenh264, and "baseline" for h264_nvenc and libx264.
  QString profileName = profile == 100 ? QStringLiteral("high")
                        : profile == 77 ? QStringLiteral("main")
                                        : QStringLiteral("constrained_baseline");
  if (name == QLatin1String("h264_nvenc") && profile != 100 && profile != 77) profileName = QStringLiteral("baseline");
  // libx264 takes "baseline" and restricts it to the constrained set by itself.
  if (name == QLatin1String("libx264") && profile != 100 && profile != 77) profileName = QStringLiteral("baseline");
  setOption(options, "profile", profileName);
  setOption(options, "coder", QStringLiteral("cavlc"));
  if (name == QLatin1String("h264_nvenc")) {
    // Lookahead and output delay are switched off so that the encoder does not hold pictures back,
    // and a forced key frame becomes an IDR picture, as Encoder::requestKeyFrame promises.
    setOption(options, "zerolatency", QStringLiteral("1"));
    setOption(options, "delay", QStringLiteral("0"));
    setOption(options, "rc-lookahead", QStringLiteral("0"));
    setOption(options, "forced-idr", QStringLiteral("1"));
    setOption(options, "multipass", QStringLiteral("disabled"));
    context->refs = 1;
  }
  if (name == QLatin1String("libx264")) {
    // One packet per picture, forced key frames written as IDR pictures, and no key frames of its own.
    setOption(options, "tune", QStringLiteral("zerolatency"));
    setOption(options, "forced-idr", QStringLiteral("1"));
    setOption(options, "x264-params", QStringLiteral("scenecut=0"));
  }
  // Keeps the parameter sets out of the packets and in the context's extradata, whatever the muxer
  // asks for; copied access units carry none either.
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // About a billion frames, so no periodic key frame falls due in practice; key frames come from
  // explicit requests.
  context->gop_size = 1 << 30;
  // Without B-frames pictures are coded in display order.
  context->max_b_frames = 0;
  context->thread_count = std::max(1, QThread::idealThreadCount());
}

}  // namespace

const AVCodec* EncoderOpener::find(const QString& name) const {
  return avcodec_find_encoder_by_name(name.toLatin1().constData());
}

// Returns a negative FFmpeg error code on failure. Afterwards *options holds the entries the
// encoder did not take, which openVideoEncoder reads for smart rendering.
int EncoderOpener::open(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) const {
  return avcodec_open2(context, codec, options);
}

// The fallback group comes last either way. For "h264" without the hardware preference, libx264 is
// tried first, then the five hardware encoders, then libopenh264 and h264_mf. An unknown family
// gives an empty list.
QStringList encoderCandidates(const QString& videoCodec, bool preferHardware) {
  for (const CandidateRow& row : candidateTable()) {
    if (videoCodec != QLatin1String(row.family)) continue;
    return preferHardware ? row.hardware + row.software + row.fallback : row.software + row.hardware + row.fallback;
  }
  return {};
}

// Smart rendering ignores both the hardware preference and the configured family.
// applySmartSettings has branches for these names, so the two must be changed together.
QStringList smartEncoderCandidates() {
  return {QStringLiteral("h264_nvenc"), QStringLiteral("libopenh264"), QStringLiteral("libx264")};
}

// Asks FFmpeg directly, not a configured opener. A name in the result means that the build
// contains the encoder; it may still fail to open, for instance without the matching hardware.
QStringList availableEncoders(const QString& videoCodec) {
  QStringList found;
  for (const QString& name : encoderCandidates(videoCodec, true))
    if (avcodec_find_encoder_by_name(name.toLatin1().constData())) found << name;
  return found;
}

// Works in two stages: rate control, chosen by target bit rate or by quality, then speed and
// encoder-specific options. The two early returns serve codecs whose profile sets the data rate,
// so bit rate, quality and speed are ignored for them.
void applyEncoderOptions(AVCodecContext* context, AVDictionary** options, const QString& name,
                         const EncoderConfig& config) {
  // rc_buffer_size is an int, so twice a bit rate above about 1.07 Gbit/s has to be capped before
  // the cast.
  constexpr qint64 kBufferCap = 2147483647;
  if (name == QLatin1String("dnxhd")) {
    setOption(options, "profile", QStringLiteral("dnxhr_hq"));
    return;
  }
  if (name == QLatin1String("prores_ks")) {
    setOption(options, "profile", config.transparent ? QStringLiteral("4444") : QStringLiteral("hq"));
    setOption(options, "vendor", QStringLiteral("apl0"));
    return;
  }
  const int quality = config.quality;
  // A target of 8,000,000 bit/s gives a peak of 12,000,000 and a buffer of 16,000,000 bits.
  if (config.videoBitrate > 0) {
    context->bit_rate = config.videoBitrate;
    if (name != QLatin1String("libsvtav1")) context->rc_max_rate = 3 * config.videoBitrate / 2;
    context->rc_buffer_size = int(std::min<qint64>(kBufferCap, 2 * config.videoBitrate));
  } else if (name == QLatin1String("libx264") || name == QLatin1String("libx265")) {
    // The scales differ between encoders, hence the offsets: quality 20 becomes CRF 20 here, 31
    // for libvpx-vp9, 30 for libsvtav1 and CQ 24 for NVENC.
    setOption(options, "crf", quality);
  } else if (name == QLatin1String("libvpx-vp9")) {
    setOption(options, "crf", quality + 11);
    // With a bit rate of 0 the CRF value alone steers the encoder; a nonzero one would act as a
    // limit.
    context->bit_rate = 0;
  } else if (name == QLatin1String("libsvtav1")) {
    setOption(options, "crf", quality + 10);
    context->bit_rate = 0;
  } else if (name.contains(QLatin1String("nvenc"))) {
    setOption(options, "rc", QStringLiteral("vbr"));
    setOption(options, "cq", quality + 4);
    context->bit_rate = 0;
  } else if (name.contains(QLatin1String("amf"))) {
    setOption(options, "rc", QStringLiteral("cqp"));
    setOption(options, "qp_i", quality + 3);
    setOption(options, "qp_p", quality + 3);
    setOption(options, "qp_b", quality + 5);
  } else if (name.contains(QLatin1String("qsv"))) {
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = quality + 2;
  } else {
    // Encoders without a quality branch get a bit rate worked out from picture size and frame
    // rate. 1920x1080 at 30 fps and quality 20 gives 15,552,000 bit/s; each 6 steps of quality
    // halve or double it, so 26 gives 7,776,000.
    const double fps = double(config.frameRate.num) / double(config.frameRate.den);
    const double rate = double(config.width) * config.height * fps * 0.25 * std::pow(2.0, (20.0 - quality) / 6.0);
    context->bit_rate = qint64(rate);
    context->rc_max_rate = 2 * context->bit_rate;
    context->rc_buffer_size = int(std::min<qint64>(kBufferCap, 2 * context->bit_rate));
  }

  const bool fast = config.fast;
  if (name == QLatin1String("libx264") || name == QLatin1String("libx265"))
    setOption(options, "preset", fast ? QStringLiteral("veryfast") : QStringLiteral("medium"));
  if (name == QLatin1String("libx265")) setOption(options, "x265-params", QStringLiteral("log-level=error"));
  if (name.contains(QLatin1String("nvenc"))) {
    setOption(options, "preset", fast ? QStringLiteral("p2") : QStringLiteral("p6"));
    setOption(options, "tune", QStringLiteral("hq"));
    setOption(options, "spatial-aq", QStringLiteral("1"));
    if (!fast) {
      setOption(options, "temporal-aq", QStringLiteral("1"));
      setOption(options, "rc-lookahead", QStringLiteral("20"));
      setOption(options, "multipass", QStringLiteral("qres"));
    }
  }
  if (name.contains(QLatin1String("amf")))
    setOption(options, "quality", fast ? QStringLiteral("speed") : QStringLiteral("quality"));
  if (name.contains(QLatin1String("qsv")))
    setOption(options, "preset", fast ? QStringLiteral("veryfast") : QStringLiteral("slower"));
  // This encoder has no quality branch above, so bit_rate is set in both modes and bitrate control
  // has a target. Frame skipping is off because a skipped picture would be missing from the file.
  if (name == QLatin1String("libopenh264")) {
    setOption(options, "rc_mode", QStringLiteral("bitrate"));
    setOption(options, "allow_skip_frames", QStringLiteral("0"));
  }
  // The underscore matters: names ending in "_amf" must not match.
  if (name.endsWith(QLatin1String("_mf"))) {
    setOption(options, "rate_control", QStringLiteral("u_vbr"));
    setOption(options, "scenario", QStringLiteral("archive"));
  }
  if (name == QLatin1String("libkvazaar"))
    setOption(options, "kvazaar-params", fast ? QStringLiteral("preset=ultrafast") : QStringLiteral("preset=medium"));
  // A higher SVT-AV1 preset number is faster.
  if (name == QLatin1String("libsvtav1")) setOption(options, "preset", fast ? QStringLiteral("10") : QStringLiteral("7"));
  if (name == QLatin1String("libvpx-vp9")) {
    setOption(options, "row-mt", QStringLiteral("1"));
    setOption(options, "deadline", QStringLiteral("good"));
    setOption(options, "cpu-used", QStringLiteral("4"));
  }
}

// The caller owns the returned context. *encoderName is written on success and must not be null;
// *error is written on failure and may be null, as may the muxer.
AVCodecContext* openVideoEncoder(const EncoderConfig& config, const AVFormatContext* muxer, QString* encoderName,
                                 QString* error) {
  static const EncoderOpener ffmpegOpener;
  const EncoderOpener& opener = config.opener ? *config.opener : ffmpegOpener;
  const QStringList candidates =
      config.smart ? smartEncoderCandidates() : encoderCandidates(config.videoCodec, config.preferHardware);
  QStringList reasons;
  for (const QString& name : candidates) {
    const AVCodec* codec = opener.find(name);
    // An encoder missing from the build leaves no reason, which is how the last error text below
    // is told apart from a failed start.
    if (!codec) continue;
    // 1920x1080 passes, since 1080 is 135 times 8; 854x480 does not, since 854 leaves 6.
    if (name == QLatin1String("libkvazaar") && (config.width % 8 != 0 || config.height % 8 != 0)) {
      reasons << tr("%1 (needs a width and height divisible by 8)").arg(name);
      continue;
    }
    const char* reason = nullptr;
    const AVPixelFormat format = choosePixelFormat(codec, name, config, &reason);
    if (format == AV_PIX_FMT_NONE) {
      reasons << tr(reason).arg(name);
      continue;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) continue;
    context->width = config.width;
    context->height = config.height;
    // The reciprocal of the frame rate, so that one tick is one picture and timestamps are frame
    // numbers.
    context->time_base = AVRational{config.frameRate.den, config.frameRate.num};
    context->framerate = AVRational{config.frameRate.num, config.frameRate.den};
    context->sample_aspect_ratio = AVRational{1, 1};
    context->gop_size =
        config.keyframeInterval >= 1 ? config.keyframeInterval : std::max(1, 2 * roundedFps(config.frameRate));
    // Very short key frame intervals, 1 to 7 frames, do without B-frames; an interval of 0 means
    // the two-second default and keeps them.
    context->max_b_frames = (config.keyframeInterval >= 1 && config.keyframeInterval <= 7) ? 0 : 2;
    // A fragmented file's empty header has no edit list to hide the reorder delay of B-frames: its
    // picture would start two frames after its sound.
    if (config.muxerFlags.contains(QLatin1String("empty_moov"))) context->max_b_frames = 0;
    context->pix_fmt = format;
    applyColourTags(context, config);
    context->thread_count = 0;
    // Such muxers store the parameter sets in the file header, so the encoder must be told before
    // it opens to deliver them as extradata.
    if (muxer && muxer->oformat && (muxer->oformat->flags & AVFMT_GLOBALHEADER))
      context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    applyEncoderOptions(context, &options, name, config);
    if (config.hdr && (name == QLatin1String("hevc_nvenc") || name == QLatin1String("hevc_qsv") ||
                       name == QLatin1String("hevc_amf")))
      setOption(&options, "profile", QStringLiteral("main10"));
    if (config.smart) applySmartSettings(context, &options, name, config);

    const int code = opener.open(context, codec, &options);
    // Opening succeeds even when an encoder does not know an option; the option just stays in the
    // dictionary. A leftover "coder" or "profile" means the stream would not have the requested
    // form, so the opened context is freed and the next candidate tried.
    if (code >= 0 && config.smart && (av_dict_get(options, "coder", nullptr, 0) || av_dict_get(options, "profile", nullptr, 0))) {
      reasons << QStringLiteral("%1 (no CAVLC or profile for smart rendering)").arg(name);
      av_dict_free(&options);
      avcodec_free_context(&context);
      continue;
    }
    av_dict_free(&options);
    if (code >= 0) {
      *encoderName = name;
      return context;
    }
    // The two-argument arg fills both places in one pass, so a percent sign inside the error text
    // is not taken for a place marker.
    reasons << QStringLiteral("%1 (%2)").arg(name, ffmpegErrorText(code));
    Log::dev(nullptr, 0, QStringLiteral("encoder %1 unavailable: %2").arg(name, ffmpegErrorText(code)));
    avcodec_free_context(&context);
  }

  if (error) {
    const QString family = config.videoCodec.toUpper();
    if (config.hdr && !reasons.isEmpty())
      *error = tr("HDR needs 10-bit pictures, and no %1 encoder on this PC could be started with them: %2. "
                  "Choose AV1, WebM or ProRes under Format, or switch HDR off.")
                   .arg(family, reasons.join(QStringLiteral("; ")));
    else if (!reasons.isEmpty())
      *error = tr("Export failed because no %1 encoder could be started: %2").arg(family, reasons.join(QStringLiteral("; ")));
    else
      *error = tr("Export failed because no %1 encoder is available in this FFmpeg build.").arg(family);
  }
  return nullptr;
}

}  // namespace kd
