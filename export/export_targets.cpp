/*
 * Holds a fixed table of export presets and turns a chosen one into concrete export settings for a
 * given sequence. A caller looks a preset up by id, passes it with its own base settings to
 * settingsForTarget, and shows the texts of targetLimitWarnings beside the result. Picture size,
 * frame rate, codec chain and output name are derived there from the preset and the sequence.
 * Nothing here changes the sequence: a limit on length or shape leads to a warning, not to a cut.
 */
#include "export/export_targets.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "app/core/translation.h"
#include "export/export_rules.h"
#include "model/sequence.h"

namespace kd {

namespace {

// The arguments follow the member order of ExportTarget, because the return fills that struct by
// position; a member added or moved there needs the same change here. Name and description go
// through tr, while id, codec and quality stay plain since code compares them.
ExportTarget row(const char* id, const char* name, const char* description, int longSide, int shortSide,
                 const char* codec, const char* quality, int sizeMB, double fps, int audioKbps, qint64 maxUs,
                 bool vertical, int maxWidth) {
  return ExportTarget{QString::fromLatin1(id), tr(name), tr(description), longSide, shortSide, QString::fromLatin1(codec),
                      QString::fromLatin1(quality), sizeMB, fps, audioKbps, maxUs, vertical, maxWidth};
}

// Rounds to the nearest second before splitting, so 140000000 gives 140 seconds and "2:20". The
// seconds are padded to two digits; minutes run on past 59 instead of turning into hours.
QString minutesSeconds(qint64 microseconds) {
  const qint64 seconds = (microseconds + 500000) / 1000000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

const std::vector<ExportTarget>& exportTargets() {
  // Filled on the first call and kept until the program ends, so pointers into it from
  // findExportTarget stay valid.
  static const std::vector<ExportTarget> targets = {
      row("youtube", "YouTube", "1080p, high quality H.264", 1920, 1080, "h264", "high", 0, 60, 192, 0, false, 0),
      row("youtube4k", "YouTube 4K", "2160p, high quality H.264", 3840, 2160, "h264", "high", 0, 60, 192, 0, false, 0),
      row("shorts", "YouTube Shorts", "9:16, 1080p, up to 60 fps, up to 3 minutes", 1920, 1080, "h264", "high", 0, 60,
          192, 180000000, true, 0),
      row("tiktok", "TikTok", "9:16, 1080p, up to 60 fps, up to 10 minutes in the app", 1920, 1080, "h264", "high", 0,
          60, 192, 600000000, true, 0),
      row("reels", "Instagram Reels", "9:16, 1080p, 30 fps, up to 3 minutes", 1920, 1080, "h264", "high", 0, 30, 192,
          180000000, true, 0),
      row("instagram", "Instagram Feed", "Up to 1080 wide (4:5 portrait fills the most), 30 fps", 1350, 1080, "h264",
          "high", 0, 30, 192, 0, false, 1080),
      row("facebook", "Facebook", "1080p, 30 fps", 1920, 1080, "h264", "high", 0, 30, 192, 0, false, 0),
      row("x", "X / Twitter", "720p, 30 fps, up to 2:20 for most accounts", 1280, 720, "h264", "medium", 0, 30, 128,
          140000000, false, 0),
      row("discord", "Discord (10 MB)", "720p, sized to stay under Discord's 10 MB upload limit", 1280, 720, "h264",
          "size", 10, 30, 96, 0, false, 0),
      row("gif", "GIF", "Animated GIF, 480 pixels, 15 fps, no sound", 480, 480, "gif", "auto", 0, 15, 128, 0, false, 0),
  };
  return targets;
}

const ExportTarget* findExportTarget(const QString& id) {
  if (id.isEmpty()) return nullptr;
  for (const ExportTarget& target : exportTargets())
    if (target.id == id) return &target;
  return nullptr;
}

// Portrait sequences turn the box upright: the long side then limits the height. A square one
// counts as landscape, so 1000 x 1000 in a 1920 x 1080 box scales by 1.08 to 1080 x 1080. Smaller
// sequences are enlarged too.
QSize targetPictureSize(QSize sequenceSize, int longSide, int shortSide) {
  const double w = sequenceSize.width();
  const double h = sequenceSize.height();
  // Without a usable sequence size there is no shape to keep, so the box itself is returned,
  // rounded down to even sides.
  if (w <= 0 || h <= 0)
    return QSize(std::max(2, 2 * (longSide / 2)), std::max(2, 2 * (shortSide / 2)));
  const double scale = w < h ? std::min(longSide / h, shortSide / w) : std::min(shortSide / h, longSide / w);
  // Halving, flooring and doubling gives the next even number down, which keeps the picture inside
  // the box; 759.375 becomes 758. The floor of 2 keeps very thin pictures from reaching zero.
  const int width = std::max(2, 2 * int(std::floor(w * scale / 2)));
  const int height = std::max(2, 2 * int(std::floor(h * scale / 2)));
  return QSize(width, height);
}

ExportSettings settingsForTarget(const ExportSettings& base, const ExportTarget& target, const Sequence& sequence) {
  ExportSettings settings = base;
  settings.videoCodec = target.codec;
  // The container follows from the video codec and the sound codec from the container, so these
  // lines must stay in this order.
  settings.container = containerForCodec(target.codec);
  settings.audioCodec = audioCodecForContainer(settings.container);
  QSize size = targetPictureSize(QSize(sequence.width, sequence.height), target.longSide, target.shortSide);
  // The box cannot express a width limit that holds for landscape too. A 1920 x 1080 sequence in
  // the 1350 x 1080 box becomes 1350 x 758, and a maxWidth of 1080 then brings it to 1080 x 606. A
  // 4:5 portrait already fits at 1080 x 1350 and is left alone.
  if (target.maxWidth > 0 && target.maxWidth < size.width()) {
    const int height = std::max(2, 2 * int(std::floor(double(size.height()) * target.maxWidth / size.width() / 2)));
    size = QSize(std::max(2, 2 * (target.maxWidth / 2)), height);
  }
  settings.width = size.width();
  settings.height = size.height();

  // The small margin keeps rounding in the division from rejecting a rate equal to the limit.
  const double limit = target.frameRate + 0.01;
  const FrameRate& own = sequence.frameRate;
  // The sequence's own rate is kept when it is valid and within the limit, so 30000/1001 stays
  // exact for a 30 fps target instead of being rounded to 30.
  if (own.num > 0 && own.den > 0 && limit >= double(own.num) / own.den) {
    settings.frameRate = own;
  } else {
    // Must stay in ascending order: the loop below keeps the last rate that fits, which is then
    // the highest. A 50 fps sequence under a limit of 30 gets 30/1, and under 15 it gets 15/1.
    static const FrameRate ladder[] = {{10, 1},    {12, 1}, {15, 1},          {24000, 1001}, {24, 1}, {25, 1},
                                       {30000, 1001}, {30, 1}, {50, 1}, {60000, 1001}, {60, 1}};
    FrameRate chosen{10, 1};
    for (const FrameRate& rate : ladder)
      if (double(rate.num) / rate.den <= limit) chosen = rate;
    settings.frameRate = chosen;
  }

  // A preset with a size limit is encoded towards that size, and its quality word is not read
  // here.
  if (target.targetSizeMB > 0) {
    settings.bitrateMode = QStringLiteral("size");
    settings.targetSizeMB = target.targetSizeMB;
  } else {
    settings.bitrateMode = target.quality;
  }
  settings.audioBitrateKbps = target.audioBitrateKbps;
  settings.normalizeLoudness = settings.audioCodec != QLatin1String("none");
  settings.loudnessTarget = -14.0;
  if (settings.container == QLatin1String("gif")) settings.preferHardware = false;
  // Swaps the extension for that of the new container. Just the last suffix is dropped, so
  // "trip.v2.mov" keeps "trip.v2". An empty path stays empty.
  if (!settings.outputPath.isEmpty()) {
    const QFileInfo info(settings.outputPath);
    settings.outputPath = QDir(info.absolutePath())
                              .filePath(info.completeBaseName() + QLatin1Char('.') +
                                        fileExtensionForContainer(settings.container));
  }
  return settings;
}

QStringList targetLimitWarnings(const ExportTarget& target, const Sequence& sequence, qint64 durationUs) {
  QStringList warnings;
  // A length exactly at the limit gives no warning.
  if (target.maxDurationUs > 0 && target.maxDurationUs < durationUs)
    warnings << QStringLiteral("%1 takes videos up to %2; this one is %3. Shorten it, or use In/Out to export a part.")
                    .arg(target.name, minutesSeconds(target.maxDurationUs), minutesSeconds(durationUs));
  // Square pictures are warned about as well, since they are not taller than wide.
  if (target.vertical && sequence.width >= sequence.height)
    warnings << QStringLiteral(
                    "%1 shows vertical (9:16) video full screen; this project is %2 x %3. Timeline > Auto Reframe "
                    "turns it vertical and keeps the action in view.")
                    .arg(target.name)
                    .arg(sequence.width)
                    .arg(sequence.height);
  return warnings;
}

const std::vector<SafeZone>& socialSafeZones() {
  static const std::vector<SafeZone> zones = {
      {QRectF(0, 0, 1.0, 0.09), tr("App header")},
      {QRectF(0.84, 0.36, 0.16, 0.44), QStringLiteral("Buttons")},
      {QRectF(0, 0.8, 1.0, 0.2), tr("Name, caption, sound")},
  };
  return zones;
}

// Lies clear of the zones above: it spans 0.06 to 0.82 across and 0.10 to 0.78 down, while the
// header ends at 0.09, the buttons start at 0.84 and the caption starts at 0.8.
QRectF socialClearArea() { return QRectF(0.06, 0.10, 0.76, 0.68); }

}  // namespace kd
