// Following a marked object through the frames of a clip by the model's memory.

#include <algorithm>
#include <vector>

#include "app/core/translation.h"
#include "ml/cutout/mask_finishing.h"
#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_record.h"

namespace kd {
namespace {

// The token count is that of a 64 x 64 map: 64 * 64 = 4096 positions, each with 64 memory values.
constexpr size_t kTokens = 4096;
constexpr size_t kMemoryWidth = 64;
// The bank has two depths: the newest 3 entries keep their spatial tokens, while up to 15 entries
// keep their object pointer.
constexpr size_t kSpatialFrames = 3;
constexpr size_t kBankSize = 15;

// 256 channels x 4096 positions to 4096 positions x 256 channels, or back.
std::vector<float> transposedFeatures(const std::vector<float>& values, size_t rows, size_t columns) {
  // The value at row r and column c moves to row c and column r. Going from 256 x 4096, row 1 and
  // column 2 is read at 4098 and written at 2 * 256 + 1 = 513.
  std::vector<float> out(values.size());
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < columns; ++c) out[c * rows + r] = values[r * columns + c];
  return out;
}

// Adds the same 64-value row of the encoding to every token's position, which marks all tokens of
// a frame with its age. The encoding must reach at least to the end of that row.
void appendWithRow(std::vector<float>& into, const std::vector<float>& positions, const std::vector<float>& encoding,
                   size_t row) {
  const float* add = encoding.data() + row * kMemoryWidth;
  for (size_t t = 0; t < kTokens; ++t)
    for (size_t k = 0; k < kMemoryWidth; ++k) into.push_back(positions[t * kMemoryWidth + k] + add[k]);
}

}  // namespace

// Puts the newest frame at index 0; trackFrame relies on this order when it derives a frame's age
// from its index.
void pushObjectMemory(ObjectMemoryBank& bank, SamImageFeatures&& memory) {
  bank.push_front(std::move(memory));
  if (bank.size() > kSpatialFrames) {
    // The entry that has just slid to index 3 loses its spatial data but keeps its object pointer.
    // One entry a call is enough, because the bank grows by one a call.
    bank[kSpatialFrames].memoryTokens = {};
    bank[kSpatialFrames].memoryPos = {};
  }
  if (bank.size() > kBankSize) bank.pop_back();
}

