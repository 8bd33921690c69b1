#pragma once

// One export from a project snapshot to a finished file: the shared state of a run, its result and its
// progress record, and the one entry every caller uses (runExport).
//
// Threads: runExport runs on the caller's worker thread from start to end and calls the progress
// callback on that thread. Only `cancelled` of an ExportRun is written by other threads (atomic);
// nothing else of the run changes while a pass runs. Failures and cancellations are results, never
// exceptions.

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "model/export_settings.h"

namespace kd {

struct ExportHooks;
struct ExportResult;
struct Project;

// Where an export's file may go. No export replaces the project's own files (export_output_check.h);
// with keepExistingFiles a file found at the output's name when the export ends stays as it is and
// the export takes the first free "<name> <n>.<ext>" (exports an AI asked for, which never replace a
// file), otherwise it is replaced (the user confirmed it in the Export window).
struct ExportPlace {
  QString projectFolder;  // the folder of project.json; empty for a project never saved
  bool keepExistingFiles = false;
};

// The shared state of one export, held through std::shared_ptr by whoever started it.
struct ExportRun {
  ExportRun(std::shared_ptr<const Project> snapshot, ExportSettings exportSettings);

  std::shared_ptr<const Project> project;  // never changed during the export
  ExportSettings settings;
  std::atomic<bool> cancelled{false};  // set by another thread to cancel
  bool allowSmartRendering = true;     // cleared by runExport for a pass after a smart refusal
  QString smartRenderingRefusal;       // reason left by a pass that gave smart rendering up
  double bitrateFactor = 1.0;          // multiplies the video bitrate; changed by the size loop only
  const ExportHooks* hooks = nullptr;  // seams for tests; null = the real parts. Not owned.
  QString partialPath;                 // the running pass's temporary file (set by the pass)
  // Once a pass of a run that keeps files has finished, runExport sets settings.outputPath to the name
  // the file got and clears keepExistingFiles, so the size loop's passes replace only that file.
  ExportPlace place;

  // Makes the cut-out mattes of [range.first, range.second) ready, polling `cancelled`. On failure
  // fills the result's cancelled flag and message and returns false.
  bool prepareMattes(const Project& snapshot, std::pair<qint64, qint64> range, ExportResult& result);
};

// What an export returns. An empty result (flags false, texts empty) is what a pass returns when it
// gave smart rendering up; runExport replaces it.
struct ExportResult {
  bool ok = false;         // the file exists under its final name
  bool cancelled = false;  // the export was cancelled
  QString message;         // user-facing summary or failure text
  QString outputPath;      // the path the file got: the settings' path, or a numbered one beside it
  QString encoderName;     // FFmpeg video encoder (sound encoder for sound-only files; "GIF" for GIF)
  QString encoderDescription;
  QString subtitleFile;  // subtitle side file written, empty when none
  double loudnessLufs = 0.0;
  double loudnessGainDb = 0.0;
  qint64 copiedFrames = 0;   // frames copied unchanged by smart rendering
  qint64 decodedFrames = 0;  // frames handed over as decoded source frames
  QString smartRenderingNote;
  QString sizeNote;
  QString loudnessNote;
  // Where a finished file that could not take its name was kept ("<name> (finished).<ext>", or the
  // temporary file itself when even that failed); empty otherwise.
  QString keptPartialFile;
};

// One progress report of a running export.
struct ExportProgress {
  qint64 framesDone = 0;
  qint64 framesTotal = 0;
  double fps = 0.0;           // frames per second so far
  double secondsLeft = -1.0;  // negative = not known
};

using ExportProgressCallback = std::function<void(const ExportProgress&)>;

// The one entry that starts an export: runs passes until the file is written, cancelled or failed,
// repeating once without smart rendering after a smart refusal and up to three times more to meet a
// file-size target. The callback may be empty; every pass reports from frame 1 again.
ExportResult runExport(ExportRun& run, const ExportProgressCallback& progress);

// One export pass; called only by runExport.
ExportResult runExportPass(ExportRun& run, const ExportProgressCallback& progress);

// The side file's path (complete base name + ".srt" or ".vtt" beside the output) or an empty string
// when the settings write none.
QString subtitleSidecarPath(const ExportSettings& settings);

}  // namespace kd
