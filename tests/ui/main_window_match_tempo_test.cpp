// The Match Tempo command of the main window on music made by sox: which clips take part, the dialog
// accepted through a timer, the undo steps, status text, log lines and selection it leaves, and
// the two pictures side by side.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "app/core/log.h"
#include "audio/beat_detection.h"
#include "audio/tempo_media.h"
#include "main_window_commands_support.h"
#include "media/media_probe.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "ui/editors/match_tempo_dialog.h"

namespace kd {
namespace {

using namespace kd::test;

constexpr qint64 kSecond = 1000000;

QString songA() { return chordsWithClicks(64.0); }
QString coverB() {
  return soxVariant(songA(), QStringLiteral("cover-64"),
                    {QStringLiteral("tempo"), QStringLiteral("0.8333"), QStringLiteral("pitch"), QStringLiteral("200")});
}

// A probed media item of a file, named after the id.
MediaItem tempoItemOf(const QString& id, const QString& path) {
  MediaItem item;
  item.id = id;
  item.name = id;
  item.path = path;
  const ProbeResult probe = probeMedia(path);
  EXPECT_TRUE(probe.ok) << path.toStdString();
  item.info = probe.info;
  return item;
}

// The same sound with testsrc2 pictures, muxed by the ffmpeg tool.
QString withPictures(const QString& sound, const QString& name) {
  const QString path = scratchDir() + QStringLiteral("/") + name + QStringLiteral(".mp4");
  if (QFile::exists(path)) return path;
  const bool made = runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=160x90:rate=10"), QStringLiteral("-i"), sound,
                               QStringLiteral("-shortest"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                               QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                               QStringLiteral("-f"), QStringLiteral("mov"), path});
  return made ? path : QString();
}

// Accepts the next Match Tempo dialog once its analysis has arrived, keeping the first clip's
// tempo and choosing the picture item with the given data (or leaving it).
void acceptDialogWhenReady(int layoutData = -2) {
  QTimer::singleShot(0, [layoutData]() {
    auto* dialog = qobject_cast<MatchTempoDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      acceptDialogWhenReady(layoutData);
      return;
    }
    ASSERT_TRUE(waitFor([&] { return dialog->resultArrived(); }, 120000));
    if (layoutData != -2) {
      auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("tempoLayout"));
      combo->setCurrentIndex(combo->findData(layoutData));
    }
    dialog->findChild<QPushButton*>(QStringLiteral("tempoApply"))->click();
  });
}

// The mono mix of [0, seconds) of the project with only the clips kept that keep() accepts.
std::vector<float> monoMix(Project project, const std::function<bool(const Clip&)>& keep, double seconds) {
  for (Track& track : project.sequence.audioTracks) erase_if(track.clips, [&](const Clip& clip) { return !keep(clip); });
  for (Track& track : project.sequence.videoTracks) track.clips.clear();
  DecoderPool pool(4, 16);
  TimelineAudio mixer(&pool);
  const int rate = project.sequence.sampleRate;
  const qint64 frames = qint64(seconds * rate);
  std::vector<float> block(2048);
  std::vector<float> mono;
  mono.reserve(size_t(frames));
  for (qint64 at = 0; at < frames; at += 1024) {
    const int n = int(std::min<qint64>(1024, frames - at));
    mixer.mix(project, at, n, block.data(), nullptr, nullptr);
    for (int i = 0; i < n; ++i) mono.push_back(0.5f * (block[size_t(2 * i)] + block[size_t(2 * i + 1)]));
  }
  return mono;
}

class MatchTempoCommand : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    window = std::make_unique<MainWindow>();
  }
  ProjectDocument* document() { return window->document(); }
  const Sequence& sequence() { return document()->sequence(); }

  std::unique_ptr<MainWindow> window;
};

