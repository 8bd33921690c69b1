/*
 * Finds out which vector instructions the processor and operating system support together, and
 * turns a lack of them into a message for the user. The processor is asked once and the answer
 * kept, unless a test has set its own.
 */
#include "ml/speech/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "app/core/translation.h"

namespace kd {
namespace {

std::optional<CpuFeatures>& testAnswer() {
  static std::optional<CpuFeatures> answer;
  return answer;
}

CpuFeatures askProcessor() {
  CpuFeatures features;
#if defined(__x86_64__) || defined(__i386__)
  // Leaves above this number must not be read, hence the checks for 1 and 7.
  const unsigned highest = __get_cpuid_max(0, nullptr);
  unsigned a = 0, b = 0, c = 0, d = 0;
  bool osSavesAvx = false;
  bool fma = false;
  bool f16c = false;
  if (highest >= 1) {
    __cpuid(1, a, b, c, d);
    fma = (c & (1u << 12)) != 0;
    f16c = (c & (1u << 29)) != 0;
    const bool osxsave = (c & (1u << 27)) != 0;
    const bool avx = (c & (1u << 28)) != 0;
    // The xgetbv instruction faults unless the system has enabled it, so the osxsave bit must be
    // tested first.
    if (osxsave && avx) {
      // The operating system must save the SSE and AVX registers (XCR0 bits 1 and 2).
      unsigned low = 0, high = 0;
      __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
      osSavesAvx = (low & 6u) == 6u;
    }
  }
  bool avx2 = false;
  if (highest >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    avx2 = (b & (1u << 5)) != 0;
    features.bmi2 = (b & (1u << 8)) != 0;
  }
  // These three need the wide registers saved across task switches. BMI2 works on general
  // registers, so it is set above without this condition.
  if (osSavesAvx) {
    features.avx2 = avx2;
    features.fma = fma;
    features.f16c = f16c;
  }
#endif
  return features;
}

}  // namespace

CpuFeatures cpuHasAvx2() {
  // Tested before the static, so a test's answer never becomes the cached one.
  if (testAnswer()) return *testAnswer();
  static const CpuFeatures features = askProcessor();
  return features;
}

QString speechRecognitionUnsupportedMessage(const CpuFeatures& features) {
  if (features.avx2 && features.fma && features.f16c && features.bmi2) return {};
  return kd::tr("Speech recognition needs a processor with AVX2 (Intel from 2013, AMD from 2015). This computer's "
                "processor is older, so automatic captions and the transcript are not available on it.");
}

bool speechRecognitionBuiltIn() { return true; }

void setCpuFeaturesForTesting(std::optional<CpuFeatures> features) { testAnswer() = features; }

}  // namespace kd
