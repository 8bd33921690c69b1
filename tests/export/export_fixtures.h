#pragma once

// Tools of the export tests: ffprobe and ffmpeg read the written files, and raw pictures come back as
// bytes. Every helper runs the real command-line tools.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "media/media_fixtures.h"  // media made by the ffmpeg tool, and readable QStrings in failures
#include "model/export_settings.h"
#include "model/project.h"

namespace kd::test {

// Standard output of a tool run (ffprobe or ffmpeg with "-v error" first); empty on failure.
QByteArray runTool(const QString& program, const QStringList& arguments);
// Whether a tool run (with "-v error" first) exits with 0.
bool toolSucceeds(const QString& program, const QStringList& arguments);
// ffprobe -show_entries <entries> of the first stream of a kind ("v" or "a"), as "a,b,c".
QString probeStream(const QString& path, const QString& kind, const QString& entries);
// The container duration in seconds; negative when unknown.
double probeDuration(const QString& path);
// Frames decoded (-count_frames) of the first video stream.
int countFrames(const QString& path);
// Raw bytes of one picture of the file: frame `index` (decoded in order) as pixFmt ("rgb24", "yuv420p").
QByteArray decodedPicture(const QString& path, int index, const QString& pixFmt);
// A fresh path in the scratch folder.
QString scratchPath(const QString& name);
// Settings that write path at width x height in software.
ExportSettings softwareSettings(const QString& path, int width, int height);

// The ids and name of a linked pair of clips.
struct LinkedClips {
  QString videoId;
  QString audioId;
  QString linkId;
  QString name;
};
// A new project of width x height whose V1 and A1 hold the imported file over [0, frames), linked;
// the import must succeed.
Project linkedClipProject(const QString& file, int width, int height, qint64 frames, const LinkedClips& clips);

}  // namespace kd::test

