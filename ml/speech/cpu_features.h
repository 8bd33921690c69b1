#pragma once

// What the processor offers speech recognition: the library's kernels are built for AVX2, FMA, F16C
// and BMI2, so recognition refuses to start on a processor (or an operating system) without them.
//
// Thread: any.

#include <QString>
#include <optional>

namespace kd {

struct CpuFeatures {
  bool avx2 = false;  // these three only when the operating system saves the AVX registers
  bool fma = false;
  bool f16c = false;
  bool bmi2 = false;
};

// The answer of the processor it runs on (or the one a test set).
CpuFeatures cpuHasAvx2();
// Empty when all four features are present, otherwise the translated refusal.
QString speechRecognitionUnsupportedMessage(const CpuFeatures& features);
// Speech recognition is part of this program.
bool speechRecognitionBuiltIn();

// Test hook: the processor's answer (nullopt: ask the processor).
void setCpuFeaturesForTesting(std::optional<CpuFeatures> features);

}  // namespace kd
