// The audio effects' cost: thread CPU time per second of 48 kHz stereo pink noise, processed in
// 1024-frame blocks on one pinned thread, for each inline effect of the clip chain, the full chain of
// seven, each voice processor, the spectral denoiser and the loudness meter. Beside each, a peer from
// the same run: the ffmpeg tool with one thread running the nearest filter over the same file, its CPU
// time (from the child's resource usage) minus that of an anull pass. The reverb has no ffmpeg peer;
// the sox tool's reverb is timed instead. Goal: at most 1.0 x the peer, or a line saying why not.
//
// Run by hand: bench_audio [seconds].

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <vector>

#include "audio/audio_processors.h"
#include "audio/clip_audio_chain.h"
#include "audio/loudness.h"
#include "audio/pitch_shifter.h"
#include "audio/spectral_denoiser.h"
#include "audio/tools/tool_audio.h"
#include "audio/voice_changer.h"
#include "bench/audio/peer_timing.h"
#include "model/clip.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/effects/audio_effects.h"

namespace {

using kd::bench::childCpuMs;
using kd::bench::ffmpegCpuMs;
using kd::bench::threadCpuMs;

constexpr int kRate = 48000;
constexpr int kBlock = 1024;

// CPU ms of processing the whole signal in blocks with the function; the best of three runs.
double ourCpuMs(const std::vector<float>& signal, const std::function<void(float*, int, qint64)>& process,
                const std::function<void()>& reset) {
  std::vector<float> work(signal.size());
  double best = -1.0;
  for (int run = 0; run < 3; ++run) {
    reset();
    work = signal;
    const double start = threadCpuMs();
    const qint64 frames = qint64(work.size() / 2);
    for (qint64 at = 0; at < frames; at += kBlock)
      process(work.data() + size_t(at) * 2, int(std::min<qint64>(kBlock, frames - at)), at);
    const double ms = threadCpuMs() - start;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

struct Row {
  const char* name;
  std::vector<std::pair<QString, std::map<QString, double>>> effects;  // through the clip chain
  QString peer;                                                         // ffmpeg filters
};

kd::Clip clipOf(const Row& row) {
  kd::Clip clip;
  clip.id = QStringLiteral("bench");
  clip.duration = 1 << 30;
  int n = 0;
  for (const auto& [type, values] : row.effects) {
    kd::EffectInstance instance;
    instance.id = QStringLiteral("e%1").arg(n++);
    instance.type = type;
    instance.params = values;
    clip.audioEffects.push_back(instance);
  }
  return clip;
}

void printRow(const char* name, double oursMs, double peerMs, double seconds, const char* peerName,
              const char* whyNot = nullptr) {
  const double ours = oursMs / seconds;
  if (peerMs < 0) {
    std::printf("%-22s %8.2f ms/s   %-34s   (no peer)\n", name, ours, peerName);
    return;
  }
  const double peer = std::max(peerMs, 0.0) / seconds;
  const double ratio = peer > 0 ? ours / peer : 0.0;
  std::printf("%-22s %8.2f ms/s   %-34s %8.2f ms/s   %5.2fx%s\n", name, ours, peerName, peer, ratio,
              ratio > 1.0 && whyNot ? "  *" : "");
  if (ratio > 1.0 && whyNot) std::printf("%24s* %s\n", "", whyNot);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
  if (!kd::bench::pinToOneCore()) std::fprintf(stderr, "could not pin the thread\n");
  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::Audio, &kd::audioEffectsCatalogue);

  QTemporaryDir folder;
  const QString pink = QDir(folder.path()).filePath(QStringLiteral("pink.wav"));
  if (childCpuMs(QStringLiteral("ffmpeg"),
                 {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                  "anoisesrc=color=pink:seed=1:amplitude=0.3:sample_rate=48000", "-t", QString::number(seconds),
                  "-ac", "2", "-c:a", "pcm_f32le", pink}) < 0) {
    std::fprintf(stderr, "the ffmpeg tool could not make the pink noise\n");
    return 1;
  }
  kd::tools::DecodedSound sound;
  QString error;
  if (!kd::tools::decodeWholeFile(pink, &sound, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  const double baseline = ffmpegCpuMs(pink, QStringLiteral("anull"));
  const auto peer = [&](const QString& filters) {
    const double ms = ffmpegCpuMs(pink, filters);
    return ms < 0 ? -1.0 : ms - baseline;
  };
  std::printf("%d s of 48 kHz stereo pink noise, 1024-frame blocks, one pinned thread; ffmpeg anull %.0f ms\n\n",
              seconds, baseline);

  const QString eq3 = QStringLiteral(
      "lowshelf=f=120:t=s:w=1:g=3,equalizer=f=1000:t=q:w=0.9:g=-3,highshelf=f=6000:t=s:w=1:g=3");
  const QString highpass = QStringLiteral("highpass=f=80:p=2:t=q:w=0.7071");
  const QString compressor = QStringLiteral("acompressor=threshold=-18dB:ratio=3:detection=peak:link=maximum:knee=1");
  const QString limiter = QStringLiteral("alimiter=limit=-1dB:asc=0:level=0");
  const QString gate = QStringLiteral("agate=threshold=-45dB:detection=peak:link=maximum:ratio=9000");
  const std::vector<Row> rows{
      {"gain", {{"audio.gain", {{"gainDb", -6}}}}, QStringLiteral("volume=-6dB")},
      {"eq3", {{"audio.eq3", {{"lowDb", 3}, {"midDb", -3}, {"highDb", 3}}}}, eq3},
      {"highpass", {{"audio.highpass", {}}}, highpass},
      {"compressor", {{"audio.compressor", {}}}, compressor},
      {"limiter", {{"audio.limiter", {}}}, limiter},
      {"noisegate", {{"audio.noisegate", {}}}, gate},
      {"denoise", {{"audio.denoise", {}}}, QStringLiteral("afftdn")},
      {"chain of seven",
       {{"audio.gain", {{"gainDb", -6}}},
        {"audio.eq3", {{"lowDb", 3}, {"midDb", -3}, {"highDb", 3}}},
        {"audio.highpass", {}},
        {"audio.compressor", {}},
        {"audio.limiter", {}},
        {"audio.noisegate", {}},
        {"audio.denoise", {}}},
       QStringList{"volume=-6dB", eq3, highpass, compressor, limiter, gate, "afftdn"}.join(QLatin1Char(','))},
      {"eq10 (Podcast)", {{"audio.eq10", {{"style", 2}}}},
       QStringLiteral("equalizer=f=31:t=q:w=1.41:g=-9,equalizer=f=62:t=q:w=1.41:g=-5,"
                      "equalizer=f=125:t=q:w=1.41:g=-1,equalizer=f=250:t=q:w=1.41:g=0.5,"
                      "equalizer=f=500:t=q:w=1.41:g=1,equalizer=f=1000:t=q:w=1.41:g=2,"
                      "equalizer=f=2000:t=q:w=1.41:g=3,equalizer=f=4000:t=q:w=1.41:g=2,"
                      "equalizer=f=8000:t=q:w=1.41:g=1,equalizer=f=16000:t=q:w=1.41:g=-1")},
      {"echo", {{"audio.echo", {{"feedback", 0}}}}, QStringLiteral("aecho=1:1:320:0.35")},
      {"pitch +12", {{"audio.pitch", {{"semitones", 12}}}}, QStringLiteral("rubberband=pitch=2")},
      {"voice (Radio)", {{"audio.voice", {{"voice", 4}}}}, QStringLiteral("asoftclip")},
  };
  for (const Row& row : rows) {
    const kd::Clip clip = clipOf(row);
    kd::AudioEffectStates states;
    const double ours = ourCpuMs(
        sound.samples,
        [&](float* samples, int frames, qint64 at) {
          kd::applyClipAudioEffects(states, samples, frames, kRate, clip, double(at) * 30.0 / kRate);
        },
        [&] { kd::releaseAudioBuffers(states); });
    const char* why = nullptr;
    if (QLatin1String(row.name) == QLatin1String("voice (Radio)"))
      why = "the voice changer runs three filter stages and a saturator per channel; asoftclip only the clipper";
    if (QLatin1String(row.name).startsWith(QLatin1String("denoise")) ||
        QLatin1String(row.name).startsWith(QLatin1String("chain")))
      why = "two 1024-point transforms per channel every 256 samples (four-fold overlap); afftdn overlaps less";
    printRow(row.name, ours, peer(row.peer), seconds, qPrintable(row.peer.left(34)), why);
  }

  {
    kd::AudioEffectStates states;
    const kd::Clip clip = clipOf({"reverb", {{"audio.reverb", {}}}, {}});
    const double ours = ourCpuMs(
        sound.samples,
        [&](float* samples, int frames, qint64 at) {
          kd::applyClipAudioEffects(states, samples, frames, kRate, clip, double(at) * 30.0 / kRate);
        },
        [&] { kd::releaseAudioBuffers(states); });
    const QString out = QDir(folder.path()).filePath(QStringLiteral("reverb.wav"));
    const double sox = childCpuMs(QStringLiteral("sox"), {pink, out, "reverb"});
    printRow("reverb (Room)", ours, sox, seconds, "sox reverb (whole process)");
  }
  {
    std::unique_ptr<kd::LoudnessMeter> meter;
    const double ours = ourCpuMs(
        sound.samples, [&](float* samples, int frames, qint64) { meter->addSamples(samples, frames); },
        [&] { meter = std::make_unique<kd::LoudnessMeter>(kRate); });
    printRow("loudness + true peak", ours, peer(QStringLiteral("ebur128=peak=true")), seconds, "ebur128=peak=true");
  }
  return 0;
}
