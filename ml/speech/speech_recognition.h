#pragma once

// Speech recognition on this computer: 16 kHz mono samples become words with start and end times, the
// spoken language and a certainty, through whisper.cpp run in pieces of at most 20 s cut at quiet
// moments. The call blocks for as long as recognition takes: callers run it as a background job.
//
// Thread: any worker thread; each call loads its own model context and frees it before it returns.
// The progress function and the cancel test are called from inside the library's run.

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ml/speech/cpu_features.h"
#include "model/transcript_word.h"

namespace kd {

class SpeechRunner;
struct SpeechRunAnswer;
struct SpeechSegment;

struct SpeechOptions {
  QString modelPath;                            // a path speechModelFile() returned
  QString language = QStringLiteral("auto");    // or a code of the library ("de", "en" ...); empty: auto
  int threads = 0;                              // below 1: KADRELINO_WHISPER_THREADS, else the ideal count
  int beamSize = 5;                             // above 0: beam search with that many beams, else greedy
  QString words;                                // names and terms to know; empty: the "speech/words" setting
  bool keepFillers = false;                     // write filler words down (the transcript cuts them)
};

struct SpeechResult {
  bool ok = false;        // recognition ran to the end
  bool cancelled = false;
  QString error;          // translated; empty when ok or cancelled
  QString language;       // the code recognition used
  double certainty = 0;   // mean probability of the run's text tokens; 0 without any
  std::vector<TranscriptWord> words;  // in time order, microseconds from the first sample
};

using SpeechProgress = std::function<void(double)>;

// Recognises with whisper.cpp (or, in tests, the installed stand-in for the whole call). progress
// (may be empty) gets 0..1; *cancel (may be null) stops it with cancelled set and no words.
SpeechResult recognizeSpeech(const std::vector<float>& samples, const SpeechOptions& options,
                             const SpeechProgress& progress, const std::atomic<bool>* cancel);
// The same recognition on a given runner: the piece loop, prompts, word pieces and clean-up.
SpeechResult recognizeSpeechWith(SpeechRunner& runner, const std::vector<float>& samples, const SpeechOptions& options,
                                 const SpeechProgress& progress, const std::atomic<bool>* cancel);

// The thread count a request runs with: threads when at least 1, else KADRELINO_WHISPER_THREADS when
// at least 1, else the ideal thread count (at least 1).
int speechThreads(int threads);

// One word piece per segment of one run: aligned start times when on (else the segment's t0), ends
// 10 ms to 1.2 s after the start, shifted by firstSample. Adds every text token's probability to
// *probabilitySum and *probabilityCount.
std::vector<TranscriptWord> wordPiecesFromSegments(const std::vector<SpeechSegment>& segments, int endOfText,
                                                   bool alignedTimes, size_t firstSample, double* probabilitySum,
                                                   qint64* probabilityCount);

// Test hook for the whole call: a stand-in that answers recognizeSpeech in whisper's place (after
// the processor and length checks, with threads and words resolved). Null: whisper.
class SpeechRecogniser {
 public:
  virtual ~SpeechRecogniser();
  virtual SpeechResult recognize(const std::vector<float>& samples, const SpeechOptions& options,
                                 const SpeechProgress& progress, const std::atomic<bool>* cancel) = 0;
};
// Returns the previous stand-in.
std::shared_ptr<SpeechRecogniser> installSpeechRecogniser(std::shared_ptr<SpeechRecogniser> recogniser);
// The program's start-up part: whisper is built in, so no stand-in is installed.
void installBuiltInSpeechRecognition();

}  // namespace kd
