/*
 * Examines a project and its export settings before a run and collects what it finds as issues,
 * kind 0 for errors and kind 1 for warnings. checkExportSettings fills one Preflight and calls its
 * checks in turn; each appends to the shared list, and an error in one does not stop the next.
 * checkRange has to run first because it sets the frame range, and checkClipsAndMedia must precede
 * checkFonts because it gathers the clips read there. The gathered pointers lead into the project,
 * which must stay unchanged meanwhile.
 */
#include "export/export_preflight.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <limits>

#include "app/core/translation.h"
#include "export/export_output_check.h"
#include "export/export_rules.h"
#include "export/ffmpeg_info.h"
#include "model/project.h"
#include "model/time_base.h"
#include "render/titles/element_catalogue.h"
#include "render/titles/title_rendering.h"

namespace kd {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Both spans include their start and exclude their end. A clip at 10 lasting 5 frames covers 10 to
// 14, so it overlaps neither a range starting at 15 nor one ending at 10.
bool overlaps(const Clip& clip, qint64 from, qint64 to) { return clip.start < to && clip.start + clip.duration > from; }

void addUnique(QStringList& list, const QString& value) {
  if (!list.contains(value)) list << value;
}

}  // namespace

// A list with warnings alone, or an empty one, gives false.
bool hasExportErrors(const QList<ExportIssue>& issues) {
  return std::any_of(issues.begin(), issues.end(), [](const ExportIssue& issue) { return issue.kind == 0; });
}

// Appends to out without clearing it, video tracks before audio tracks. Hidden and muted tracks
// are walked as well; only disabled clips and those outside the range are passed over. The
// pointers stay valid as long as the track vectors are not changed.
void collectExportClips(const Sequence& sequence, qint64 from, qint64 to, std::vector<const Clip*>& out) {
  auto walk = [&](const std::vector<Track>& tracks) {
    for (const Track& track : tracks) {
      for (const Clip& clip : track.clips) {
        if (!clip.enabled || !overlaps(clip, from, to)) continue;
        if (clip.kind == ClipKind::Compound) {
          // A compound is replaced by its contents and never listed itself. The nested sequence
          // has its own frame count, so it is walked from 0 without an upper limit, however little
          // of the compound lies in the range. Inner compounds are looked up in that nested
          // sequence, and the recursion ends only if no compound contains itself.
          if (const Sequence* nested = sequence.findCompound(clip.compound))
            collectExportClips(*nested, 0, std::numeric_limits<qint64>::max(), out);
          continue;
        }
        out.push_back(&clip);
      }
    }
  };
  walk(sequence.videoTracks);
  walk(sequence.audioTracks);
}

bool rangeHasHdrMedia(const Project& project, std::pair<qint64, qint64> range) {
  // The search range grows on both sides by the longest transition on any video track, to take in
  // clips just outside that a transition may reach. With a longest transition of 20 frames, 100 to
  // 200 becomes 80 to 220.
  qint64 widen = 0;
  for (const Track& track : project.sequence.videoTracks)
    for (const Transition& transition : track.transitions) widen = std::max(widen, transition.duration);
  std::vector<const Clip*> clips;
  collectExportClips(project.sequence, range.first - widen, range.second + widen, clips);
  for (const Clip* clip : clips) {
    if (clip->kind != ClipKind::Media) continue;
    const MediaItem* media = project.findMedia(clip->mediaId);
    // Media counts when it is flagged as HDR or when its pixel format name contains "10", as in
    // yuv420p10le.
    if (media && (media->info.hdr || media->info.pixelFormat.contains(QLatin1String("10")))) return true;
  }
  return false;
}

namespace {

// One preflight run: the checks in their fixed order, each adding its errors and warnings.
struct Preflight {
  // The first four members are references given by the caller, so the object must not outlive
  // them. The members after them are initialised from project and settings in declaration order,
  // so they have to stay below, with sequence before rate and clipCount.
  const Project& project;
  const ExportSettings& settings;
  const FfmpegInfo& ffmpeg;
  const QString& projectFolder;
  const Sequence& sequence = project.sequence;
  const FrameRate& rate = sequence.frameRate;
  const bool audioOnly = isAudioOnlyExport(settings);
  const int clipCount = sequence.clipCount();
  // The export range in sequence frames, end excluded; both are 0 until checkRange has run.
  qint64 start = 0;
  qint64 end = 0;
  // Enabled clips in the range with compounds opened up; empty until checkClipsAndMedia has run.
  std::vector<const Clip*> clips;
  QList<ExportIssue> issues;

