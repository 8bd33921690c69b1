/*
 * Derives facts about an export from its settings and the project, holding no state. The range in
 * sequence frames becomes a duration in microseconds, from which the frame count, the size
 * target's bitrate and the size estimate all follow. Codec and container words choose one another
 * through plain string comparisons, and the video bitrate comes either from the quality mode or
 * from the size target, with 0 passed on as constant quality.
 */
#include "export/export_rules.h"

#include "app/core/translation.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

namespace {

// Both parts must be at least 1, so a zero denominator is never divided by; callers choose the
// fallback, 30 for video and 15 for GIF.
double fpsOr(const FrameRate& rate, double fallback) {
  return rate.num >= 1 && rate.den >= 1 ? double(rate.num) / double(rate.den) : fallback;
}

double rangeSeconds(const Project& project, const ExportSettings& settings) {
  return double(exportDurationUs(project, settings)) / 1e6;
}

}  // namespace

std::pair<qint64, qint64> exportRange(const Project& project, const ExportSettings& settings) {
  const Sequence& sequence = project.sequence;
  if (!settings.useInOutRange) return {0, sequence.duration()};
  const qint64 start = std::max<qint64>(sequence.inPoint, 0);
  // A negative out point counts as not set, so the range then runs to the end of the sequence. The
  // end is exclusive.
  const qint64 end = sequence.outPoint >= 0 ? sequence.outPoint : sequence.duration();
  return {start, end};
}

qint64 exportDurationUs(const Project& project, const ExportSettings& settings) {
  const auto [start, end] = exportRange(project, settings);
  if (start >= end) return 0;
  const FrameRate& rate = project.sequence.frameRate;
  // Each end is converted from the start of the sequence and then subtracted, so the length agrees
  // with the rounded times of the two boundaries.
  return framesToMicroseconds(rate, end) - framesToMicroseconds(rate, start);
}

qint64 exportFrameCount(const Project& project, const ExportSettings& settings) {
  if (settings.frameRate.num <= 0 || settings.frameRate.den <= 0) return 0;
  return microsecondsToFrames(settings.frameRate, exportDurationUs(project, settings));
}

bool isIntermediateCodec(const QString& codec) {
  return codec == QLatin1String("prores") || codec == QLatin1String("dnxhr");
}

bool isAudioOnlyExport(const ExportSettings& settings) {
  return settings.container == QLatin1String("mp3") || settings.container == QLatin1String("wav");
}

bool isGifExport(const ExportSettings& settings) { return settings.container == QLatin1String("gif"); }

QString containerForCodec(const QString& codec) {
  if (codec == QLatin1String("gif") || codec == QLatin1String("mp3") || codec == QLatin1String("wav")) return codec;
  // The choice must agree with audioCodecForContainer, which gives mov uncompressed PCM sound.
  if (isIntermediateCodec(codec)) return QStringLiteral("mov");
  if (codec == QLatin1String("vp9")) return QStringLiteral("webm");
  return QStringLiteral("mp4");
}

QString fileExtensionForContainer(const QString& container) {
  for (const char* kept : {"gif", "mp3", "wav", "webm", "mov"})
    if (container == QLatin1String(kept)) return container;
  return QStringLiteral("mp4");
}

QString audioCodecForContainer(const QString& container) {
  if (container == QLatin1String("gif")) return QStringLiteral("none");
  if (container == QLatin1String("mp3")) return QStringLiteral("mp3");
  if (container == QLatin1String("wav") || container == QLatin1String("mov")) return QStringLiteral("pcm_s16le");
  if (container == QLatin1String("webm")) return QStringLiteral("opus");
  return QStringLiteral("aac");
}

qint64 qualityBitrate(const ExportSettings& settings) {
  if (isIntermediateCodec(settings.videoCodec)) return 0;
  // Multiplying as double keeps large frame sizes from overflowing int. 1920 x 1080 at 30 fps is
  // 62,208,000 pixels per second, so "medium" at 0.1 bit per pixel gives about 6.2 Mbit/s.
  const double pixelsPerSecond = double(settings.width) * settings.height * fpsOr(settings.frameRate, 30.0);
  const QString& mode = settings.bitrateMode;
  if (mode == QLatin1String("low")) return qint64(pixelsPerSecond * 0.05);
  if (mode == QLatin1String("medium")) return qint64(pixelsPerSecond * 0.1);
  if (mode == QLatin1String("high")) return qint64(pixelsPerSecond * 0.2);
  if (mode == QLatin1String("custom")) return qint64(settings.customBitrateKbps) * 1000;
  // "size" ends here too, as does an unknown word; exportVideoBitrate handles "size" before asking
  // this function.
  return 0;
}

