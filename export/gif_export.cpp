/*
 * Exports the chosen range as an animated GIF in two passes over the sequence. The first renders a
 * few sample frames to build one palette, the second renders every frame and hands it to a
 * GifWriter. The data goes to a partial file that is moved to the target path at the very end, so
 * a cancel or an error on the way discards that file. GifFrames carries what both passes share,
 * and the reason for a failure ends up in the ExportResult.
 */
#include "export/gif_export.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/export_hooks.h"
#include "export/export_paths.h"
#include "export/export_placement.h"
#include "export/export_rules.h"
#include "export/gif_writer.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// What every frame of the file is rendered with: the renderer, its options and the frame mapping.
struct GifFrames {
  // Held by reference, so the project must outlive this struct.
  const Project& project;
  QSize size;
  qint64 rangeStart = 0;
  qint64 count = 0;
  FrameRate exportRate;
  FrameRate sequenceRate;
  RenderOptions options;
  std::unique_ptr<ExportFrameRenderer> renderer;

  // Goes through time: export frame 3 at 15 fps lies at 0.2 s, which is frame 6 of a 30 fps
  // sequence, counted from rangeStart. Each frame is converted from the start of the range, so
  // rounding does not add up.
  qint64 sequenceFrame(qint64 j) const {
    return frameAtMicroseconds(sequenceRate, framesToMicroseconds(exportRate, j)) + rangeStart;
  }
};

void cancelledResult(ExportResult& result) {
  result.cancelled = true;
  result.message = tr("Export cancelled. No file was written.");
}

// One palette for the whole file, from up to 16 frames spread over the range (first and last among
// them); false when the export was cancelled meanwhile.
bool paletteOf(GifFrames& frames, const ExportRun& run, std::vector<QRgb>* palette) {
  std::vector<QImage> samples;
  const qint64 n = std::min<qint64>(frames.count, 16);
  for (qint64 k = 0; k < n; ++k) {
    if (run.cancelled.load()) return false;
    // For 100 frames and 16 samples, k = 1 gives frame 6 and k = 15 gives frame 99. A single
    // sample is handled apart because n - 1 would divide by zero.
    const qint64 j = n == 1 ? 0 : k * (frames.count - 1) / (n - 1);
    // Render problems are not collected here; the same frame is rendered again in writeFrames,
    // where a problem stops the export.
    samples.push_back(frames.renderer->render(frames.project, frames.sequenceFrame(j), frames.size, frames.options, nullptr));
  }
  *palette = buildGifPalette(samples, 256);
  return true;
}

// Renders and writes every frame, reporting progress every fifth; false (the writer discarded, the
// reason in the result) on a cancel, a render problem or a write error.
bool writeFrames(GifFrames& frames, ExportRun& run, GifWriter& writer, const ExportProgressCallback& progress,
                 const std::function<double()>& elapsed, ExportResult& result) {
  QString error;
  for (qint64 j = 0; j < frames.count; ++j) {
    // Checked before each render, so a cancel waits for one frame at most.
    if (run.cancelled.load()) {
      writer.discard();
      cancelledResult(result);
      return false;
    }
    QStringList problems;
    const QImage picture = frames.renderer->render(frames.project, frames.sequenceFrame(j), frames.size, frames.options,
                                                   &problems);
    // One problem is enough to stop, so no file with a faulty picture is placed. The number shown
    // is the export frame, counted from 0.
    if (!problems.isEmpty()) {
      writer.discard();
      result.message = tr("Export stopped at frame %1: %2").arg(j).arg(problems.first());
      return false;
    }
    if (!writer.addFrame(picture, &error)) {
      writer.discard();
      result.message = error;
      return false;
    }
    // The first and the last frame report as well, so the display starts at once and ends at the
    // full count.
    if (progress && (j % 5 == 0 || j + 1 == frames.count)) {
      ExportProgress report;
      report.framesDone = j + 1;
      report.framesTotal = frames.count;
      const double seconds = elapsed();
      report.fps = seconds > 0 ? double(report.framesDone) / seconds : 0.0;
      // The average speed so far is projected onto the rest: 30 of 90 frames in 10 s is 3 fps and
      // leaves 20 s. With no speed yet the value is -1.
      report.secondsLeft = report.fps > 0 ? double(frames.count - report.framesDone) / report.fps : -1.0;
      progress(report);
    }
  }
  return true;
}

}  // namespace

ExportResult exportGif(ExportRun& run, const ExportProgressCallback& progress) {
  ExportResult result;
  const ExportSettings& settings = run.settings;
  const Project& project = *run.project;
  result.outputPath = settings.outputPath;
  result.encoderName = QStringLiteral("GIF");
  const std::pair<qint64, qint64> range = exportRange(project, settings);
  if (!run.prepareMattes(project, range, result)) return result;
  // Filled by position, so this list must follow the member order of GifFrames. The hook can
  // supply another renderer.
  GifFrames frames{project, QSize(settings.width, settings.height), range.first, exportFrameCount(project, settings),
                   settings.frameRate, project.sequence.frameRate, RenderOptions(),
                   run.hooks && run.hooks->makeRenderer ? run.hooks->makeRenderer() : makeCompositorRenderer()};
  frames.options.showSubtitles = settings.burnSubtitles;
  frames.options.computeMissingMattes = true;
  const qint64 count = frames.count;

  std::vector<QRgb> palette;
  // Runs before the partial file exists, so a cancel here has nothing to remove.
  if (!paletteOf(frames, run, &palette)) {
    cancelledResult(result);
    return result;
  }

  removeStalePartialFiles(settings.outputPath);
  QString error;
  const QString partial = createPartialExportFile(settings.outputPath, &error);
  if (partial.isEmpty()) {
    result.message = error;
    return result;
  }
  run.partialPath = partial;
  // Gives the partial path back on every return below. It is declared before the writer and thus
  // destroyed after it, so an unfinished file is discarded first.
  struct Release {
    QString path;
    ~Release() { releasePartialExportFile(path); }
  } release{partial};

  GifWriter writer;
  const double fps = double(frames.exportRate.num) / double(frames.exportRate.den);
  // The writer can refuse the size or palette before it has taken the path, so the file created
  // above is removed here.
  if (!writer.open(partial, frames.size, palette, &error, fps)) {
    QFile::remove(partial);
    result.message = error;
    return result;
  }
  Log::user(tr("Exporting %1 frames to %2 (GIF)...").arg(count).arg(native(settings.outputPath)));
  QElapsedTimer clock;
  clock.start();
  const std::function<double()> elapsed = [&]() {
    return run.hooks && run.hooks->elapsedSeconds ? run.hooks->elapsedSeconds() : double(clock.nsecsElapsed()) / 1e9;
  };
  if (!writeFrames(frames, run, writer, progress, elapsed, result)) return result;
  // Rendering is done, so the renderer is let go before the file is finished and moved.
  frames.renderer.reset();
  // The last frame is still waiting in the writer until now, so this call can fail like any other
  // write.
  if (!writer.close(&error)) {
    writer.discard();
    result.message = error;
    return result;
  }
  if (!placeFinishedExport(run, partial, result)) {
    Log::user(result.message);
    return result;
  }
  result.ok = true;
  const QLocale locale;
  // Measured on the placed file, in units of 1048576 bytes.
  const QString megabytes = tr("%1 MB").arg(locale.toString(double(QFileInfo(result.outputPath).size()) / 1048576.0, 'f', 1));
  result.message = tr("Exported %1 frames as GIF (%2) in %3 s.").arg(count).arg(megabytes, locale.toString(elapsed(), 'f', 1));
  Log::user(result.message);
  return result;
}

}  // namespace kd
