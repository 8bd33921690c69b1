#pragma once

// What follows from export settings: the export range and its length, the container, file extension and
// sound codec of a codec word, the video bitrate of each quality mode, the size estimate and the line
// that tells which encoder did the work. Pure functions on copies; any thread. Word comparisons are
// exact and case-sensitive; an unknown word falls back to H.264 in MP4 with AAC, or constant quality.

#include <QString>

#include <utility>

#include "model/export_settings.h"

namespace kd {

struct Project;

// {start, end} in sequence frames: the whole sequence, or In..Out with useInOutRange. Not ordered:
// start >= end means an empty range.
std::pair<qint64, qint64> exportRange(const Project& project, const ExportSettings& settings);
// Microseconds of the range; 0 when empty.
qint64 exportDurationUs(const Project& project, const ExportSettings& settings);
// Frames the export writes at the export frame rate; 0 for an unusable rate.
qint64 exportFrameCount(const Project& project, const ExportSettings& settings);

bool isIntermediateCodec(const QString& codec);
bool isAudioOnlyExport(const ExportSettings& settings);
bool isGifExport(const ExportSettings& settings);
QString containerForCodec(const QString& codec);
QString fileExtensionForContainer(const QString& container);
QString audioCodecForContainer(const QString& container);

// Video bits per second of the quality mode; 0 = constant quality.
qint64 qualityBitrate(const ExportSettings& settings);
bool usesSizeTarget(const ExportSettings& settings);
qint64 targetSizeBytes(const ExportSettings& settings);
// Video bits per second that fills the target size (92 % of it), at least 150,000; 0 for an empty range.
qint64 sizeTargetBitrate(const Project& project, const ExportSettings& settings);
qint64 exportVideoBitrate(const Project& project, const ExportSettings& settings);
qint64 estimatedExportSize(const Project& project, const ExportSettings& settings);
// Translated line naming who encoded the video; null for GIF and sound-only exports.
QString encoderDescription(const ExportSettings& settings, const QString& encoderName);

}  // namespace kd
