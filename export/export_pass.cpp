// One export pass (runExportPass) and the one entry around it (runExport): the smart-rendering
// fallback and the file-size loop.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "captions/subtitle_file.h"
#include "export/encoder.h"
#include "export/export_hooks.h"
#include "export/export_output_check.h"
#include "export/export_paths.h"
#include "export/export_placement.h"
#include "export/export_preflight.h"
#include "export/export_producer.h"
#include "export/export_rules.h"
#include "export/export_run.h"
#include "export/export_sound.h"
#include "export/export_sound_thread.h"
#include "export/gif_export.h"
#include "export/smart/smart_check.h"
#include "export/smart/smart_plan.h"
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

// Seconds since it was made, or the hook's value when a test sets one. run() makes it after
// preparation, so loudness measuring and opening the encoder do not count.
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

// One pass of a video or sound file, step by step. Each step returns false when the pass ends there,
// with the result to return in `result_` (or an empty result when smart rendering was given up).
class ExportPass {
 public:
  // Holds references only: run, progress and the project must outlive the pass, and run.project
  // must not be null.
  ExportPass(ExportRun& run, const ExportProgressCallback& progress)
      : run_(run), progress_(progress), settings_(run.settings), project_(*run.project) {}

  ExportResult run();

 private:
  bool checkRequest();
  bool createPartialFile();
  EncoderConfig encoderRequest() const;
  void planSmartRendering(EncoderConfig& config);
  bool openEncoder(EncoderConfig& config);
  void markCopiedFrames();
  bool prepareSound();
  void startProducer();
  void startSoundThread();
  void startSampleRendering();
  bool writeSound(qint64 i);
  bool writeFrames();
  bool copySegmentAt(qint64 i);
  bool encodeRenderedFrame(qint64 i);
  void reportProgress(qint64 i) const;
  bool finishFile();
  bool putInPlace();
  void writeSubtitleSideFile();
  void appendSummary();

  void discardEncoder();
  bool endCancelled();
  bool endFailed(const QString& text);
  bool giveUp(const QString& reason);
  // With copied stretches in the plan a failure leads to a second, plain export; without them it
  // is the final result.
  bool endFailedOrGiveUp(const QString& text) { return smart() ? giveUp(text) : endFailed(text); }
  // The plan itself is the switch: emptying plan_ turns the rest of the pass into a plain export.
  bool smart() const { return !plan_.segments.empty(); }

  ExportRun& run_;
  const ExportProgressCallback& progress_;
  const ExportSettings& settings_;
  const Project& project_;
  ExportResult result_;
  qint64 rangeStart_ = 0;
  qint64 rangeEnd_ = 0;
  qint64 count_ = 0;
  bool audioOnly_ = false;
  // Declared before encoder_, so it is destroyed later and the temporary file is released once the
  // encoder is gone.
  PartialGuard partial_;
  // segmentAt_ points into its segments, so it must not change after markCopiedFrames.
  SmartPlan plan_;
  std::unique_ptr<SmartSampleRendering> sampleRendering_;  // reads plan_, so it ends before it
  std::unique_ptr<Encoder> encoder_;
  // One flag per frame of the range. The producer gets its address, so it must keep its size while
  // the producer runs.
  std::vector<char> copied_;
  std::map<qint64, const SmartSegment*> segmentAt_;
  std::vector<EncodedSample> samples_;
  std::optional<ExportSound> sound_;
  std::optional<PassClock> clock_;
  std::unique_ptr<ExportProducer> producer_;
  std::unique_ptr<ExportSoundThread> soundThread_;  // uses sound_ and encoder_: declared last, ended first
};

// The sound thread is stopped first: it may be encoding with the encoder's sound side.
void ExportPass::discardEncoder() {
  soundThread_.reset();
  Encoder::discard(encoder_);
}

// Returns false, as endFailed and giveUp do, so that a step can end the pass in one return
// statement. The temporary file is left to partial_.
bool ExportPass::endCancelled() {
  discardEncoder();
  result_.cancelled = true;
  result_.message = cancelledText();
  return false;
}

bool ExportPass::endFailed(const QString& text) {
  discardEncoder();
  result_.message = text;
  return false;
}

