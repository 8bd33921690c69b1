/*
 * Checks the arithmetic and the word tables behind an export: the range and its frame count,
 * container and codec names, bitrates, size estimates, and the settings that a named target such
 * as "youtube" lays over the user's own. Inputs are small projects of known length, so that the
 * expected numbers can be worked out by hand. The last test differs: it asks the FFmpeg library in
 * use what it offers.
 */
#include <gtest/gtest.h>

#include "export/export_rules.h"
#include "export/export_targets.h"
#include "export/ffmpeg_info.h"
#include "export_fixtures.h"
#include "model/project.h"

namespace kd {
namespace {

// One text clip of the given length sets the end of the timeline: 300 frames at 30 fps are 10 s.
Project projectOf(qint64 frames, FrameRate rate = {30, 1}) {
  Project project = makeNewProject();
  project.sequence.frameRate = rate;
  Clip clip;
  clip.id = QStringLiteral("c");
  clip.kind = ClipKind::Text;
  clip.duration = frames;
  project.sequence.videoTracks.at(0).clips.push_back(clip);
  return project;
}

TEST(ExportRules, RangeAndFrameCount) {
  Project project = projectOf(300);
  ExportSettings settings;
  EXPECT_EQ(exportRange(project, settings), (std::pair<qint64, qint64>{0, 300}));
  settings.frameRate = {24000, 1001};
  // The range counts sequence frames, the frame count export frames, so the two differ as soon as
  // the rates do.
  EXPECT_EQ(exportFrameCount(project, settings), 240);  // 10 s at 23.976 = 239.76
  settings.useInOutRange = true;
  EXPECT_EQ(exportRange(project, settings), (std::pair<qint64, qint64>{0, 300}));  // In and Out unset
  project.sequence.inPoint = 200;
  project.sequence.outPoint = 100;
  // exportRange hands back a reversed range as it is set; the duration and the frame count are
  // what turn it into 0.
  EXPECT_EQ(exportRange(project, settings), (std::pair<qint64, qint64>{200, 100}));
  EXPECT_EQ(exportDurationUs(project, settings), 0);
  EXPECT_EQ(exportFrameCount(project, settings), 0);
  settings.frameRate = {0, 1};
  // The range is valid again, so the 0 below comes from the export frame rate of 0 alone.
  project.sequence.outPoint = 250;
  EXPECT_EQ(exportFrameCount(project, settings), 0);

  const Project empty = makeNewProject();
  EXPECT_EQ(exportRange(empty, ExportSettings()), (std::pair<qint64, qint64>{0, 0}));
  EXPECT_EQ(estimatedExportSize(empty, ExportSettings()), 0);
}

TEST(ExportRules, CodecWords) {
  struct Case {
    const char* codec;
    const char* container;
    const char* extension;
    const char* audio;
  };
  // Each row follows one codec to its container, and from there to the file extension and the
  // sound codec. "PRORES" shows that the match is case-sensitive: a word that is not known falls
  // back to MP4.
  for (const Case& c : std::vector<Case>{{"h264", "mp4", "mp4", "aac"},
                                         {"hevc", "mp4", "mp4", "aac"},
                                         {"av1", "mp4", "mp4", "aac"},
                                         {"vp9", "webm", "webm", "opus"},
                                         {"prores", "mov", "mov", "pcm_s16le"},
                                         {"dnxhr", "mov", "mov", "pcm_s16le"},
                                         {"gif", "gif", "gif", "none"},
                                         {"mp3", "mp3", "mp3", "mp3"},
                                         {"wav", "wav", "wav", "pcm_s16le"},
                                         {"PRORES", "mp4", "mp4", "aac"}}) {
    SCOPED_TRACE(c.codec);
    const QString container = containerForCodec(QString::fromLatin1(c.codec));
    EXPECT_EQ(container, QLatin1String(c.container));
    EXPECT_EQ(fileExtensionForContainer(container), QLatin1String(c.extension));
    EXPECT_EQ(audioCodecForContainer(container), QLatin1String(c.audio));
  }
}

TEST(ExportRules, Bitrates) {
  ExportSettings settings;
  settings.bitrateMode = QStringLiteral("high");
  // 1920 * 1080 * 30 pixels a second at 0.2 bits each.
  EXPECT_EQ(qualityBitrate(settings), 12441600);
  settings.bitrateMode = QStringLiteral("custom");
  settings.customBitrateKbps = 5000;
  EXPECT_EQ(qualityBitrate(settings), 5000000);
  settings.videoCodec = QStringLiteral("prores");
  // ProRes takes no bitrate, so even the custom value set above gives 0.
  EXPECT_EQ(qualityBitrate(settings), 0);
  settings.videoCodec = QStringLiteral("h264");
  settings.bitrateMode = QStringLiteral("auto");
  EXPECT_EQ(qualityBitrate(settings), 0);

  settings.bitrateMode = QStringLiteral("size");
  settings.targetSizeMB = 10;
  settings.audioBitrateKbps = 192;
  // 10 MB are 80,000,000 bits, or 800,000 a second over 100 s. Of these 92% are used, 736,000, and
  // 192,000 go to the sound, which leaves 544,000 for the picture.
  EXPECT_EQ(sizeTargetBitrate(projectOf(3000), settings), 544000);  // 100 s
  EXPECT_EQ(exportVideoBitrate(projectOf(3000), settings), 544000);
  EXPECT_TRUE(usesSizeTarget(settings));
  settings.targetSizeMB = 1;
  // 1 MB over 600 s is about 13,300 bits a second, less than the sound alone takes, so the lowest
  // allowed bitrate applies instead of a negative one.
  EXPECT_EQ(sizeTargetBitrate(projectOf(18000), settings), 150000);  // 600 s: the floor
  settings.container = QStringLiteral("gif");
  EXPECT_FALSE(usesSizeTarget(settings));
}

TEST(ExportRules, SizeEstimates) {
  const Project project = projectOf(300);  // 10 s
  ExportSettings settings;
  settings.container = QStringLiteral("wav");
  // 48000 samples * 2 channels * 2 bytes = 192,000 bytes a second, for 10 s.
  EXPECT_EQ(estimatedExportSize(project, settings), 1920000);
  settings.container = QStringLiteral("mov");
  settings.videoCodec = QStringLiteral("prores");
  // The picture is counted in bits and turned into bytes by 0.125, whereas 192,000 is already the
  // bytes a second of the uncompressed sound.
  EXPECT_EQ(estimatedExportSize(project, settings), qint64((1920.0 * 1080 * 30 * 3.54 * 0.125 + 192000) * 10));
  settings = ExportSettings();
  // Here 192,000 is the sound's bitrate in bits, so 0.125 applies to picture and sound together:
  // (4,976,640 + 192,000) * 10 / 8 = 6,460,800 bytes.
  EXPECT_EQ(estimatedExportSize(project, settings), qint64((qint64(1920.0 * 1080 * 30 * 0.08) + 192000.0) * 10 * 0.125));
}

TEST(ExportRules, EncoderDescriptions) {
  ExportSettings settings;
  EXPECT_EQ(encoderDescription(settings, QStringLiteral("h264_nvenc")), QStringLiteral("Encoded by the graphics card (NVIDIA)"));
  EXPECT_EQ(encoderDescription(settings, QStringLiteral("h264_vaapi")), QStringLiteral("Encoded by the graphics card"));
  EXPECT_EQ(encoderDescription(settings, QStringLiteral("h264_mf")), QStringLiteral("Encoded by Windows' own encoder"));
  // With hardware preferred, the text goes on after the colon with more detail, and the test
  // compares just its beginning. Once hardware is switched off below, the same encoder gets the
  // short text.
  EXPECT_TRUE(encoderDescription(settings, QStringLiteral("libx264")).startsWith(QLatin1String("Encoded by the processor: ")));
  settings.preferHardware = false;
  EXPECT_EQ(encoderDescription(settings, QStringLiteral("libx264")), QStringLiteral("Encoded by the processor"));
  settings.container = QStringLiteral("gif");
  EXPECT_TRUE(encoderDescription(settings, QStringLiteral("GIF")).isNull());
}

TEST(ExportTargets, PictureSizes) {
  struct Case {
    const char* target;
    QSize sequence, expected;
  };
  // The sequence's shape is kept inside the target's size and both sides are rounded down to even
  // numbers: 1920x1080 at a width of 1080 gives a height of 607.5, so 606; 1921x1081 at a height
  // of 1080 gives a width of 1919.2, so 1918. The GIF target limits the longer side to 480. A
  // sequence of size 0x0 gets the target's own size.
  for (const Case& c : std::vector<Case>{{"youtube", {1920, 1080}, {1920, 1080}},
                                         {"youtube", {1080, 1920}, {1080, 1920}},
                                         {"youtube", {1921, 1081}, {1918, 1080}},
                                         {"youtube", {0, 0}, {1920, 1080}},
                                         {"youtube4k", {1280, 720}, {3840, 2160}},
                                         {"instagram", {1920, 1080}, {1080, 606}},
                                         {"instagram", {1080, 1350}, {1080, 1350}},
                                         {"instagram", {1080, 1080}, {1080, 1080}},
                                         {"gif", {1920, 1080}, {480, 270}},
                                         {"gif", {1080, 1920}, {270, 480}},
                                         {"gif", {1000, 1000}, {480, 480}}}) {
    SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.sequence.width()) + "x" + std::to_string(c.sequence.height()));
    Sequence sequence;
    sequence.width = c.sequence.width();
    sequence.height = c.sequence.height();
    const ExportSettings settings = settingsForTarget(ExportSettings(), *findExportTarget(QLatin1String(c.target)), sequence);
    EXPECT_EQ(QSize(settings.width, settings.height), c.expected);
  }
}