  void error(const QString& text) { issues.append(ExportIssue{0, text}); }
  void warning(const QString& text) { issues.append(ExportIssue{1, text}); }
  bool audibleSoundInRange() const;

  void checkRange();
  void checkClipsAndMedia();
  void checkGapsAndShortClips();
  void checkFonts();
  void checkPictureAndEncoders();
  void checkFormats();
  void checkGifAndSize();
  void checkOutputFile();
  void checkOutputNeighbours(const QFileInfo& output, const QString& folder);
};

// An enabled clip on an unmuted audio track counts as sound by its position alone. Neither its
// media nor the inside of a compound is looked at.
bool Preflight::audibleSoundInRange() const {
  for (const Track& track : sequence.audioTracks) {
    if (track.muted) continue;
    for (const Clip& clip : track.clips)
      if (clip.enabled && overlaps(clip, start, end)) return true;
  }
  return false;
}

// 1-3: the timeline and the range.
void Preflight::checkRange() {
  if (clipCount == 0) error(tr("The timeline is empty. Add clips to the timeline before exporting."));
  end = sequence.duration();
  bool checkEmpty = true;
  if (settings.useInOutRange) {
    // A negative In point means none is set and becomes 0; a negative Out point leaves the end at
    // the sequence's duration. In -1 with Out 50 gives 0 to 50.
    start = std::max<qint64>(sequence.inPoint, 0);
    if (sequence.outPoint >= 0) {
      end = sequence.outPoint;
      if (sequence.inPoint >= 0 && sequence.inPoint >= sequence.outPoint) {
        error(tr("The Out point is before the In point. Set a valid In/Out range or export the entire sequence."));
        // An In point of 80 with an Out point of 50 would also fail the empty-range test below, so
        // that test is switched off to give one message for one mistake.
        checkEmpty = false;
      }
    }
  }
  // Still catches an In point at or past the end with no Out point, such as In 300 in a sequence
  // of 200 frames. An empty timeline already has its own error.
  if (checkEmpty && start >= end && clipCount > 0) error(tr("The export range is empty."));
}

// 4-6: clips, their media and stickers.
void Preflight::checkClipsAndMedia() {
  collectExportClips(sequence, start, end, clips);
  QStringList missing;
  for (const Clip* clip : clips) {
    if (clip->kind != ClipKind::Media) continue;
    const MediaItem* media = project.findMedia(clip->mediaId);
    if (!media) {
      // Reported for each clip, since there is no media path to group by; missing files are
      // gathered in a list and reported once per path.
      error(tr("Clip \"%1\" references media that is not in the project.").arg(clip->name));
      continue;
    }
    // The disk is asked as well as the flag, so a file that vanished after the flag was last set
    // is still found.
    if (media->missing || !QFileInfo(media->path).isFile()) addUnique(missing, media->path);
  }
  for (const QString& path : missing) error(tr("Project media is missing: %1").arg(native(path)));

  QStringList stickers;
  for (const Clip* clip : clips)
    if (clip->kind == ClipKind::Element && !findElement(clip->element.id)) addUnique(stickers, clip->name);
  for (const QString& name : stickers)
    warning(tr("Sticker \"%1\" is not available in this version of Kadrelino and is left out.").arg(name));
}

// 7: gaps and very short clips.
void Preflight::checkGapsAndShortClips() {
  // A sound-only export has no picture to be black, and an empty range has been reported already.
  if (audioOnly || start >= end) return;
  std::vector<std::pair<qint64, qint64>> intervals;
  QStringList shortClips;
  for (const Track& track : sequence.videoTracks) {
    if (track.hidden) continue;
    for (const Clip& clip : track.clips) {
      // An adjustment clip does not count as picture, so a stretch that holds nothing else is
      // still a gap.
      if (!clip.enabled || clip.kind == ClipKind::Adjustment || !overlaps(clip, start, end)) continue;
      // Trimmed to the range, so clips reaching beyond it do not move the sweep below past its
      // end.
      intervals.emplace_back(std::max(clip.start, start), std::min(clip.end(), end));
      if (clip.kind == ClipKind::Media && clip.duration <= 2)
        shortClips << trN("\"%1\" at %2 is only %3 frame long. If it is left over from a cut, delete it.",
                          "\"%1\" at %2 is only %3 frames long. If it is left over from a cut, delete it.", clip.duration)
                          .arg(clip.name, formatTimecode(clip.start, rate))
                          .arg(clip.duration);
    }
  }
  // The sweep below relies on ascending starts: it can only tell a gap when no later interval
  // begins earlier.
  std::sort(intervals.begin(), intervals.end());
  QStringList gaps;
  qint64 covered = start;
  auto gap = [&](qint64 from, qint64 to) {
    gaps << tr("No clip is on the timeline from %1 to %2: the video is black there.")
                .arg(formatTimecode(from, rate), formatTimecode(to, rate));
  };
  // covered is the frame up to which some clip has been seen. For a range of 0 to 100 with clips
  // at 0-30, 20-50 and 70-100 it moves to 30, then 50, reports 50 to 70 and ends at 100. The
  // maximum keeps a short clip inside a longer one from pulling it back.
  for (const auto& [from, to] : intervals) {
    if (covered < from) gap(covered, from);
    covered = std::max(covered, to);
  }
  if (covered < end) gap(covered, end);
  // The gap text promises black, which does not fit a transparent background; short clips are
  // reported either way.
  if (!settings.transparent) {
    // At most three are spelled out and the rest are counted: five gaps give three warnings and
    // one saying "2 more".
    for (int i = 0; i < std::min<qsizetype>(3, gaps.size()); ++i) warning(gaps[i]);
    if (gaps.size() > 3)
      warning(trN("%1 more stretch without a clip.", "%1 more stretches without a clip.", gaps.size() - 3)
                  .arg(gaps.size() - 3));
  }
  for (int i = 0; i < std::min<qsizetype>(3, shortClips.size()); ++i) warning(shortClips[i]);
  if (shortClips.size() > 3)
    warning(trN("%1 more clip of one or two frames.", "%1 more clips of one or two frames.", shortClips.size() - 3)
                .arg(shortClips.size() - 3));
}

// 8: fonts (only with a GUI, where the font database exists).
void Preflight::checkFonts() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
  QStringList fonts;
  auto consider = [&](const QString& family) {
    // An empty family names no font, so there is nothing to report as not installed.
    if (!family.isEmpty() && !isFontAvailable(family)) addUnique(fonts, family);
  };
  for (const Clip* clip : clips)
    if (clip->kind == ClipKind::Text) consider(clip->text.fontFamily);
  // Subtitle fonts matter only when the text is drawn into the picture. The track's font is
  // considered once, then the fonts of items that have a style of their own.
  if (settings.burnSubtitles)
    for (const SubtitleTrack& track : sequence.subtitleTracks) {
      if (track.hidden) continue;
      consider(track.style.fontFamily);
      for (const SubtitleItem& item : track.items)
        if (item.hasOwnStyle) consider(item.style.fontFamily);
    }
  // An empty family asks for the default, which is the name shown as the replacement.
  const QString fallback = fontFamilyOrDefault(QString());
  for (const QString& family : fonts)
    warning(QStringLiteral("Font \"%1\" is not installed; text using it will render with %2 instead. Install the "
                           "font or choose another one.")
                .arg(family, fallback));
}