TEST_F(MatchTempoCommand, OnlyTwoClipsWithSoundTakePart) {
  const MediaItem a = videoItem(QStringLiteral("a"));
  const MediaItem b = videoItem(QStringLiteral("b"));
  MediaItem silent = videoItem(QStringLiteral("silent"));
  silent.info.hasAudio = false;
  const Clip clipA = mediaClip(a.id, 0, 100, QStringLiteral("link-a"));
  const Clip soundA = mediaClip(a.id, 0, 100, QStringLiteral("link-a"));
  const Clip clipB = mediaClip(b.id, 0, 100);
  const Clip clipC = mediaClip(b.id, 200, 100);
  const Clip quiet = mediaClip(silent.id, 400, 100);
  placeClips(document(), {{0, 0, clipA}, {1, 0, soundA}, {0, 1, clipB}, {0, 1, clipC}, {0, 0, quiet}}, {a, b, silent});
  const QString prompt = QStringLiteral(
      "Select two clips of the same music, videos or sound files: the original and the cover (or two takes). Click "
      "it on the timeline, then choose the command again.");
  for (const QSet<QString>& selection : {QSet<QString>{clipA.id}, QSet<QString>{clipA.id, clipB.id, clipC.id},
                                         QSet<QString>{clipA.id, quiet.id}, QSet<QString>{clipA.id, soundA.id}}) {
    ScriptedPrompts prompts;
    document()->setSelection(selection);
    EXPECT_FALSE(window->matchTempo());
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts().front().objectName, QStringLiteral("selectFirst"));
    EXPECT_EQ(prompts.prompts().front().detail, prompt);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
  EXPECT_EQ(steps(*window), 0);
  ASSERT_NE(window->action(QStringLiteral("beat.matchTempo")), nullptr);
  EXPECT_EQ(window->action(QStringLiteral("beat.matchTempo"))->text(), QStringLiteral("&Match Tempo..."));
}

TEST_F(MatchTempoCommand, TheCoverFollowsTheSongInOneUndoStep) {
  Log::install(scratchDir() + QStringLiteral("/match-tempo-log"));
  const MediaItem a = tempoItemOf(QStringLiteral("a"), songA());
  const MediaItem b = tempoItemOf(QStringLiteral("b"), coverB());
  const Clip clipA = mediaClip(a.id, 0, 60 * 30);
  const Clip clipB = mediaClip(b.id, 30, 70 * 30);
  placeClips(document(), {{1, 0, clipA}, {1, 1, clipB}}, {a, b});
  const Sequence before = sequence();
  document()->setSelection({clipA.id, clipB.id});
  acceptDialogWhenReady();
  ASSERT_TRUE(window->matchTempo());

  EXPECT_EQ(steps(*window), 1);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Match Tempo"));
  EXPECT_TRUE(statusText(*window).startsWith(QStringLiteral("Tempo matched: 120.")));
  EXPECT_TRUE(statusText(*window).endsWith(QStringLiteral(" BPM. The other clip keeps its pitch.")));
  EXPECT_EQ(statusTimeMs(*window), 8000);
  const QSet<QString> selection = document()->selection();
  EXPECT_TRUE(selection.contains(clipA.id));
  EXPECT_TRUE(selection.contains(clipB.id));  // the first piece keeps the clip's id
  const Clip* piece = sequence().findClip(clipB.id);
  ASSERT_NE(piece, nullptr);
  EXPECT_TRUE(piece->keepPitch);
  // Beat by beat the speed ramp carries the whole speed: the slower cover plays faster to keep up.
  EXPECT_EQ(piece->speed, 1.0);
  ASSERT_FALSE(piece->speedRamp.empty());
  std::vector<double> speeds;
  for (const SpeedRampPoint& point : piece->speedRamp) speeds.push_back(point.speed);
  std::sort(speeds.begin(), speeds.end());
  EXPECT_NEAR(speeds[speeds.size() / 2], 1.2, 0.02);
  // The song's moments and the cover's meet on the timeline: a moment t of A plays at frame 30 t,
  // the same music of B (1.2 t in its source) where the piece reaches it.
  for (const double t : {5.0, 20.0, 40.0, 55.0}) {
    const double frameOfB = piece->frameAtSourceTime(sequence().frameRate, 1.2 * t * kSecond);
    EXPECT_NEAR(frameOfB / 30.0, t, 0.05) << t;
  }

  // As heard through the mixer: every beat of the song has the cover's beat within 30 ms.
  const QSet<QString> pieces = selection - QSet<QString>{clipA.id};
  const int rate = sequence().sampleRate;
  const BeatAnalysis heardA =
      analyseBeats(monoMix(document()->project(), [&](const Clip& clip) { return clip.id == clipA.id; }, 58.0), rate);
  const BeatAnalysis heardB =
      analyseBeats(monoMix(document()->project(), [&](const Clip& clip) { return pieces.contains(clip.id); }, 58.0), rate);
  ASSERT_GT(heardA.beats.size(), size_t(100));
  ASSERT_GT(heardB.beats.size(), size_t(100));
  int far = 0;
  for (qint64 beat : heardA.beats) {
    if (beat < 2 * kSecond) continue;  // the cover starts a second later on the timeline
    const auto near = std::lower_bound(heardB.beats.begin(), heardB.beats.end(), beat - 30000);
    if (near == heardB.beats.end() || *near > beat + 30000) ++far;
  }
  EXPECT_EQ(far, 0);

  QFile log(Log::filePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("match tempo: ") + QFileInfo(a.path).fileName() + QStringLiteral(" (120.")));
  EXPECT_TRUE(text.contains(QStringLiteral(" BPM), +2 semitones, ")));
  EXPECT_TRUE(text.contains(QStringLiteral(", keeping the first, beat by beat")));
  EXPECT_GE(text.count(QStringLiteral("match tempo: beat at ")), 12);
  EXPECT_LE(text.count(QStringLiteral("match tempo: beat at ")), 23);
  EXPECT_EQ(text.count(QStringLiteral("match tempo: a piece of the other starts at frame ")), 1);

  document()->undo();
  EXPECT_EQ(sequence(), before);
}

