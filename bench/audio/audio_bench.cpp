// The audio effects' cost: thread CPU time per second of 48 kHz stereo pink noise, processed in
// 1024-frame blocks on one pinned thread, for each inline effect of the clip chain, the full chain of
// seven, each voice processor, the spectral denoiser and the loudness meter. Beside each, a peer from
// the same run: the nearest FFmpeg filter in a one-thread filter graph in this process, fed the same
// samples in frames of the same size, its thread CPU time less that of anull's graph. The reverb has
// no FFmpeg peer; the sox tool's reverb is timed instead, its process less that of a plain copy of the
// file. Goal: at most 1.0 x the peer, or a line saying why not.
//
// Run by hand: bench_audio [--condition A|B] [--quick] [seconds] [row name starts...] (default 20 s;
// 2 when quick).

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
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
#include "bench/support/bench_row.h"
#include "model/clip.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"
#include "render/effects/audio_effects.h"

namespace {

using kd::bench::childCpuMs;
using kd::bench::filterGraphCpuMs;
using kd::bench::filterGraphShareMs;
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
  const char* why;                                                      // where the time goes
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

void printRow(const kd::bench::BenchOptions& options, const char* name, double oursMs, double peerMs, double seconds,
              const QString& peerName, const QString& why) {
  kd::bench::Row row;
  row.name = QString::fromUtf8(name);
  row.unit = QStringLiteral("ms/s");
  row.figure = oursMs / seconds;
  row.peer(peerName, peerMs < 0 ? -1.0 : std::max(peerMs, 0.01) / seconds);
  row.why(why);
  kd::bench::printRow(options, row);
}

// The whole signal through the clip's audio chain, as ourCpuMs times it.
double clipChainCpuMs(const std::vector<float>& signal, const kd::Clip& clip) {
  kd::AudioEffectStates states;
  return ourCpuMs(
      signal,
      [&](float* samples, int frames, qint64 at) {
        kd::applyClipAudioEffects(states, samples, frames, kRate, clip, double(at) * 30.0 / kRate);
      },
      [&] { kd::releaseAudioBuffers(states); });
}

// The rows of the clip chain with their FFmpeg peers.
std::vector<Row> chainRows() {
  const QString eq3 = QStringLiteral(
      "lowshelf=f=120:t=s:w=1:g=3,equalizer=f=1000:t=q:w=0.9:g=-3,highshelf=f=6000:t=s:w=1:g=3");
  const QString highpass = QStringLiteral("highpass=f=80:p=2:t=q:w=0.7071");
  const QString compressor = QStringLiteral("acompressor=threshold=-18dB:ratio=3:detection=peak:link=maximum:knee=1");
  const QString limiter = QStringLiteral("alimiter=limit=-1dB:asc=0:level=0");
  const QString gate = QStringLiteral("agate=threshold=-45dB:detection=peak:link=maximum:ratio=9000");
  return {
      {"gain", {{"audio.gain", {{"gainDb", -6}}}}, QStringLiteral("volume=-6dB"), "one multiply a sample, four to a register, behind the per-block reading of the effect's values"},
      {"eq3", {{"audio.eq3", {{"lowDb", 3}, {"midDb", -3}, {"highDb", 3}}}}, eq3, "three biquads a sample in double precision, both channels to a register and the three sections a frame apart; each section's memory is a chain of dependent multiplies and adds"},
      {"highpass", {{"audio.highpass", {}}}, highpass, "one biquad of a few multiplies a sample, so the per-block work around it (the effect's values read with their keyframes, the coefficients set again, the channel picked per sample on interleaved data) weighs as much as the filter"},
      {"compressor", {{"audio.compressor", {}}}, compressor, "a level in decibels (log10) and a gain (pow) for every sample frame"},
      {"limiter", {{"audio.limiter", {}}}, limiter, "a look-ahead peak hold and a gain curve for every sample frame"},
      {"noisegate", {{"audio.noisegate", {}}}, gate, "an envelope for every sample frame, and a gain curve while the gate is not fully open"},
      {"denoise", {{"audio.denoise", {}}}, QStringLiteral("afftdn"), "two 1024-point transforms in double precision per channel every 256 samples (four-fold overlap); afftdn overlaps less"},
      {"chain of seven",
       {{"audio.gain", {{"gainDb", -6}}},
        {"audio.eq3", {{"lowDb", 3}, {"midDb", -3}, {"highDb", 3}}},
        {"audio.highpass", {}},
        {"audio.compressor", {}},
        {"audio.limiter", {}},
        {"audio.noisegate", {}},
        {"audio.denoise", {}}},
       QStringList{"volume=-6dB", eq3, highpass, compressor, limiter, gate, "afftdn"}.join(QLatin1Char(',')), "the seven stages, the denoiser's four-fold overlapped transforms the largest"},
      {"eq10 (Podcast)", {{"audio.eq10", {{"style", 2}}}},
       QStringLiteral("equalizer=f=31:t=q:w=1.41:g=-9,equalizer=f=62:t=q:w=1.41:g=-5,"
                      "equalizer=f=125:t=q:w=1.41:g=-1,equalizer=f=250:t=q:w=1.41:g=0.5,"
                      "equalizer=f=500:t=q:w=1.41:g=1,equalizer=f=1000:t=q:w=1.41:g=2,"
                      "equalizer=f=2000:t=q:w=1.41:g=3,equalizer=f=4000:t=q:w=1.41:g=2,"
                      "equalizer=f=8000:t=q:w=1.41:g=1,equalizer=f=16000:t=q:w=1.41:g=-1"), "ten biquads a sample in double precision (both channels to a register, two sections a frame apart); each section's memory is a chain of dependent multiplies and adds"},
      {"echo", {{"audio.echo", {{"feedback", 0}}}}, QStringLiteral("aecho=1:1:320:0.35"), "a delay line read for every sample (in float at a whole-sample delay, else interpolated in double precision), then the mode's feedback and mix in double precision, four frames at a time, as the samples' results are defined; aecho works in float"},
      {"pitch +12", {{"audio.pitch", {{"semitones", 12}}}}, QStringLiteral("rubberband=pitch=2"), "two crossfaded read taps on delay lines; every 50 ms each tap jumps, scoring some 580 splice points by a "
       "correlation of 190 samples in double precision"},
      {"voice (Radio)", {{"audio.voice", {{"voice", 4}}}}, QStringLiteral("asoftclip"), "the voice changer sums to mono and runs three filter stages, one frame after another, then the saturator's tanh in double four frames a register; asoftclip is only the clipper, in float"},
  };
}

// What every row's timing shares: the options, the decoded noise and its file, and the row filter.
struct Run {
  const kd::bench::BenchOptions& options;
  int seconds = 0;
  QString folder;
  QString pink;
  std::vector<float> samples;
  // Row names after the seconds run only the rows whose names start with one of them.
  QStringList only;

