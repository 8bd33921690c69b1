#include "ml/speech/speech_recognition.h"

#include <QThread>
#include <algorithm>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "app/core/shared_settings.h"
#include "app/core/translation.h"

namespace kd {
namespace {

constexpr size_t kLeastSamples = 1600;  // 0.1 s at 16 kHz

std::mutex& seamMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<SpeechRecogniser>& installed() {
  static std::shared_ptr<SpeechRecogniser> recogniser;
  return recogniser;
}
std::optional<bool>& avx2Override() {
  static std::optional<bool> value;
  return value;
}

bool processorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool osSavesState = (c & bit_OSXSAVE) != 0;
  if (!osSavesState || (c & bit_AVX) == 0) return false;
  // The operating system must save the SSE and AVX registers (XCR0 bits 1 and 2).
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 6u) != 6u) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & bit_AVX2) != 0;
#else
  // The engine's kernels for other processors need no AVX2.
  return true;
#endif
}

}  // namespace

SpeechRecogniser::~SpeechRecogniser() = default;

std::shared_ptr<SpeechRecogniser> installSpeechRecogniser(std::shared_ptr<SpeechRecogniser> recogniser) {
  std::lock_guard<std::mutex> lock(seamMutex());
  std::swap(installed(), recogniser);
  return recogniser;
}

std::shared_ptr<SpeechRecogniser> installedSpeechRecogniser() {
  std::lock_guard<std::mutex> lock(seamMutex());
  return installed();
}

void installBuiltInSpeechRecognition() { installSpeechRecogniser(nullptr); }

QString speechRecognitionUnsupportedMessage() {
  if (!installedSpeechRecogniser())
    return kd::tr("Automatic captions need speech recognition, which this version of Kadrelino does not have yet.");
  const bool avx2 = avx2Override().has_value() ? *avx2Override() : processorHasAvx2();
  if (avx2) return {};
  return kd::tr("Speech recognition needs a processor with AVX2 (Intel from 2013, AMD from 2015). This computer's "
                "processor is older, so automatic captions and the transcript are not available on it.");
}

void setProcessorHasAvx2ForTesting(std::optional<bool> hasAvx2) { avx2Override() = hasAvx2; }

SpeechResult recognizeSpeech(const std::vector<float>& samples16kMono, const SpeechOptions& options,
                             const SpeechProgress& progress, const std::atomic<bool>* cancel) {
  SpeechResult result;
  const QString unsupported = speechRecognitionUnsupportedMessage();
  const std::shared_ptr<SpeechRecogniser> recogniser = installedSpeechRecogniser();
  if (!unsupported.isEmpty() || !recogniser) {
    result.error = unsupported;
    return result;
  }
  if (cancel && cancel->load()) {
    result.cancelled = true;
    return result;
  }
  if (samples16kMono.size() < kLeastSamples) {
    result.error = kd::tr("There is not enough audio to recognise.");
    return result;
  }
  SpeechOptions resolved = options;
  if (resolved.threads <= 0) {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("KADRELINO_WHISPER_THREADS", &ok);
    resolved.threads = ok && fromEnvironment > 0 ? fromEnvironment : QThread::idealThreadCount();
    resolved.threads = std::max(1, resolved.threads);
  }
  if (resolved.words.trimmed().isEmpty()) resolved.words = speechWordsSetting();
  if (resolved.language.isEmpty()) resolved.language = QStringLiteral("auto");
  return recogniser->recognize(samples16kMono, resolved, progress ? progress : SpeechProgress([](double) {}), cancel);
}

}  // namespace kd