// 9-12: picture size, frame rate, the build's encoders and a silent sound-only export.
void Preflight::checkPictureAndEncoders() {
  const int w = settings.width;
  const int h = settings.height;
  if (!audioOnly) {
    // Catches zero, negative and odd sizes: 1921x1080 fails, 1920x1080 passes. The limit below is
    // tested separately, so 9001x1080 gets both errors.
    if (w < 1 || h < 1 || w % 2 || h % 2)
      error(tr("Resolution %1x%2 is invalid. Width and height must be even numbers.").arg(w).arg(h));
    if (w > 8192 || h > 8192) error(tr("Resolution %1x%2 exceeds the 8192 pixel limit.").arg(w).arg(h));
  }
  if (settings.frameRate.num < 1 || settings.frameRate.den < 1) error(tr("The export frame rate is invalid."));

  // Each test compares one codec name with the matching encoder flag, and a name that is not
  // listed passes without a message here. VP9, AAC and Opus are tested in checkFormats.
  const QString& codec = settings.videoCodec;
  if (codec == QLatin1String("h264") && !ffmpeg.hasH264)
    error(tr("H.264 export is unavailable because this FFmpeg build has no H.264 encoder."));
  if (codec == QLatin1String("hevc") && !ffmpeg.hasHevc)
    error(tr("H.265 export is unavailable because this FFmpeg build has no HEVC encoder."));
  if (codec == QLatin1String("prores") && !ffmpeg.hasProRes)
    error(tr("ProRes export is unavailable because this FFmpeg build has no ProRes encoder."));
  if (codec == QLatin1String("dnxhr") && !ffmpeg.hasDnxhr)
    error(tr("DNxHR export is unavailable because this FFmpeg build has no DNxHR encoder."));
  if (codec == QLatin1String("av1") && !ffmpeg.hasAv1)
    error(tr("AV1 export is unavailable because this FFmpeg build has no AV1 encoder."));
  if (settings.audioCodec == QLatin1String("mp3") && !ffmpeg.hasMp3)
    error(tr("MP3 export is unavailable because this FFmpeg build has no MP3 encoder."));
  if (audioOnly && !audibleSoundInRange()) warning(tr("There is no sound in the export range; the file will be silent."));
}

