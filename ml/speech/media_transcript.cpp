/*
 * Chains decoding and recognition for one media item and turns each way out into a Transcript:
 * cancelled, failed with a message, or finished. Both stages share one cancel flag and one
 * progress range.
 */
#include "ml/speech/media_transcript.h"

#include "app/core/translation.h"
#include "ml/speech/speech_audio.h"

namespace kd {
namespace {

constexpr double kDecodeShare = 0.2;

}  // namespace

Transcript transcribeMedia(const MediaItem& item, const SpeechOptions& options, const SpeechProgress& progress,
                           const std::atomic<bool>* cancel) {
  Transcript transcript;
  const QString noSound = kd::tr("%1 has no sound to transcribe.").arg(item.name);
  if (!item.info.hasAudio || item.info.durationUs <= 0) {
    transcript.error = noSound;
    return transcript;
  }
  QString decodeError;
  const std::vector<float> samples = decodeSpeechAudio(
      item.path, item.info.durationUs,
      [&progress](double f) {
        if (progress) progress(kDecodeShare * f);
      },
      cancel, &decodeError);
  // Must come before the empty check: a cancelled decode also returns no samples and would
  // otherwise be reported as a file without sound.
  if (cancel && cancel->load()) {
    transcript.cancelled = true;
    return transcript;
  }
  if (samples.empty()) {
    transcript.error = decodeError.isEmpty() ? noSound : decodeError;
    return transcript;
  }
  const SpeechResult speech = recognizeSpeech(
      samples, options,
      [&progress](double f) {
        // Recognition fills the remaining range: halfway through it reports 0.2 + 0.8 * 0.5 = 0.6.
        if (progress) progress(kDecodeShare + (1.0 - kDecodeShare) * f);
      },
      cancel);
  transcript.cancelled = speech.cancelled;
  transcript.error = speech.error;
  transcript.language = speech.language;
  transcript.words = speech.words;
  // Makes sure that a failure which was not a cancel carries a message.
  if (!speech.ok && speech.error.isEmpty() && !speech.cancelled) transcript.error = kd::tr("Speech recognition failed.");
  transcript.ok = speech.ok && !speech.cancelled;
  return transcript;
}

}  // namespace kd
