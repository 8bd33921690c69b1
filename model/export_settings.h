#pragma once

// The settings of the last export, kept with the project; the export engine gives them meaning.

#include <QString>

#include "model/frame_rate.h"

namespace kd {

struct ExportSettings {
  QString outputPath;
  QString container = QStringLiteral("mp4");
  QString videoCodec = QStringLiteral("h264");
  QString audioCodec = QStringLiteral("aac");
  int width = 1920;
  int height = 1080;
  FrameRate frameRate;                           // 30/1
  QString bitrateMode = QStringLiteral("auto");  // "auto", "medium", "high", "custom", "size"
  int customBitrateKbps = 12000;
  int targetSizeMB = 10;
  int audioBitrateKbps = 192;
  bool useInOutRange = false;
  bool preferHardware = true;
  bool burnSubtitles = true;
  bool transparent = false;
  bool hdr = false;
  bool hdrPq = false;
  QString subtitleSidecar = QStringLiteral("none");  // "none", "srt", "vtt"
  bool normalizeLoudness = false;
  double loudnessTarget = -14.0;  // LUFS

  bool operator==(const ExportSettings&) const = default;
};

}  // namespace kd
