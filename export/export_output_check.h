#pragma once

// Which output paths an export must never write: the project's own project file (also through a link
// or another spelling of the path), anything inside its autosave folder, and its media files. The
// project's exports folder is a fine place. Checked by the preflight, by every pass and when a job is
// queued or retried, on canonical paths, because the engine replaces whatever sits at the output path.
//
// Any thread; reads the file system only.

#include <QString>

namespace kd {

struct Project;

// The refusal text when outputPath is one of the project's own files, empty when it may be written.
// projectFolder is the folder holding project.json; empty for a project never saved, whose autosave
// folder is this process's untitled session folder.
QString exportOutputConflict(const Project& project, const QString& projectFolder, const QString& outputPath);

// The path with every link and "." or ".." resolved, also when the file or some of its folders do not
// exist yet (the part that exists is resolved, the rest appended).
QString resolvedPath(const QString& path);

}  // namespace kd
