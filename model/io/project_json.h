#pragma once

// The top level of project.json: format tag and version, the media library (with media information,
// beats and transcript) and the export settings; the "sequence" member is written and read by
// sequence_json.h. Pure functions on their arguments, any thread (the reader looks at the disk to
// resolve media paths and mark missing media).

#include <QJsonObject>
#include <QString>

#include "model/io/project_load_result.h"
#include "model/project.h"

namespace kd {

// Every save writes this version; version 1 files are read the same way and upgraded with a note.
inline constexpr int kProjectFormatVersion = 2;

// The top-level object. folder is the folder of the file being written (relative media paths and
// effect file paths are taken against it); empty writes no relative paths.
QJsonObject writeProjectJson(const Project& project, const QString& folder);

// Refuses a wrong format tag or an unsupported version with a translated error and the empty project;
// everything below the top level is repaired, with one note per removal or applied limit. Media items
// repeating an earlier item's id are dropped with a note. folder is that of the file read (may be
// empty: no relative paths are tried).
ProjectLoadResult readProjectJson(const QJsonObject& object, const QString& folder);

MediaInfo readMediaInfoJson(const QJsonObject& object);
QJsonObject writeMediaInfoJson(const MediaInfo& info);

ExportSettings readExportSettingsJson(const QJsonObject& object);
QJsonObject writeExportSettingsJson(const ExportSettings& settings);

}  // namespace kd
