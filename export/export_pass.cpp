// One export pass (runExportPass) and the one entry around it (runExport): the smart-rendering
// fallback and the file-size loop.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <map>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "export/encoder.h"
#include "export/export_hooks.h"
#include "export/export_paths.h"
#include "export/export_preflight.h"
#include "export/export_producer.h"
#include "export/export_rules.h"
#include "export/export_run.h"
#include "export/export_sound.h"
#include "export/gif_export.h"
#include "export/smart/smart_check.h"
#include "export/smart/smart_plan.h"
#include "captions/subtitle_file.h"
#include "model/ops/subtitle_ops.h"
#include "model/project.h"
#include "model/time_base.h"

namespace kd {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString cancelledText() { return tr("Export cancelled. No file was written."); }

// Lets go of the pass's temporary file on every way out.
struct PartialGuard {
  QString path;
  ~PartialGuard() {
    if (!path.isEmpty()) releasePartialExportFile(path);
  }
};

// POSIX rename(2): replaces an existing file at `to` in one step, so the old file stays whole until
// the new one takes its name.
bool renameOver(const ExportRun& run, const QString& from, const QString& to) {
  if (run.hooks && run.hooks->rename) return run.hooks->rename(from, to);
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace

QString sourceMediaConflict(const Project& project, const QString& outputPath) {
  const QFileInfo output(outputPath);
  const QString outputAbsolute = output.absoluteFilePath();
  const QString outputCanonical = output.canonicalFilePath();
  for (const MediaItem& media : project.media) {
    if (media.path.isEmpty()) continue;
    const QFileInfo info(media.path);
    if (info.absoluteFilePath() == outputAbsolute ||
        (!outputCanonical.isEmpty() && info.canonicalFilePath() == outputCanonical))
      return tr("The output file is one of the project's source media (%1). Kadrelino never overwrites source media.")
          .arg(native(media.path));
  }
  return QString();
}

namespace {

class PassClock {
 public:
  explicit PassClock(const ExportRun& run) : run_(run) { timer_.start(); }
  double seconds() const {
    if (run_.hooks && run_.hooks->elapsedSeconds) return run_.hooks->elapsedSeconds();
    return double(timer_.nsecsElapsed()) / 1e9;
  }

 private:
  const ExportRun& run_;
  QElapsedTimer timer_;
};

}  // namespace

ExportResult runExportPass(ExportRun& run, const ExportProgressCallback& progress) {
  ExportResult result;
  const ExportSettings& settings = run.settings;
  const Project& project = *run.project;
  result.outputPath = settings.outputPath;
  run.partialPath.clear();

  const auto [rangeStart, rangeEnd] = exportRange(project, settings);
  const qint64 count = exportFrameCount(project, settings);
  if (!(rangeStart < rangeEnd && count > 0)) {
    result.message = tr("Export failed because the export range is empty.");
    return result;
  }
  const QString conflict = sourceMediaConflict(project, settings.outputPath);
  if (!conflict.isEmpty()) {
    result.message = conflict;
    return result;
  }
  if (isGifExport(settings)) return exportGif(run, progress);
  // Before the temporary file exists, so a failure leaves nothing behind.
  if (!isAudioOnlyExport(settings) && !run.prepareMattes(project, {rangeStart, rangeEnd}, result)) return result;

  removeStalePartialFiles(settings.outputPath);
  PartialGuard partial;
  QString createError;
  partial.path = createPartialExportFile(settings.outputPath, &createError);
  if (partial.path.isEmpty()) {
    result.message = createError;
    return result;
  }
  run.partialPath = partial.path;
  const bool audioOnly = isAudioOnlyExport(settings);

  EncoderConfig config;
  config.outputPath = partial.path;
  config.container = settings.container;
  config.hasVideo = !audioOnly;
  config.videoCodec = settings.videoCodec;
  config.width = settings.width;
  config.height = settings.height;
  config.frameRate = settings.frameRate;
  config.videoBitrate = qint64(double(exportVideoBitrate(project, settings)) * run.bitrateFactor);
  config.quality = 20;
  config.preferHardware = settings.preferHardware;
  config.transparent = settings.transparent;
  config.hdr = settings.hdr;
  config.hdrPq = settings.hdrPq;
  config.hasAudio = true;
  config.audioCodec = settings.audioCodec;
  config.sampleRate = std::max(8000, project.sequence.sampleRate);
  config.audioBitrate = settings.audioBitrateKbps * 1000;
  if (run.hooks) config.opener = run.hooks->encoderOpener;

  SmartPlan plan;
  if (!audioOnly && run.allowSmartRendering && !settings.hdr) {
    plan = planSmartRender(project, settings);
    if (plan.segments.empty()) {
      Log::dev(nullptr, 0, QStringLiteral("smart rendering: nothing copied (%1)").arg(plan.reason));
    } else {
      const SmartSource& first = *plan.sources.begin()->second;
      SmartEncodeInput smart;
      smart.sourceSps = first.spsList();
      smart.sourcePps = first.ppsList();
      smart.sourceProfileIdc = first.spsInfo().profileIdc;
      for (const SmartSegment& segment : plan.segments)
        smart.decodeDelay = std::max(smart.decodeDelay, segment.group.reorderDelay);
      config.smart = smart;
    }
  }

  std::unique_ptr<Encoder> encoder;
  QString error;
  bool opened = Encoder::open(encoder, config, &error);
  if (!opened && config.smart) {
    Log::dev(nullptr, 0, QStringLiteral("smart rendering: the encoder did not open (%1)").arg(error));
    result.smartRenderingNote = error;
    plan = SmartPlan();
    config.smart.reset();
    Encoder::discard(encoder);
    error.clear();
    opened = Encoder::open(encoder, config, &error);
  }
  if (!opened) {
    Encoder::discard(encoder);
    result.message = error;
    return result;
  }
  const bool smart = !plan.segments.empty();
  std::vector<char> copied(size_t(count), 0);
  std::map<qint64, const SmartSegment*> segmentAt;
  for (const SmartSegment& segment : plan.segments) {
    for (qint64 f = segment.frame; f < segment.frame + segment.length() && f < count; ++f) copied[size_t(f)] = 1;
    segmentAt[segment.frame] = &segment;
  }
  std::vector<EncodedSample> samples;
  result.encoderName = audioOnly ? Encoder::audioEncoderName(encoder) : Encoder::videoEncoderName(encoder);
  Log::user(tr("Exporting %1 frames to %2 (%3)...").arg(count).arg(native(settings.outputPath), result.encoderName));

  auto endCancelled = [&]() {
    Encoder::discard(encoder);
    result.cancelled = true;
    result.message = cancelledText();
    return std::move(result);
  };
  auto endFailed = [&](const QString& text) {
    Encoder::discard(encoder);
    result.message = text;
    return std::move(result);
  };
  // Giving smart rendering up: the file goes, the reason stays in the run, and runExport exports again.
  auto giveUp = [&](const QString& reason) {
    Encoder::discard(encoder);
    QFile::remove(partial.path);
    run.smartRenderingRefusal = reason;
    return ExportResult();
  };
  auto endFailedOrGiveUp = [&](const QString& text) { return smart ? giveUp(text) : endFailed(text); };

  ExportSound sound(run, exportFirstSample(project, rangeStart));
  if (settings.normalizeLoudness) {
    if (!sound.evenOutLoudness(count)) return endCancelled();
    result.loudnessLufs = sound.measuredLufs();
    result.loudnessGainDb = sound.gainDb();
    result.loudnessNote = sound.note();
  }

  PassClock clock(run);
  std::unique_ptr<ExportProducer> producer;
  if (!audioOnly) {
    ExportProducerInput input;
    input.project = run.project;
    input.settings = settings;
    input.frameCount = count;
    input.rangeStart = rangeStart;
    input.size = QSize(settings.width, settings.height);
    input.secondPicture = settings.hdr && rangeHasHdrMedia(project, {rangeStart, rangeEnd});
    const double sequenceAspect = double(project.sequence.width) / std::max(1, project.sequence.height);
    const double exportAspect = double(settings.width) / std::max(1, settings.height);
    input.copied = smart ? &copied : nullptr;
    input.directDecoding = !smart && std::fabs(exportAspect - sequenceAspect) <= sequenceAspect * 0.002 && !settings.transparent &&
                           !settings.hdr && Encoder::takesYuvFrames(encoder) &&
                           !(run.hooks && run.hooks->makeRenderer);
    input.hooks = run.hooks;
    producer = std::make_unique<ExportProducer>(std::move(input));
    producer->start();
  }

  for (qint64 i = 0; i < count; ++i) {
    if (run.cancelled.load()) return endCancelled();
    if (producer && copied[size_t(i)]) {
      const auto found = segmentAt.find(i);
      if (found != segmentAt.end()) {
        const SmartSegment& segment = *found->second;
        SmartSource& source = *plan.sources.at(segment.sourcePath);
        std::vector<QByteArray> packets;
        if (!source.readPackets(segment.group.firstPacket, segment.group.endPacket, &packets, &error)) return giveUp(error);
        for (size_t k = 0; k < packets.size(); ++k) {
          const qint64 position = source.packetDisplayPositions()[size_t(segment.group.firstPacket) + k];
          const qint64 pts = segment.frame + position - segment.group.firstDisplayPosition;
          if (!Encoder::writeCopiedPacket(encoder, packets[k], pts, k == 0, &error)) return giveUp(error);
        }
      }
    } else if (producer) {
      ExportFrame frame = producer->take();
      if (!frame.error.isEmpty()) return endFailed(frame.error);
      if (smart && (i == 0 || copied[size_t(i - 1)])) Encoder::requestKeyFrame(encoder);
      if (smart && shouldSampleEncodedFrame(plan, i, count, roundedFps(settings.frameRate)))
        samples.push_back(EncodedSample{i, imageThumbnail(frame.picture)});
      bool encoded;
      if (frame.sourceFrame) {
        encoded = Encoder::encodeDecodedFrame(encoder, frame.sourceFrame.get(), &error);
        ++result.decodedFrames;
      } else if (settings.hdr) {
        encoded = Encoder::encodeHdrFrame(encoder, frame.picture, frame.secondPicture, &error);
      } else {
        encoded = Encoder::encodeVideoFrame(encoder, frame.picture, &error);
      }
      if (!encoded) return endFailedOrGiveUp(error);
    }
    int spanFrames = 0;
    const std::vector<float>& span = sound.frameSpan(i, &spanFrames);
    if (spanFrames > 0 && !Encoder::encodeAudio(encoder, span.data(), spanFrames, &error)) return endFailedOrGiveUp(error);
    if (progress && (i % 5 == 0 || i + 1 == count)) {
      ExportProgress report;
      report.framesDone = i + 1;
      report.framesTotal = count;
      const double elapsed = clock.seconds();
      report.fps = elapsed > 0 ? double(report.framesDone) / elapsed : 0.0;
      report.secondsLeft = report.fps > 0 ? double(count - report.framesDone) / report.fps : -1.0;
      progress(report);
    }
  }
  if (producer) producer->stop();
  if (run.cancelled.load()) return endCancelled();
  if (!Encoder::finish(encoder, &error)) return endFailedOrGiveUp(error);
  encoder.reset();
  if (smart) {
    Log::dev(nullptr, 0, QStringLiteral("smart rendering: written in %1 ms").arg(qint64(clock.seconds() * 1000)));
    QString reason;
    if (!smartCheck(partial.path, project, settings, plan, samples, count, &run.cancelled, run.hooks, &reason)) {
      QFile::remove(partial.path);
      if (run.cancelled.load()) {
        result.cancelled = true;
        result.message = cancelledText();
        return result;
      }
      return giveUp(reason);
    }
    result.copiedFrames = plan.copiedFrameCount();
    Log::user(tr("Smart rendering: %1 of %2 frames copied unchanged, every picture checked.").arg(result.copiedFrames).arg(count));
  }

  if (!renameOver(run, partial.path, settings.outputPath)) {
    result.keptPartialFile = partial.path;
    result.message = tr("Export finished but the file could not be moved to %1. The finished export is kept as %2, and "
                        "the file that was there is unchanged.")
                         .arg(native(settings.outputPath), native(partial.path));
    return result;
  }
  result.ok = true;
  result.encoderDescription = encoderDescription(settings, result.encoderName);
  const QString sidecar = subtitleSidecarPath(settings);
  if (!sidecar.isEmpty()) {
    const std::vector<SubtitleItem> items = subtitleItemsInRange(project.sequence, rangeStart, rangeEnd);
    QString subtitleError;
    if (items.empty())
      result.message = tr("No subtitles in the export range, so no subtitle file was written. ");
    else if (writeSubtitleFile(sidecar, items, project.sequence.frameRate, &subtitleError))
      result.subtitleFile = sidecar;
    else
      result.message = tr("The video was exported, but the subtitle file could not be written: %1 ").arg(subtitleError);
  }

  const QString seconds = QLocale().toString(clock.seconds(), 'f', 1);
  if (audioOnly)
    result.message += tr("Exported the sound in %1 s using %2.").arg(seconds, result.encoderName);
  else
    result.message += tr("Exported %1 frames in %2 s using %3.").arg(count).arg(seconds, result.encoderName);
  if (result.copiedFrames > 0)
    result.message += QLatin1Char(' ') +
                      tr("%1 of them were copied from your clips unchanged, in their original quality.").arg(result.copiedFrames);
  Log::user(result.message);
  return result;
}

ExportResult runExport(ExportRun& run, const ExportProgressCallback& progress) {
  OutputReservation reservation;
  if (!reservation.reserve(run.settings.outputPath)) {
    ExportResult refused;
    refused.outputPath = run.settings.outputPath;
    refused.message = tr("Another export is already writing %1. Wait for it to finish, or choose another file.")
                          .arg(native(run.settings.outputPath));
    return refused;
  }
  auto pass = [&]() {
    ExportResult result = run.hooks && run.hooks->pass ? run.hooks->pass(run, progress) : runExportPass(run, progress);
    if (!run.partialPath.isEmpty() && result.keptPartialFile.isEmpty()) {
      const QString finalPath = native(run.settings.outputPath);
      result.message.replace(native(run.partialPath), finalPath);
      result.message.replace(run.partialPath, finalPath);
    }
    return result;
  };

  ExportResult result = pass();
  const QString refusal = std::exchange(run.smartRenderingRefusal, QString());
  if (!refusal.isEmpty()) {
    if (run.cancelled.load()) {
      result.cancelled = true;
      result.message = cancelledText();
      return result;
    }
    Log::user(tr("Smart rendering was not used (%1): exporting the usual way.").arg(refusal));
    const bool allowed = run.allowSmartRendering;
    run.allowSmartRendering = false;
    result = pass();
    run.allowSmartRendering = allowed;
    result.smartRenderingNote = refusal;
  }
  if (!usesSizeTarget(run.settings)) return result;

  const qint64 target = targetSizeBytes(run.settings);
  int triesLeft = 3;
  double previousFactor = 0.0;
  qint64 previousSize = 0;
  for (;;) {
    if (!result.ok) return result;
    if (run.cancelled.load()) break;
    const qint64 size = QFileInfo(run.settings.outputPath).size();
    if (size <= target) break;
    double power = 1.0;
    const double factor = run.bitrateFactor;
    if (previousFactor > 0 && previousSize > size) {
      const double e = std::log(double(previousSize) / double(size)) / std::log(previousFactor / factor);
      power = e < 0.25 ? 4.0 : e > 1.0 ? 1.0 : 1.0 / e;
    }
    previousFactor = factor;
    run.bitrateFactor = factor * std::pow(0.97 * double(target) / double(size), power);
    Log::user(tr("The file came out at %1 bytes, over %2: exporting again with less.").arg(size).arg(target));
    const QString note = result.smartRenderingNote;
    result = pass();
    result.smartRenderingNote = note;
    if (--triesLeft == 0) break;
    previousSize = size;
  }
  if (result.ok && QFileInfo(run.settings.outputPath).size() > target)
    result.sizeNote = tr("This video could not be made as small as %1 MB. Choose a lower resolution or export a shorter "
                         "range.")
                          .arg(run.settings.targetSizeMB);
  return result;
}

}  // namespace kd
