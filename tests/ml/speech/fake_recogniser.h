#pragma once

// A stand-in for the whole of speech recognition: answers with canned words and language, or an
// error text, or waits for the cancel flag (up to a few seconds). Records what it was asked.
// Installed for its lifetime.

#include <QThread>
#include <atomic>
#include <memory>

#include "ml/speech/speech_recognition.h"

namespace kd::test {

class FakeRecogniser : public SpeechRecogniser {
 public:
  SpeechResult recognize(const std::vector<float>& samples, const SpeechOptions& options,
                         const SpeechProgress& progress, const std::atomic<bool>* cancel) override {
    calls += 1;
    lastSampleCount = samples.size();
    lastOptions = options;
    SpeechResult result;
    if (waitForCancel) {
      for (int i = 0; i < 500 && !(cancel && cancel->load()); ++i) QThread::msleep(10);
      result.cancelled = cancel && cancel->load();
      return result;
    }
    progress(0.5);
    progress(1.0);
    result.ok = error.isEmpty();
    result.error = error;
    result.language = language;
    result.words = words;
    return result;
  }

  std::vector<TranscriptWord> words;
  QString language;
  QString error;
  bool waitForCancel = false;
  std::atomic<int> calls{0};
  size_t lastSampleCount = 0;
  SpeechOptions lastOptions;
};

// Installs a fake for the scope and a processor answer with every feature.
class InstalledFake {
 public:
  InstalledFake() : fake(std::make_shared<FakeRecogniser>()) {
    setCpuFeaturesForTesting(CpuFeatures{true, true, true, true});
    previous_ = installSpeechRecogniser(fake);
  }
  ~InstalledFake() {
    installSpeechRecogniser(previous_);
    setCpuFeaturesForTesting(std::nullopt);
  }
  std::shared_ptr<FakeRecogniser> fake;

 private:
  std::shared_ptr<SpeechRecogniser> previous_;
};

}  // namespace kd::test