// Giving smart rendering up: the file goes, the reason stays in the run, and runExport exports again.
bool ExportPass::giveUp(const QString& reason) {
  discardEncoder();
  QFile::remove(partial_.path);
  run_.smartRenderingRefusal = reason;
  // The result goes back blank; the refusal text in run_ is what tells fallBackWhenRefused to
  // start again.
  result_ = ExportResult();
  return false;
}

// The range, and the project's own files that no export may replace.
bool ExportPass::checkRequest() {
  // Set before the checks so that a refused export also names its file. The run is used for
  // several passes, so the last pass's temporary path is cleared too.
  result_.outputPath = settings_.outputPath;
  run_.partialPath.clear();
  std::tie(rangeStart_, rangeEnd_) = exportRange(project_, settings_);
  count_ = exportFrameCount(project_, settings_);
  if (!(rangeStart_ < rangeEnd_ && count_ > 0)) {
    result_.message = tr("Export failed because the export range is empty.");
    return false;
  }
  const QString conflict = exportOutputConflict(project_, run_.place.projectFolder, settings_.outputPath);
  if (!conflict.isEmpty()) {
    result_.message = conflict;
    Log::user(tr("Export refused: %1").arg(conflict));
    return false;
  }
  audioOnly_ = isAudioOnlyExport(settings_);
  return true;
}

bool ExportPass::createPartialFile() {
  removeStalePartialFiles(settings_.outputPath);
  QString error;
  partial_.path = createPartialExportFile(settings_.outputPath, &error);
  if (partial_.path.isEmpty()) {
    result_.message = error;
    return false;
  }
  // runPass needs this path to swap the temporary name in messages for the real one.
  run_.partialPath = partial_.path;
  return true;
}

// The encoder writes to the temporary file; the user's path is touched only by putInPlace.
EncoderConfig ExportPass::encoderRequest() const {
  EncoderConfig config;
  config.outputPath = partial_.path;
  config.container = settings_.container;
  config.hasVideo = !audioOnly_;
  config.videoCodec = settings_.videoCodec;
  config.width = settings_.width;
  config.height = settings_.height;
  config.frameRate = settings_.frameRate;
  // The factor is how meetSizeTarget lowers the rate between passes: 8,000,000 bits at a factor of
  // 0.75 become 6,000,000.
  config.videoBitrate = qint64(double(exportVideoBitrate(project_, settings_)) * run_.bitrateFactor);
  config.quality = 20;
  config.preferHardware = settings_.preferHardware;
  config.transparent = settings_.transparent;
  config.hdr = settings_.hdr;
  config.hdrPq = settings_.hdrPq;
  config.hasAudio = true;
  config.audioCodec = settings_.audioCodec;
  config.sampleRate = std::max(8000, project_.sequence.sampleRate);
  config.audioBitrate = settings_.audioBitrateKbps * 1000;
  if (run_.hooks) config.opener = run_.hooks->encoderOpener;
  return config;
}

// Fills plan_ and config.smart together, or leaves both empty. Sound-only and HDR exports are left
// out, as is the fallback pass, which runs with allowSmartRendering off.
void ExportPass::planSmartRendering(EncoderConfig& config) {
  if (audioOnly_ || !run_.allowSmartRendering || settings_.hdr) return;
  plan_ = planSmartRender(project_, settings_);
  if (plan_.segments.empty()) {
    Log::dev(nullptr, 0, QStringLiteral("smart rendering: nothing copied (%1)").arg(plan_.reason));
    return;
  }
  // The parameter sets of the first source are the ones the encoder is asked to match. A plan with
  // segments has at least one source.
  const SmartSource& first = *plan_.sources.begin()->second;
  SmartEncodeInput input;
  input.sourceSps = first.spsList();
  input.sourcePps = first.ppsList();
  input.sourceProfileIdc = first.spsInfo().profileIdc;
  // One delay holds for the whole file, because writeCopiedPacket subtracts it from each packet's
  // number. Groups that reorder by 0 and 2 frames therefore give 2; the smaller value would put
  // some decode times after their display times.
  for (const SmartSegment& segment : plan_.segments)
    input.decodeDelay = std::max(input.decodeDelay, segment.group.reorderDelay);
  config.smart = input;
}

