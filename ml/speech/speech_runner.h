#pragma once

// The engine under speech recognition's piece loop: it loads a model once and runs it over one piece
// of sound at a time, answering with the piece's segments and tokens as the library gives them. The
// whisper runner is the program's; tests run the loop on a runner with canned answers.
//
// Times are in the library's unit of 10 ms from the start of the piece. Thread: one runner serves one
// recognition, on the caller's thread.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace kd {

// The attention heads whose alignment times the words (by dynamic time warping); None: no aligned
// times. Decided by the model file's name.
enum class SpeechAlignmentHeads { None, TinyEn, Tiny, BaseEn, Base, SmallEn, Small, MediumEn, Medium, LargeV3Turbo };

// By the first rule that matches the lower-cased file name of modelPath: "large-v3-turbo", then
// "medium", "small", "base" and "tiny", each with its English-only heads when the name has ".en".
SpeechAlignmentHeads speechAlignmentHeads(const QString& modelPath);

struct SpeechToken {
  int id = 0;
  QString text;
  float probability = 0.f;
  qint64 alignedTime = -1;  // negative: none
};

struct SpeechSegment {
  qint64 t0 = 0;
  qint64 t1 = 0;
  QString text;
  std::vector<SpeechToken> tokens;
};

// The decoding settings of one run.
struct SpeechPass {
  int threads = 1;
  int beamSize = 0;             // above 0: beam search, else greedy
  QByteArray language;          // "auto" or a language code
  const char* prompt = nullptr;  // UTF-8 initial prompt, or null
};

struct SpeechRunAnswer {
  int code = 0;             // the library's return code
  QString exceptionText;    // not empty: the library threw
  std::vector<SpeechSegment> segments;
  QString language;         // the language code the run used or detected
};

class SpeechRunner {
 public:
  virtual ~SpeechRunner();
  // Loads the model file; false with the translated reason in *error.
  virtual bool load(const QString& modelPath, SpeechAlignmentHeads heads, QString* error) = 0;
  // Token ids at or above this are special (timestamps, language, task).
  virtual int endOfTextToken() const = 0;
  // Recognises count samples; percent (never empty) gets the library's 0..100 progress; the run stops
  // early once *cancel (may be null) is raised.
  virtual SpeechRunAnswer run(const float* samples, size_t count, const SpeechPass& pass,
                              const std::function<void(int)>& percent, const std::atomic<bool>* cancel) = 0;
};

}  // namespace kd