  bool wanted(const char* name) const {
    if (only.isEmpty()) return true;
    for (const QString& start : only)
      if (QString::fromUtf8(name).startsWith(start)) return true;
    return false;
  }
  // The peers run in this process too: an FFmpeg filter graph on one thread fed the same samples in
  // frames of the same size, its thread CPU time less that of the same graph through anull (the
  // frames' passage itself), the two timed in turns. Timing the ffmpeg tool's whole process for both
  // instead left the cheap filters' share inside the spread between two runs of the tool.
  double peer(const QString& filters) const {
    const double ms = filterGraphShareMs(samples, kRate, kBlock, filters);
    return ms < 0 ? -1.0 : std::max(ms, 0.01);
  }
};

// Pink noise made by the ffmpeg tool in the run's folder and decoded into run->samples.
bool makePinkNoise(Run* run) {
  run->pink = QDir(run->folder).filePath(QStringLiteral("pink.wav"));
  if (childCpuMs(QStringLiteral("ffmpeg"),
                 {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                  "anoisesrc=color=pink:seed=1:amplitude=0.3:sample_rate=48000", "-t", QString::number(run->seconds),
                  "-ac", "2", "-c:a", "pcm_f32le", run->pink}) < 0) {
    std::fprintf(stderr, "the ffmpeg tool could not make the pink noise\n");
    return false;
  }
  kd::tools::DecodedSound sound;
  QString error;
  if (!kd::tools::decodeWholeFile(run->pink, &sound, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return false;
  }
  run->samples = std::move(sound.samples);
  return true;
}

void timeChainRows(const Run& run) {
  for (const Row& row : chainRows()) {
    if (!run.wanted(row.name)) continue;
    const double ours = clipChainCpuMs(run.samples, clipOf(row));
    printRow(run.options, row.name, ours, run.peer(row.peer), run.seconds, row.peer, QString::fromUtf8(row.why));
  }
}

// The reverb has no FFmpeg peer: the sox tool's reverb instead.
void timeReverbRow(const Run& run) {
  const double ours = clipChainCpuMs(run.samples, clipOf({"reverb", {{"audio.reverb", {}}}, {}, ""}));
  const QString out = QDir(run.folder).filePath(QStringLiteral("reverb.wav"));
  // The best of three runs of the tool with its reverb, less the best of three plain copies of the
  // file (reading, converting and writing the samples); one run of the whole process alone varied by
  // half its figure from run to run.
  const auto best = [&](const QStringList& arguments) {
    double least = -1.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const double ms = childCpuMs(QStringLiteral("sox"), arguments);
      if (ms < 0) return -1.0;
      if (least < 0 || ms < least) least = ms;
    }
    return least;
  };
  const double copy = best({run.pink, out});
  const double withReverb = best({run.pink, out, "reverb"});
  const double sox = copy < 0 || withReverb < 0 ? -1.0 : std::max(withReverb - copy, 0.01);
  printRow(run.options, "reverb (Room)", ours, sox, run.seconds, QStringLiteral("sox reverb (less a plain copy)"),
           QStringLiteral("eight damped combs and four allpasses a channel for every sample in double precision (both channels to a register), each comb's damping a chain of dependent steps"));
}

void timeLoudnessRow(const Run& run) {
  std::unique_ptr<kd::LoudnessMeter> meter;
  const double ours = ourCpuMs(
      run.samples, [&](float* samples, int frames, qint64) { meter->addSamples(samples, frames); },
      [&] { meter = std::make_unique<kd::LoudnessMeter>(kRate); });
  printRow(run.options, "loudness + true peak", ours, run.peer(QStringLiteral("ebur128=peak=true")), run.seconds,
           QStringLiteral("ebur128=peak=true"),
           QStringLiteral("K-weighting biquads and a four-fold oversampled true peak in double precision for every "
                          "sample"));
}

}  // namespace

