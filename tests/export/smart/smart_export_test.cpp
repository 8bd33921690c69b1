/*
 * Runs whole exports of one camera clip with a title over its middle and reads the written files
 * back with ffmpeg. The title at frames 100 to 159 touches the groups of pictures that start at
 * 90, 120 and 150, so a smart export copies 210 of 300 frames and encodes the rest. Further tests
 * use ExportHooks to replace the renderer, the encoder opener, the graphics probe or the sound
 * thread, and expect either the same file, one plain export with a note, or a cancelled run
 * without a file. One test calls the check's small helpers directly.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>

#include "app/core/log.h"
#include "export/encoder_choice.h"
#include "export/export_hooks.h"
#include "export/export_fixtures.h"
#include "export/export_run.h"
#include "export/smart/camera_fixture.h"
#include "export/smart/smart_check.h"
#include "export/smart/smart_plan.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "model/new_clips.h"
#include "model/project.h"

namespace kd {
namespace {

// The camera on V1 and A1 over [0, 300) and a title on V2 over frames 100..159.
Project cameraWithTitle() {
  Project project =
      test::linkedClipProject(test::cameraVariant(QStringLiteral("camera"), {}), 640, 360, 300,
                              {QStringLiteral("camera-v"), QStringLiteral("camera-a"), QStringLiteral("camera"), {}});
  project.sequence.addTrack(TrackKind::Video);
  TextStyle style;
  style.text = QStringLiteral("Over the middle");
  QString error;
  // Track index 1 is the one just added. The check is an EXPECT because ASSERT returns without a
  // value and cannot be used in a function that returns a project.
  EXPECT_FALSE(ops::addTextClip(project.sequence, 1, 100, 60, style, &error).isEmpty());
  return project;
}

// The size is the camera's own. Copied packets cannot be scaled, so any other size would leave
// nothing to copy.
ExportSettings cameraSettings(const QString& path) {
  return test::softwareSettings(path, 640, 360);
}

// framemd5 lines of the file's video packets as they are (without decoding).
QList<QByteArray> packetHashes(const QString& path) {
  QList<QByteArray> hashes;
  // Only the last comma field, the hash, is kept. The timestamps on the same line are dropped, so
  // packets compare by content alone; lines starting with # are the format's header.
  for (const QByteArray& line :
       test::runTool(QStringLiteral("ffmpeg"), {"-i", path, "-map", "0:v", "-c", "copy", "-f", "framemd5", "-"}).split('\n'))
    if (!line.startsWith('#') && !line.trimmed().isEmpty()) hashes << line.split(',').last().trimmed();
  return hashes;
}

TEST(SmartExport, CopiesTheUnchangedGroupsAndChecksEveryPicture) {
  const Project project = cameraWithTitle();
  const QString path = test::scratchPath(QStringLiteral("smart.mp4"));
  ExportRun run(std::make_shared<const Project>(project), cameraSettings(path));
  QStringList userLines;
  // A direct connection runs the lambda inside the emitting call, so the lines are there as soon
  // as runExport returns, without an event loop.
  QObject::connect(Log::instance(), &Log::userMessage, Log::instance(), [&](const QString& line) { userLines << line; },
                   Qt::DirectConnection);
  const ExportResult result = runExport(run, {});
  // The log is its own receiver here and outlives the test, so the connection would not end by
  // itself; a later message would then write into the userLines that is gone.
  QObject::disconnect(Log::instance(), &Log::userMessage, Log::instance(), nullptr);
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_TRUE(result.smartRenderingNote.isEmpty()) << result.smartRenderingNote.toStdString();
  EXPECT_EQ(result.copiedFrames, 210);
  EXPECT_TRUE(userLines.contains(QStringLiteral("Smart rendering: 210 of 300 frames copied unchanged, every picture checked.")))
      << userLines.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(result.message.endsWith(QLatin1String(" 210 of them were copied from your clips unchanged, in their original quality.")))
      << result.message.toStdString();
  // With -xerror ffmpeg gives up at the first error instead of carrying on, so success means that
  // the joins between copied and encoded groups decode.
  EXPECT_TRUE(test::toolSucceeds(QStringLiteral("ffmpeg"), {"-xerror", "-i", path, "-f", "null", "-"}));
  EXPECT_EQ(test::countFrames(path), 300);

  const QList<QByteArray> written = packetHashes(path);
  const QList<QByteArray> camera = packetHashes(project.media[0].path);
  ASSERT_EQ(written.size(), 300);
  ASSERT_EQ(camera.size(), 300);
  // Packets come in decode order, yet the index can stand for the frame at the borders: each group
  // is closed and 30 long, so packets 90 to 179 hold just the pictures of the three encoded
  // groups.
  for (int i = 0; i < 300; ++i) {
    if (i >= 90 && i < 180) continue;  // the groups under the title are encoded
    EXPECT_EQ(written[i], camera[i]) << i;
  }
}

// An unreadable file gives an empty hash, so callers must rule out empty before they compare: two
// missing files would otherwise count as equal.
QByteArray fileHash(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The sound mixed and encoded on a thread of its own writes the file the pass thread writes alone,
// byte for byte: each frame's sound packets after its pictures, the encoder's rest before the pictures'
// last packets and its flush after them. The cases hold copied and encoded stretches, a resampled
// sound whose resampler keeps samples back until the end, and the limiter of an evened-out sound.
TEST(SmartExport, SoundOnItsOwnThreadWritesTheSameFile) {
  struct Case {
    const char* name;
    bool smart;
    QString audioCodec;
    int sampleRate;
    bool loudness;
  };
  const Case cases[] = {
      {"smart", true, QStringLiteral("aac"), 48000, false},
      {"plain-opus-44100", false, QStringLiteral("opus"), 44100, false},
      {"plain-even-loudness", false, QStringLiteral("aac"), 48000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project project = cameraWithTitle();
    project.sequence.sampleRate = c.sampleRate;
    const auto shared = std::make_shared<const Project>(project);
    std::string hashes[2];
    std::string streams[2];
    // The flag doubles as the array index: slot 1 holds the file written on the pass thread alone,
    // slot 0 the one with a sound thread.
    for (const bool serial : {true, false}) {
      ExportHooks hooks;
      hooks.soundOnPassThread = serial;
      const QString path = test::scratchPath(QStringLiteral("sound-%1-%2.mp4").arg(QLatin1String(c.name)).arg(serial));
      ExportSettings settings = cameraSettings(path);
      settings.audioCodec = c.audioCodec;
      settings.normalizeLoudness = c.loudness;
      ExportRun run(shared, settings);
      run.hooks = &hooks;
      run.allowSmartRendering = c.smart;
      const ExportResult result = runExport(run, {});
      ASSERT_TRUE(result.ok) << result.message.toStdString();
      // Tells the cases apart: with smart rendering forbidden nothing may be copied, although the
      // timeline would allow 210 frames.
      EXPECT_EQ(result.copiedFrames, c.smart ? 210 : 0);
      hashes[serial] = fileHash(path).toHex().toStdString();
      // Hashes of the packets of both streams. Where the file hash only says that something
      // differs, these lines show which packet does.
      streams[serial] =
          test::runTool(QStringLiteral("ffmpeg"), {"-i", path, "-map", "0", "-c", "copy", "-f", "framemd5", "-"}).toStdString();
    }
    EXPECT_FALSE(hashes[0].empty());
    EXPECT_EQ(hashes[0], hashes[1]);
    // Each framemd5 line begins with its stream index, so a line starting with 1 is a sound
    // packet. Two files without sound would pass the comparison below and prove nothing.
    EXPECT_NE(streams[0].find("\n1,"), std::string::npos) << "no sound packets";
    EXPECT_EQ(streams[0], streams[1]);
  }
}

// A smart export cancelled while its sound and its check's samples are being made beside the pictures
// stops those threads and leaves no file, at any point of the pass.
TEST(SmartExport, CancelStopsTheSoundAndTheSamplesAndLeavesNoFile) {
  const auto project = std::make_shared<const Project>(cameraWithTitle());
  // The first frame, one in the middle of the encoded stretch 90 to 179, and the full count, when
  // all pictures are done but the file is not yet finished.
  for (const qint64 at : {1, 120, 300}) {
    SCOPED_TRACE(at);
    const QString path = test::scratchPath(QStringLiteral("cancelled-%1.mp4").arg(at));
    ExportRun run(project, cameraSettings(path));
    const ExportResult result = runExport(run, [&](const ExportProgress& p) {
      // The comparison is >= rather than ==, so progress that steps over the number still cancels.
      if (p.framesDone >= at) run.cancelled = true;
    });
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(QFile::exists(path));
    const QFileInfo target(path);
    // Hidden files and longer names that contain the target's are searched too, so a partial file
    // kept beside the target under a derived name would be found.
    EXPECT_TRUE(target.dir().entryList({QStringLiteral("*%1*").arg(target.fileName())}, QDir::Files | QDir::Hidden).isEmpty());
  }
}

TEST(SmartExport, ABrokenCheckMeansOnePlainExport) {
  // A renderer seam that makes the check's samples differ from the copied pictures: the check refuses,
  // and the export is written again the usual way, with the reason noted.
  struct Darker : ExportFrameRenderer {
    std::unique_ptr<ExportFrameRenderer> real = makeCompositorRenderer();
    QImage render(const Project& project, qint64 frame, QSize size, const RenderOptions& options,
                  QStringList* problems) override {
      // Pictures for the export itself are 640 wide and pass through untouched, so the plain
      // export that follows the refusal still gets the right content.
      QImage image = real->render(project, frame, size, options, problems);
      if (size.width() <= 480) image.fill(Qt::black);  // only the check renders this small
      return image;
    }
  };
  ExportHooks hooks;
  // Each call builds a new Darker with a compositor renderer of its own, so callers share no
  // renderer state.
  hooks.makeRenderer = [] { return std::make_unique<Darker>(); };
  const QString path = test::scratchPath(QStringLiteral("refused.mp4"));
  ExportRun run(std::make_shared<const Project>(cameraWithTitle()), cameraSettings(path));
  run.hooks = &hooks;
  QStringList userLines;
  QObject::connect(Log::instance(), &Log::userMessage, Log::instance(), [&](const QString& line) { userLines << line; },
                   Qt::DirectConnection);
  const ExportResult result = runExport(run, {});
  QObject::disconnect(Log::instance(), &Log::userMessage, Log::instance(), nullptr);
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.copiedFrames, 0);
  // The title starts only at 100, so frame 0 lies in a copied group and is the first one that the
  // black sample contradicts.
  EXPECT_TRUE(result.smartRenderingNote.startsWith(QLatin1String("copied frame 0 does not look as the timeline does")))
      << result.smartRenderingNote.toStdString();
  bool logged = false;
  for (const QString& line : userLines)
    logged |= line.startsWith(QLatin1String("Smart rendering was not used (copied frame 0 does not look"));
  EXPECT_TRUE(logged);
  EXPECT_TRUE(test::toolSucceeds(QStringLiteral("ffprobe"), {path}));
  EXPECT_EQ(test::countFrames(path), 300);
}

TEST(SmartCheck, Helpers) {
  // Empty input gives back the seed itself, the same constant that plainFingerprint starts from.
  EXPECT_EQ(contentHash(QByteArray()), 0x9e3779b97f4a7c15ull);
  EXPECT_EQ(contentHash(QByteArray("abc")), 0x09e0885c0c03d098ull);
  SmartPlan plan;
  SmartSegment segment;
  // Frames 30 to 59 are copied, which leaves 0 to 29 and 60 to 99 encoded. Sampled are the
  // multiples of 25 and both ends of each encoded stretch: 0, 25, 29, 60, 75, 99. Frame 50 is a
  // multiple too but is copied, so it is left out.
  segment.frame = 30;
  segment.group.firstPacket = 0;
  segment.group.endPacket = 30;
  plan.segments.push_back(segment);
  std::vector<qint64> sampled;
  for (qint64 a = 0; a < 100; ++a)
    if (shouldSampleEncodedFrame(plan, a, 100, 25)) sampled.push_back(a);
  EXPECT_EQ(sampled, (std::vector<qint64>{0, 25, 29, 60, 75, 99}));
  EXPECT_EQ(thumbnailMeanDifference(QByteArray(576, 3), QByteArray(576, 0)), 3.0);
  // The bytes both arrays have are equal; the differing lengths alone give the largest difference,
  // so a malformed thumbnail cannot pass as a match.
  EXPECT_EQ(thumbnailMaxDifference(QByteArray(576, 0), QByteArray(575, 0)), 255);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(SmartExport, NoSmartEncoderOpensSoThePlainOneDoes) {
  // Every open set up for splicing fails; the plain open works.
  struct NoSplicing : EncoderOpener {
    // The "coder" option marks an open meant for splicing. ENOSYS is refused here before the real
    // opener runs, and its text, "Function not implemented", is what the note must carry further
    // down.
    int open(AVCodecContext* context, const AVCodec* codec, AVDictionary** options) const override {
      if (av_dict_get(*options, "coder", nullptr, 0)) return AVERROR(ENOSYS);
      return EncoderOpener::open(context, codec, options);
    }
  } opener;
  ExportHooks hooks;
  hooks.encoderOpener = &opener;
  const QString path = test::scratchPath(QStringLiteral("nosplice.mp4"));
  ExportRun run(std::make_shared<const Project>(cameraWithTitle()), cameraSettings(path));
  run.hooks = &hooks;
  const ExportResult result = runExport(run, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.copiedFrames, 0);
  // The failure that would end a plain export becomes only a note here, because the second export,
  // opened without that option, succeeds.
  EXPECT_TRUE(result.smartRenderingNote.startsWith(QLatin1String("Export failed because no H264 encoder could be started: ")))
      << result.smartRenderingNote.toStdString();
  EXPECT_TRUE(result.smartRenderingNote.contains(QLatin1String("libx264 (Function not implemented)")));
  EXPECT_EQ(test::countFrames(path), 300);
}

TEST(SmartExport, GraphicsCardPassAndItsFailures) {
  struct Case {
    const char* label;
    // The probe receives the run so that a case can cancel it from inside the check.
    std::function<bool(ExportRun&)> probe;
    bool ok, cancelled;
    qint64 copied;
    QString notePrefix;
  };
  // The exception's text ends up behind "the check failed: " in the note, and a plain export
  // follows. The last probe returns false as well, but its cancel wins: there is no fallback
  // export and no note.
  const std::vector<Case> cases = {
      {"a second decode stands in for the graphics card", [](ExportRun&) { return true; }, true, false, 210, QString()},
      {"a probe that throws leaves a plain export",
       [](ExportRun&) -> bool { throw std::runtime_error("no device"); }, true, false, 0,
       QStringLiteral("the check failed: no device")},
      {"a cancel during the check's decode", [](ExportRun& run) {
         run.cancelled = true;
         return false;
       },
       false, true, 0, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString path = test::scratchPath(QStringLiteral("card.mp4"));
    ExportRun run(std::make_shared<const Project>(cameraWithTitle()), cameraSettings(path));
    ExportHooks hooks;
    // Captures run and c by reference, which holds because the hook is called only while runExport
    // below is at work.
    hooks.graphicsDecoderProbe = [&run, &c] { return c.probe(run); };
    run.hooks = &hooks;
    const ExportResult result = runExport(run, {});
    EXPECT_EQ(result.ok, c.ok) << result.message.toStdString();
    EXPECT_EQ(result.cancelled, c.cancelled);
    EXPECT_EQ(result.copiedFrames, c.copied);
    EXPECT_EQ(result.smartRenderingNote, c.notePrefix);
    if (c.cancelled) {
      EXPECT_EQ(result.message, QStringLiteral("Export cancelled. No file was written."));
      EXPECT_FALSE(QFile::exists(path));
    }
  }
}

}  // namespace
}  // namespace kd