// 13-18: formats.
void Preflight::checkFormats() {
  const QString& codec = settings.videoCodec;
  if (codec == QLatin1String("vp9") && !ffmpeg.hasVp9)
    error(tr("WebM export is unavailable because this FFmpeg build has no VP9 encoder."));
  if (settings.transparent && codec != QLatin1String("prores") && codec != QLatin1String("vp9"))
    error(tr("Only ProRes and WebM files can keep transparency. Choose one of them, or switch the transparent background off."));
  // These tests add up instead of excluding each other: H.264 with both HDR and transparency gets
  // the transparency error above and both errors in this block.
  if (settings.hdr && !audioOnly && !isGifExport(settings)) {
    if (codec == QLatin1String("h264") || codec == QLatin1String("dnxhr"))
      error(tr("HDR needs H.265, AV1, WebM or ProRes. Choose one of them, or switch HDR off."));
    if (settings.transparent) error(tr("A file cannot be HDR and have a transparent background. Switch one of the two off."));
    if (!rangeHasHdrMedia(project, {start, end}))
      warning(tr("No clip in the export is HDR footage: the HDR file will look like a normal one."));
  }
  // Both halves must hold, so VP9 with AAC in a WebM is refused just as H.264 with Opus is.
  if (settings.container == QLatin1String("webm") &&
      !(codec == QLatin1String("vp9") && settings.audioCodec == QLatin1String("opus")))
    error(tr("WebM files must use VP9 video and Opus audio."));
  if (settings.container == QLatin1String("mp4") && settings.audioCodec != QLatin1String("aac"))
    error(tr("MP4 export supports AAC audio. Choose AAC or export to a different container."));
  if (settings.audioCodec == QLatin1String("aac") && !ffmpeg.hasAac) error(tr("AAC audio export is unavailable in this FFmpeg build."));
  if (settings.audioCodec == QLatin1String("opus") && !ffmpeg.hasOpus)
    error(tr("Opus audio export is unavailable in this FFmpeg build."));
  // The custom value is ignored in other bitrate modes. 99 fails and 100 passes.
  if (settings.bitrateMode == QLatin1String("custom") && settings.customBitrateKbps < 100)
    error(tr("Custom bitrate must be at least 100 kbps."));
}

// 19-22: GIF, size target, H.264 level, frame rate above the sequence.
void Preflight::checkGifAndSize() {
  const int w = settings.width;
  const int h = settings.height;
  if (isGifExport(settings)) {
    if (settings.videoCodec != QLatin1String("gif")) error(tr("GIF files hold GIF pictures only."));
    if (audibleSoundInRange()) warning(tr("GIFs have no sound; the audio is left out."));
    // Measured as the difference of two positions in microseconds. At 25 frames per second, 750
    // frames are exactly 30 seconds and pass; 751 warn.
    if (start < end && framesToMicroseconds(rate, end) - framesToMicroseconds(rate, start) > 30000000)
      warning(tr("GIFs longer than 30 seconds get very large. Set In and Out around the best moment."));
    // Widened before multiplying because an oversized picture reported earlier still gets here and
    // could overflow an int. 1280x720 is exactly 921600 and does not warn.
    if (qint64(w) * h > 921600) warning(tr("Large GIFs load slowly; 480 to 720 pixels wide is usual."));
  } else if (settings.bitrateMode == QLatin1String("size")) {
    // A target below 1 MB stops at the error, so the bitrate is worked out only for a usable
    // target. GIFs take the branch above and skip the size target altogether.
    if (settings.targetSizeMB < 1) error(tr("The target file size must be at least 1 MB."));
    else if (sizeTargetBitrate(project, settings) <= 150000)
      warning(tr("%1 MB is very little for this length: the picture will be blocky, and the file may come out larger. "
                 "Export a shorter range or a lower resolution.")
                  .arg(settings.targetSizeMB));
  }
  if (settings.videoCodec == QLatin1String("h264") && (w > 4096 || h > 2304))
    warning(tr("H.264 at %1x%2 exceeds level 5.2 limits; some players may not play it.").arg(w).arg(h));
  // The guards keep a zero denominator out of the divisions. The 0.01 of slack lets 30000/1001
  // pass over a sequence at 2997/100, while 30 over 29.97 still warns.
  if (settings.frameRate.num >= 1 && settings.frameRate.den >= 1 && rate.num >= 1 && rate.den >= 1 &&
      double(settings.frameRate.num) / settings.frameRate.den > double(rate.num) / rate.den + 0.01)
    warning(tr("Export frame rate (%1) is higher than the sequence frame rate (%2); frames will be repeated.")
                .arg(frameRateText(settings.frameRate), frameRateText(rate)));
}

