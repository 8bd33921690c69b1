#include "export/gif_export.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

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

}  // namespace

ExportResult exportGif(ExportRun& run, const ExportProgressCallback& progress) {
  ExportResult result;
  const ExportSettings& settings = run.settings;
  const Project& project = *run.project;
  result.outputPath = settings.outputPath;
  result.encoderName = QStringLiteral("GIF");
  const std::pair<qint64, qint64> range = exportRange(project, settings);
  if (!run.prepareMattes(project, range, result)) return result;
  const qint64 rangeStart = range.first;
  const qint64 count = exportFrameCount(project, settings);
  const QSize size(settings.width, settings.height);
  const FrameRate& exportRate = settings.frameRate;
  const FrameRate& sequenceRate = project.sequence.frameRate;
  auto sequenceFrame = [&](qint64 j) {
    return frameAtMicroseconds(sequenceRate, framesToMicroseconds(exportRate, j)) + rangeStart;
  };

  std::unique_ptr<ExportFrameRenderer> renderer =
      run.hooks && run.hooks->makeRenderer ? run.hooks->makeRenderer() : makeCompositorRenderer();
  RenderOptions options;
  options.showSubtitles = settings.burnSubtitles;
  options.computeMissingMattes = true;

  // One palette for the whole file, from up to 16 frames spread over the range (first and last among them).
  std::vector<QImage> samples;
  const qint64 n = std::min<qint64>(count, 16);
  for (qint64 k = 0; k < n; ++k) {
    if (run.cancelled.load()) {
      result.cancelled = true;
      result.message = tr("Export cancelled. No file was written.");
      return result;
    }
    const qint64 j = n == 1 ? 0 : k * (count - 1) / (n - 1);
    samples.push_back(renderer->render(project, sequenceFrame(j), size, options, nullptr));
  }
  const std::vector<QRgb> palette = buildGifPalette(samples, 256);
  samples.clear();

  removeStalePartialFiles(settings.outputPath);
  QString error;
  const QString partial = createPartialExportFile(settings.outputPath, &error);
  if (partial.isEmpty()) {
    result.message = error;
    return result;
  }
  run.partialPath = partial;
  struct Release {
    QString path;
    ~Release() { releasePartialExportFile(path); }
  } release{partial};

  GifWriter writer;
  const double fps = double(exportRate.num) / double(exportRate.den);
  if (!writer.open(partial, size, palette, &error, fps)) {
    QFile::remove(partial);
    result.message = error;
    return result;
  }
  Log::user(tr("Exporting %1 frames to %2 (GIF)...").arg(count).arg(native(settings.outputPath)));
  QElapsedTimer clock;
  clock.start();
  auto elapsed = [&]() {
    return run.hooks && run.hooks->elapsedSeconds ? run.hooks->elapsedSeconds() : double(clock.nsecsElapsed()) / 1e9;
  };

  for (qint64 j = 0; j < count; ++j) {
    if (run.cancelled.load()) {
      writer.discard();
      result.cancelled = true;
      result.message = tr("Export cancelled. No file was written.");
      return result;
    }
    QStringList problems;
    const QImage picture = renderer->render(project, sequenceFrame(j), size, options, &problems);
    if (!problems.isEmpty()) {
      writer.discard();
      result.message = tr("Export stopped at frame %1: %2").arg(j).arg(problems.first());
      return result;
    }
    if (!writer.addFrame(picture, &error)) {
      writer.discard();
      result.message = error;
      return result;
    }
    if (progress && (j % 5 == 0 || j + 1 == count)) {
      ExportProgress report;
      report.framesDone = j + 1;
      report.framesTotal = count;
      const double seconds = elapsed();
      report.fps = seconds > 0 ? double(report.framesDone) / seconds : 0.0;
      report.secondsLeft = report.fps > 0 ? double(count - report.framesDone) / report.fps : -1.0;
      progress(report);
    }
  }
  renderer.reset();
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
  const QString megabytes = tr("%1 MB").arg(locale.toString(double(QFileInfo(result.outputPath).size()) / 1048576.0, 'f', 1));
  result.message = tr("Exported %1 frames as GIF (%2) in %3 s.").arg(count).arg(megabytes, locale.toString(elapsed(), 'f', 1));
  Log::user(result.message);
  return result;
}

}  // namespace kd
