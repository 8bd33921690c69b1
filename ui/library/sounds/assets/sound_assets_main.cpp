// kd-sound-assets: makes the library's recordings and music tracks at build time, into
// <folder>/sounds/<id>.ogg, <folder>/music/<id>.opus and <folder>/music/<id>.wave, which the build
// packs into the program's resources. No recording can be bundled, so the program makes its own.
// Usage: kd-sound-assets <folder> [id ...]; ids make only those sounds, for trying a recipe. Prints how
// long the run took.

#include <sched.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/library/sounds/assets/asset_encoder.h"
#include "ui/library/sounds/assets/music.h"
#include "ui/library/sounds/assets/recordings.h"
#include "ui/library/sounds/sound_file_rows.h"

namespace {

using kd::assets::AssetCodec;
using kd::assets::GeneratedSound;

constexpr int kWaveBars = 160;
constexpr double kRecordingPeak = 0.9;
const double kMusicPeak = std::pow(10.0, -1.0 / 20.0);  // -1 dBFS
// The limiter starts a little under -1 dBFS: the Opus coding adds a few tenths of a dB to the peaks.
constexpr double kMusicCeilingDb = -2.0;

struct Job {
  const kd::SoundFileRow* row;
  bool music;
};

// The card waveform of a track: the square root of each 1/160's peak, scaled so the loudest is 255.
std::string waveBytes(const GeneratedSound& sound) {
  std::vector<double> levels(kWaveBars, 0.0);
  const size_t frames = sound.samples.size() / size_t(sound.channels);
  for (size_t k = 0; k < frames; ++k) {
    const size_t bucket = std::min<size_t>(kWaveBars * k / frames, kWaveBars - 1);
    for (int c = 0; c < sound.channels; ++c)
      levels[bucket] =
          std::max(levels[bucket], double(std::abs(sound.samples[k * size_t(sound.channels) + size_t(c)])));
  }
  double loudest = 0.0;
  for (double& level : levels) loudest = std::max(loudest, level = std::sqrt(level));
  std::string bytes(kWaveBars, '\0');
  for (int i = 0; i < kWaveBars; ++i)
    bytes[size_t(i)] = char(loudest > 0 ? std::lround(255.0 * levels[size_t(i)] / loudest) : 0);
  return bytes;
}

// Lossy coding lifts some peaks a little, so the file is decoded again and checked against the limit.
// A recording over it is made again a little quieter; a track is mastered again with a lower limiter
// ceiling, which keeps its loudness. The samples end as they were encoded.
bool encodeWithin(const std::string& path, bool music, GeneratedSound& sound, std::string* error) {
  const std::vector<float> source = sound.samples;
  const double limit = music ? kMusicPeak : kRecordingPeak;
  double ceilingDb = kMusicCeilingDb;
  double scale = 1.0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    sound.samples = source;
    if (music) {
      kd::assets::masterMusic(sound.samples, ceilingDb);
    } else {
      for (float& sample : sound.samples) sample = float(sample * scale);
    }
    if (!kd::assets::encodeOgg(path, music ? AssetCodec::Opus : AssetCodec::Vorbis, sound.channels,
                               sound.samples, error))
      return false;
    const double peak = kd::assets::decodedPeak(path);
    if (peak < 0) {
      *error = "cannot decode " + path + " again";
      return false;
    }
    if (std::getenv("KD_SOUND_ASSETS_TRACE"))
      std::fprintf(stderr, "%s: attempt %d peak %.4f\n", path.c_str(), attempt, peak);
    if (peak <= limit) return true;
    // The coding noise does not shrink with the level, so each attempt aims a little lower.
    const double overshoot = peak / limit;
    ceilingDb -= 20.0 * std::log10(overshoot) + 0.05 * (attempt + 1);
    scale *= (0.99 - 0.01 * attempt) / overshoot;
  }
  *error = "the peaks of " + path + " stay above the limit";
  return false;
}

bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kd-sound-assets <folder> [id ...]\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path folder = argv[1];
  std::error_code made;
  std::filesystem::create_directories(folder / "sounds", made);
  std::filesystem::create_directories(folder / "music", made);

  std::vector<Job> jobs;
  for (const kd::SoundFileRow& row : kd::kMusicRows) jobs.push_back({&row, true});  // the long ones first
  for (const kd::SoundFileRow& row : kd::kRecordingRows) jobs.push_back({&row, false});

  if (argc > 2) {
    const std::vector<std::string> only(argv + 2, argv + argc);
    std::erase_if(jobs, [&only](const Job& job) {
      return std::find(only.begin(), only.end(), job.row->id) == only.end();
    });
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex report;
  const auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      const Job& job = jobs[i];
      const std::string id = job.row->id;
      const auto made = std::chrono::steady_clock::now();
      GeneratedSound sound = job.music ? kd::assets::makeMusic(id, job.row->length)
                                       : kd::assets::makeRecording(id, job.row->length);
      std::string error;
      bool ok = !sound.samples.empty();
      if (!ok) error = "no recipe";
      const std::filesystem::path path =
          job.music ? folder / "music" / (id + ".opus") : folder / "sounds" / (id + ".ogg");
      const auto encoding = std::chrono::steady_clock::now();
      if (ok) ok = encodeWithin(path.string(), job.music, sound, &error);
      if (std::getenv("KD_SOUND_ASSETS_TRACE"))
        std::fprintf(stderr, "%s: made in %.2f s, encoded in %.2f s\n", id.c_str(),
                     std::chrono::duration<double>(encoding - made).count(),
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - encoding).count());
      if (ok && job.music && !writeBytes(folder / "music" / (id + ".wave"), waveBytes(sound))) {
        ok = false;
        error = "cannot write the waveform";
      }
      if (!ok) {
        const std::lock_guard<std::mutex> lock(report);
        std::fprintf(stderr, "kd-sound-assets: %s: %s\n", id.c_str(), error.c_str());
        failed = true;
      }
    }
  };
  std::vector<std::thread> threads;
  const int count = std::min<int>(usableProcessors(), int(jobs.size()));
  for (int t = 0; t < count; ++t) threads.emplace_back(work);
  for (std::thread& thread : threads) thread.join();
  if (failed) return 1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("kd-sound-assets: %zu sounds in %.1f s on %d threads\n", jobs.size(), seconds, count);
  return 0;
}
