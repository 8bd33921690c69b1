#include "ml/speech/speech_recognition.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <limits>
#include <mutex>

#include "app/core/log.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "ml/speech/speech_chunks.h"
#include "ml/speech/speech_prompts.h"
#include "ml/speech/speech_runner.h"
#include "ml/speech/whisper_runner.h"
#include "ml/speech/word_cleanup.h"

namespace kd {
namespace {

constexpr size_t kLeastSamples = 8000;  // half a second at 16 kHz
// Links the three units in use: 160 samples are one tick, and one tick is 10000 microseconds.
constexpr qint64 kSamplesPerTick = 160;  // the library counts time in 10 ms
constexpr qint64 kTickUs = 10000;
constexpr qint64 kLongestPieceTicks = 120;  // a word piece lasts at most 1.2 s

std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<SpeechRecogniser>& standIn() {
  static std::shared_ptr<SpeechRecogniser> recogniser;
  return recogniser;
}
// Returns a shared copy, so a recogniser replaced during a run stays alive until that run ends,
// and the lock is not held while it works.
std::shared_ptr<SpeechRecogniser> installedStandIn() {
  std::lock_guard<std::mutex> lock(seamMutex());
  return standIn();
}

QString requestedLanguage(const SpeechOptions& options) {
  return options.language.isEmpty() ? QStringLiteral("auto") : options.language;
}

// Words given with the call replace those of the settings, they are not added to them; blanks
// alone count as none.
QString requestedWords(const SpeechOptions& options) {
  const QString words = options.words.trimmed();
  return words.isEmpty() ? speechWordsSetting().trimmed() : words;
}

// The aligned time of the segment's first text token that has one; -1 when none does.
qint64 alignedStart(const SpeechSegment& segment, int endOfText) {
  // Ids from endOfText up are not text and are skipped, as is a text token with a negative aligned
  // time.
  for (const SpeechToken& token : segment.tokens)
    if (token.id < endOfText && token.alignedTime >= 0) return token.alignedTime;
  return -1;
}

// Falls back to the segment's own start when aligned times are off or no text token has one.
qint64 segmentStart(const SpeechSegment& segment, int endOfText, bool alignedTimes) {
  const qint64 aligned = alignedTimes ? alignedStart(segment, endOfText) : -1;
  return aligned >= 0 ? aligned : segment.t0;
}

SpeechResult failed(const QString& error) {
  SpeechResult result;
  result.error = error;
  return result;
}

// The words of every piece of the sound that was recognised, what the runs said of their certainty
// and the language they found.
struct RecognisedPieces {
  // Pieces are appended chunk by chunk, so they stay in the order of the sound.
  std::vector<TranscriptWord> words;
  // Sum and count are kept apart so that the mean is over all text tokens; averaging the chunks'
  // means would give a short chunk the same weight as a long one.
  double probabilitySum = 0;
  qint64 probabilityCount = 0;
  QString language;
};

// The finished result of the pieces: the language (the requested one when none was found), the mean
// certainty, and the words with their times refined and without credit lines.
SpeechResult speechResultOf(const RecognisedPieces& pieces, const QString& requested, const QString& modelPath,
                            const std::vector<float>& samples) {
  SpeechResult result;
  result.language = pieces.language.isEmpty() ? requested : pieces.language;
  result.certainty = pieces.probabilityCount > 0 ? pieces.probabilitySum / double(pieces.probabilityCount) : 0.0;
  Log::dev(nullptr, 0,
           QString::asprintf("speech: %s, language %s, %.1f s of sound, certainty %.3f",
                             qUtf8Printable(QFileInfo(modelPath).fileName()), qUtf8Printable(result.language),
                             double(samples.size()) / 16000.0, result.certainty));
  // Works from the inside out: pieces are joined into words, the word times are refined against
  // the samples, and credit lines are dropped last.
  result.words = dropCreditLines(refineWordTimes(piecesToWords(pieces.words), samples));
  result.ok = true;
  return result;
}

}  // namespace

SpeechRecogniser::~SpeechRecogniser() = default;

// The swap leaves the previous recogniser in the parameter, so the caller gets it back and can
// restore it later; null means the built-in path.
std::shared_ptr<SpeechRecogniser> installSpeechRecogniser(std::shared_ptr<SpeechRecogniser> recogniser) {
  std::lock_guard<std::mutex> lock(seamMutex());
  std::swap(standIn(), recogniser);
  return recogniser;
}

void installBuiltInSpeechRecognition() { installSpeechRecogniser(nullptr); }

// Goes by the file name alone, so renaming a model file changes the answer. "ggml-medium.bin"
// gives Medium and "ggml-medium.en.bin" MediumEn; a name that fits nothing gives None, which
// switches aligned times off in recognizeSpeechWith.
SpeechAlignmentHeads speechAlignmentHeads(const QString& modelPath) {
  const QString name = QFileInfo(modelPath).fileName().toLower();
  const bool english = name.contains(QLatin1String(".en"));
  if (name.contains(QLatin1String("large-v3-turbo"))) return SpeechAlignmentHeads::LargeV3Turbo;
  if (name.contains(QLatin1String("medium"))) return english ? SpeechAlignmentHeads::MediumEn : SpeechAlignmentHeads::Medium;
  if (name.contains(QLatin1String("small"))) return english ? SpeechAlignmentHeads::SmallEn : SpeechAlignmentHeads::Small;
  if (name.contains(QLatin1String("base"))) return english ? SpeechAlignmentHeads::BaseEn : SpeechAlignmentHeads::Base;
  if (name.contains(QLatin1String("tiny"))) return english ? SpeechAlignmentHeads::TinyEn : SpeechAlignmentHeads::Tiny;
  return SpeechAlignmentHeads::None;
}

SpeechRunner::~SpeechRunner() = default;

// The first positive value wins: the caller's, then the environment's, then the machine's ideal
// count. The result is at least 1 even when that count is unknown.
int speechThreads(int threads) {
  if (threads >= 1) return threads;
  bool ok = false;
  const int fromEnvironment = qEnvironmentVariableIntValue("KADRELINO_WHISPER_THREADS", &ok);
  if (ok && fromEnvironment >= 1) return fromEnvironment;
  return std::max(1, QThread::idealThreadCount());
}

// Makes one piece per segment. The two totals are added to, not reset, so the caller must set them
// to zero first.
std::vector<TranscriptWord> wordPiecesFromSegments(const std::vector<SpeechSegment>& segments, int endOfText,
                                                   bool alignedTimes, size_t firstSample, double* probabilitySum,
                                                   qint64* probabilityCount) {
  std::vector<TranscriptWord> pieces;
  pieces.reserve(segments.size());
  // Moves the chunk's own times to the whole sound: a chunk starting at sample 240800 adds 240800
  // * 10000 / 160 = 15050000 microseconds.
  const qint64 offsetUs = qint64(firstSample) * kTickUs / kSamplesPerTick;
  for (size_t i = 0; i < segments.size(); ++i) {
    const SpeechSegment& segment = segments[i];
    const qint64 start = segmentStart(segment, endOfText, alignedTimes);
    // With aligned times a piece ends where the next one starts; the last piece has no next one
    // and uses its segment's end.
    qint64 end = alignedTimes && i + 1 < segments.size() ? segmentStart(segments[i + 1], endOfText, true) : segment.t1;
    // Keeps every piece between 1 and 120 ticks long, also when the end lies before the start:
    // with start 100, an end of 90 becomes 101 and an end of 400 becomes 220.
    end = std::clamp(end, start + 1, start + kLongestPieceTicks);
    // The piece is as certain as its weakest token, while the totals take in punctuation too.
    // Tokens at 0.9 and 0.6 and a comma at 0.99 give a certainty of 0.6, and add 2.49 to the sum
    // and 3 to the count.
    double certainty = std::numeric_limits<double>::infinity();
    for (const SpeechToken& token : segment.tokens) {
      if (token.id >= endOfText) continue;
      *probabilitySum += double(token.probability);
      *probabilityCount += 1;
      // Punctuation is near certain whatever was heard: it says nothing about the word.
      if (!isPunctuationOnly(token.text.trimmed())) certainty = std::min(certainty, double(token.probability));
    }
    // Still infinite means that no token judged the word, because there was no text or only
    // punctuation.
    if (certainty == std::numeric_limits<double>::infinity()) certainty = 1.0;
    pieces.push_back({segment.text, start * kTickUs + offsetUs, end * kTickUs + offsetUs, certainty});
  }
  return pieces;
}

SpeechResult recognizeSpeech(const std::vector<float>& samples, const SpeechOptions& options,
                             const SpeechProgress& progress, const std::atomic<bool>* cancel) {
  if (const std::shared_ptr<SpeechRecogniser> recogniser = installedStandIn()) {
    const QString unsupported = speechRecognitionUnsupportedMessage(cpuHasAvx2());
    if (!unsupported.isEmpty()) return failed(unsupported);
    if (samples.size() < kLeastSamples) return failed(kd::tr("There is not enough audio to recognise."));
    SpeechOptions resolved = options;
    resolved.threads = speechThreads(options.threads);
    resolved.words = requestedWords(options);
    resolved.language = requestedLanguage(options);
    return recogniser->recognize(samples, resolved, progress ? progress : SpeechProgress([](double) {}), cancel);
  }
  WhisperRunner runner;  // its context is freed when this returns, whatever the way out
  return recognizeSpeechWith(runner, samples, options, progress, cancel);
}

SpeechResult recognizeSpeechWith(SpeechRunner& runner, const std::vector<float>& samples, const SpeechOptions& options,
                                 const SpeechProgress& progress, const std::atomic<bool>* cancel) {
  const QString unsupported = speechRecognitionUnsupportedMessage(cpuHasAvx2());
  if (!unsupported.isEmpty()) return failed(unsupported);
  // The cheap checks come before the load, so a missing model or too short a sound is reported
  // without loading anything.
  if (!QFileInfo(options.modelPath).isFile()) return failed(kd::tr("The speech model is not installed."));
  if (samples.size() < kLeastSamples) return failed(kd::tr("There is not enough audio to recognise."));

  const SpeechAlignmentHeads heads = speechAlignmentHeads(options.modelPath);
  // Aligned times are used only when the runner was loaded with heads for this model; otherwise
  // the segments' own times count.
  const bool alignedTimes = heads != SpeechAlignmentHeads::None;
  QString loadError;
  if (!runner.load(options.modelPath, heads, &loadError)) return failed(loadError);
  const int endOfText = runner.endOfTextToken();

  const QString requested = requestedLanguage(options);
  SpeechPass pass;
  pass.threads = speechThreads(options.threads);
  pass.beamSize = options.beamSize;
  pass.language = options.language.toLatin1();
  // The builder writes straight into pass.prompt, so a later build changes the prompt of the next
  // run without touching pass here.
  SpeechPromptBuilder prompt(options.keepFillers, requestedWords(options), &pass.prompt);
  // For "auto" this holds no filler line yet, only the user's words if there are any.
  prompt.build(requested);

  const std::vector<size_t> offsets = speechChunks(samples);
  const double total = double(samples.size());
  RecognisedPieces pieces;
  QString& language = pieces.language;
  bool ranAgain = false;
  for (size_t k = 0; k + 1 < offsets.size(); ++k) {
    const size_t a = offsets[k];
    const size_t b = offsets[k + 1];
    const double base = double(a) / total;
    const double span = double(b - a) / total;
    // Maps the chunk's percentage to the whole: a chunk that starts at a quarter and covers half
    // of the sound reports 0.25 + 40 * 0.5 / 100 = 0.45 at 40 percent.
    const std::function<void(int)> percent = [&](int p) {
      if (progress) progress(base + double(p) * span / 100.0);
    };
    for (;;) {
      const SpeechRunAnswer answer = runner.run(samples.data() + a, b - a, pass, percent, cancel);
      // Tested before the answer is read, so a run broken off by the cancel is reported as
      // cancelled and not as a failure.
      if (cancel && cancel->load()) {
        SpeechResult result;
        result.cancelled = true;
        return result;
      }
      if (!answer.exceptionText.isEmpty()) return failed(kd::tr("Speech recognition stopped: %1").arg(answer.exceptionText));
      if (answer.code != 0) return failed(kd::tr("Speech recognition failed (code %1).").arg(answer.code));
      // A chunk without segments adds nothing and does not settle the language, which is left to
      // the next one.
      if (answer.segments.empty()) break;
      double sum = 0;
      qint64 count = 0;
      std::vector<TranscriptWord> found =
          wordPiecesFromSegments(answer.segments, endOfText, alignedTimes, a, &sum, &count);
      if (language.isEmpty()) {
        // From here the language is fixed for the remaining chunks, so a later one cannot be
        // detected differently.
        language = answer.language.isEmpty() ? requested : answer.language;
        pass.language = language.toLatin1();
        // The filler prompt only works in the spoken language: once it is known, this piece runs
        // again with it, and only that run counts.
        if (options.keepFillers && requested == QLatin1String("auto") && !ranAgain) {
          prompt.build(language);
          if (!fillerPrompts(language).isEmpty()) {
            ranAgain = true;
            // Leaves before the totals are added, so the first run's pieces and probabilities are
            // dropped and nothing is counted twice. Without a filler line for the language, the
            // first run stands.
            continue;
          }
        }
      }
      pieces.words.insert(pieces.words.end(), found.begin(), found.end());
      pieces.probabilitySum += sum;
      pieces.probabilityCount += count;
      break;
    }
  }

  // Reached also when no chunk had segments: the result is then ok with a certainty of 0 and the
  // requested language, which may be "auto".
  SpeechResult result = speechResultOf(pieces, requested, options.modelPath, samples);
  if (progress) progress(1.0);
  return result;
}

}  // namespace kd
