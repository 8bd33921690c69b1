#pragma once

// Putting a finished export in place: the temporary file takes the output's name, replacing what is
// there or, for a run that keeps existing files, taking the first free numbered name without ever
// replacing one (renameat2 with RENAME_NOREPLACE, or link and unlink where the file system refuses
// that). A finished file that cannot take its name is never lost: it is kept under a visible name that
// no clean-up touches. Export pass thread; keeps no state of its own.

#include <QString>

namespace kd {

struct ExportResult;
struct ExportRun;

// Renames without replacing: 0, or the errno (EEXIST when `to` exists).
int renameWithoutReplacing(const QString& from, const QString& to);
// The path for n = 1, else "<base> <n>.<ext>" beside it (n = 2, 3, ...).
QString numberedPath(const QString& path, int n);
// "<base> (finished).<ext>" beside the output: where a finished export that could not take its own
// name is kept.
QString finishedKeepPath(const QString& outputPath);

// Moves the finished temporary file of the run into place. True with result.outputPath = the name it
// got; false with result.keptPartialFile and result.message naming where the file was kept.
bool placeFinishedExport(const ExportRun& run, const QString& partialPath, ExportResult& result);

}  // namespace kd