TEST_F(MatchTempoCommand, PairLinesAreThinnedAboveTwentyThree) {
  for (const auto& [count, lines] : std::vector<std::pair<int, size_t>>{{5, 5}, {23, 23}, {24, 12}, {35, 18}, {100, 13}}) {
    EXPECT_EQ(MainWindow::matchTempoPairLogIndices(count).size(), lines) << count;
  }
  EXPECT_EQ(MainWindow::matchTempoPairLogIndices(100)[1], 8);
}

TEST_F(MatchTempoCommand, VideoClipsCanGoSideBySide) {
  const QString videoA = withPictures(songA(), QStringLiteral("song-video"));
  const QString videoB = withPictures(coverB(), QStringLiteral("cover-video"));
  ASSERT_FALSE(videoA.isEmpty());
  ASSERT_FALSE(videoB.isEmpty());
  const MediaItem a = tempoItemOf(QStringLiteral("a"), videoA);
  const MediaItem b = tempoItemOf(QStringLiteral("b"), videoB);
  const Clip clipA = mediaClip(a.id, 0, 60 * 30);
  const Clip clipB = mediaClip(b.id, 0, 70 * 30);
  placeClips(document(), {{0, 0, clipA}, {0, 1, clipB}}, {a, b});
  document()->setSelection({clipA.id, clipB.id});
  acceptDialogWhenReady(0);
  ASSERT_TRUE(window->matchTempo());
  EXPECT_EQ(steps(*window), 2);
  EXPECT_EQ(document()->history().undoText(), QStringLiteral("Split Screen: Side by Side"));
  const Clip* kept = sequence().findClip(clipA.id);
  const Clip* piece = sequence().findClip(clipB.id);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(piece, nullptr);
  EXPECT_LT(kept->transform.positionX, 0.0);
  EXPECT_GT(piece->transform.positionX, 0.0);
  // Each covers its pane (942 x 1056 beside a 12-pixel gap) and is cropped to it.
  EXPECT_NEAR(kept->transform.scaleX, 1056.0 / 1080.0, 1e-9);
  EXPECT_NE(kept->findEffectOfType(QStringLiteral("crop")), nullptr);
}

}  // namespace
}  // namespace kd
