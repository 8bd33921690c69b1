#pragma once

// The transcript of one media file: its sound decoded to 16 kHz mono (the first fifth of the
// progress), then recognised (the rest).
//
// Thread: any worker thread; the item is a copy and the decoder is private to the call.

#include <QString>
#include <atomic>
#include <functional>
#include <vector>

#include "ml/speech/speech_recognition.h"
#include "model/media_item.h"

namespace kd {

struct Transcript {
  bool ok = false;  // ok without words: no speech was found
  bool cancelled = false;
  QString error;  // translated
  QString language;
  std::vector<TranscriptWord> words;
};

Transcript transcribeMedia(const MediaItem& item, const SpeechOptions& options, const SpeechProgress& progress,
                           const std::atomic<bool>* cancel);

}  // namespace kd
