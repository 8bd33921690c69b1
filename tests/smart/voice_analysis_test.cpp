// Voice levels measured through the real mixer on sound made by the ffmpeg tool.

#include <gtest/gtest.h>

#include <QFile>
#include <atomic>
#include <mutex>

#include "media/media_probe.h"
#include "smart/voice_analysis.h"
#include "support/test_support.h"

namespace kd {
namespace {

// A WAV of the expression on both channels at 16 kHz (the analysis rate, so that nothing is
// resampled), `seconds` long.
QString soundFile(const QString& name, const QString& expression, double seconds) {
  const QString path = test::scratchDir() + QStringLiteral("/") + name + QStringLiteral(".wav");
  if (QFile::exists(path)) return path;
  const bool made = test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                     QStringLiteral("aevalsrc='%1|%1':s=16000:d=%2").arg(expression).arg(seconds),
                                     QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), path});
  return made ? path : QString();
}

struct Voices {
  Project project;
  std::vector<Sequence> sounds;
};

// One voice per file, each a clip from frame 0 over `frames` frames at 25 fps (longer than the
// ranges measured, so that the mixer's click-free end ramp stays outside them).
Voices voicesOf(const QStringList& paths, qint64 frames) {
  Voices v;
  v.project.sequence.frameRate = {25, 1};
  for (int i = 0; i < paths.size(); ++i) {
    MediaItem item;
    item.id = QStringLiteral("m%1").arg(i);
    item.path = paths[i];
    const ProbeResult probe = probeMedia(paths[i]);
    EXPECT_TRUE(probe.ok) << paths[i].toStdString();
    item.info = probe.info;
    v.project.media.push_back(item);
    Sequence sound;
    sound.frameRate = v.project.sequence.frameRate;
    sound.audioTracks.emplace_back(TrackKind::Audio, 0);
    Clip clip;
    clip.id = QStringLiteral("c%1").arg(i);
    clip.mediaId = item.id;
    clip.duration = frames;
    sound.audioTracks[0].clips.push_back(clip);
    v.sounds.push_back(sound);
  }
  return v;
}

TEST(VoiceAnalysis, LevelsOfKnownSounds) {
  struct Case {
    const char* name;
    const char* expression;
    float level;
  };
  for (const Case& c : {Case{"sine1k", "sin(2*PI*1000*t)", -2.88f}, Case{"half1k", "0.5*sin(2*PI*1000*t)", -8.90f},
                        Case{"sine50", "sin(2*PI*50*t)", -9.83f}}) {
    const QString path = soundFile(QString::fromLatin1(c.name), QString::fromLatin1(c.expression), 3.0);
    ASSERT_FALSE(path.isEmpty());
    Voices v = voicesOf({path}, 75);
    int calls = 0;
    const SpeakerAnalysis result = analyzeSpeakers(v.project, v.sounds, 0, 63, [&](double) {
      ++calls;
      return true;
    });
    EXPECT_FALSE(result.cancelled);
    EXPECT_EQ(calls, 3) << c.name;  // blocks of 20, 20 and 11 windows
    ASSERT_EQ(result.levels.size(), 1u);
    ASSERT_EQ(result.levels[0].size(), 51u) << c.name;
    for (std::size_t k = 1; k < 51; ++k) EXPECT_NEAR(result.levels[0][k], c.level, 0.01) << c.name << " " << k;
  }
}

TEST(VoiceAnalysis, AConstantFadesThroughTheHighPass) {
  // The constant begins 1 s into the clip (the mixer ramps a clip's very first samples in).
  const QString path = soundFile(QStringLiteral("constant"), QStringLiteral("if(gte(t,1),0.1,0)"), 4.0);
  ASSERT_FALSE(path.isEmpty());
  Voices v = voicesOf({path}, 100);
  const SpeakerAnalysis result = analyzeSpeakers(v.project, v.sounds, 25, 75, {});
  ASSERT_EQ(result.levels[0].size(), 40u);
  EXPECT_NEAR(result.levels[0][0], -37.8, 0.1);
  for (std::size_t k = 1; k < 40; ++k) EXPECT_EQ(result.levels[0][k], -120.0f) << k;
}

TEST(VoiceAnalysis, NothingToMeasure) {
  const QString path = soundFile(QStringLiteral("sine1k"), QStringLiteral("sin(2*PI*1000*t)"), 3.0);
  Voices v = voicesOf({path, path}, 75);
  bool called = false;
  const auto progress = [&](double) {
    called = true;
    return true;
  };
  SpeakerAnalysis none = analyzeSpeakers(v.project, {}, 0, 63, progress);
  EXPECT_TRUE(none.levels.empty());
  EXPECT_FALSE(none.cancelled);
  SpeakerAnalysis empty = analyzeSpeakers(v.project, v.sounds, 20, 20, progress);
  ASSERT_EQ(empty.levels.size(), 2u);
  EXPECT_TRUE(empty.levels[0].empty());
  EXPECT_TRUE(empty.levels[1].empty());
  EXPECT_FALSE(called);
  // Silence past the end of the sound reads as the floor.
  SpeakerAnalysis after = analyzeSpeakers(v.project, v.sounds, 100, 125, {});
  ASSERT_EQ(after.levels[0].size(), 20u);
  for (float level : after.levels[0]) EXPECT_EQ(level, -120.0f);
}

TEST(VoiceAnalysis, EightVoicesInParallelWithACancel) {
  const QString path = soundFile(QStringLiteral("long"), QStringLiteral("0.3*sin(2*PI*300*t)"), 60.0);
  ASSERT_FALSE(path.isEmpty());
  QStringList paths;
  for (int i = 0; i < 8; ++i) paths << path;
  Voices v = voicesOf(paths, 1600);
  const int windows = speakerWindowCount(0, 1500, v.project.sequence.frameRate);
  ASSERT_EQ(windows, 1200);

  std::mutex lock;
  double highest = 0.0;
  const SpeakerAnalysis whole = analyzeSpeakers(v.project, v.sounds, 0, 1500, [&](double fraction) {
    std::lock_guard<std::mutex> guard(lock);
    highest = std::max(highest, fraction);
    return true;
  });
  EXPECT_FALSE(whole.cancelled);
  EXPECT_DOUBLE_EQ(highest, 1.0);  // every window of every voice counted
  for (const auto& levels : whole.levels) EXPECT_EQ(int(levels.size()), windows);

  std::atomic<bool> refused{false};
  const SpeakerAnalysis stopped = analyzeSpeakers(v.project, v.sounds, 0, 1500, [&](double) {
    return refused.exchange(true);  // false once, then true
  });
  EXPECT_TRUE(stopped.cancelled);
  for (const auto& levels : stopped.levels) EXPECT_LT(int(levels.size()), windows);
}

}  // namespace
}  // namespace kd