// An encoder that refuses the splice request is opened again for a plain export.
bool ExportPass::openEncoder(EncoderConfig& config) {
  QString error;
  bool opened = Encoder::open(encoder_, config, &error);
  if (!opened && config.smart) {
    Log::dev(nullptr, 0, QStringLiteral("smart rendering: the encoder did not open (%1)").arg(error));
    result_.smartRenderingNote = error;
    // Emptied before markCopiedFrames runs, so no frame is marked as copied and the producer
    // renders them all.
    plan_ = SmartPlan();
    config.smart.reset();
    Encoder::discard(encoder_);
    error.clear();
    opened = Encoder::open(encoder_, config, &error);
  }
  if (!opened) return endFailed(error);
  result_.encoderName = audioOnly_ ? Encoder::audioEncoderName(encoder_) : Encoder::videoEncoderName(encoder_);
  Log::user(tr("Exporting %1 frames to %2 (%3)...").arg(count_).arg(native(settings_.outputPath), result_.encoderName));
  return true;
}

// A segment at frame 30 with length 10 marks 30 to 39 and is entered under 30 alone. The flags are
// sized for the whole range even without segments, since writeFrames reads one per frame.
void ExportPass::markCopiedFrames() {
  copied_.assign(size_t(count_), 0);
  for (const SmartSegment& segment : plan_.segments) {
    for (qint64 f = segment.frame; f < segment.frame + segment.length() && f < count_; ++f) copied_[size_t(f)] = 1;
    segmentAt_[segment.frame] = &segment;
  }
}

// Must come before startSoundThread, which takes sound_ by reference. A false return from
// evenOutLoudness is treated as a cancel.
bool ExportPass::prepareSound() {
  sound_.emplace(run_, exportFirstSample(project_, rangeStart_));
  if (!settings_.normalizeLoudness) return true;
  if (!sound_->evenOutLoudness(count_)) return endCancelled();
  result_.loudnessLufs = sound_->measuredLufs();
  result_.loudnessGainDb = sound_->gainDb();
  result_.loudnessNote = sound_->note();
  return true;
}

// A sound-only export has no producer, and writeFrames and startSoundThread tell it by the null
// pointer.
void ExportPass::startProducer() {
  if (audioOnly_) return;
  ExportProducerInput input;
  input.project = run_.project;
  input.settings = settings_;
  input.frameCount = count_;
  input.rangeStart = rangeStart_;
  input.size = QSize(settings_.width, settings_.height);
  input.secondPicture = settings_.hdr && rangeHasHdrMedia(project_, {rangeStart_, rangeEnd_});
  const double sequenceAspect = double(project_.sequence.width) / std::max(1, project_.sequence.height);
  const double exportAspect = double(settings_.width) / std::max(1, settings_.height);
  input.copied = smart() ? &copied_ : nullptr;
  // Decoded frames may skip the renderer only if nothing needs a rendered picture and the shapes
  // agree, since encodeDecodedFrame stretches to the full size. The tolerance is 0.2 percent: a
  // 1920x1080 sequence (1.7778) accepts 1366x768 (1.7786), but not 1280x800 (1.6). A test's own
  // renderer also rules it out, so that it sees the frames.
  input.directDecoding = !smart() && std::fabs(exportAspect - sequenceAspect) <= sequenceAspect * 0.002 &&
                         !settings_.transparent && !settings_.hdr && Encoder::takesYuvFrames(encoder_) &&
                         !(run_.hooks && run_.hooks->makeRenderer);
  input.hooks = run_.hooks;
  producer_ = std::make_unique<ExportProducer>(std::move(input));
  producer_->start();
}

