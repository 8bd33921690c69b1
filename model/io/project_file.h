#pragma once

// A project lives in a folder: "project.json", the "autosave" folder, the "exports" folder and the
// session lock ".kadrelino-session.lock"; other files there are left alone. This is where a project is
// written to a project file atomically and read back into a ProjectLoadResult.
//
// Any thread (the GUI thread for open, save and autosave; a background job when a project is collected
// into another folder). Keeps no state. Failures are returned with translated texts; the caller decides
// how to show them (as plain text: they quote paths).

#include <QString>

#include "model/io/media_paths.h"
#include "model/io/project_load_result.h"
#include "model/project.h"

namespace kd {

// Files larger than this are refused before they are read (a project of 20 tracks with 2,000 clips
// each and keyframes is a few tens of megabytes).
inline constexpr qint64 kMaxProjectFileBytes = 512LL * 1024 * 1024;

// The absolute path when it names an existing folder, else the absolute path of its containing folder
// (so a path to project.json gives its folder). Looks at the disk.
QString projectFolderOf(const QString& path);
// folder + "/project.json", "/autosave", "/exports", "/.kadrelino-session.lock".
QString projectFilePath(const QString& folder);
QString autosaveDir(const QString& folder);
QString exportsDir(const QString& folder);
QString sessionLockPath(const QString& folder);

// Writes the project as a project file at filePath (project.json, an autosave file or the project.json
// of a collected copy), creating missing folders. The whole text is built before the disk is touched
// and replaces the old file only when complete (atomic_file.h). False on failure with the reason in
// *error when error is not null (untouched on success).
[[nodiscard]] bool saveProjectFile(const Project& project, const QString& filePath, QString* error);

// Reads the project file at filePath. Refused (ok false, the empty project): no file, a file that
// cannot be opened or is too large, invalid JSON, JSON that is not an object, a wrong format tag or
// version. Everything else is repaired with notes.
ProjectLoadResult loadProjectFile(const QString& filePath);
// The same from bytes already in memory; filePath only names the file in messages and gives the folder
// for relative media paths (may be empty).
ProjectLoadResult readProjectBytes(const QByteArray& bytes, const QString& filePath);

}  // namespace kd
