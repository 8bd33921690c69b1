#pragma once

// The natural voice's state, shared by its source files only. Members are destroyed in reverse order:
// the name lists, then the four sessions, then the tokenizer tables.

#include <QHash>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "ml/voice/natural_voice.h"

namespace kd {

struct NaturalVoice::State {
  QHash<QString, int> vocabulary;
  QHash<QString, int> mergeRanks;
  std::unique_ptr<Ort::Session> speechEncoderSession;
  std::unique_ptr<Ort::Session> embedSession;
  std::unique_ptr<Ort::Session> languageModelSession;  // set only by a load that succeeded
  std::unique_ptr<Ort::Session> decoderSession;
  std::vector<std::string> inputNames;   // the language model's, in its order
  std::vector<std::string> outputNames;  // likewise
  std::vector<int> presentIndex;         // per input: the output with its next value, or -1
  int lastLanguageModelRuns = 0;
};

namespace voice_tensors {

// The CPU memory the program's own buffers are wrapped in (arena allocator, default memory type).
const Ort::MemoryInfo& cpuMemory();
// Tensors over the vector's own memory, not copied: the vector must outlive the run.
Ort::Value wrapFloats(const std::vector<float>& values, const std::vector<int64_t>& shape);
Ort::Value wrapInt64s(const std::vector<int64_t>& values, const std::vector<int64_t>& shape);
// The tensor's shape after checking that it is a tensor of that element type whose dimensions are all
// known; throws "unexpected output shape" otherwise.
std::vector<int64_t> checkedShape(const Ort::Value& value, ONNXTensorElementDataType type);
// The product of the dimensions.
int64_t elementCount(const std::vector<int64_t>& shape);
[[noreturn]] void throwUnexpectedShape();

}  // namespace voice_tensors

}  // namespace kd