// A copied segment's camera packets, handed over when the export reaches its first frame.
bool ExportPass::copySegmentAt(qint64 i) {
  // Just the first frame of a segment has an entry. The later ones return here with nothing to do,
  // as their packets went out with the first.
  const auto found = segmentAt_.find(i);
  if (found == segmentAt_.end()) return true;
  const SmartSegment& segment = *found->second;
  SmartSource& source = *plan_.sources.at(segment.sourcePath);
  std::vector<QByteArray> packets;
  QString error;
  if (!source.readPackets(segment.group.firstPacket, segment.group.endPacket, &packets, &error)) return giveUp(error);
  for (size_t k = 0; k < packets.size(); ++k) {
    const qint64 position = source.packetDisplayPositions()[size_t(segment.group.firstPacket) + k];
    // Moves the packet from its place in the source to its place in the export: with the segment
    // at frame 100 and the group starting at display position 48, a packet at position 51 gets
    // 103.
    const qint64 pts = segment.frame + position - segment.group.firstDisplayPosition;
    // Only the group's first packet is marked as a key frame.
    if (!Encoder::writeCopiedPacket(encoder_, packets[k], pts, k == 0, &error)) return giveUp(error);
  }
  return true;
}

// The producer's pictures are taken in order, one for each frame that is not copied.
bool ExportPass::encodeRenderedFrame(qint64 i) {
  ExportFrame frame = producer_->take();
  // A rendering error ends the export, with smart rendering too; it does not lead to the plain
  // fallback.
  if (!frame.error.isEmpty()) return endFailed(frame.error);
  // The first encoded picture after a copied stretch may not refer to pictures before it: the
  // decoder has gone through the camera's packets since, which the encoder never saw.
  if (smart() && (i == 0 || copied_[size_t(i - 1)])) Encoder::requestKeyFrame(encoder_);
  // Thumbnails of chosen pictures, kept for smartCheck to hold against the finished file.
  if (smart() && shouldSampleEncodedFrame(plan_, i, count_, roundedFps(settings_.frameRate)))
    samples_.push_back(EncodedSample{i, imageThumbnail(frame.picture)});
  QString error;
  bool encoded;
  if (frame.sourceFrame) {
    encoded = Encoder::encodeDecodedFrame(encoder_, frame.sourceFrame.get(), &error);
    ++result_.decodedFrames;
  } else if (settings_.hdr) {
    encoded = Encoder::encodeHdrFrame(encoder_, frame.picture, frame.secondPicture, &error);
  } else {
    encoded = Encoder::encodeVideoFrame(encoder_, frame.picture, &error);
  }
  return encoded || endFailedOrGiveUp(error);
}

void ExportPass::reportProgress(qint64 i) const {
  // Reports on frames 0, 5, 10 and so on, and on the last one, so the display always reaches the
  // total.
  if (!progress_ || !(i % 5 == 0 || i + 1 == count_)) return;
  ExportProgress report;
  report.framesDone = i + 1;
  report.framesTotal = count_;
  const double elapsed = clock_->seconds();
  report.fps = elapsed > 0 ? double(report.framesDone) / elapsed : 0.0;
  // At i = 95 of 240 frames after 4 seconds, 96 frames are done at 24 per second, and the
  // remaining 144 take 6 seconds. With no time elapsed, -1 stands for unknown.
  report.secondsLeft = report.fps > 0 ? double(count_ - report.framesDone) / report.fps : -1.0;
  progress_(report);
}

// With pictures to write, the sound is mixed and encoded beside them: the mix and the sound encoder
// would otherwise hold up the pass while the copied stretches go by at the speed of the disk.
void ExportPass::startSoundThread() {
  if (!producer_ || (run_.hooks && run_.hooks->soundOnPassThread)) return;
  // Twenty seconds counted in frames, 600 at 30 per second. The lower bound of 1 covers a rate
  // that rounds to 0.
  const qint64 ahead = 20 * std::max<qint64>(1, roundedFps(settings_.frameRate));
  soundThread_ = std::make_unique<ExportSoundThread>(*sound_, encoder_, count_, ahead, run_.cancelled);
}

// The check's rendered samples need the timeline only: made while the file is written, they take the
// processor time the copied stretches leave.
void ExportPass::startSampleRendering() {
  if (smart()) sampleRendering_ = std::make_unique<SmartSampleRendering>(project_, settings_, plan_, run_.hooks);
}