// Builds the spatial and pointer memories from the marked frame and the bank, conditions the
// current features on them and decodes the mask. The bank is only read: the new memory is returned
// in the result, and adding it is left to the caller.
ObjectMatte ObjectModel::trackFrame(const ImageFeatures& features, const SamImageFeatures& conditioning, int distance,
                                    const ObjectMemoryBank& bank, QString* error) const {
  if (!isLoaded() || features.isEmpty() || conditioning.objectPointer.empty()) {
    if (error) *error = kd::tr("Click the object first.");
    return {};
  }
  try {
    const auto shapeOk = [](const SamImageFeatures& m) {
      return m.memoryTokens.size() == kTokens * kMemoryWidth && m.memoryPos.size() == kTokens * kMemoryWidth;
    };
    if (!shapeOk(conditioning) || conditioning.objectPointer.size() != 256)
      throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_ARGUMENT);
    size_t recent = 0;
    // Stops at the first entry without tokens, so the frames used are an unbroken run of the
    // newest ones. An empty bank is fine: the marked frame alone then serves as memory.
    while (recent < std::min(bank.size(), kSpatialFrames) && !bank[recent].memoryTokens.empty()) {
      if (!shapeOk(bank[recent])) throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_ARGUMENT);
      ++recent;
    }
    const std::vector<float>& encoding = d_->temporalEncoding;
    std::vector<float> spatial;
    std::vector<float> spatialPos;
    spatial.reserve((recent + 1) * kTokens * kMemoryWidth);
    spatialPos.reserve(spatial.capacity());
    spatial.insert(spatial.end(), conditioning.memoryTokens.begin(), conditioning.memoryTokens.end());
    // The marked frame uses row 6 whatever its distance, while bank frames use rows 0 to 2, the
    // newest row 0.
    appendWithRow(spatialPos, conditioning.memoryPos, encoding, 6);
    // Counts down so that the frames are appended from oldest to newest. Tokens and positions must
    // be appended in the same order, as they are matched by place.
    for (size_t i = recent; i-- > 0;) {
      spatial.insert(spatial.end(), bank[i].memoryTokens.begin(), bank[i].memoryTokens.end());
      appendWithRow(spatialPos, bank[i].memoryPos, encoding, i);
    }

    const size_t pointers = std::min(bank.size(), kBankSize);
    // Ages are in fifteenths of a frame count, the marked frame first. A distance of 30 with two
    // bank entries gives 2.0, 1/15 and 2/15.
    std::vector<float> times{static_cast<float>(distance) / 15.0f};
    for (size_t i = 0; i < pointers; ++i) times.push_back(static_cast<float>(i + 1) / 15.0f);
    std::vector<Ort::Value> timeInput;
    timeInput.push_back(floatTensor(times, {static_cast<int64_t>(times.size())}));
    const std::vector<float> pointerPos = checkedValues(
        run(*d_->pointerPosition, {"normalized_diffs"}, timeInput, {"pointer_pos"}, false).front(),
        times.size() * kMemoryWidth);
    std::vector<float> pointerMemory;
    std::vector<float> pointerMemoryPos;
    // Slot 0 is the marked frame, so slot i reads bank entry i - 1 and the loop runs once more
    // than there are bank pointers.
    for (size_t i = 0; i <= pointers; ++i) {
      const std::vector<float>& pointer = i == 0 ? conditioning.objectPointer : bank[i - 1].objectPointer;
      if (pointer.size() != 256) throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_ARGUMENT);
      pointerMemory.insert(pointerMemory.end(), pointer.begin(), pointer.end());
      // A pointer of 256 values is read as four tokens of 64, so its one position row is repeated
      // four times.
      for (int token = 0; token < 4; ++token)
        pointerMemoryPos.insert(pointerMemoryPos.end(), pointerPos.begin() + static_cast<qsizetype>(i * kMemoryWidth),
                                pointerPos.begin() + static_cast<qsizetype>((i + 1) * kMemoryWidth));
    }

    const std::vector<float> current = transposedFeatures(features.features[2], 256, kTokens);
    const std::vector<float> currentPos = transposedFeatures(features.features[4], 256, kTokens);
    // With three recent frames there are 4 * 4096 = 16384 spatial tokens; with two bank pointers
    // there are 3 * 4 = 12 pointer tokens.
    const auto spatialCount = static_cast<int64_t>((recent + 1) * kTokens);
    const auto pointerCount = static_cast<int64_t>((pointers + 1) * 4);
    std::vector<Ort::Value> inputs;
    inputs.push_back(floatTensor(current, {4096, 1, 256}));
    inputs.push_back(floatTensor(currentPos, {4096, 1, 256}));
    inputs.push_back(floatTensor(spatial, {spatialCount, 1, 64}));
    inputs.push_back(floatTensor(spatialPos, {spatialCount, 1, 64}));
    inputs.push_back(floatTensor(pointerMemory, {pointerCount, 1, 64}));
    inputs.push_back(floatTensor(pointerMemoryPos, {pointerCount, 1, 64}));
    std::vector<Ort::Value> outputs =
        runSession(*d_->memoryAttention,
                   {"current_vision_features", "current_vision_position_embeddings", "spatial_memory",
                    "spatial_memory_position_embeddings", "pointer_memory", "pointer_memory_position_embeddings"},
                   inputs, {"conditioned_features"});
    // Turns the result back to channels first, the layout decodeMask gets from segmentPrompt,
    // where features entry 3 takes this place.
    const std::vector<float> conditioned =
        transposedFeatures(checkedValues(outputs.front(), kTokens * 256), kTokens, 256);

    // A tracked frame has no clicks, so one point at the origin carries label -1, which no click
    // or box corner uses. The object score is left as decoded, unlike on the marked frame, so it
    // can report that the object is gone.
    const MaskDecoderResult decoded = decodeMask(features, conditioned, {0.0f, 0.0f}, {-1});
    ObjectMatte result;
    result.memory = encodeMemory(features, decoded, false);
    result.matte = finishMatte(decoded, {}, features.image);
    return result;
  } catch (const std::exception& e) {
    if (error) *error = kd::tr("The object model failed: %1").arg(QString::fromUtf8(e.what()));
    return {};
  }
}

}  // namespace kd
