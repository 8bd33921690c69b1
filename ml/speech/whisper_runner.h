#pragma once

// The speech runner of the program: whisper.cpp in this process (no helper program is started). Its
// context lives as long as the runner, so it is freed on every path out of a recognition.
//
// Thread: one runner on one thread; the library runs its own threads inside each run.

#include <whisper.h>

#include "ml/speech/speech_runner.h"

namespace kd {

// The context parameters for a model kind: no GPU; with alignment heads no flash attention and times
// aligned by those heads; without, the library's defaults.
whisper_context_params speechContextParams(SpeechAlignmentHeads heads);

class WhisperRunner final : public SpeechRunner {
 public:
  WhisperRunner() = default;
  ~WhisperRunner() override;
  WhisperRunner(const WhisperRunner&) = delete;
  WhisperRunner& operator=(const WhisperRunner&) = delete;

  bool load(const QString& modelPath, SpeechAlignmentHeads heads, QString* error) override;
  int endOfTextToken() const override;
  SpeechRunAnswer run(const float* samples, size_t count, const SpeechPass& pass,
                      const std::function<void(int)>& percent, const std::atomic<bool>* cancel) override;

 private:
  whisper_context* context_ = nullptr;
};

}  // namespace kd