// The sound of frame i, after its pictures.
bool ExportPass::writeSound(qint64 i) {
  QString error;
  if (soundThread_) {
    AudioPackets packets;
    // take fails both on a cancel and on an error; the run's flag tells them apart, so a cancel is
    // not reported as a failure.
    if (!soundThread_->take(&packets, &error)) return run_.cancelled.load() ? endCancelled() : endFailedOrGiveUp(error);
    // The thread mixes and encodes, but the file is written here, on the same thread as the
    // pictures.
    return Encoder::writeAudioPackets(encoder_, packets, &error) || endFailedOrGiveUp(error);
  }
  int spanFrames = 0;
  const std::vector<float>& span = sound_->frameSpan(i, &spanFrames);
  // A frame may bring no samples, which counts as success.
  return spanFrames <= 0 || Encoder::encodeAudio(encoder_, span.data(), spanFrames, &error) || endFailedOrGiveUp(error);
}

// Pictures and sound advance together, frame by frame, so the muxer gets both at about the same
// time. Cancelling is noticed once per frame; a copied segment is written whole at its first
// frame.
bool ExportPass::writeFrames() {
  for (qint64 i = 0; i < count_; ++i) {
    if (run_.cancelled.load()) return endCancelled();
    if (producer_ && copied_[size_t(i)]) {
      if (!copySegmentAt(i)) return false;
    } else if (producer_) {
      if (!encodeRenderedFrame(i)) return false;
    }
    if (!writeSound(i)) return false;
    reportProgress(i);
  }
  if (producer_) producer_->stop();
  return true;
}

// The end of the file, then with copied stretches the check that proves it.
bool ExportPass::finishFile() {
  if (run_.cancelled.load()) return endCancelled();
  QString error;
  if (soundThread_) {
    AudioPackets rest, flushed;
    if (!soundThread_->takeEnd(&rest, &flushed, &error))
      return run_.cancelled.load() ? endCancelled() : endFailedOrGiveUp(error);
    // The thread must have ended before Encoder::finish, as it uses the same encoder's sound side.
    soundThread_.reset();
    // The remaining packets are written first; the flushed ones go to finish, which ends the file.
    if (!Encoder::writeAudioPackets(encoder_, rest, &error) || !Encoder::finish(encoder_, &error, &flushed))
      return endFailedOrGiveUp(error);
  } else if (!Encoder::finish(encoder_, &error)) {
    return endFailedOrGiveUp(error);
  }
  // The encoder is let go before smartCheck reads the file.
  encoder_.reset();
  if (!smart()) return true;
  Log::dev(nullptr, 0, QStringLiteral("smart rendering: written in %1 ms").arg(qint64(clock_->seconds() * 1000)));
  QString reason;
  const bool checked = smartCheck(partial_.path, project_, settings_, plan_, samples_, count_, &run_.cancelled,
                                  run_.hooks, &reason, sampleRendering_.get());
  sampleRendering_.reset();
  // The check also fails when the user cancels. Then the export ends as cancelled; otherwise the
  // file is dropped and the plain export follows.
  if (!checked) {
    QFile::remove(partial_.path);
    if (!run_.cancelled.load()) return giveUp(reason);
    result_.cancelled = true;
    result_.message = cancelledText();
    return false;
  }
  // Set after the check has passed, so the summary does not mention copied frames that were thrown
  // away.
  result_.copiedFrames = plan_.copiedFrameCount();
  Log::user(tr("Smart rendering: %1 of %2 frames copied unchanged, every picture checked.").arg(result_.copiedFrames).arg(count_));
  return true;
}

bool ExportPass::putInPlace() {
  // On success result_.outputPath holds the final name, which the subtitle file then follows; on
  // failure the message says why.
  if (!placeFinishedExport(run_, partial_.path, result_)) {
    Log::user(result_.message);
    return false;
  }
  result_.ok = true;
  result_.encoderDescription = encoderDescription(settings_, result_.encoderName);
  return true;
}

