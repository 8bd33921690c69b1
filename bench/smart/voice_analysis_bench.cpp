// Voice analysis for Cut by Who Speaks: analyzeSpeakers over 60 s voices for 1, 2, 4 and 8 voices, in
// media seconds per wall second, beside the mixdown alone (one voice, one thread, 16 kHz, the same
// one-second blocks). Goals: one voice within 1.3 x the mixdown's time; 8 voices within 2 x one
// voice's wall time (on 8 logical processors).
//
// Run by hand: voice_analysis_bench.

#include <QCoreApplication>

#include <vector>

#include "bench/support/bench_timing.h"
#include "media/media_probe.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"
#include "smart/voice_analysis.h"
#include "support/test_support.h"

namespace {

using namespace kd;

constexpr double kSeconds = 60.0;
constexpr qint64 kFrames = 1500;  // 60 s at 25 fps

Project voices(const QString& path, int count, std::vector<Sequence>* sounds) {
  Project project;
  project.sequence.frameRate = {25, 1};
  MediaItem item;
  item.id = QStringLiteral("voice");
  item.path = path;
  item.info = probeMedia(path).info;
  project.media.push_back(item);
  for (int i = 0; i < count; ++i) {
    Sequence sound;
    sound.frameRate = project.sequence.frameRate;
    sound.audioTracks.emplace_back(TrackKind::Audio, 0);
    Clip clip;
    clip.id = QStringLiteral("c%1").arg(i);
    clip.mediaId = item.id;
    clip.duration = kFrames;
    sound.audioTracks[0].clips.push_back(clip);
    sounds->push_back(sound);
  }
  return project;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString path = kd::test::scratchDir() + QStringLiteral("/voice.wav");
  if (!kd::test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("aevalsrc='0.3*sin(2*PI*220*t)*sin(2*PI*0.5*t)|0.3*sin(2*PI*220*t)':s=48000:d=60"),
                            QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), path})) {
    std::fprintf(stderr, "the ffmpeg tool could not make the voice\n");
    return 1;
  }
  std::vector<Sequence> one;
  Project project = voices(path, 1, &one);

  // The peer: the same mixdown alone on this thread.

  // On a busy machine the wall clock also counts other programs: the processor time of one voice
  // against the mixdown's says what the analysis itself adds.
  const auto mixdownOnce = [&]() {
    Project copy = project;
    copy.sequence = one[0];
    copy.sequence.sampleRate = 16000;
    DecoderPool pool(12, 16);
    TimelineAudio mixer(&pool);
    std::vector<float> buffer(32000);
    for (int block = 0; block < int(kSeconds); ++block)
      mixer.mix(copy, qint64(block) * 16000, 16000, buffer.data(), nullptr, nullptr);
  };
  const double mixdownCpuMs = kd::bench::medianMs(3, mixdownOnce, kd::bench::Clock::ProcessCpu);
  const double oneCpuMs =
      kd::bench::medianMs(3, [&]() { (void)analyzeSpeakers(project, one, 0, kFrames, {}); }, kd::bench::Clock::ProcessCpu);
  kd::bench::Figure cpu;
  cpu.name = QStringLiteral("voice analysis, 1 voice of 60 s, processor time");
  cpu.value = oneCpuMs;
  cpu.peerName = QStringLiteral("mixdown alone");
  cpu.peerValue = mixdownCpuMs;
  cpu.goal = QStringLiteral("<= 1.3 x the mixdown's");
  cpu.met = oneCpuMs <= 1.3 * mixdownCpuMs;
  kd::bench::printFigure(cpu);

  const double mixdownMs = kd::bench::medianMs(3, mixdownOnce);
  double oneVoiceMs = 0;
  for (const int count : {1, 2, 4, 8}) {
    std::vector<Sequence> sounds;
    const Project many = voices(path, count, &sounds);
    const double ms = kd::bench::medianMs(3, [&]() { (void)analyzeSpeakers(many, sounds, 0, kFrames, {}); });
    if (count == 1) oneVoiceMs = ms;
    kd::bench::Figure figure;
    figure.name = QStringLiteral("voice analysis, %1 voice(s) of 60 s").arg(count);
    figure.value = kSeconds * count / (ms / 1000.0);
    figure.unit = QStringLiteral("media s/s");
    figure.peerName = QStringLiteral("mixdown alone, one voice, one thread");
    figure.peerValue = kSeconds / (mixdownMs / 1000.0);
    if (count == 1) {
      figure.goal = QStringLiteral("time <= 1.3 x the mixdown's");
      figure.met = ms <= 1.3 * mixdownMs;
    } else if (count == 8) {
      figure.goal = QStringLiteral("time <= 2 x one voice's on 8 processors");
      figure.met = ms <= 2.0 * oneVoiceMs;
    } else {
      figure.goal = QStringLiteral("none");
    }
    kd::bench::printFigure(figure);
  }
  return 0;
}
