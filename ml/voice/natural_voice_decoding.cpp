#include <cmath>
#include <limits>

#include "ml/voice/natural_voice.h"
#include "ml/voice/natural_voice_state.h"
#include "ml/voice/speech_text.h"

namespace kd {
namespace {

using voice_tensors::checkedShape;
using voice_tensors::throwUnexpectedShape;

constexpr int64_t kStartOfSpeech = 6561;  // every id from here on is a mark, not a sound
constexpr int64_t kPastHeads = 16;
constexpr int64_t kPastHeadWidth = 64;

// The token embedding of ids at positions: [1, n, H]. ids and positions must outlive nothing past the
// call: the runtime's own output is returned.
Ort::Value embedTokens(Ort::Session& session, const std::vector<int64_t>& ids, const std::vector<int64_t>& positions) {
  static const std::vector<float> exaggeration{0.5f};
  const std::vector<int64_t> shape{1, int64_t(ids.size())};
  std::vector<Ort::Value> inputs;
  inputs.push_back(voice_tensors::wrapInt64s(ids, shape));
  inputs.push_back(voice_tensors::wrapInt64s(positions, shape));
  inputs.push_back(voice_tensors::wrapFloats(exaggeration, {1}));
  const char* inputNames[] = {"input_ids", "position_ids", "exaggeration"};
  const char* outputName = "inputs_embeds";
  std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, inputs.data(), 3, &outputName, 1);
  if (outputs.size() != 1) throwUnexpectedShape();
  const std::vector<int64_t> embedShape = checkedShape(outputs[0], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  if (embedShape.size() != 3 || embedShape[0] != 1 || embedShape[1] != int64_t(ids.size()) || embedShape[2] < 1)
    throwUnexpectedShape();
  return std::move(outputs[0]);
}

}  // namespace

float penalisedLogit(float logit) { return logit < 0.0f ? logit * 1.2f : logit / 1.2f; }

int64_t chooseSpeechToken(const float* logits, int64_t count, const unsigned char* seen) {
  int64_t choice = -1;
  float best = -std::numeric_limits<float>::infinity();
  for (int64_t i = 0; i < count; ++i) {
    float value = logits[i];
    if (seen && seen[i]) value = penalisedLogit(value);
    if (value > best) {
      best = value;
      choice = i;
    }
  }
  return choice < 0 ? 0 : choice;
}

namespace {

// The first input of the language model: the reference's audio features, then the text's embedding.
// Its width returned; throws when the reference frames are not frames of that width.
int64_t firstSpeechInput(Ort::Session& embedSession, const std::vector<int64_t>& ids,
                         const std::vector<int64_t>& positions, const NaturalVoice::Conditioning& conditioning,
                         std::vector<float>& firstInput) {
  const int64_t n = int64_t(ids.size());
  Ort::Value text = embedTokens(embedSession, ids, positions);
  const int64_t width = text.GetTensorTypeAndShapeInfo().GetShape()[2];
  // The reference frames must be frames of this width, or the buffer below would be misread.
  if (conditioning.frameCount < 0 || int64_t(conditioning.audioFeatures.size()) != conditioning.frameCount * width)
    throwUnexpectedShape();
  const float* textValues = text.GetTensorData<float>();
  firstInput.reserve(conditioning.audioFeatures.size() + size_t(n * width));
  firstInput = conditioning.audioFeatures;
  firstInput.insert(firstInput.end(), textValues, textValues + n * width);
  return width;
}

// The past key and value inputs (their names start "past_key_values.") marked and started empty.
void startEmptyPast(const std::vector<std::string>& inputNames, OrtAllocator* allocator,
                    const std::vector<int64_t>& emptyPast, std::vector<Ort::Value>& past, std::vector<bool>& isPast) {
  static const std::string kPast = "past_key_values.";
  for (size_t i = 0; i < inputNames.size(); ++i) {
    const std::string& name = inputNames[i];
    isPast[i] = name.size() >= kPast.size() && name.compare(0, kPast.size(), kPast) == 0;
    if (isPast[i]) past[i] = Ort::Value::CreateTensor<float>(allocator, emptyPast.data(), emptyPast.size());
  }
}

// The token chosen from the last row of the logits (the first step starts the seen flags with the
// start mark); throws on logits of an unexpected shape.
int64_t nextSpeechToken(const std::vector<Ort::Value>& outputs, bool firstStep, std::vector<unsigned char>& seen) {
  // The seen flags are indexed by every id up to the start mark: the logits must hold more ids than
  // that, and as many rows as they say.
  const std::vector<int64_t> logitShape = checkedShape(outputs.at(0), ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  if (logitShape.size() != 3 || logitShape[1] < 1 || logitShape[2] <= kStartOfSpeech) throwUnexpectedShape();
  const int64_t rows = logitShape[1];
  const int64_t vocabulary = logitShape[2];
  if (firstStep) {
    seen.assign(size_t(vocabulary), 0);
    seen[size_t(kStartOfSpeech)] = 1;
  } else if (int64_t(seen.size()) != vocabulary) {
    throwUnexpectedShape();
  }
  const float* lastRow = outputs[0].GetTensorData<float>() + (rows - 1) * vocabulary;
  return chooseSpeechToken(lastRow, vocabulary, seen.data());
}

// The model's present values become the next step's past ones.
void carryPast(std::vector<Ort::Value>& outputs, const std::vector<int>& presentIndex, const std::vector<bool>& isPast,
               OrtAllocator* allocator, const std::vector<int64_t>& emptyPast, std::vector<Ort::Value>& past) {
  for (size_t i = 0; i < past.size(); ++i) {
    const int present = presentIndex[i];
    if (present >= 0 && size_t(present) < outputs.size())
      past[i] = std::move(outputs[size_t(present)]);
    else if (isPast[i])  // an input the model never hands back stays empty
      past[i] = Ort::Value::CreateTensor<float>(allocator, emptyPast.data(), emptyPast.size());
  }
}

}  // namespace

std::vector<int64_t> NaturalVoice::generateSpeechTokens(const QString& piece, const QString& language,
                                                        const Conditioning& conditioning) {
  State& s = *state_;
  s.lastLanguageModelRuns = 0;
  Ort::AllocatorWithDefaultOptions allocator;

  const std::vector<int64_t> ids = encode(piece, language);
  const int64_t n = int64_t(ids.size());
  std::vector<int64_t> positions(ids.size());
  for (int64_t k = 0; k < n; ++k) positions[size_t(k)] = ids[size_t(k)] >= kStartOfSpeech ? 0 : k - 1;

  std::vector<float> firstInput;
  const int64_t width = firstSpeechInput(*s.embedSession, ids, positions, conditioning, firstInput);
  const int64_t frames = conditioning.frameCount;
  Ort::Value current = voice_tensors::wrapFloats(firstInput, {1, frames + n, width});

  const size_t inputCount = s.inputNames.size();
  std::vector<const char*> inputNames;
  std::vector<const char*> outputNames;
  for (const std::string& name : s.inputNames) inputNames.push_back(name.c_str());
  for (const std::string& name : s.outputNames) outputNames.push_back(name.c_str());
  std::vector<Ort::Value> past(inputCount);
  std::vector<bool> isPast(inputCount, false);
  const std::vector<int64_t> emptyPast{1, kPastHeads, 0, kPastHeadWidth};
  startEmptyPast(s.inputNames, allocator, emptyPast, past, isPast);

  const int budget = speechTokenBudget(piece);
  std::vector<int64_t> mask(size_t(frames + n), 1);
  mask.reserve(size_t(frames + n + budget));
  std::vector<int64_t> generated{kStartOfSpeech};
  std::vector<unsigned char> seen;
  std::vector<int64_t> nextId(1);
  std::vector<int64_t> nextPosition(1);

  for (int step = 1; step <= budget; ++step) {
    const std::vector<int64_t> maskShape{1, int64_t(mask.size())};
    std::vector<Ort::Value> inputs;
    inputs.reserve(inputCount);
    for (size_t i = 0; i < inputCount; ++i) {
      const std::string& name = s.inputNames[i];
      if (name == "inputs_embeds")
        inputs.push_back(std::move(current));
      else if (name == "attention_mask")
        inputs.push_back(voice_tensors::wrapInt64s(mask, maskShape));
      else
        inputs.push_back(std::move(past[i]));
    }
    std::vector<Ort::Value> outputs = s.languageModelSession->Run(
        Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(), inputCount, outputNames.data(), outputNames.size());
    ++s.lastLanguageModelRuns;
    inputs.clear();

    const int64_t choice = nextSpeechToken(outputs, step == 1, seen);
    if (choice >= kStartOfSpeech) break;
    generated.push_back(choice);
    seen[size_t(choice)] = 1;

    carryPast(outputs, s.presentIndex, isPast, allocator, emptyPast, past);
    outputs.clear();

    nextId[0] = choice;
    nextPosition[0] = step;
    current = embedTokens(*s.embedSession, nextId, nextPosition);
    mask.push_back(1);
  }
  generated.erase(generated.begin());
  return generated;
}

}  // namespace kd