// Beside the file as it was named in the end.
void ExportPass::writeSubtitleSideFile() {
  // The subtitle path is derived from the settings, so a copy carries the final name and the run's
  // own settings stay as they are.
  ExportSettings named = settings_;
  named.outputPath = result_.outputPath;
  const QString sidecar = subtitleSidecarPath(named);
  if (sidecar.isEmpty()) return;
  const std::vector<SubtitleItem> items = subtitleItemsInRange(project_.sequence, rangeStart_, rangeEnd_);
  QString subtitleError;
  // The video is in place by now, so neither case changes result_.ok. The texts end in a space
  // because appendSummary adds its sentence behind them.
  if (items.empty())
    result_.message = tr("No subtitles in the export range, so no subtitle file was written. ");
  else if (writeSubtitleFile(sidecar, items, project_.sequence.frameRate, &subtitleError))
    result_.subtitleFile = sidecar;
  else
    result_.message = tr("The video was exported, but the subtitle file could not be written: %1 ").arg(subtitleError);
}

void ExportPass::appendSummary() {
  const QString seconds = QLocale().toString(clock_->seconds(), 'f', 1);
  if (audioOnly_)
    result_.message += tr("Exported the sound in %1 s using %2.").arg(seconds, result_.encoderName);
  else
    result_.message += tr("Exported %1 frames in %2 s using %3.").arg(count_).arg(seconds, result_.encoderName);
  if (result_.copiedFrames > 0)
    result_.message += QLatin1Char(' ') + tr("%1 of them were copied from your clips unchanged, in their original quality.")
                                              .arg(result_.copiedFrames);
  Log::user(result_.message);
}

// The order of the steps matters: the encoder must be open before startProducer asks what it
// takes, the producer must exist before startSoundThread looks for it, and clock_ must be set
// before writeFrames reports progress. Each failing step has already filled result_.
ExportResult ExportPass::run() {
  if (!checkRequest()) return std::move(result_);
  // GIF export has a path of its own and uses none of the steps below.
  if (isGifExport(settings_)) return exportGif(run_, progress_);
  // Before the temporary file exists, so a failure leaves nothing behind.
  if (!audioOnly_ && !run_.prepareMattes(project_, {rangeStart_, rangeEnd_}, result_)) return std::move(result_);
  if (!createPartialFile()) return std::move(result_);
  EncoderConfig config = encoderRequest();
  planSmartRendering(config);
  if (!openEncoder(config)) return std::move(result_);
  markCopiedFrames();
  if (!prepareSound()) return std::move(result_);
  // Started again in each pass, so the summary gives the time of the last pass alone.
  clock_.emplace(run_);
  startProducer();
  startSoundThread();
  startSampleRendering();
  if (!writeFrames() || !finishFile() || !putInPlace()) return std::move(result_);
  writeSubtitleSideFile();
  appendSummary();
  return std::move(result_);
}

// A pass through the hooks when a test set one, with the temporary file's name in its message
// replaced by the name the user knows.
ExportResult runPass(ExportRun& run, const ExportProgressCallback& progress) {
  ExportResult result = run.hooks && run.hooks->pass ? run.hooks->pass(run, progress) : runExportPass(run, progress);
  // When the temporary file was kept for the user, the message has to go on naming it.
  if (!run.partialPath.isEmpty() && result.keptPartialFile.isEmpty()) {
    const QString finalPath = native(result.outputPath.isEmpty() ? run.settings.outputPath : result.outputPath);
    // The path may appear in either spelling, with native separators or with Qt's slashes, so both
    // are replaced.
    result.message.replace(native(run.partialPath), finalPath);
    result.message.replace(run.partialPath, finalPath);
  }
  // Passes after the first replace only the file this run wrote itself.
  if (result.ok && run.place.keepExistingFiles && !result.outputPath.isEmpty()) {
    run.settings.outputPath = result.outputPath;
    run.place.keepExistingFiles = false;
  }
  return result;
}

// Exports again without smart rendering when a pass gave it up after writing had begun.
ExportResult fallBackWhenRefused(ExportRun& run, const ExportProgressCallback& progress, ExportResult result) {
  // Taken and cleared in one step, so an old refusal cannot start another fallback. An empty one
  // means the pass's result stands.
  const QString refusal = std::exchange(run.smartRenderingRefusal, QString());
  if (refusal.isEmpty()) return result;
  // A cancel between the two passes must not start the second; the blank result from giveUp is
  // given its text here.
  if (run.cancelled.load()) {
    result.cancelled = true;
    result.message = cancelledText();
    return result;
  }
  Log::user(tr("Smart rendering was not used (%1): exporting the usual way.").arg(refusal));
  const bool allowed = run.allowSmartRendering;
  run.allowSmartRendering = false;
  result = runPass(run, progress);
  // The switch was off for that one pass only.
  run.allowSmartRendering = allowed;
  result.smartRenderingNote = refusal;
  return result;
}

