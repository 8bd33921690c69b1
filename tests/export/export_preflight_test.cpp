/*
 * Calls checkExportSettings with a project, export settings and an FfmpegInfo, and compares the
 * returned texts word for word, errors (kind 0) apart from warnings (kind 1). The helpers build a
 * timeline and settings that raise no issue; a case then changes a few values, so whatever comes
 * back stems from that change. The encoders are described by a hand-filled FfmpegInfo and not
 * asked of the library. Output folders and files are real ones in the scratch directory, because
 * the check looks at the disk.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "export/export_preflight.h"
#include "export/ffmpeg_info.h"
#include "export_fixtures.h"
#include "model/project.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Sets nine encoder flags so that no missing-encoder error mixes with the issue under test. The
// last test passes a default FfmpegInfo to get the opposite.
FfmpegInfo fullBuild() {
  FfmpegInfo info;
  info.hasH264 = info.hasHevc = info.hasVp9 = info.hasAv1 = info.hasProRes = info.hasDnxhr = true;
  info.hasAac = info.hasOpus = info.hasMp3 = true;
  return info;
}

// A Text clip can stand on the timeline without a media file. Its name repeats the id, so a
// warning that quotes a clip's name can be written out beforehand, as with "tiny0".
Clip textClip(const QString& id, qint64 start, qint64 duration, ClipKind kind = ClipKind::Text) {
  Clip clip;
  clip.id = id;
  clip.name = id;
  clip.kind = kind;
  clip.start = start;
  clip.duration = duration;
  return clip;
}

// Gives each file name a folder of its own and creates the folder but not the file: "ready.mp4"
// becomes preflight-ready.mp4/ready.mp4. Without the folder the check would report it as missing;
// in a shared one, files left by other cases could set off "already exists" warnings.
QString outputIn(const QString& name) {
  const QString folder = QDir(test::scratchDir()).filePath(QStringLiteral("preflight-") + name);
  QDir().mkpath(folder);
  return QDir(folder).filePath(name);
}

// Keeps the order of the issues, so an equality test on the result pins the order of the messages
// as well as their wording.
QStringList texts(const QList<ExportIssue>& issues, int kind) {
  QStringList out;
  for (const ExportIssue& issue : issues)
    if (issue.kind == kind) out << issue.text;
  return out;
}

TEST(ExportPreflight, ReadyTimelineHasNoIssues) {
  Project project = makeNewProject();
  project.sequence.videoTracks[0].clips.push_back(textClip(QStringLiteral("t"), 0, 90));
  ExportSettings settings;
  settings.outputPath = outputIn(QStringLiteral("ready.mp4"));
  const QList<ExportIssue> issues = checkExportSettings(project, settings, fullBuild());
  EXPECT_TRUE(issues.isEmpty()) << issues.value(0).text.toStdString();
  // The write test leaves nothing behind.
  EXPECT_EQ(QDir(QFileInfo(settings.outputPath).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
  EXPECT_FALSE(hasExportErrors(issues));
}

TEST(ExportPreflight, RangeChecks) {
  struct Case {
    const char* label;
    bool withClip;
    // -1 leaves a point unset. In the third case In then counts as 0, and a range from 0 to 0
    // holds no frame.
    qint64 in, out;
    QStringList errors;
  };
  const std::vector<Case> cases = {
      {"empty timeline", false, -1, -1, {"The timeline is empty. Add clips to the timeline before exporting."}},
      {"out before in", true, 50, 50,
       {"The Out point is before the In point. Set a valid In/Out range or export the entire sequence."}},
      {"empty range", true, -1, 0, {"The export range is empty."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Project project = makeNewProject();
    if (c.withClip) project.sequence.videoTracks[0].clips.push_back(textClip(QStringLiteral("t"), 0, 90));
    project.sequence.inPoint = c.in;
    project.sequence.outPoint = c.out;
    ExportSettings settings;
    settings.useInOutRange = true;
    settings.outputPath = outputIn(QStringLiteral("range.mp4"));
    EXPECT_EQ(texts(checkExportSettings(project, settings, fullBuild()), 0), c.errors);
  }
}

// Times in the expected texts count 30 frames to the second: frame 100 is 3 * 30 + 10, written
// 00:00:03:10, and frame 400 is 13 * 30 + 10, written 00:00:13:10.
TEST(ExportPreflight, GapsAndShortClips) {
  Project project = makeNewProject();
  Track& v1 = project.sequence.videoTracks[0];
  v1.clips.push_back(textClip(QStringLiteral("a"), 0, 100));
  v1.clips.push_back(textClip(QStringLiteral("b"), 150, 150));
  project.sequence.addTrack(TrackKind::Video);
  Track& v2 = project.sequence.videoTracks[1];
  v2.clips.push_back(textClip(QStringLiteral("adjust"), 100, 50, ClipKind::Adjustment));  // covers nothing
  // A disabled clip covers nothing either, so the second gap starts at 300, where "b" ends, and
  // runs on to the Out point at 400.
  Clip disabled = textClip(QStringLiteral("off"), 300, 50);
  disabled.enabled = false;
  v2.clips.push_back(disabled);
  project.sequence.outPoint = 400;
  ExportSettings settings;
  settings.useInOutRange = true;
  settings.outputPath = outputIn(QStringLiteral("gaps.mp4"));
  EXPECT_EQ(texts(checkExportSettings(project, settings, fullBuild()), 1),
            QStringList({"No clip is on the timeline from 00:00:03:10 to 00:00:05:00: the video is black there.",
                         "No clip is on the timeline from 00:00:10:00 to 00:00:13:10: the video is black there."}));

  // A transparent export shows no black, but short clips are still named; five give three and a count.
  settings.transparent = true;
  settings.videoCodec = QStringLiteral("prores");
  settings.container = QStringLiteral("mov");
  settings.audioCodec = QStringLiteral("pcm_s16le");
  // The new name follows the container: a .mp4 name on a MOV export would add an extension warning
  // to the list compared below.
  settings.outputPath = outputIn(QStringLiteral("gaps.mov"));
  project.sequence.videoTracks[1].clips.clear();
  for (int i = 0; i < 5; ++i) {
    // The clips start at 100, 110, 120 and so on. The first is 1 frame long and the others 2,
    // which covers both the singular and the plural in the text.
    Clip tiny = textClip(QStringLiteral("tiny%1").arg(i), 100 + i * 10, i == 0 ? 1 : 2, ClipKind::Media);
    tiny.mediaId = QStringLiteral("m");
    project.sequence.videoTracks[1].clips.push_back(tiny);
  }
  MediaItem media;
  media.id = QStringLiteral("m");
  media.path = outputIn(QStringLiteral("media.mp4"));
  QFile(media.path).open(QIODevice::WriteOnly);
  project.media.push_back(media);
  const QStringList warnings = texts(checkExportSettings(project, settings, fullBuild()), 1);
  EXPECT_EQ(warnings, QStringList({"\"tiny0\" at 00:00:03:10 is only 1 frame long. If it is left over from a cut, delete it.",
                                   "\"tiny1\" at 00:00:03:20 is only 2 frames long. If it is left over from a cut, delete it.",
                                   "\"tiny2\" at 00:00:04:00 is only 2 frames long. If it is left over from a cut, delete it.",
                                   "2 more clips of one or two frames."}));
}

TEST(ExportPreflight, FormatAndOutputChecks) {
  const QString media = outputIn(QStringLiteral("camera.mp4"));
  QFile(media).open(QIODevice::WriteOnly);
  struct Case {
    const char* label;
    std::function<void(ExportSettings&, Project&)> change;
    QStringList errors;
    QStringList warnings;
  };
  const std::vector<Case> cases = {
      {"transparent H.264", [](ExportSettings& s, Project&) { s.transparent = true; },
       {"Only ProRes and WebM files can keep transparency. Choose one of them, or switch the transparent background off."},
       {}},
      {"HDR H.264", [](ExportSettings& s, Project&) { s.hdr = true; },
       {"HDR needs H.265, AV1, WebM or ProRes. Choose one of them, or switch HDR off."},
       {"No clip in the export is HDR footage: the HDR file will look like a normal one."}},
      {"odd size and MP4 with Opus",
       [](ExportSettings& s, Project&) {
         // 1279 is odd while the height stays at the default 1080. The two errors expected show
         // that the check goes on after the first one it finds.
         s.width = 1279;
         s.audioCodec = QStringLiteral("opus");
       },
       {"Resolution 1279x1080 is invalid. Width and height must be even numbers.",
        "MP4 export supports AAC audio. Choose AAC or export to a different container."},
       {}},
      {"frame rate above the sequence's", [](ExportSettings& s, Project& p) {
         s.frameRate = {60, 1};
         // 50/2 is 25 frames per second: the rate is worked out before it is compared and printed.
         p.sequence.frameRate = {50, 2};
       },
       {},
       {"Export frame rate (60) is higher than the sequence frame rate (25); frames will be repeated."}},
      {"output is a source media file",
       [media](ExportSettings& s, Project& p) {
         // The file exists on disk as well, hence the "already exists" warning next to the error.
         MediaItem item;
         item.id = QStringLiteral("m");
         item.path = media;
         p.media.push_back(item);
         s.outputPath = media;
       },
       {QStringLiteral("The output file is one of the project's source media (%1). Kadrelino never overwrites source media.")
            .arg(QDir::toNativeSeparators(media))},
       {QStringLiteral("%1 already exists and will be replaced when the export succeeds.").arg(QDir::toNativeSeparators(media))}},
      {"extension and existing side file",
       [media](ExportSettings& s, Project&) {
         s.outputPath = QFileInfo(media).dir().filePath(QStringLiteral("Movie.mov"));
         s.subtitleSidecar = QStringLiteral("srt");
         // The side file is created but Movie.mov is not, so the one "already exists" warning is
         // about Movie.srt. The container stays MP4, which gives the extension warning.
         QFile(QFileInfo(media).dir().filePath(QStringLiteral("Movie.srt"))).open(QIODevice::WriteOnly);
       },
       {},
       {"The output file extension is .mov but the container is MP4 (expected .mp4).",
        QStringLiteral("%1 already exists and will be replaced when the export succeeds.")
            .arg(QDir::toNativeSeparators(QFileInfo(media).dir().filePath(QStringLiteral("Movie.srt"))))}},
      {"missing folder", [](ExportSettings& s, Project&) { s.outputPath = QStringLiteral("/no/such/folder/x.mp4"); },
       {"The output folder does not exist: /no/such/folder"},
       {}},
      {"no output", [](ExportSettings& s, Project&) { s.outputPath = QStringLiteral("  "); }, {"Choose an output file."}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Project project = makeNewProject();
    project.sequence.videoTracks[0].clips.push_back(textClip(QStringLiteral("t"), 0, 90));
    ExportSettings settings;
    settings.outputPath = outputIn(QStringLiteral("format.mp4"));
    c.change(settings, project);
    const QList<ExportIssue> issues = checkExportSettings(project, settings, fullBuild());
    EXPECT_EQ(texts(issues, 0), c.errors);
    EXPECT_EQ(texts(issues, 1), c.warnings);
    // A rate that comes out whole must be printed without decimals: "(25)" and not "(25.0)" or the
    // like.
    for (const ExportIssue& issue : issues) EXPECT_FALSE(issue.text.contains(QLatin1String("25.")));
  }
}

TEST(ExportPreflight, SoundOnlyAndBuildChecks) {
  Project project = makeNewProject();
  project.sequence.videoTracks[0].clips.push_back(textClip(QStringLiteral("t"), 0, 90));
  ExportSettings settings;
  settings.container = QStringLiteral("wav");
  settings.videoCodec = QStringLiteral("wav");
  settings.audioCodec = QStringLiteral("pcm_s16le");
  settings.width = 5;  // not checked for sound
  settings.outputPath = outputIn(QStringLiteral("sound.wav"));
  // A text clip makes no sound, so the range is silent; that is reported as a warning and not as
  // an error.
  EXPECT_EQ(texts(checkExportSettings(project, settings, fullBuild()), 1),
            QStringList({"There is no sound in the export range; the file will be silent."}));
  EXPECT_TRUE(texts(checkExportSettings(project, settings, fullBuild()), 0).isEmpty());

  ExportSettings h264;
  h264.outputPath = outputIn(QStringLiteral("nobuild.mp4"));
  // A default FfmpegInfo has no encoder, and the missing picture and sound encoders are reported
  // as two separate errors, in that order.
  EXPECT_EQ(texts(checkExportSettings(project, h264, FfmpegInfo()), 0),
            QStringList({"H.264 export is unavailable because this FFmpeg build has no H.264 encoder.",
                         "AAC audio export is unavailable in this FFmpeg build."}));
}

}  // namespace
}  // namespace kd
