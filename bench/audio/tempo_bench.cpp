// Beats and tempo matching, measured on one pinned thread: the pitch-keeping time stretcher at four
// speeds on 48 kHz stereo pink noise and on a music mix, as real-time factor with the exact output
// length, beside the ffmpeg tool's atempo and rubberband filters on the same file (one thread, CPU
// time minus an anull pass; goal: at least 20x real time); beat detection of a five-minute file,
// decoding and analysis apart; same-recording detection of two four-minute recordings; the FFT from
// 2^8 to 2^20 points with its round-trip error; and the memory the beat-chroma alignment of
// 2000 x 2000 beats allocates against the size of its tables.
//
// Run by hand: bench_tempo [seconds of stretched sound, default 20].

#include <QCoreApplication>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "audio/beat_detection.h"
#include "audio/chroma_alignment.h"
#include "audio/fft.h"
#include "audio/same_recording.h"
#include "audio/time_stretcher.h"
#include "audio/tools/tool_audio.h"
#include "bench/audio/peer_timing.h"
#include "tests/audio/tempo_media.h"

// Every allocation of the process is counted, so that the alignment's peak can be read exactly.
namespace {
// These two counters are shared by the replaced operators below and alignmentMemoryRow. They are
// atomic because code on different threads may allocate at the same moment.
std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};
}  // namespace

void* operator new(std::size_t size) {
  // malloc(0) may return null, which the next line would take for exhausted memory, so an empty
  // request asks for one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  // Counts the block's usable size, not the requested one, because delete gets only the pointer
  // and must subtract exactly the same figure. The += on an atomic returns the new total, so now
  // includes this block.
  const long long now = liveBytes += (long long)malloc_usable_size(p);
  long long peak = peakBytes.load();
  // Raises the peak without a lock. A failed exchange reloads peak: with now 150 and peak 100, if
  // another thread stores 170 first, peak becomes 170 and the loop ends without lowering it.
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  // The size has to be read before free, after which the pointer may no longer be queried.
  liveBytes -= (long long)malloc_usable_size(p);
  std::free(p);
}
// The size passed here is the requested one, which can be smaller than what was counted, so it is
// ignored and the plain form does the subtraction.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using kd::bench::ffmpegCpuMs;
using kd::bench::threadCpuMs;