// Up to three more passes with a bitrate corrected by how strongly the size followed the last change.
ExportResult meetSizeTarget(ExportRun& run, const ExportProgressCallback& progress, ExportResult result) {
  const qint64 target = targetSizeBytes(run.settings);
  int triesLeft = 3;
  // Zero means there is no earlier pass to compare with, so the first correction assumes that size
  // follows bitrate one to one.
  double previousFactor = 0.0;
  qint64 previousSize = 0;
  for (;;) {
    // A failed or cancelled pass is returned as it is, without a size note.
    if (!result.ok) return result;
    // The last pass did succeed, so a cancel here keeps its file instead of turning it into a
    // cancelled export.
    if (run.cancelled.load()) break;
    const qint64 size = QFileInfo(run.settings.outputPath).size();
    if (size <= target) break;
    double power = 1.0;
    const double factor = run.bitrateFactor;
    if (previousFactor > 0 && previousSize > size) {
      // How strongly size followed the factor. With a target of 50 MB, a first file of 100 MB
      // gives the factor 0.485; if the second is 70 MB, e is ln(100/70) / ln(1/0.485), about 0.49.
      // The condition above keeps the logarithm of the sizes positive.
      const double e = std::log(double(previousSize) / double(size)) / std::log(previousFactor / factor);
      // The correction is raised to 1/e, here about 2.03, and held between 1 and 4 so that one odd
      // result cannot drive the bitrate to almost nothing.
      power = e < 0.25 ? 4.0 : e > 1.0 ? 1.0 : 1.0 / e;
    }
    previousFactor = factor;
    // Aims 3 percent below the target. In the example 0.97 * 50 / 70 is 0.693, raised to 2.03
    // about 0.475, so the factor falls from 0.485 to about 0.23.
    run.bitrateFactor = factor * std::pow(0.97 * double(target) / double(size), power);
    Log::user(tr("The file came out at %1 bytes, over %2: exporting again with less.").arg(size).arg(target));
    // A new pass brings a new result, so the reason smart rendering was not used is carried over.
    const QString note = result.smartRenderingNote;
    result = runPass(run, progress);
    result.smartRenderingNote = note;
    if (--triesLeft == 0) break;
    previousSize = size;
  }
  // Measured again, because the loop can end right after a pass whose size it has not looked at.
  if (result.ok && QFileInfo(run.settings.outputPath).size() > target)
    result.sizeNote = tr("This video could not be made as small as %1 MB. Choose a lower resolution or export a shorter "
                         "range.")
                          .arg(run.settings.targetSizeMB);
  return result;
}

}  // namespace

// The pass object lives for this one call; its destructor ends the threads, the encoder and the
// temporary file.
ExportResult runExportPass(ExportRun& run, const ExportProgressCallback& progress) {
  return ExportPass(run, progress).run();
}

ExportResult runExport(ExportRun& run, const ExportProgressCallback& progress) {
  // Held until runExport returns, so the path stays reserved through the fallback and the size
  // passes. A second export to the same path is refused at once instead of waiting.
  OutputReservation reservation;
  if (!reservation.reserve(run.settings.outputPath)) {
    ExportResult refused;
    refused.outputPath = run.settings.outputPath;
    refused.message = tr("Another export is already writing %1. Wait for it to finish, or choose another file.")
                          .arg(native(run.settings.outputPath));
    Log::user(tr("Export refused: %1").arg(refused.message));
    return refused;
  }
  // The fallback is settled first, so the size loop starts from a finished file or from a final
  // failure.
  ExportResult result = fallBackWhenRefused(run, progress, runPass(run, progress));
  if (!usesSizeTarget(run.settings)) return result;
  return meetSizeTarget(run, progress, std::move(result));
}

}  // namespace kd