TEST(ExportTargets, FrameRatesAndFormats) {
  struct Case {
    const char* target;
    FrameRate sequence, expected;
  };
  // A target's rate is an upper limit: "reels" brings 60 down to 30 but keeps 29.97, and "gif"
  // brings 23.976 down to 15 but keeps 12. A sequence rate of 0/0 gives the limit itself.
  for (const Case& c : std::vector<Case>{{"youtube", {60000, 1001}, {60000, 1001}},
                                         {"reels", {60, 1}, {30, 1}},
                                         {"reels", {30000, 1001}, {30000, 1001}},
                                         {"facebook", {50, 1}, {30, 1}},
                                         {"gif", {24000, 1001}, {15, 1}},
                                         {"gif", {12, 1}, {12, 1}},
                                         {"youtube", {0, 0}, {60, 1}}}) {
    SCOPED_TRACE(c.target);
    Sequence sequence;
    sequence.frameRate = c.sequence;
    const ExportSettings settings = settingsForTarget(ExportSettings(), *findExportTarget(QLatin1String(c.target)), sequence);
    EXPECT_EQ(settings.frameRate, c.expected);
  }
  const Sequence sequence;
  ExportSettings base;
  // A target swaps the last extension and leaves ".final" in the name.
  base.outputPath = QStringLiteral("/films/trip.final.mov");
  // A marker value: Discord puts its own 10 in its place, while "x" has no size limit to set and
  // must leave the 42 alone.
  base.targetSizeMB = 42;
  const ExportSettings youtube = settingsForTarget(base, *findExportTarget(QStringLiteral("youtube")), sequence);
  EXPECT_EQ(youtube.outputPath, QStringLiteral("/films/trip.final.mp4"));
  EXPECT_EQ(youtube.container, QStringLiteral("mp4"));
  EXPECT_EQ(youtube.audioCodec, QStringLiteral("aac"));
  EXPECT_EQ(youtube.bitrateMode, QStringLiteral("high"));
  EXPECT_TRUE(youtube.normalizeLoudness);
  EXPECT_EQ(youtube.loudnessTarget, -14.0);
  const ExportSettings discord = settingsForTarget(base, *findExportTarget(QStringLiteral("discord")), sequence);
  EXPECT_EQ(discord.bitrateMode, QStringLiteral("size"));
  EXPECT_EQ(discord.targetSizeMB, 10);
  EXPECT_EQ(discord.audioBitrateKbps, 96);
  const ExportSettings x = settingsForTarget(base, *findExportTarget(QStringLiteral("x")), sequence);
  EXPECT_EQ(x.bitrateMode, QStringLiteral("medium"));
  EXPECT_EQ(x.targetSizeMB, 42);
  const ExportSettings gif = settingsForTarget(base, *findExportTarget(QStringLiteral("gif")), sequence);
  EXPECT_EQ(gif.outputPath, QStringLiteral("/films/trip.final.gif"));
  EXPECT_EQ(gif.container, QStringLiteral("gif"));
  EXPECT_EQ(gif.audioCodec, QStringLiteral("none"));
  EXPECT_FALSE(gif.normalizeLoudness);
  EXPECT_FALSE(gif.preferHardware);
  EXPECT_EQ(findExportTarget(QString()), nullptr);
  EXPECT_EQ(findExportTarget(QStringLiteral("YouTube")), nullptr);
  // Pins the number of targets, so adding or removing one means changing this line.
  EXPECT_EQ(exportTargets().size(), 10u);
}