double wallMs(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// CPU ms of stretching the whole sound at speed in 1024-frame blocks; the best of three runs.
double stretchCpuMs(const std::vector<float>& source, int rate, double speed, qint64* outputFrames) {
  // Samples are interleaved stereo, so two floats make one frame.
  const qint64 frames = qint64(source.size() / 2);
  // Faster speeds give shorter output: 960000 source frames at 1.25 become 768000, and at 0.5 they
  // become 1920000.
  const qint64 length = qint64(std::floor(double(frames) / speed));
  *outputFrames = length;
  // Hands out source frames by absolute position and gives silence before the start and past the
  // end, so a request that reaches over either edge never indexes outside the vector. It holds
  // references to locals of this function and must not outlive it.
  const kd::TimeStretcher::SourceReader reader = [&](qint64 from, int count, float* out) {
    for (int i = 0; i < count; ++i) {
      const qint64 at = from + i;
      const bool inside = at >= 0 && at < frames;
      out[2 * i] = inside ? source[size_t(at) * 2] : 0.0f;
      out[2 * i + 1] = inside ? source[size_t(at) * 2 + 1] : 0.0f;
    }
    return true;
  };
  // Maps an output frame to its source position: at speed 2.0, output frame 1024 comes from source
  // frame 2048.
  const kd::TimeStretcher::TimeMap map = [speed](qint64 t) { return speed * double(t); };
  std::vector<float> block(2048);
  double best = -1;
  for (int run = 0; run < 3; ++run) {
    // A new stretcher for each run keeps state of the last run out of this one, and building it
    // before the clock starts leaves its setup out of the figure.
    kd::TimeStretcher stretcher(rate);
    const double start = threadCpuMs();
    for (qint64 at = 0; at < length; at += 1024) {
      // The last block is cut to what remains: a length of 2500 is rendered as 1024, 1024 and 452
      // frames.
      stretcher.render(at, int(std::min<qint64>(1024, length - at)), map, reader, block.data());
    }
    const double ms = threadCpuMs() - start;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

void stretcherRows(const char* name, const QString& file) {
  kd::tools::DecodedSound sound;
  QString error;
  if (!kd::tools::decodeWholeFile(file, &sound, &error)) {
    std::printf("%s: %s\n", name, qPrintable(error));
    return;
  }
  const double seconds = double(sound.frames()) / sound.sampleRate;
  // The anull pass costs the tool's start, decoding and output without real filter work; peer
  // subtracts it so that the filters compare with our stretcher, which gets decoded samples.
  const double baseline = ffmpegCpuMs(file, QStringLiteral("anull"));
  std::printf("\n%s: %.1f s at %d Hz stereo (ffmpeg anull %.0f ms)\n", name, seconds, sound.sampleRate, baseline);
  std::printf("  %-6s %12s %10s %14s %14s\n", "speed", "output", "ours", "atempo", "rubberband");
  for (const double speed : {0.5, 0.8, 1.25, 2.0}) {
    qint64 frames = 0;
    const double ours = stretchCpuMs(sound.samples, sound.sampleRate, speed, &frames);
    const double out = double(frames) / sound.sampleRate;
    const auto peer = [&](const QString& filter) {
      const double ms = ffmpegCpuMs(file, filter);
      // A failed run shows as 0.0x. The 1 ms floor keeps the divisor positive when a filter costs
      // no more than the anull pass. For 16 s of output, 300 ms against a baseline of 100 ms gives
      // 16 / 0.2 = 80x.
      return ms < 0 ? 0.0 : out / (std::max(ms - baseline, 1.0) / 1000.0);
    };
    // Real-time factors count seconds of output, not of source: 20 s at speed 1.25 is 16 s, so 80
    // ms of CPU would be 200x.
    std::printf("  %-6.2f %10lld f %9.1fx %13.1fx %13.1fx\n", speed, (long long)frames, out / (ours / 1000.0),
                peer(QStringLiteral("atempo=%1").arg(speed)), peer(QStringLiteral("rubberband=tempo=%1").arg(speed)));
  }
}

void beatRows(const QString& file) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu0 = threadCpuMs();
  const std::vector<float> samples = kd::decodeMonoAudio(file, 0, 300000000, {}, nullptr);
  const double decodeMs = threadCpuMs() - cpu0;
  // Thread CPU time leaves out waiting and work done on other threads, so the wall time of the
  // decoding is shown beside it.
  const double decodeWall = wallMs(start);
  const double cpu1 = threadCpuMs();
  const kd::BeatAnalysis beats = kd::analyseBeats(samples, kd::kAnalysisSampleRate);
  const double analyseMs = threadCpuMs() - cpu1;
  std::printf("\nbeat detection of 5 min: decode %.0f ms CPU (%.0f ms wall), analysis %.0f ms CPU; %.1f BPM, %zu beats\n",
              decodeMs, decodeWall, analyseMs, beats.bpm, beats.beats.size());
}

void sameRecordingRow(const QString& first, const QString& second) {
  const std::vector<float> a = kd::decodeMonoAudio(first, 0, 240000000, {}, nullptr);
  const std::vector<float> b = kd::decodeMonoAudio(second, 0, 240000000, {}, nullptr);
  // The clock starts after both files are decoded, so the row covers the detection alone.
  const double cpu = threadCpuMs();
  const auto result = kd::detectSameRecording(a, b, kd::kAnalysisSampleRate);
  std::printf("same-recording of two 4 min recordings: %.0f ms CPU; %s, %zu pairs\n", threadCpuMs() - cpu,
              result ? "one recording" : "not one recording", result ? result->pairs.size() : size_t(0));
}

void fftRows() {
  std::printf("\nFFT (forward + inverse)   size      us per pair   round-trip error\n");
  // The fixed seed gives the same input in every run of the benchmark, which keeps the error
  // column comparable.
  std::mt19937 random(4);
  std::uniform_real_distribution<double> value(-1, 1);
  for (int bits = 8; bits <= 20; ++bits) {
    const size_t n = size_t(1) << bits;
    std::vector<std::complex<double>> original(n);
    for (auto& v : original) v = {value(random), value(random)};
    std::vector<std::complex<double>> work = original;
    // Keeps the work per size near 2^22 points so that short transforms are long enough to time:
    // 256 points run 16384 times, 2^20 points 4 times.
    const int repeats = std::max(1, int((1 << 22) / n));
    const double start = threadCpuMs();
    for (int r = 0; r < repeats; ++r) {
      kd::fftInPlace(work, false);
      kd::fftInPlace(work, true);
    }
    const double us = (threadCpuMs() - start) * 1000.0 / repeats;
    // The timed loop has piled up rounding errors over all its repeats, so the error is measured
    // on a fresh copy that goes through one pair only.
    work = original;
    kd::fftInPlace(work, false);
    kd::fftInPlace(work, true);
    double error = 0;
    // The largest absolute difference of any point. Comparing with the original directly means the
    // inverse must already include the scaling by the size.
    for (size_t i = 0; i < n; ++i) error = std::max(error, std::abs(work[i] - original[i]));
    std::printf("%33zu %14.1f %18.2e\n", n, us, error);
  }
}

void alignmentMemoryRow() {
  std::mt19937 random(8);
  std::normal_distribution<double> normal;
  // Makes rows of random direction and unit length; length holds the sum of squares until the root
  // is taken. The generator is captured by reference, so the second call continues its sequence
  // and b differs from a.
  const auto rows = [&](int count) {
    std::vector<kd::ChromaRow> out(static_cast<size_t>(count));
    for (auto& row : out) {
      double length = 0;
      for (double& v : row) {
        v = normal(random);
        length += v * v;
      }
      for (double& v : row) v /= std::sqrt(length);
    }
    return out;
  };
  const std::vector<kd::ChromaRow> a = rows(2000);
  const std::vector<kd::ChromaRow> b = rows(2000);
  const long long before = liveBytes.load();
  // Drops the peak to the present level once the inputs exist. Otherwise the larger peaks of the
  // earlier rows would hide what the alignment allocates.
  peakBytes = before;
  const double cpu = threadCpuMs();
  const kd::BeatAlignment alignment = kd::alignBeatChroma(a, b, 0, {}, {});
  const double ms = threadCpuMs() - cpu;
  // The tables have one row and one column more than the beats, 4004001 cells; at 15 bytes each,
  // the comparison figure printed below is 60.1 MB.
  const double cells = 2001.0 * 2001.0;
  std::printf("\nalignBeatChroma 2000 x 2000: %.0f ms, peak %.1f MB above its inputs (%.2f bytes per cell; "
              "three float tables with moves would be %.1f MB), %zu pairs\n",
              ms, double(peakBytes.load() - before) / 1e6, double(peakBytes.load() - before) / cells,
              cells * 15 / 1e6, alignment.pairs.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // Text that is not a number converts to 0 and is raised to 1 second, as are negative values.
  const int seconds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 20;
  if (!kd::bench::pinToOneCore()) std::fprintf(stderr, "could not pin the thread\n");
  std::printf("one pinned thread; the peers run the ffmpeg tool with one thread\n");

  const QString pink = kd::test::lavfiSound(QStringLiteral("bench-pink"),
                                            QStringLiteral("anoisesrc=color=pink:seed=1:amplitude=0.3"), seconds);
  const QString pink48 = kd::test::soxVariant(pink, QStringLiteral("bench-pink-48k"),
                                              {QStringLiteral("rate"), QStringLiteral("48000"),
                                               QStringLiteral("channels"), QStringLiteral("2")});
  const QString music = kd::test::chordsWithClicks(std::max(seconds, 4));
  const QString music48 = kd::test::soxVariant(music, QStringLiteral("bench-music-48k"),
                                               {QStringLiteral("rate"), QStringLiteral("48000"),
                                                QStringLiteral("channels"), QStringLiteral("2")});
  if (pink48.isEmpty() || music48.isEmpty()) {
    std::fprintf(stderr, "the sox and ffmpeg tools could not make the test sound\n");
    return 1;
  }
  stretcherRows("pink noise", pink48);
  stretcherRows("music mix", music48);

  beatRows(kd::test::chordsWithClicks(300));
  const QString long1 = kd::test::chordsWithClicks(240);
  // The second recording is the first without its opening 2.5 s, so the detector has to find a
  // constant offset.
  sameRecordingRow(long1, kd::test::soxVariant(long1, QStringLiteral("bench-trimmed"),
                                               {QStringLiteral("trim"), QStringLiteral("2.5")}));
  fftRows();
  alignmentMemoryRow();
  return 0;
}
