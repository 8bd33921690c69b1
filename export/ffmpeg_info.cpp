/*
 * Gathers version numbers, hardware device types and encoder names from the linked FFmpeg
 * libraries into one plain struct. Video encoder lists come from availableEncoders, the rest from
 * direct lookups by name.
 */
#include "export/ffmpeg_info.h"

#include "export/encoder_choice.h"
#include "media/ffmpeg_compat.h"

namespace kd {

namespace {

bool hasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

}  // namespace

// FFmpeg packs a version as major, minor and micro, with eight bits for each of the last two: 61
// << 16 | 19 << 8 | 100 gives "61.19.100".
QString ffmpegVersionText(unsigned version) {
  return QStringLiteral("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xff).arg(version & 0xff);
}

FfmpegInfo queryFfmpegInfo() {
  FfmpegInfo info;
  info.versionText = QString::fromLatin1(av_version_info());
  info.avcodecVersion = ffmpegVersionText(avcodec_version());
  info.avformatVersion = ffmpegVersionText(avformat_version());
  // AV_HWDEVICE_TYPE_NONE both starts the iteration and marks its end, so a build without device
  // types leaves the list empty.
  for (AVHWDeviceType type = av_hwdevice_iterate_types(AV_HWDEVICE_TYPE_NONE); type != AV_HWDEVICE_TYPE_NONE;
       type = av_hwdevice_iterate_types(type))
    info.hardwareDeviceTypes << QString::fromLatin1(av_hwdevice_get_type_name(type));
  const QStringList h264 = availableEncoders(QStringLiteral("h264"));
  const QStringList hevc = availableEncoders(QStringLiteral("hevc"));
  const QStringList av1 = availableEncoders(QStringLiteral("av1"));
  const QStringList vp9 = availableEncoders(QStringLiteral("vp9"));
  info.videoEncoders = h264 + hevc + av1 + vp9;
  for (const char* name : {"aac", "libopus", "libmp3lame", "pcm_s16le"})
    if (hasEncoder(name)) info.audioEncoders << QString::fromLatin1(name);
  info.hasH264 = !h264.isEmpty();
  info.hasHevc = !hevc.isEmpty();
  // Looks for this one encoder by name, independently of the vp9 list above.
  info.hasVp9 = hasEncoder("libvpx-vp9");
  info.hasAv1 = !av1.isEmpty();
  info.hasProRes = hasEncoder("prores_ks");
  info.hasDnxhr = hasEncoder("dnxhd");
  info.hasAac = hasEncoder("aac");
  info.hasOpus = hasEncoder("libopus") || hasEncoder("opus");
  info.hasMp3 = hasEncoder("libmp3lame");
  return info;
}

}  // namespace kd
