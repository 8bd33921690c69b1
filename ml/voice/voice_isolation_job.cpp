/*
 * Reads a media item's sound into one mono buffer, passes it to VoiceIsolator::isolate and saves
 * the result with both channels equal. The steps run in isolateMediaVoiceUnguarded, and
 * isolateMediaVoice wraps them to turn exceptions into an error text. A step starts only when the
 * one before it succeeded, so writeWavFile comes last and gets a complete voice.
 */
#include "ml/voice/voice_isolation_job.h"

#include <algorithm>
#include <exception>
#include <new>
#include <vector>

#include "app/core/translation.h"
#include "media/audio_decoder.h"
#include "ml/voice/voice_isolator.h"
#include "ui/library/sounds/sound_files.h"

namespace kd {
namespace {

constexpr int kIsolationRate = 48000;
constexpr int kBlockFrames = 192000;

// Returns the slot by reference, so the setter can assign to it. It is a plain pointer without a
// lock: set it while no job runs.
void (*&blockHook())(int) {
  static void (*hook)(int) = nullptr;
  return hook;
}

bool isolateMediaVoiceUnguarded(const MediaItem& item, std::atomic<double>* progress,
                                const std::atomic<uint8_t>* cancel, QString* error, const QString& outputPath) {
  AudioDecoder decoder;
  if (!decoder.open(item.path, kIsolationRate, error)) return false;
  // Multiplying first keeps fractions of a second: 2500000 us give 120000 frames.
  const qint64 n = item.info.durationUs * kIsolationRate / 1000000;
  if (n < 1) {
    *error = kd::tr("%1 has no sound to read.").arg(item.name);
    return false;
  }
  std::vector<float> block(size_t(kBlockFrames) * 2);
  std::vector<float> mono;
  mono.reserve(size_t(n));
  for (qint64 o = 0; o < n; o += kBlockFrames) {
    if (cancel->load() != 0) return false;
    const int count = int(std::min<qint64>(n - o, kBlockFrames));
    if (blockHook()) blockHook()(count);
    // o is a multiple of 4 seconds, so the start time is exact: 192000 gives 4000000 us.
    if (!decoder.read(o * 1000000 / kIsolationRate, count, block.data())) {
      *error = kd::tr("The sound of %1 could not be read.").arg(item.name);
      return false;
    }
    for (int i = 0; i < count; ++i) mono.push_back((block[size_t(2 * i)] + block[size_t(2 * i + 1)]) * 0.5f);
    progress->exchange(double(o + count) * 0.2 / double(n));
  }
  decoder = AudioDecoder();
  block = {};
  if (mono.empty()) return false;
  const std::vector<float> voice = VoiceIsolator::isolate(
      mono, [progress](double p) { progress->exchange(0.2 + 0.8 * p); }, cancel, error);
  if (voice.empty()) return false;
  mono = {};
  std::vector<float> stereo(voice.size() * 2);
  for (size_t i = 0; i < voice.size(); ++i) stereo[2 * i] = stereo[2 * i + 1] = voice[i];
  return writeWavFile(outputPath, stereo, kIsolationRate, error);
}

}  // namespace

bool isolateMediaVoice(const MediaItem& item, std::atomic<double>* progress, const std::atomic<uint8_t>* cancel,
                       QString* error, const QString& outputPath) {
  // std::bad_alloc derives from std::exception, so its handler has to stand first.
  try {
    return isolateMediaVoiceUnguarded(item, progress, cancel, error, outputPath);
  } catch (const std::bad_alloc&) {
    *error = kd::tr("There is not enough memory for this. Try a shorter clip or close other programs.");
  } catch (const std::exception& e) {
    *error = QString::fromLocal8Bit(e.what());
  }
  return false;
}

void setIsolationBlockHookForTesting(void (*hook)(int frames)) { blockHook() = hook; }

}  // namespace kd
