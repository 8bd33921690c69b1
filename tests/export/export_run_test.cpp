/*
 * Runs exports through runExport and checks what they leave on disk, with FFmpeg's command-line
 * tools or with file hashes. A few tests render a real generated clip; most put a fake renderer
 * and mixer, or a fake pass, into the run through ExportHooks, so that frames, loudness, cancels
 * and failing renames are in the test's hands. A run holds a bare pointer to its hooks, so these
 * must outlive the call. A file is written under a hidden temporary name beside the output and
 * gets its final name at the end, and many tests check that no temporary file stays behind.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <mutex>
#include <thread>

#include "app/core/log.h"
#include "export/export_hooks.h"
#include "export/export_preflight.h"
#include "export/export_queue.h"
#include "export/ffmpeg_info.h"
#include "export/export_rules.h"
#include "export/export_run.h"
#include "export/export_targets.h"
#include "export_fixtures.h"
#include "media/media_fixtures.h"
#include "media/ffmpeg_compat.h"
#include "media/media_import_queue.h"
#include "model/io/project_file.h"
#include "model/new_clips.h"
#include "model/project.h"
#include "support/test_support.h"

namespace kd {
namespace {

// 4 s of testsrc2 (320x180, 30 fps, H.264) with a 440 Hz stereo tone (AAC 48 kHz), made once.
QString cameraClip() {
  static const QString path = [] {
    const QString out = QDir(test::scratchDir()).filePath(QStringLiteral("camera.mp4"));
    const bool made = test::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=4", "-f", "lavfi",
                                       "-i", "sine=frequency=440:duration=4:sample_rate=48000", "-ac", "2", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", out});
    return made ? out : QString();
  }();
  return path;
}

// A project whose V1 and A1 hold the clip over [0, frames) (linked), sequence 320x180 at 30 fps.
Project clipProject(qint64 frames) {
  // The ids are fixed so that a test can name the clips later: the crossfade refers to "v-clip".
  return test::linkedClipProject(cameraClip(), 320, 180, frames,
                                 {QStringLiteral("v-clip"), QStringLiteral("a-clip"), QStringLiteral("link"),
                                  QStringLiteral("camera")});
}

// A project of `frames` frames whose one clip refers to no file: for the fake renderer and mixer.
Project plainProject(qint64 frames, FrameRate rate = {30, 1}) {
  Project project = makeNewProject();
  project.sequence.width = 64;
  project.sequence.height = 36;
  project.sequence.frameRate = rate;
  Clip clip;
  clip.id = QStringLiteral("c");
  clip.kind = ClipKind::Text;
  clip.duration = frames;
  project.sequence.videoTracks.at(0).clips.push_back(clip);
  return project;
}

// Stamps the sequence frame into the picture's blue channel; can report a problem at one frame and
// cancel the run at another. Records the frames asked for.
struct FakeRenderer : ExportFrameRenderer {
  // Lives outside the renderer because runExport makes its renderers itself through the hook. The
  // test sets the values before the run and reads the frames after it through its own pointer.
  struct Shared {
    std::mutex mutex;
    std::vector<qint64> frames;
    // -1 matches no frame, so by default there is neither a problem nor a cancel.
    qint64 problemAt = -1;
    qint64 cancelAt = -1;
    // Not owned: it points at the cancelled flag of a run, which must live until the last frame is
    // rendered. While it is null, cancelAt has no effect.
    std::atomic<bool>* cancel = nullptr;
  };
  std::shared_ptr<Shared> shared;
  explicit FakeRenderer(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
  QImage render(const Project&, qint64 frame, QSize size, const RenderOptions&, QStringList* problems) override {
    {
      std::lock_guard lock(shared->mutex);
      shared->frames.push_back(frame);
    }
    // The problem goes into the list and the picture is still returned, so stopping is left to the
    // export.
    if (frame == shared->problemAt && problems) *problems << QStringLiteral("the effect \"wobble\" is missing");
    if (frame == shared->cancelAt && shared->cancel) shared->cancel->store(true);
    QImage image(size, QImage::Format_ARGB32);  // not premultiplied: the producer converts it
    image.fill(qRgb(0, 0, int(frame % 256)));
    return image;
  }
};

// Plays a stereo sine (amplitude 0 = silence) and records the span lengths asked for.
struct FakeMixer : ExportMixer {
  struct Shared {
    std::mutex mutex;
    std::vector<int> spans;
    double amplitude = 0.0;
    // Close to 1 kHz, where the peak level of a stereo sine in dBFS and its reading in LUFS agree;
    // the loudness test builds on that.
    double hz = 997.0;
  };
  std::shared_ptr<Shared> shared;
  explicit FakeMixer(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
  void mix(const Project& project, qint64 first, int frames, float* out) override {
    {
      std::lock_guard lock(shared->mutex);
      shared->spans.push_back(frames);
    }
    const int rate = project.sequence.sampleRate;
    for (int i = 0; i < frames; ++i) {
      // first + i is the position on the whole timeline, so the sine runs on without a jump from
      // one span to the next.
      const float v = float(shared->amplitude * std::sin(2 * M_PI * shared->hz * double(first + i) / rate));
      out[size_t(i) * 2] = v;
      out[size_t(i) * 2 + 1] = v;
    }
  }
};

struct Fakes {
  std::shared_ptr<FakeRenderer::Shared> renderer = std::make_shared<FakeRenderer::Shared>();
  std::shared_ptr<FakeMixer::Shared> mixer = std::make_shared<FakeMixer::Shared>();
  ExportHooks hooks;
  Fakes() {
    // The hooks capture copies of the shared pointers and not this object, so they stay valid when
    // copied out of a Fakes that is gone, as with fakes.hooks = Fakes().hooks further down.
    auto r = renderer;
    auto m = mixer;
    hooks.makeRenderer = [r] { return std::make_unique<FakeRenderer>(r); };
    hooks.makeMixer = [m] { return std::make_unique<FakeMixer>(m); };
  }
};

ExportSettings smallSettings(const QString& path) {
  return test::softwareSettings(path, 64, 36);
}

QByteArray sha256(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives an empty array, so two hashes of a path that has no file
  // compare equal.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QStringList partialFilesBeside(const QString& path) {
  // QDir::Hidden is needed because the temporary names start with a dot. The pattern takes in the
  // whole folder, so a file left by an export to another name there is found too.
  return QFileInfo(path).dir().entryList({QStringLiteral("*.kadrelino-partial")}, QDir::Files | QDir::Hidden);
}

// Mean absolute difference of two RGB pictures of the same size.
double meanDifference(const QImage& rendered, const QByteArray& rgb) {
  const QImage a = rendered.convertToFormat(QImage::Format_RGB888);
  // A picture of another size, or one that could not be decoded and came back empty, gives a huge
  // value, so the "less than" checks fail and nothing is read past the end.
  if (qsizetype(a.width()) * a.height() * 3 != rgb.size()) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    // QImage may pad a row to a multiple of four bytes while the raw picture has no padding, so
    // the two are stepped through row by row.
    const uchar* row = a.constScanLine(y);
    const char* other = rgb.constData() + qsizetype(y) * a.width() * 3;
    // char may be signed; the cast to uint8_t keeps a byte of 200 from being read as -56.
    for (int x = 0; x < a.width() * 3; ++x) sum += std::abs(int(row[x]) - int(uint8_t(other[x])));
  }
  return sum / (double(a.width()) * a.height() * 3);
}

TEST(ExportRun, YouTubeTargetWritesTheTimelineAsMp4) {
  ASSERT_FALSE(cameraClip().isEmpty());
  const Project project = clipProject(30);
  const QString path = test::scratchPath(QStringLiteral("youtube.mp4"));
  // The target raises the 64x36 of the small settings to 1920x1080 but leaves the choice of
  // software encoding alone, which is why libx264 is expected below.
  const ExportSettings settings =
      settingsForTarget(smallSettings(path), *findExportTarget(QStringLiteral("youtube")), project.sequence);
  ASSERT_EQ(settings.width, 1920);
  ASSERT_EQ(settings.height, 1080);
  ExportRun run(std::make_shared<const Project>(project), settings);
  std::vector<qint64> reports;
  const ExportResult result = runExport(run, [&](const ExportProgress& p) { reports.push_back(p.framesDone); });

  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_FALSE(result.cancelled);
  EXPECT_EQ(result.encoderName, QStringLiteral("libx264"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exported 30 frames in \\d+\\.\\d s using libx264\\.$"))
                  .match(result.message)
                  .hasMatch())
      << result.message.toStdString();
  // A report comes after the first frame, then after every fifth one, and once more at the end: 1,
  // 6, up to 26, then 30.
  EXPECT_EQ(reports, (std::vector<qint64>{1, 6, 11, 16, 21, 26, 30}));
  EXPECT_TRUE(partialFilesBeside(path).isEmpty());

  EXPECT_EQ(test::probeStream(path, QStringLiteral("v"), QStringLiteral("codec_name,width,height")),
            QStringLiteral("h264,1920,1080"));
  EXPECT_EQ(test::probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name,sample_rate,channels")),
            QStringLiteral("aac,48000,2"));
  EXPECT_EQ(test::countFrames(path), 30);
  EXPECT_NEAR(test::probeDuration(path), 1.0, 1.0 / 30);
  bool ok = false;
  const double soundSeconds = test::probeStream(path, QStringLiteral("a"), QStringLiteral("duration")).toDouble(&ok);
  ASSERT_TRUE(ok);
  EXPECT_NEAR(soundSeconds, 1.0, 1.0 / 30);
  // The tone is there, evened out towards -14 LUFS.
  EXPECT_LT(result.loudnessLufs, -14.0);
  // The loudness reported is that of the sound before the change, so it lies below the target and
  // the gain is positive.
  EXPECT_GT(result.loudnessGainDb, 0.0);

  // A frame of the file is the compositor's frame at that time.
  std::unique_ptr<ExportFrameRenderer> renderer = makeCompositorRenderer();
  RenderOptions options;
  options.showSubtitles = true;
  options.computeMissingMattes = true;
  const QImage expected = renderer->render(project, 15, QSize(1920, 1080), options, nullptr);
  const QByteArray written = test::decodedPicture(path, 15, QStringLiteral("rgb24"));
  // The two pictures cannot match exactly, since H.264 with yuv420p loses detail; 4 levels of 255
  // on average are allowed for that.
  EXPECT_LT(meanDifference(expected, written), 4.0);
  // The clip shows unaltered at the sequence's aspect, so its decoded frames went to the encoder as they are.
  EXPECT_EQ(result.decodedFrames, 30);
}

TEST(ExportRun, TwoClipsWithACrossfadeAndATitle) {
  ASSERT_FALSE(cameraClip().isEmpty());
  // Clip A 0..60 and clip B 60..120 on V1 (B from 1 s into the file), a 20-frame crossfade at the cut,
  // a title on V2 over 30..90; sound of both on A1.
  Project project = clipProject(60);
  Track& v1 = project.sequence.videoTracks[0];
  Clip b = v1.clips[0];
  // B starts as a copy of A, so it needs an id and a link id of its own; with the old ones two
  // clips would share one identity.
  b.id = QStringLiteral("v-clip-b");
  b.linkId = QStringLiteral("link-b");
  b.start = 60;
  // B plays from 1 s into the 4 s file and A stops at 2 s. That leaves unused picture on both
  // sides of the cut for the crossfade to draw on: 30 frames before B and 60 after A.
  b.sourceInUs = 1000000;
  v1.clips.push_back(b);
  Transition crossfade;
  crossfade.id = QStringLiteral("x");
  crossfade.from = QStringLiteral("v-clip");
  crossfade.to = b.id;
  crossfade.duration = 20;
  v1.transitions.push_back(crossfade);
  Clip bSound = b;
  bSound.id = QStringLiteral("a-clip-b");
  project.sequence.audioTracks[0].clips.push_back(bSound);
  project.sequence.addTrack(TrackKind::Video);
  TextStyle style;
  style.text = QStringLiteral("Hello");
  QString error;
  // Track index 1, start 30, length 60: the title covers frames 30 to 90, the whole crossfade
  // included. An empty id means failure, with the reason in error.
  ASSERT_FALSE(ops::addTextClip(project.sequence, 1, 30, 60, style, &error).isEmpty()) << error.toStdString();

  const QString path = test::scratchPath(QStringLiteral("two-clips.mp4"));
  ExportSettings settings = smallSettings(path);
  settings.width = 320;
  settings.height = 180;
  ExportRun run(std::make_shared<const Project>(project), settings);
  const ExportResult result = runExport(run, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_TRUE(result.message.startsWith(QLatin1String("Exported 120 frames in "))) << result.message.toStdString();
  EXPECT_EQ(test::countFrames(path), 120);
  EXPECT_EQ(QString::fromUtf8(test::runTool(QStringLiteral("ffprobe"),
                                            {"-show_entries", "format=nb_streams", "-of", "csv=p=0", path}))
                .trimmed(),
            QStringLiteral("2"));
  bool ok = false;
  EXPECT_NEAR(test::probeStream(path, QStringLiteral("a"), QStringLiteral("duration")).toDouble(&ok), 4.0, 1.0 / 30);
  // Frames under the title and inside the crossfade are the compositor's; the plain ones are direct. At this
  // small size the encoder's loss around the title's sharp edges is a few levels on average.
  EXPECT_GT(result.decodedFrames, 0);
  EXPECT_LT(result.decodedFrames, 120);
  std::unique_ptr<ExportFrameRenderer> renderer = makeCompositorRenderer();
  RenderOptions options = RenderOptions();
  options.showSubtitles = true;
  options.computeMissingMattes = true;
  // One frame of each kind: 15 is plain A, 45 lies under the title, 60 is in the crossfade under
  // the title, and 100 is plain B.
  for (const qint64 frame : {15, 45, 60, 100}) {
    SCOPED_TRACE(frame);
    const QImage expected = renderer->render(project, frame, QSize(320, 180), options, nullptr);
    EXPECT_LT(meanDifference(expected, test::decodedPicture(path, int(frame), QStringLiteral("rgb24"))), 6.0);
  }
}

TEST(ExportRun, AlteredOrNonSquareSourcesAreComposited) {
  ASSERT_FALSE(cameraClip().isEmpty());
  struct Case {
    const char* label;
    std::function<void(Project&)> change;
    qint64 decoded;
  };
  const std::vector<Case> cases = {
      {"scaled clip", [](Project& p) { p.sequence.videoTracks[0].clips[0].transform.scaleX = 1.5; }, 0},
      {"other aspect", [](Project& p) { p.sequence.width = 320; p.sequence.height = 240; }, 0},
      {"non-square pixels",
       [](Project& p) {
         // The sequence takes over the clip's own pixel size, so the shape of its pixels is what
         // is left to keep it off the direct path. An ASSERT in here ends the lambda and not the
         // test.
         const ImportOutcome ntsc = checkImportFile(test::media::mpeg2Ntsc());
         ASSERT_TRUE(ntsc.ok);
         p.media.push_back(ntsc.item);
         p.sequence.width = ntsc.item.info.width;
         p.sequence.height = ntsc.item.info.height;
         p.sequence.videoTracks[0].clips[0].mediaId = ntsc.item.id;
       },
       0},
      {"plain clip", [](Project&) {}, 10},
      {"auto colour switched off",
       [](Project& p) {
         EffectInstance effect;
         effect.id = QStringLiteral("fx");
         effect.type = QStringLiteral("auto_color");
         effect.enabled = false;
         // A gain of 2 would change the picture if the effect were on; 10 direct frames show that
         // a disabled effect does not send the clip through the compositor.
         effect.params[QStringLiteral("gainR")] = 2.0;
         p.sequence.videoTracks[0].clips[0].effects.push_back(effect);
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Project project = clipProject(10);
    c.change(project);
    const QString path = test::scratchPath(QStringLiteral("direct.mp4"));
    ExportSettings settings = smallSettings(path);
    // The export takes the sequence's size, so no scaling is added to what the case changes.
    settings.width = project.sequence.width;
    settings.height = project.sequence.height;
    ExportRun run(std::make_shared<const Project>(project), settings);
    const ExportResult result = runExport(run, {});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_EQ(result.decodedFrames, c.decoded);
  }
}

TEST(ExportRun, ProgressAndSoundSpans) {
  Fakes fakes;
  const Project project = plainProject(300);
  const QString path = test::scratchPath(QStringLiteral("progress.mp4"));
  ExportSettings settings = smallSettings(path);
  ExportRun run(std::make_shared<const Project>(project), settings);
  run.hooks = &fakes.hooks;
  std::vector<qint64> done;
  const ExportResult result = runExport(run, [&](const ExportProgress& p) {
    done.push_back(p.framesDone);
    EXPECT_EQ(p.framesTotal, 300);
  });
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  ASSERT_EQ(done.size(), 61u);
  EXPECT_EQ(done.front(), 1);
  EXPECT_EQ(done[1], 6);
  EXPECT_EQ(done[59], 296);
  EXPECT_EQ(done.back(), 300);
  EXPECT_EQ(test::countFrames(path), 300);
  // Each picture carries its own frame number (blue channel).
  const QByteArray rgb = test::decodedPicture(path, 77, QStringLiteral("rgb24"));
  ASSERT_FALSE(rgb.isEmpty());
  // The middle pixel: row 18 of 64 pixels, column 32, three bytes each, plus 2 for blue. The
  // allowance of 4 is for the loss in encoding.
  EXPECT_NEAR(uint8_t(rgb[(18 * 64 + 32) * 3 + 2]), 77, 4);
}

TEST(ExportRun, SoundSpansAt2997MeetExactly) {
  Fakes fakes;
  const Project project = plainProject(300, {30000, 1001});
  const QString path = test::scratchPath(QStringLiteral("spans.wav"));
  ExportSettings settings = smallSettings(path);
  settings.container = QStringLiteral("wav");
  settings.videoCodec = QStringLiteral("wav");
  settings.audioCodec = QStringLiteral("pcm_s16le");
  settings.frameRate = {30000, 1001};
  ExportRun run(std::make_shared<const Project>(project), settings);
  run.hooks = &fakes.hooks;
  const ExportResult result = runExport(run, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_TRUE(result.message.startsWith(QLatin1String("Exported the sound in "))) << result.message.toStdString();
  EXPECT_EQ(result.encoderName, QStringLiteral("pcm_s16le"));
  qint64 sum = 0;
  for (int span : fakes.mixer->spans) {
    // One frame lasts 48000 * 1001 / 30000 = 1601.6 samples, and a span is a whole number of them,
    // so it is 1601 or 1602.
    EXPECT_TRUE(span == 1601 || span == 1602) << span;
    sum += span;
  }
  EXPECT_EQ(fakes.mixer->spans.size(), 300u);
  // Spans of 1601 throughout would lose 0.6 samples a frame, 180 over the 300 frames. The sum must
  // be exactly 480480, so rounding may not add up from span to span.
  EXPECT_EQ(sum, 48000LL * 10010000 / 1000000);  // 300 frames at 29.97 = 10.01 s
  EXPECT_EQ(test::probeStream(path, QStringLiteral("a"), QStringLiteral("codec_name,sample_rate")),
            QStringLiteral("pcm_s16le,48000"));
}

TEST(ExportRun, LoudnessIsEvenedOutToTheTarget) {
  struct Case {
    const char* label;
    double amplitude;
    double lufs;  // expected first measurement
    double gainDb;
    bool tooQuiet;
  };
  // The gain is the target minus the measurement: -14 - (-23) = 9 dB. At -60 it would have to be
  // 46 dB; it stops at 30 and leaves a note. Silence reads -70 and is left as it is, without a
  // note.
  const std::vector<Case> cases = {
      {"a -23 LUFS tone is raised by 9 dB", std::pow(10.0, -23.0 / 20.0), -23.0, 9.0, false},
      {"a -60 dBFS tone is raised by the most", std::pow(10.0, -60.0 / 20.0), -60.0, 30.0, true},
      {"silence gets no gain", 0.0, -70.0, 0.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fakes fakes;
    fakes.mixer->amplitude = c.amplitude;
    const Project project = plainProject(150);
    const QString path = test::scratchPath(QStringLiteral("loud.wav"));
    ExportSettings settings = smallSettings(path);
    settings.container = QStringLiteral("wav");
    settings.audioCodec = QStringLiteral("pcm_s16le");
    settings.normalizeLoudness = true;
    settings.loudnessTarget = -14.0;
    ExportRun run(std::make_shared<const Project>(project), settings);
    run.hooks = &fakes.hooks;
    QStringList userLines;
    // A direct connection runs the lambda at the moment of logging, on whichever thread logs. With
    // a queued one the lines would wait for the event loop and could be missing when they are
    // checked.
    QObject::connect(Log::instance(), &Log::userMessage, Log::instance(),
                     [&](const QString& line) { userLines << line; }, Qt::DirectConnection);
    const ExportResult result = runExport(run, {});
    // Must come before userLines goes out of scope at the end of this round, since the lambda
    // holds a reference to it and the Log instance lives on.
    QObject::disconnect(Log::instance(), &Log::userMessage, Log::instance(), nullptr);
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    EXPECT_NEAR(result.loudnessLufs, c.lufs, 0.1);
    EXPECT_NEAR(result.loudnessGainDb, c.gainDb, 0.1);
    EXPECT_EQ(result.loudnessNote.isEmpty(), !c.tooQuiet) << result.loudnessNote.toStdString();
    if (c.tooQuiet) {
      EXPECT_EQ(result.loudnessNote, QStringLiteral("The sound is too quiet to reach -14 LUFS: it was raised by 30 dB, "
                                                    "the most \"Even out to\" raises."));
    }
    if (c.gainDb == 9.0) {
      EXPECT_TRUE(userLines.contains(QStringLiteral("Loudness -23.0 LUFS, gain 9.0 dB"))) << userLines.join("|").toStdString();
      // FFmpeg's own meter agrees on the written file.
      QProcess process;
      // The ebur128 filter prints its summary to the error output, which is why that is read
      // below; "-f null -" throws the decoded sound away.
      process.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostats", "-i", path, "-af", "ebur128", "-f", "null", "-"});
      ASSERT_TRUE(process.waitForFinished(60000));
      const QString log = QString::fromUtf8(process.readAllStandardError());
      const QRegularExpressionMatch match =
          QRegularExpression(QStringLiteral("Integrated loudness:\\s*I:\\s*(-?[0-9.]+) LUFS")).match(log);
      ASSERT_TRUE(match.hasMatch()) << log.toStdString();
      EXPECT_NEAR(match.captured(1).toDouble(), -14.0, 0.5);
    }
  }
}

TEST(ExportRun, CancelLeavesNoFileAndKeepsTheOldOne) {
  for (const bool beforeStart : {true, false}) {
    SCOPED_TRACE(beforeStart ? "before frame 0" : "during the frames");
    Fakes fakes;
    const Project project = plainProject(120);
    const QString path = test::scratchPath(QStringLiteral("cancel.mp4"));
    {
      QFile old(path);
      ASSERT_TRUE(old.open(QIODevice::WriteOnly));
      old.write("the user's earlier export");
    }
    const QByteArray before = sha256(path);
    ExportRun run(std::make_shared<const Project>(project), smallSettings(path));
    run.hooks = &fakes.hooks;
    if (beforeStart) run.cancelled = true;
    fakes.renderer->cancelAt = 40;
    fakes.renderer->cancel = &run.cancelled;
    const ExportResult result = runExport(run, {});
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.message, QStringLiteral("Export cancelled. No file was written."));
    // The old file is whole after both kinds of cancel: the output name is not touched while an
    // export is unfinished.
    EXPECT_EQ(sha256(path), before);
    EXPECT_TRUE(partialFilesBeside(path).isEmpty());
  }
}

TEST(ExportRun, RenderProblemStopsTheExportAtItsSequenceFrame) {
  Fakes fakes;
  Project project = plainProject(400);
  project.sequence.inPoint = 200;
  project.sequence.outPoint = 300;
  fakes.renderer->problemAt = 250;
  const QString path = test::scratchPath(QStringLiteral("problem.mp4"));
  ExportSettings settings = smallSettings(path);
  settings.useInOutRange = true;
  ExportRun run(std::make_shared<const Project>(project), settings);
  run.hooks = &fakes.hooks;
  const ExportResult result = runExport(run, {});
  EXPECT_FALSE(result.ok);
  // The message counts in sequence frames: it says 250, although that is the 51st frame of a range
  // that starts at 200.
  EXPECT_EQ(result.message, QStringLiteral("Export stopped at frame 250: the effect \"wobble\" is missing"));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(partialFilesBeside(path).isEmpty());
  std::lock_guard lock(fakes.renderer->mutex);
  EXPECT_EQ(fakes.renderer->frames.front(), 200);
  // 250 is also the highest frame asked for, so nothing was rendered past the problem.
  EXPECT_EQ(*std::max_element(fakes.renderer->frames.begin(), fakes.renderer->frames.end()), 250);
}

TEST(ExportRun, RefusedRequestsTouchNoFile) {
  Fakes fakes;
  struct Case {
    const char* label;
    std::function<void(Project&, ExportSettings&)> change;
    QString expected;
  };
  const QString media = test::scratchPath(QStringLiteral("source.mp4"));
  {
    QFile file(media);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("source");
  }
  const std::vector<Case> cases = {
      {"empty range",
       [](Project& p, ExportSettings& s) {
         s.useInOutRange = true;
         p.sequence.inPoint = 50;
         p.sequence.outPoint = 50;
       },
       "Export failed because the export range is empty."},
      {"frame rate giving no frames", [](Project&, ExportSettings& s) { s.frameRate = {0, 1}; },
       "Export failed because the export range is empty."},
      {"output is a source media file",
       [media](Project& p, ExportSettings& s) {
         MediaItem item;
         item.id = QStringLiteral("m");
         item.path = media;
         p.media.push_back(item);
         s.outputPath = media;
       },
       QStringLiteral("The output file is one of the project's source media (%1). Kadrelino never overwrites source "
                      "media.")
           .arg(QDir::toNativeSeparators(media))},
      {"odd width", [](Project&, ExportSettings& s) { s.width = 63; },
       "Export resolution 63x36 is invalid: width and height must be positive even numbers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Project project = plainProject(30);
    ExportSettings settings = smallSettings(test::scratchPath(QStringLiteral("refused.mp4")));
    c.change(project, settings);
    const QByteArray before = sha256(media);
    ExportRun run(std::make_shared<const Project>(project), settings);
    run.hooks = &fakes.hooks;
    const ExportResult result = runExport(run, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.expected);
    // For the case whose output is the media file, the equal hash shows that the refusal came
    // before the file was opened for writing.
    EXPECT_EQ(sha256(media), before);
    if (settings.outputPath != media) {
      EXPECT_FALSE(QFile::exists(settings.outputPath));
    }
    EXPECT_TRUE(partialFilesBeside(settings.outputPath).isEmpty());
  }
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  // ASSERT_TRUE returns from a void function, so a failure here is recorded and ends the helper,
  // but the calling test goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(ExportRun, AFinishedFileThatCannotTakeItsNameIsKeptAndNeverCleanedAway) {
  Fakes fakes;
  const QString folder = test::scratchPath(QStringLiteral("kept files"));
  const QString path = QDir(folder).filePath(QStringLiteral("kept.mp4"));
  writeFile(path, "older");
  const QByteArray older = sha256(path);
  ExportRun run(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  run.hooks = &fakes.hooks;

  // run.hooks points at this struct, so a hook changed here takes effect at the next runExport
  // with the same run. A rename that returns false plays a target that cannot be replaced.
  fakes.hooks.rename = [](const QString&, const QString&) { return false; };
  const ExportResult failed = runExport(run, {});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.keptPartialFile, QDir(folder).filePath(QStringLiteral("kept (finished).mp4")));
  EXPECT_EQ(failed.message, QStringLiteral("Export finished but the file could not be moved to %1. The finished export "
                                           "is kept as %2, and the file that was there is unchanged.")
                                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(failed.keptPartialFile)));
  EXPECT_EQ(test::countFrames(failed.keptPartialFile), 10);
  const QByteArray kept = sha256(failed.keptPartialFile);

  // A good export to the same path, then a second failure: every file the user was told about stays.
  fakes.hooks.rename = {};
  const ExportResult good = runExport(run, {});
  ASSERT_TRUE(good.ok) << good.message.toStdString();
  EXPECT_EQ(sha256(failed.keptPartialFile), kept);
  fakes.hooks.rename = [](const QString&, const QString&) { return false; };
  const ExportResult again = runExport(run, {});
  // The first kept file still has its name, so the second one gets a number instead of replacing
  // it.
  EXPECT_EQ(again.keptPartialFile, QDir(folder).filePath(QStringLiteral("kept (finished) 2.mp4")));
  EXPECT_EQ(sha256(failed.keptPartialFile), kept);
  EXPECT_EQ(test::countFrames(again.keptPartialFile), 10);
  EXPECT_TRUE(partialFilesBeside(path).isEmpty());

  // When not even the visible name can be had, the temporary file itself is kept and skipped by the
  // clean-up of the next export.
  fakes.hooks.renameWithoutReplacing = [](const QString&, const QString&) { return EACCES; };
  // Both ways out are blocked now: the plain rename still fails from above, and the one that does
  // not replace reports EACCES.
  const ExportResult stuck = runExport(run, {});
  ASSERT_TRUE(stuck.keptPartialFile.endsWith(QLatin1String(".kadrelino-partial"))) << stuck.keptPartialFile.toStdString();
  const QByteArray stuckBytes = sha256(stuck.keptPartialFile);
  // Fresh hooks clear both failing renames at once. The state of the temporary Fakes stays alive
  // through the pointers its hooks captured.
  fakes.hooks = Fakes().hooks;
  run.hooks = &fakes.hooks;
  ASSERT_TRUE(runExport(run, {}).ok);
  EXPECT_EQ(sha256(stuck.keptPartialFile), stuckBytes);
  EXPECT_NE(sha256(path), older);
}

TEST(ExportRun, AnExportThatKeepsFilesTakesTheNextNumberWhenAFileAppearsAtItsName) {
  Fakes fakes;
  const QString folder = test::scratchPath(QStringLiteral("appearing files"));
  const QString path = QDir(folder).filePath(QStringLiteral("appearing.mp4"));
  // Number 3 is taken beforehand but 2 is free, so the export below ends up as "appearing 2.mp4".
  writeFile(QDir(folder).filePath(QStringLiteral("appearing 3.mp4")), "not this one either");
  ExportRun run(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  run.hooks = &fakes.hooks;
  // With this flag the export may not replace a file at its final name and has to take another
  // one.
  run.place.keepExistingFiles = true;
  QByteArray theirs;
  // Someone else's file turns up under the name while the export runs.
  const ExportResult result = runExport(run, [&](const ExportProgress& report) {
    // The first report comes while frames are being written, so a look at the name before the
    // start could not have seen this file. The clash has to be noticed when the finished film gets
    // its name.
    if (report.framesDone != 1) return;
    writeFile(path, "someone else's film");
    theirs = sha256(path);
  });
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(sha256(path), theirs);
  EXPECT_EQ(result.outputPath, QDir(folder).filePath(QStringLiteral("appearing 2.mp4")));
  EXPECT_EQ(test::countFrames(result.outputPath), 10);
  EXPECT_TRUE(partialFilesBeside(path).isEmpty());

  // The Export window's runs replace the file the user confirmed.
  ExportRun replacing(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  replacing.hooks = &fakes.hooks;
  const ExportResult replaced = runExport(replacing, {});
  ASSERT_TRUE(replaced.ok);
  EXPECT_EQ(replaced.outputPath, path);
  EXPECT_EQ(test::countFrames(path), 10);
}

TEST(ExportRun, NoExportReplacesTheProjectsOwnFiles) {
  Fakes fakes;
  const QString folder = test::scratchPath(QStringLiteral("own files project"));
  // Clears what an earlier run may have left, since the link below cannot be made where one
  // already exists.
  QDir(folder).removeRecursively();
  Project project = plainProject(10);
  const QString media = QDir(folder).filePath(QStringLiteral("footage/clip.mp4"));
  writeFile(media, "camera bytes");
  MediaItem item;
  item.id = QStringLiteral("m");
  item.path = media;
  project.media.push_back(item);
  QString error;
  ASSERT_TRUE(saveProjectFile(project, projectFilePath(folder), &error)) << error.toStdString();
  const QString autosave = QDir(autosaveDir(folder)).filePath(QStringLiteral("autosave-20250101-101010-000.json"));
  writeFile(autosave, "{}");
  const QString link = QDir(folder).filePath(QStringLiteral("film.mp4"));
  // A second name for project.json: writing through "film.mp4" would destroy the project although
  // the name looks harmless.
  ASSERT_TRUE(QFile::link(projectFilePath(folder), link));
  const QByteArray projectBytes = sha256(projectFilePath(folder));

  const QString projectText = QStringLiteral("The output file is this project's own project file (%1). Choose another name.")
                                  .arg(QDir::toNativeSeparators(projectFilePath(folder)));
  struct Case {
    const char* label;
    QString output;
    QString expected;  // empty: allowed
  };
  // The first three outputs lead to one file, by its plain path, by a detour through ".." and
  // through a link, so the check has to compare files and not the text of their paths.
  const std::vector<Case> cases = {
      {"project.json", projectFilePath(folder), projectText},
      {"project.json by another spelling", folder + QStringLiteral("/footage/../project.json"), projectText},
      {"a link to project.json", link, projectText},
      {"inside the autosave folder", autosave,
       QStringLiteral("The output file is inside this project's autosave folder (%1). Choose another folder.")
           .arg(QDir::toNativeSeparators(autosaveDir(folder)))},
      {"a new file in the autosave folder", QDir(autosaveDir(folder)).filePath(QStringLiteral("x.mp4")),
       QStringLiteral("The output file is inside this project's autosave folder (%1). Choose another folder.")
           .arg(QDir::toNativeSeparators(autosaveDir(folder)))},
      {"a media file", media,
       QStringLiteral("The output file is one of the project's source media (%1). Kadrelino never overwrites source "
                      "media.")
           .arg(QDir::toNativeSeparators(media))},
      {"the exports folder", QDir(exportsDir(folder)).filePath(QStringLiteral("x.mp4")), QString()},
  };
  QDir().mkpath(exportsDir(folder));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Empty for an output that does not exist yet; comparing it again after a refusal then shows
    // that no file was made there.
    const QByteArray before = sha256(c.output);
    ExportRun run(std::make_shared<const Project>(project), smallSettings(c.output));
    run.hooks = &fakes.hooks;
    run.place.projectFolder = folder;
    const ExportResult result = runExport(run, {});
    // The default FfmpegInfo adds errors about missing encoders, so the expected text is looked
    // for among the errors and the list is not compared whole.
    const QList<ExportIssue> issues = checkExportSettings(project, smallSettings(c.output), FfmpegInfo(), folder);
    QStringList errors;
    for (const ExportIssue& issue : issues)
      if (issue.kind == 0) errors << issue.text;
    if (c.expected.isEmpty()) {
      EXPECT_TRUE(result.ok) << result.message.toStdString();
      EXPECT_FALSE(errors.join(QLatin1Char('\n')).contains(QLatin1String("this project's")));
      continue;
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.expected);
    EXPECT_EQ(sha256(c.output), before);
    EXPECT_TRUE(errors.contains(c.expected)) << errors.join(QLatin1Char('\n')).toStdString();
    // The queue refuses the job when it is queued and again when it is retried.
    ExportQueue queue;
    const QString id = queue.enqueue(std::make_shared<const Project>(project), smallSettings(c.output), QString(), run.place);
    EXPECT_EQ(queue.find(id)->state, ExportJobState::Failed);
    EXPECT_EQ(queue.find(id)->result.message, c.expected);
    // retry accepts the job because it is Failed, yet the output is checked again and the job
    // fails again at once.
    EXPECT_TRUE(queue.retry(id));
    EXPECT_EQ(queue.find(id)->state, ExportJobState::Failed);
  }
  // After all the cases the project file has the same bytes as before, and loading it gives back
  // its one clip.
  EXPECT_EQ(sha256(projectFilePath(folder)), projectBytes);
  const ProjectLoadResult reopened = loadProjectFile(projectFilePath(folder));
  ASSERT_TRUE(reopened.ok) << reopened.error.toStdString();
  EXPECT_EQ(reopened.project.sequence.clipCount(), 1);
  EXPECT_EQ(QFileInfo(media).size(), qint64(strlen("camera bytes")));
}

TEST(ExportRun, StaleTemporaryFilesAreRemovedAndEachPassHasItsOwn) {
  Fakes fakes;
  const QString path = test::scratchPath(QStringLiteral("stale.mp4"));
  // Builds a name of the kind an export to this path uses for its temporary file: a dot, the
  // output's file name, a middle part that differs, and the .kadrelino-partial ending.
  const QString stale = QFileInfo(path).dir().filePath(QLatin1Char('.') + QFileInfo(path).fileName() +
                                                       QStringLiteral(".crashed.kadrelino-partial"));
  {
    QFile file(stale);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left over");
  }
  ExportRun run(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  run.hooks = &fakes.hooks;
  QString seenPartial;
  fakes.renderer->cancel = nullptr;
  // The path is read from the run while it is at work, because the temporary name is gone once the
  // film has taken its final one.
  const ExportResult result = runExport(run, [&](const ExportProgress&) { seenPartial = run.partialPath; });
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_FALSE(QFile::exists(stale));
  EXPECT_TRUE(QFileInfo(seenPartial).fileName().startsWith(QLatin1Char('.') + QFileInfo(path).fileName() + QLatin1Char('.')));
  EXPECT_TRUE(seenPartial.endsWith(QLatin1String(".kadrelino-partial")));
}

TEST(ExportRun, ASecondExportToAPathBeingWrittenIsRefused) {
  // "entered" tells the test that the first export is inside its pass; "release" holds it there.
  QSemaphore entered, release;
  ExportHooks hooks;
  hooks.pass = [&](ExportRun& run, const ExportProgressCallback&) {
    entered.release();
    release.acquire();
    ExportResult result;
    result.ok = true;
    result.outputPath = run.settings.outputPath;
    return result;
  };
  const QString path = test::scratchPath(QStringLiteral("twice.mp4"));
  ExportRun first(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  first.hooks = &hooks;
  ExportResult firstResult;
  std::thread worker([&] { firstResult = runExport(first, {}); });
  // Waits until the first export is in its pass and holds the path. Without this the second could
  // get there first and the roles would swap.
  entered.acquire();
  ExportRun second(std::make_shared<const Project>(plainProject(10)), smallSettings(path));
  second.hooks = &hooks;
  // The second run has the same hook. Were it not refused before its pass, it would wait for
  // "release" on this very thread, which gives the permit on the next line, and the test would
  // hang.
  const ExportResult secondResult = runExport(second, {});
  release.release();
  // firstResult is written on the worker thread, so it may be read only after the join.
  worker.join();
  EXPECT_TRUE(firstResult.ok);
  EXPECT_FALSE(secondResult.ok);
  EXPECT_EQ(secondResult.message,
            QStringLiteral("Another export is already writing %1. Wait for it to finish, or choose another file.")
                .arg(QDir::toNativeSeparators(path)));
}

TEST(RunExport, SizeLoopCorrectsTheBitrate) {
  const QString path = test::scratchPath(QStringLiteral("size.mp4"));
  // One file size for each pass, over 10 MB every time, so the loop uses up its passes; the fourth
  // is the last one.
  std::vector<qint64> sizes = {12000000, 10500000, 10400000, 10300000};
  std::vector<double> factors;
  ExportHooks hooks;
  hooks.pass = [&](ExportRun& run, const ExportProgressCallback&) {
    factors.push_back(run.bitrateFactor);
    QFile file(run.settings.outputPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The loop judges a pass by the size of the file on disk, so an empty file stretched to the
    // wanted length is enough.
    file.resize(sizes.at(factors.size() - 1));
    ExportResult result;
    result.ok = true;
    return result;
  };
  ExportSettings settings = smallSettings(path);
  settings.bitrateMode = QStringLiteral("size");
  settings.targetSizeMB = 10;
  ExportRun run(std::make_shared<const Project>(plainProject(300)), settings);
  run.hooks = &hooks;
  const ExportResult result = runExport(run, {});
  ASSERT_EQ(factors.size(), 4u);
  EXPECT_DOUBLE_EQ(factors[0], 1.0);
  // The first correction scales by target over size and aims at 97% of the limit: 0.97 * 10 / 12 =
  // 0.808.
  EXPECT_NEAR(factors[1], 0.97 * 10.0 / 12.0, 1e-9);
  // After two passes the loop can tell how strongly the size follows the bitrate: a factor of
  // 0.808 shrank the file from 12 to 10.5 MB, which gives an exponent of about 0.63, where 1 would
  // mean in proportion.
  const double e = std::log(12.0 / 10.5) / std::log(1.0 / factors[1]);
  // 10.5 MB have to come down to 9.7 MB, and with that exponent the factor falls to about 0.712.
  EXPECT_NEAR(factors[2], factors[1] * std::pow(9.7e6 / 10.5e6, 1.0 / e), 1e-9);
  EXPECT_EQ(result.sizeNote, QStringLiteral("This video could not be made as small as 10 MB. Choose a lower resolution "
                                            "or export a shorter range."));

  // A file that fits ends the loop at once.
  sizes = {9000000};
  // The hook picks a size by the number of factors recorded, so the list has to be emptied before
  // the next run. A second pass would find no size and at() would throw.
  factors.clear();
  ExportRun fits(std::make_shared<const Project>(plainProject(300)), settings);
  fits.hooks = &hooks;
  EXPECT_TRUE(runExport(fits, {}).sizeNote.isEmpty());
  EXPECT_EQ(factors.size(), 1u);
}

TEST(RunExport, SmartRefusalRunsOnceMoreTheUsualWay) {
  std::vector<bool> allowed;
  ExportHooks hooks;
  hooks.pass = [&](ExportRun& run, const ExportProgressCallback&) {
    allowed.push_back(run.allowSmartRendering);
    ExportResult result;
    // Kept in the run so that runExport can find this path in the message of the second pass and
    // put the output path in its place.
    run.partialPath = QStringLiteral("/films/.trip.mp4.abc.kadrelino-partial");
    // "allowed" doubles as the pass counter: the first pass refuses, the second returns an
    // ordinary failure.
    if (allowed.size() == 1) {
      run.smartRenderingRefusal = QStringLiteral("x");
      return result;
    }
    result.message = QStringLiteral("Writing to /films/.trip.mp4.abc.kadrelino-partial failed");
    return result;
  };
  ExportSettings settings = smallSettings(QStringLiteral("/films/trip.mp4"));
  ExportRun run(std::make_shared<const Project>(plainProject(30)), settings);
  run.hooks = &hooks;
  QStringList userLines;
  QObject::connect(Log::instance(), &Log::userMessage, Log::instance(), [&](const QString& line) { userLines << line; },
                   Qt::DirectConnection);
  const ExportResult result = runExport(run, {});
  QObject::disconnect(Log::instance(), &Log::userMessage, Log::instance(), nullptr);
  EXPECT_EQ(allowed, (std::vector<bool>{true, false}));
  // The second pass ran with the flag off, but the run has its own setting back afterwards.
  EXPECT_TRUE(run.allowSmartRendering);
  EXPECT_EQ(result.smartRenderingNote, QStringLiteral("x"));
  EXPECT_TRUE(userLines.contains(QStringLiteral("Smart rendering was not used (x): exporting the usual way.")));
  EXPECT_EQ(result.message, QStringLiteral("Writing to /films/trip.mp4 failed"));

  // A refusal while cancelled ends cancelled, without a second pass.
  allowed.clear();
  ExportRun cancelled(std::make_shared<const Project>(plainProject(30)), settings);
  cancelled.hooks = &hooks;
  cancelled.cancelled = true;
  // "allowed" was emptied, so the hook refuses again. The cancel flag then wins over a second pass
  // and turns the plain failure into a cancelled result.
  const ExportResult stopped = runExport(cancelled, {});
  EXPECT_EQ(allowed.size(), 1u);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_EQ(stopped.message, QStringLiteral("Export cancelled. No file was written."));
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

ExportSettings gifSettings(const QString& path) {
  ExportSettings settings = smallSettings(path);
  settings.container = QStringLiteral("gif");
  settings.videoCodec = QStringLiteral("gif");
  settings.audioCodec = QStringLiteral("none");
  settings.frameRate = {15, 1};
  return settings;
}

TEST(GifExport, SamplesThePaletteAcrossTheRangeAndWritesEveryFrame) {
  Fakes fakes;
  const QString path = test::scratchPath(QStringLiteral("range.gif"));
  ExportRun run(std::make_shared<const Project>(plainProject(1000, {15, 1})), gifSettings(path));
  run.hooks = &fakes.hooks;
  std::vector<qint64> done;
  const ExportResult result = runExport(run, [&](const ExportProgress& p) { done.push_back(p.framesDone); });
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  EXPECT_EQ(result.encoderName, QStringLiteral("GIF"));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exported 1000 frames as GIF \\(\\d+\\.\\d MB\\) in \\d+\\.\\d s\\.$"))
                  .match(result.message)
                  .hasMatch())
      << result.message.toStdString();
  // The first 16 pictures asked for are the samples for the palette, taken before a frame is
  // written.
  std::vector<qint64> samples(fakes.renderer->frames.begin(), fakes.renderer->frames.begin() + 16);
  // Sample i is frame i * 999 / 15 rounded down: 66.6 gives 66, 133.2 gives 133, and the sixteenth
  // is the last frame, 999.
  EXPECT_EQ(samples, (std::vector<qint64>{0, 66, 133, 199, 266, 333, 399, 466, 532, 599, 666, 732, 799, 865, 932, 999}));
  EXPECT_EQ(fakes.renderer->frames.size(), 1016u);
  // 200 reports at 1, 6, up to 996, and the last at 1000; rendering the palette samples is not
  // reported.
  EXPECT_EQ(done.size(), 201u);
  // Frames the palette maps alike merge into longer ones; the total time stays that of 1000 frames.
  EXPECT_NEAR(test::probeDuration(path), 1000.0 / 15, 0.02);
  EXPECT_TRUE(partialFilesBeside(path).isEmpty());
}

TEST(GifExport, OneFrameRange) {
  Fakes fakes;
  const QString path = test::scratchPath(QStringLiteral("one.gif"));
  ExportRun run(std::make_shared<const Project>(plainProject(1, {15, 1})), gifSettings(path));
  run.hooks = &fakes.hooks;
  const ExportResult result = runExport(run, {});
  ASSERT_TRUE(result.ok) << result.message.toStdString();
  // Frame 0 is asked for once for the palette and once for the file: a range of one frame is not
  // sampled 16 times over.
  EXPECT_EQ(fakes.renderer->frames, (std::vector<qint64>{0, 0}));
  EXPECT_EQ(test::countFrames(path), 1);
}

TEST(GifExport, ProblemOrCancelLeavesNoFile) {
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancel" : "problem");
    Fakes fakes;
    const QString path = test::scratchPath(QStringLiteral("broken.gif"));
    ExportRun run(std::make_shared<const Project>(plainProject(30, {15, 1})), gifSettings(path));
    run.hooks = &fakes.hooks;
    if (cancel) {
      fakes.renderer->cancelAt = 7;
      fakes.renderer->cancel = &run.cancelled;
    } else {
      fakes.renderer->problemAt = 7;
    }
    const ExportResult result = runExport(run, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, cancel ? QStringLiteral("Export cancelled. No file was written.")
                                     : QStringLiteral("Export stopped at frame 7: the effect \"wobble\" is missing"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(partialFilesBeside(path).isEmpty());
  }
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

TEST(ExportRun, SubtitleSideFiles) {
  struct Case {
    const char* kind;
    bool withItem;
    QString expected;
  };
  // A row holds the format, whether there is a subtitle, and the whole expected file. SRT numbers
  // its entries and puts a comma before the milliseconds; WebVTT starts with a header line and
  // uses a point.
  for (const Case& c : std::vector<Case>{{"srt", false, QString()},
                                         {"srt", true, "1\n00:00:00,000 --> 00:00:01,500\nHello there\n\n"},
                                         {"vtt", true, "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello there\n\n"}}) {
    SCOPED_TRACE(std::string(c.kind) + (c.withItem ? " with an item" : " without items"));
    Fakes fakes;
    Project project = plainProject(90);
    // Out stays unset, so the range runs from 30 to the end of the timeline at 90, which is 60
    // frames.
    project.sequence.inPoint = 30;
    if (c.withItem) {
      SubtitleTrack track;
      SubtitleItem item;
      item.start = 20;
      // The item covers 20 to 75. Its part before In is cut off and times count from In, so 30 to
      // 75 becomes 0 to 45 frames, which is 1.5 s at 30 fps.
      item.end = 75;
      item.text = QStringLiteral("Hello there");
      track.items.push_back(item);
      project.sequence.subtitleTracks.push_back(track);
    }
    const QString path = test::scratchPath(QStringLiteral("subtitled.mp4"));
    ExportSettings settings = smallSettings(path);
    settings.useInOutRange = true;
    settings.subtitleSidecar = QString::fromLatin1(c.kind);
    ExportRun run(std::make_shared<const Project>(project), settings);
    run.hooks = &fakes.hooks;
    const ExportResult result = runExport(run, {});
    ASSERT_TRUE(result.ok) << result.message.toStdString();
    const QString side = QFileInfo(path).dir().filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + c.kind);
    // Without items the export still succeeds; the message mentions the missing subtitles first,
    // and no empty side file is written.
    if (!c.withItem) {
      EXPECT_TRUE(result.message.startsWith(QLatin1String("No subtitles in the export range, so no subtitle file was "
                                                          "written. Exported 60 frames")))
          << result.message.toStdString();
      EXPECT_FALSE(QFile::exists(side));
      continue;
    }
    EXPECT_EQ(result.subtitleFile, side);
    QFile file(side);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), c.expected);
  }
}

}  // namespace
}  // namespace kd
