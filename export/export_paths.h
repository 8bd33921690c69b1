#pragma once

// Where an export writes before its file is complete, and which output paths are being written. Each
// pass writes ".<name>.<unique>.kadrelino-partial" beside the target, created exclusively and locked
// (flock) while the pass holds it, so two exports never share a temporary file and no clean-up, of this
// process or another, removes one being written; output paths being written are reserved for the
// process, so a second export to the same file is refused instead of racing the first. Any thread; the
// registry has its own lock.

#include <QString>

namespace kd {

// The temporary file's path for the output and a unique part: ".%1.%2.kadrelino-partial" beside it.
QString partialExportPath(const QString& outputPath, const QString& unique);
// Whether a file name has the temporary files' pattern (".<name>.kadrelino-partial").
bool isPartialExportName(const QString& fileName);
// Creates a new temporary file for the output exclusively and holds it for this process; empty with
// *error set when the folder cannot be written.
QString createPartialExportFile(const QString& outputPath, QString* error);
// Lets go of a temporary file (after it was renamed or removed).
void releasePartialExportFile(const QString& partialPath);
// Marks a finished temporary file the user was told about as kept: no clean-up of this process
// removes it.
void keepPartialExportFile(const QString& partialPath);
// Removes temporary files of the output left by crashed exports: those nobody holds and that were not
// kept; symbolic links are left alone.
void removeStalePartialFiles(const QString& outputPath);
// The same for every temporary file directly in the folder (a project's exports folder when it
// opens); other files stay. Returns how many were removed.
int removeStalePartialFilesIn(const QString& folder);

// Holds the output path for one export for as long as it lives.
class OutputReservation {
 public:
  OutputReservation() = default;
  ~OutputReservation();
  OutputReservation(const OutputReservation&) = delete;
  OutputReservation& operator=(const OutputReservation&) = delete;
  // False when another export of this process already writes that path.
  bool reserve(const QString& outputPath);

 private:
  QString key_;
};

}  // namespace kd
