#pragma once

// The export preflight: everything that would make an export fail (errors) or come out differently
// from what the user expects (warnings), in a fixed order, before the export starts. The check never
// changes the project; its only side effects are a write-test file created and removed in the output
// folder and queries of the file system and the font database.
//
// Threads: checkExportSettings on the GUI thread (fonts); collectExportClips and rangeHasHdrMedia are
// pure and also run on the export thread.

#include <QList>
#include <QString>

#include <utility>
#include <vector>

#include "model/export_settings.h"

namespace kd {

struct Clip;
struct FfmpegInfo;
struct Project;
struct Sequence;

struct ExportIssue {
  int kind = 0;  // 0 error, 1 warning
  QString text;
};

// projectFolder holds the project's project.json (empty when never saved): an output that is one of the
// project's own files (exportOutputConflict) is an error.
QList<ExportIssue> checkExportSettings(const Project& project, const ExportSettings& settings, const FfmpegInfo& ffmpeg,
                                       const QString& projectFolder = QString());
bool hasExportErrors(const QList<ExportIssue>& issues);
// Enabled clips of the video, then audio tracks overlapping [from, to); compound clips are replaced by
// the clips of their nested sequence.
void collectExportClips(const Sequence& sequence, qint64 from, qint64 to, std::vector<const Clip*>& out);
// Whether the range (widened by the longest video transition) holds HDR or 10-bit footage.
bool rangeHasHdrMedia(const Project& project, std::pair<qint64, qint64> range);

}  // namespace kd
