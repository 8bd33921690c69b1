#pragma once

// What the FFmpeg libraries the program runs with can do: their versions, the hardware device types
// they know and which export encoders they contain. Encoders are only looked up by name, never opened,
// so the answer is quick and says nothing about whether a hardware encoder starts on this computer.
// Built afresh on every call; any thread.

#include <QString>
#include <QStringList>

namespace kd {

struct FfmpegInfo {
  QString versionText;
  QString avcodecVersion;
  QString avformatVersion;
  QStringList hardwareDeviceTypes;
  QStringList videoEncoders;  // availableEncoders of h264, hevc, av1 and vp9, in this order
  QStringList audioEncoders;  // of aac, libopus, libmp3lame, pcm_s16le: those the build has
  bool hasH264 = false;
  bool hasHevc = false;
  bool hasVp9 = false;
  bool hasAv1 = false;
  bool hasProRes = false;
  bool hasDnxhr = false;
  bool hasAac = false;
  bool hasOpus = false;  // libopus, or else FFmpeg's own opus encoder
  bool hasMp3 = false;
};

FfmpegInfo queryFfmpegInfo();
// "major.minor.micro" of an FFmpeg library version number.
QString ffmpegVersionText(unsigned version);

}  // namespace kd