TEST(ExportTargets, LimitWarnings) {
  const ExportTarget& shorts = *findExportTarget(QStringLiteral("shorts"));
  Sequence landscape;
  Sequence portrait;
  portrait.width = 1080;
  portrait.height = 1920;
  EXPECT_TRUE(targetLimitWarnings(shorts, portrait, 180000000).isEmpty());
  // Lengths are in microseconds. Exactly 3:00 is still allowed, and one microsecond more brings
  // the warning.
  EXPECT_EQ(targetLimitWarnings(shorts, portrait, 180000001).size(), 1);
  // 180.4 s is shown in whole seconds, so the text gives the same 3:00 for the limit and for the
  // video.
  EXPECT_EQ(targetLimitWarnings(shorts, portrait, 180400000),
            QStringList({"YouTube Shorts takes videos up to 3:00; this one is 3:00. Shorten it, or use In/Out to export a part."}));
  const QStringList both = targetLimitWarnings(shorts, landscape, 630400000);
  ASSERT_EQ(both.size(), 2);
  EXPECT_TRUE(both[0].contains(QLatin1String("this one is 10:30")));
  EXPECT_EQ(both[1], QStringLiteral("YouTube Shorts shows vertical (9:16) video full screen; this project is 1920 x 1080. "
                                    "Timeline > Auto Reframe turns it vertical and keeps the action in view."));
  EXPECT_EQ(socialSafeZones().at(1).label, QStringLiteral("Buttons"));
  // Left, top, width and height as fractions of the picture: the clear area ends at 0.82 across
  // and 0.78 down.
  EXPECT_EQ(socialClearArea(), QRectF(0.06, 0.10, 0.76, 0.68));
}

TEST(FfmpegInfo, ThisBuild) {
  const FfmpegInfo info = queryFfmpegInfo();
  // The version and the encoder list belong to the library the tests run with, so an FFmpeg
  // upgrade needs new values here.
  EXPECT_EQ(info.avcodecVersion, QStringLiteral("59.37.100"));
  EXPECT_EQ(info.audioEncoders, QStringList({"aac", "libopus", "libmp3lame", "pcm_s16le"}));
  EXPECT_TRUE(info.hasH264 && info.hasHevc && info.hasVp9 && info.hasAv1 && info.hasProRes && info.hasDnxhr);
  EXPECT_TRUE(info.hasAac && info.hasOpus && info.hasMp3);
  EXPECT_TRUE(info.videoEncoders.contains(QStringLiteral("libx264")));
  // The packed number holds major * 65536 + minor * 256 + micro.
  EXPECT_EQ(ffmpegVersionText(61 * 65536 + 19 * 256 + 100), QStringLiteral("61.19.100"));
}

}  // namespace
}  // namespace kd
