// Voice levels per 50 ms window, every voice on a thread of its own.

#include "smart/voice_analysis.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>
#include <cmath>
#include <numeric>

#include "model/time_base.h"
#include "playback/timeline_audio.h"
#include "render/decoder_pool.h"

namespace kd {

namespace {

// Mixes each voice's sequence alone to 16 kHz stereo, one second at a time, and turns each 800
// samples (50 ms) into one dB value. analyzeSpeakers fills a SharedRun on its stack and has a pool
// run measureSoundLevels once per voice. The voices share the input, the progress callback, the
// done counter and the cancel flag, while each writes only its own row of levels. A false from the
// callback sets the flag, which a voice reads before its next second.
constexpr int kAnalysisRate = 16000;
constexpr int kWindowSamples = 800;
constexpr int kBlockWindows = 20;
constexpr double kHighPass = 0.9615;
constexpr double kPowerOffset = 1e-30;
constexpr float kFloorDb = -120.0f;

// The pointers lead to analyzeSpeakers' arguments and result, which stay alive because that call
// blocks until the last voice ends.
struct SharedRun {
  const Project* project = nullptr;
  const std::vector<Sequence>* sounds = nullptr;
  const std::function<bool(double)>* progress = nullptr;
  std::vector<std::vector<float>>* levels = nullptr;
  int windows = 0;
  qint64 firstSample = 0;
  double total = 0.0;
  std::atomic<qint64> done{0};
  std::atomic<bool> cancel{false};
};

void setSampleRate(Sequence& sequence, int rate) {
  sequence.sampleRate = rate;
  for (Sequence& nested : sequence.compounds) setSampleRate(nested, rate);
}

void measureSoundLevels(SharedRun& run, int voice) {
  // Each thread needs its own copy, as it swaps in the voice's sequence and changes sample rates.
  Project project = *run.project;
  project.sequence = (*run.sounds)[std::size_t(voice)];
  setSampleRate(project.sequence, kAnalysisRate);
  DecoderPool pool(12, 16);
  TimelineAudio mixer(&pool);
  std::vector<float> buffer(std::size_t(kAnalysisRate) * 2);
  std::vector<float>& out = (*run.levels)[std::size_t(voice)];
  out.reserve(std::size_t(run.windows));
  // The filter's memory runs on across windows and blocks, so a block border puts no step into the
  // signal.
  double previousX = 0.0;
  double previousY = 0.0;
  for (int k = 0, block = 0; !run.cancel.load() && k < run.windows; k += kBlockWindows, ++block) {
    const int count = std::min(kBlockWindows, run.windows - k);
    mixer.mix(project, run.firstSample + qint64(block) * kAnalysisRate, count * kWindowSamples, buffer.data(),
              nullptr, nullptr);
    for (int w = 0; w < count; ++w) {
      double energy = 0.0;
      bool heard = false;
      const float* samples = buffer.data() + std::size_t(w) * kWindowSamples * 2;
      for (int i = 0; i < kWindowSamples; ++i) {
        const double x = 0.5 * (double(samples[2 * i]) + double(samples[2 * i + 1]));
        const double y = x - previousX + kHighPass * previousY;
        energy += y * y;
        if (x != 0.0 || std::isnan(x)) heard = true;
        previousX = x;
        previousY = y;
      }
      float level = kFloorDb;
      // A window of pure zeros takes the floor directly; otherwise the filter's fading tail from
      // earlier sound would give it a level.
      if (heard) {
        level = float(10.0 * std::log10(energy / kWindowSamples + kPowerOffset));
        // Written negated so that NaN, which fails every comparison, lands on the floor too.
        if (!(level > kFloorDb)) level = kFloorDb;
      }
      out.push_back(level);
    }
    const qint64 done = run.done.fetch_add(count) + count;
    if (*run.progress && !(*run.progress)(double(done) / run.total)) run.cancel.exchange(true);
  }
}

}  // namespace

int speakerWindowCount(qint64 first, qint64 end, const FrameRate& rate) {
  const double duration = double(framesToMicroseconds(rate, end) - framesToMicroseconds(rate, first));
  // 1.01 s gives 20.2 and so 21 windows; the tiny subtraction keeps rounding noise from turning an
  // exact 20 into 21.
  const double windows = std::ceil(duration * 20.0 / 1000000.0 - 0.000001);
  return windows < 0 ? 0 : int(windows);
}

SpeakerAnalysis analyzeSpeakers(const Project& project, const std::vector<Sequence>& sounds, qint64 first, qint64 end,
                                const std::function<bool(double)>& progress) {
  SpeakerAnalysis result;
  result.levels.resize(sounds.size());
  SharedRun run;
  run.project = &project;
  run.sounds = &sounds;
  run.progress = &progress;
  run.levels = &result.levels;
  run.windows = speakerWindowCount(first, end, project.sequence.frameRate);
  // Rounds up to a whole sample: 33367 us is 533.87 samples, so 534.
  run.firstSample = (framesToMicroseconds(project.sequence.frameRate, first) * kAnalysisRate + 999999) / 1000000;
  run.total = double(run.windows) * double(sounds.size());
  if (sounds.empty() || run.windows <= 0) return result;
  std::vector<int> voices(sounds.size());
  std::iota(voices.begin(), voices.end(), 0);
  {
    QThreadPool pool;
    QtConcurrent::blockingMap(&pool, voices, [&run](int voice) { measureSoundLevels(run, voice); });
  }
  result.cancelled = run.cancel.load();
  return result;
}

}  // namespace kd
