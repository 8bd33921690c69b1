#pragma once

// A speech runner with canned answers, one per run in order (no segments once they are used up),
// recording what each run was given, so the piece loop around it is seen exactly.

#include <deque>
#include <functional>

#include "ml/speech/speech_runner.h"

namespace kd::test {

struct RecordedRun {
  size_t count = 0;
  float firstSample = 0;
  int threads = 0;
  int beamSize = 0;
  QByteArray language;
  bool hasPrompt = false;
  QString prompt;
};

class ScriptedRunner : public SpeechRunner {
 public:
  static constexpr int kEndOfText = 50257;

  bool load(const QString&, SpeechAlignmentHeads heads, QString* error) override {
    loads += 1;
    loadedHeads = heads;
    if (loadError.isEmpty()) return true;
    *error = loadError;
    return false;
  }
  int endOfTextToken() const override { return kEndOfText; }
  SpeechRunAnswer run(const float* samples, size_t count, const SpeechPass& pass,
                      const std::function<void(int)>& percent, const std::atomic<bool>* cancel) override {
    runs.push_back({count, count ? samples[0] : 0.f, pass.threads, pass.beamSize, pass.language,
                    pass.prompt != nullptr, pass.prompt ? QString::fromUtf8(pass.prompt) : QString()});
    percent(50);
    if (duringRun) duringRun(int(runs.size()), cancel);
    percent(100);
    if (answers.empty()) return {};
    SpeechRunAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::deque<SpeechRunAnswer> answers;
  QString loadError;
  // Called inside each run (1 for the first) with its cancel flag.
  std::function<void(int, const std::atomic<bool>*)> duringRun;
  std::vector<RecordedRun> runs;
  int loads = 0;
  SpeechAlignmentHeads loadedHeads = SpeechAlignmentHeads::None;
};

inline SpeechToken textToken(int id, const char* text, float probability, qint64 alignedTime = -1) {
  return {id, QString::fromUtf8(text), probability, alignedTime};
}

inline SpeechSegment segment(qint64 t0, qint64 t1, const char* text, std::vector<SpeechToken> tokens) {
  return {t0, t1, QString::fromUtf8(text), std::move(tokens)};
}

inline SpeechRunAnswer answer(std::vector<SpeechSegment> segments, const char* language) {
  SpeechRunAnswer a;
  a.segments = std::move(segments);
  a.language = QString::fromLatin1(language);
  return a;
}

}  // namespace kd::test
