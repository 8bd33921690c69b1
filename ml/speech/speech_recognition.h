#pragma once

// Speech recognition as auto captions call it: the request, the result, and the one seam through which
// the recognition engine is installed at start-up. With no recogniser installed (this version)
// recognition refuses with speechRecognitionUnsupportedMessage() and nothing is ever fetched or run.
//
// Thread: recognizeSpeech runs on a worker thread; installing happens on the GUI thread before any job
// starts (the recogniser is held by shared pointer, so a running job keeps the one it started with).

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/transcript_word.h"

namespace kd {

struct SpeechOptions {
  QString modelPath;
  QString language = QStringLiteral("auto");
  int threads = 0;     // 0: KADRELINO_WHISPER_THREADS, else the ideal thread count; at least 1
  int beamWidth = 5;   // beam search when above 0
  QString words;       // empty: the "speech/words" setting
  bool translate = false;
};

struct SpeechResult {
  bool cancelled = false;
  QString error;     // empty on success; translated
  QString language;  // the recognised or given language code
  std::vector<TranscriptWord> words;  // times from the first sample
};

using SpeechProgress = std::function<void(double)>;

// The engine behind recognizeSpeech. recognize gets options whose threads and words are resolved; it
// calls progress with 0..1, returns early with cancelled set when *cancel is raised, and reports every
// failure in error. Any thread.
class SpeechRecogniser {
 public:
  virtual ~SpeechRecogniser();
  virtual SpeechResult recognize(const std::vector<float>& samples16kMono, const SpeechOptions& options,
                                 const SpeechProgress& progress, const std::atomic<bool>* cancel) = 0;
};

// Installs the engine (null: none); returns the previous one.
std::shared_ptr<SpeechRecogniser> installSpeechRecogniser(std::shared_ptr<SpeechRecogniser> recogniser);
std::shared_ptr<SpeechRecogniser> installedSpeechRecogniser();
// The program's built-in part: this version has no recognition engine, so it installs none.
void installBuiltInSpeechRecognition();

// Empty when recognition can run here. Without a recogniser: "Automatic captions need speech
// recognition, which this version of Kadrelino does not have yet."; with one, the processor check
// (AVX2 with its state enabled by the operating system).
QString speechRecognitionUnsupportedMessage();
// Test hook for the processor answer (nullopt: ask the processor).
void setProcessorHasAvx2ForTesting(std::optional<bool> hasAvx2);

// Recognises 16 kHz mono samples through the installed recogniser. Refuses with the unsupported
// message, and with "There is not enough audio to recognise." below a tenth of a second.
SpeechResult recognizeSpeech(const std::vector<float>& samples16kMono, const SpeechOptions& options,
                             const SpeechProgress& progress, const std::atomic<bool>* cancel);

}  // namespace kd