int main(int argc, char** argv) {
  const kd::bench::BenchOptions options = kd::bench::startBench(argc, argv, "bench_audio");
  QCoreApplication application(argc, argv);
  Run run{options};
  run.seconds = std::max(1, int(options.restNumber(0, options.quick ? 2 : 20)));
  if (!kd::bench::pinToOneCore()) std::fprintf(stderr, "could not pin the thread\n");
  kd::setEffectCataloguePart(kd::EffectCataloguePartSlot::Audio, &kd::audioEffectsCatalogue);

  QTemporaryDir folder;
  run.folder = folder.path();
  if (!makePinkNoise(&run)) return 1;
  const double baseline = filterGraphCpuMs(run.samples, kRate, kBlock, QStringLiteral("anull"));
  kd::bench::printNote(QStringLiteral("%1 s of 48 kHz stereo pink noise, 1024-frame blocks, one pinned thread, thread "
                                      "processor time; the ffmpeg peers are FFmpeg filter graphs in the same process "
                                      "fed the same frames, less the graph through anull (%2 ms)")
                           .arg(run.seconds)
                           .arg(baseline, 0, 'f', 2));
  run.only = options.rest.mid(1);
  timeChainRows(run);
  if (run.wanted("reverb (Room)")) timeReverbRow(run);
  if (run.wanted("loudness + true peak")) timeLoudnessRow(run);
  return kd::bench::finishBench();
}