// 23: the output file.
void Preflight::checkOutputFile() {
  // A path of spaces alone counts as none. The checks below all need a path, so this one returns
  // early.
  if (settings.outputPath.trimmed().isEmpty()) {
    error(tr("Choose an output file."));
    return;
  }
  const QFileInfo output(settings.outputPath);
  const QString folder = output.absolutePath();
  if (!QFileInfo(folder).isDir()) {
    error(tr("The output folder does not exist: %1").arg(native(folder)));
    return;
  }
  const QString conflict = exportOutputConflict(project, projectFolder, settings.outputPath);
  if (!conflict.isEmpty()) error(conflict);
  {
    // Creating a real file tests what permission bits alone may not show, such as a read-only
    // disk. The enclosing block matters: the file is deleted when probe goes out of scope, before
    // the remaining checks look at the folder.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kadrelino-write-test-XXXXXX")));
    if (!probe.open())
      error(tr("Kadrelino cannot write to %1. Choose a folder you have permission to write to.").arg(native(folder)));
  }
  const QString expected = fileExtensionForContainer(settings.container);
  // Only the part after the last dot counts, in either case: "a.b.MP4" fits mp4. A name without an
  // extension gets the warning too.
  if (output.suffix().compare(expected, Qt::CaseInsensitive) != 0)
    warning(tr("The output file extension is .%1 but the container is %2 (expected .%3).")
                .arg(output.suffix(), settings.container.toUpper(), expected));
  if (output.exists())
    warning(tr("%1 already exists and will be replaced when the export succeeds.").arg(native(output.absoluteFilePath())));
  checkOutputNeighbours(output, folder);
}

// The subtitle file beside the video, and the free space of the output's disk.
void Preflight::checkOutputNeighbours(const QFileInfo& output, const QString& folder) {
  if (!audioOnly && !isGifExport(settings)) {
    // The subtitle file written beside the video replaces one of the same name as well.
    const QString kind = settings.subtitleSidecar;
    if (kind == QLatin1String("srt") || kind == QLatin1String("vtt")) {
      // completeBaseName drops the last extension only, so "a.b.mp4" is paired with "a.b.srt".
      const QString side = QDir(folder).filePath(output.completeBaseName() + QLatin1Char('.') + kind);
      if (QFileInfo::exists(side))
        warning(tr("%1 already exists and will be replaced when the export succeeds.").arg(native(side)));
    }
  }
  const QStorageInfo storage(folder);
  // When the disk's free space cannot be read, the check is left out instead of failing the
  // export.
  if (storage.isValid() && storage.bytesAvailable() >= 0) {
    // Adds a margin of 64 times 1048576 bytes to the estimate: an estimate of 100 such units needs
    // 164 free. The division in the message rounds down, so the two numbers shown can look equal
    // although the space falls short.
    const qint64 needed = estimatedExportSize(project, settings) + 67108864;
    if (storage.bytesAvailable() < needed)
      error(tr("Not enough free disk space for export: about %1 MB needed, %2 MB available on %3.")
                .arg(needed / 1048576)
                .arg(storage.bytesAvailable() / 1048576)
                .arg(native(storage.rootPath())));
  }
}

}  // namespace

QList<ExportIssue> checkExportSettings(const Project& project, const ExportSettings& settings, const FfmpegInfo& ffmpeg,
                                       const QString& projectFolder) {
  // The braces fill the first four members in the order they are declared, so reordering those
  // means changing this line too.
  Preflight check{project, settings, ffmpeg, projectFolder};
  check.checkRange();
  check.checkClipsAndMedia();
  check.checkGapsAndShortClips();
  check.checkFonts();
  check.checkPictureAndEncoders();
  check.checkFormats();
  check.checkGifAndSize();
  check.checkOutputFile();
  // Issues come back in the order they were found, with errors and warnings mixed.
  return check.issues;
}

}  // namespace kd