bool usesSizeTarget(const ExportSettings& settings) {
  return settings.bitrateMode == QLatin1String("size") && !isIntermediateCodec(settings.videoCodec) &&
         !isGifExport(settings) && !isAudioOnlyExport(settings);
}

qint64 targetSizeBytes(const ExportSettings& settings) {
  // Megabytes are decimal, and a target of zero or less counts as 1 MB.
  return qint64(std::max(settings.targetSizeMB, 1)) * 1000000;
}

qint64 sizeTargetBitrate(const Project& project, const ExportSettings& settings) {
  const double seconds = rangeSeconds(project, settings);
  if (seconds <= 0) return 0;
  // Bytes become bits, 8 % is held back, and the sound's share is then subtracted. 100 MB over 60
  // s gives 12,266,666 bit/s in total; with 192 kbit/s of sound, 12,074,666 remain for the video.
  const double total = double(targetSizeBytes(settings)) * 8 * 0.92 / seconds;
  const qint64 video = qint64(total - double(settings.audioBitrateKbps) * 1000);
  // For a small target over a long range the sound alone can use up the budget and make the value
  // negative. The floor wins then, even though the file may outgrow its target.
  return std::max<qint64>(video, 150000);
}

qint64 exportVideoBitrate(const Project& project, const ExportSettings& settings) {
  if (settings.bitrateMode == QLatin1String("size") && !isIntermediateCodec(settings.videoCodec))
    return sizeTargetBitrate(project, settings);
  return qualityBitrate(settings);
}

qint64 estimatedExportSize(const Project& project, const ExportSettings& settings) {
  const double seconds = std::max(0.0, rangeSeconds(project, settings));
  const double w = settings.width;
  const double h = settings.height;
  // 48,000 samples x 2 channels x 2 bytes is 192,000 bytes per second, so a minute takes
  // 11,520,000 bytes.
  if (settings.container == QLatin1String("wav")) return qint64(seconds * 48000 * 2 * 2);
  if (isIntermediateCodec(settings.videoCodec)) {
    // Bits per pixel; 0.125 turns them into bytes, and 192,000 bytes per second of PCM sound are
    // added. 1920 x 1080 at 30 fps without transparency comes to 27,719,040 bytes per second.
    const double bits = settings.transparent ? 5.31 : 3.54;
    return qint64((w * h * fpsOr(settings.frameRate, 30.0) * bits * 0.125 + 192000) * seconds);
  }
  if (isAudioOnlyExport(settings)) return qint64(settings.audioBitrateKbps * seconds * 1000 * 0.125);
  if (isGifExport(settings)) return qint64(w * h * seconds * fpsOr(settings.frameRate, 15.0) * 0.12);
  qint64 video = exportVideoBitrate(project, settings);
  // Constant quality has no bitrate to multiply, so a typical number of bits per pixel stands in:
  // for h264 at 1920 x 1080 and 30 fps about 5 Mbit/s.
  if (video == 0)
    video = qint64(w * h * fpsOr(settings.frameRate, 30.0) * (settings.videoCodec == QLatin1String("h264") ? 0.08 : 0.05));
  return qint64((double(video) + double(settings.audioBitrateKbps) * 1000) * seconds * 0.125);
}

QString encoderDescription(const ExportSettings& settings, const QString& encoderName) {
  if (isGifExport(settings) || isAudioOnlyExport(settings)) return QString();
  struct Maker {
    const char* suffix;
    const char* maker;
  };
  // The encoder is recognised by the ending of its name; a null maker gives the line without a
  // maker in brackets.
  for (const Maker& m : {Maker{"_nvenc", "NVIDIA"}, Maker{"_amf", "AMD"}, Maker{"_qsv", "Intel"},
                         Maker{"_videotoolbox", nullptr}, Maker{"_vaapi", nullptr}}) {
    if (!encoderName.endsWith(QLatin1String(m.suffix))) continue;
    return m.maker ? tr("Encoded by the graphics card (%1)").arg(QLatin1String(m.maker))
                   : tr("Encoded by the graphics card");
  }
  // A name such as "h264_amf" does not match here, because the underscore is part of the ending.
  if (encoderName.endsWith(QLatin1String("_mf"))) return tr("Encoded by Windows' own encoder");
  const QString& codec = settings.videoCodec;
  // The longer explanation is given only if hardware was asked for and the codec is one of these
  // three; otherwise the plain line follows.
  if ((codec == QLatin1String("h264") || codec == QLatin1String("hevc") || codec == QLatin1String("av1")) &&
      settings.preferHardware)
    return tr("Encoded by the processor: Kadrelino found no graphics card encoder it could use here, which takes longer");
  return tr("Encoded by the processor");
}

}  // namespace kd
