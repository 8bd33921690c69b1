// The timeline mixer around the clip chain: released on a jump, primed with a second of earlier sound
// and read ahead by the look-ahead, so that a clip with noise reduction stays in time with its source.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio_test_support.h"
#include "playback/playback_fixtures.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace kd {
namespace {

Project projectWith(const MediaItem& media, const std::vector<EffectInstance>& effects) {
  Project project = test::emptyProject(0, 1);
  project.media.push_back(media);
  Clip clip = test::soundClip(QStringLiteral("c"), media, 0, 150);
  clip.audioEffects = effects;
  project.sequence.audioTracks[0].clips.push_back(clip);
  return project;
}

EffectInstance denoise(double strength) {
  EffectInstance effect;
  effect.id = QStringLiteral("d");
  effect.type = QStringLiteral("audio.denoise");
  effect.params = {{QStringLiteral("strength"), strength}};
  return effect;
}

// The lag in -range..range at which out best matches ref over [from, from + length).
int bestLag(const std::vector<float>& out, const std::vector<float>& ref, int from, int length, int range) {
  int best = 0;
  double bestScore = -1e300;
  for (int lag = -range; lag <= range; ++lag) {
    double score = 0;
    for (int i = from; i < from + length; ++i) score += double(out[size_t(i) * 2]) * ref[size_t(i + lag) * 2];
    if (score > bestScore) {
      bestScore = score;
      best = lag;
    }
  }
  return best;
}

// Mixes [0, 1.5 s) in 1024-frame blocks, then jumps to 2 s and mixes one more second, with one mixer.
std::pair<std::vector<float>, std::vector<float>> mixWithSeek(const Project& project) {
  DecoderPool pool(4, 16);
  TimelineAudio mixer(&pool);
  std::vector<float> before(size_t(72000) * 2);
  std::vector<float> after(size_t(48000) * 2);
  for (int at = 0; at < 72000; at += 1024) {
    const int n = std::min(1024, 72000 - at);
    mixer.mix(project, at, n, before.data() + size_t(at) * 2, nullptr, nullptr);
  }
  for (int at = 0; at < 48000; at += 1024) {
    const int n = std::min(1024, 48000 - at);
    mixer.mix(project, 96000 + at, n, after.data() + size_t(at) * 2, nullptr, nullptr);
  }
  return {before, after};
}

TEST(MixerContract, DenoisedClipStaysInTimeFromTheStartAndAfterASeek) {
  test::installAudioCatalogue();
  const MediaItem media = test::soundMedia(QStringLiteral("pink-bursts"),
                                           QStringLiteral("anoisesrc=color=pink:seed=7:amplitude=0.4"), 4.0);
  ASSERT_FALSE(media.path.isEmpty());
  const auto [refBefore, refAfter] = mixWithSeek(projectWith(media, {}));

  // At strength 0 the denoiser only delays, so the mixed sound equals the source sample for sample.
  const auto [plainBefore, plainAfter] = mixWithSeek(projectWith(media, {denoise(0.0)}));
  for (size_t i = 0; i < refBefore.size(); ++i) ASSERT_NEAR(plainBefore[i], refBefore[i], 2e-6) << i / 2;
  for (size_t i = 0; i < refAfter.size(); ++i) ASSERT_NEAR(plainAfter[i], refAfter[i], 2e-6) << i / 2;

  // At its defaults the sound changes, but its best match with the source is still at lag 0.
  const auto [cleanBefore, cleanAfter] = mixWithSeek(projectWith(media, {denoise(0.75)}));
  EXPECT_EQ(bestLag(cleanBefore, refBefore, 2048, 8192, 1500), 0);
  EXPECT_EQ(bestLag(cleanBefore, refBefore, 48000, 8192, 1500), 0);
  EXPECT_EQ(bestLag(cleanAfter, refAfter, 2048, 8192, 1500), 0);
}

}  // namespace
}  // namespace kd
