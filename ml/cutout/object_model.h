#pragma once

// SAM 2.1 tiny run with ONNX Runtime in six sessions: the image encoder, the video mask decoder, the
// memory encoder, the memory attention, the pointer-position network and the single-image prompt
// decoder. A frame is encoded once into ImageFeatures; clicks or a box on it give the object's matte
// and the frame's memory (segmentPrompt), and later frames are followed from that memory.
//
// Every output is checked for the element count it must have before it is read, so a model of
// another shape fails with "unexpected output shape" instead of reading past its data.
//
// Thread: load once, then only read: several threads may encode and segment with one instance at the
// same time (the runtime's sessions take concurrent runs). Failures are a null or empty result and a
// translated *error; the model steps (decodeMask, encodeMemory, runSession, ...) throw Ort::Exception.

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "model/clip_parts.h"  // CutoutPoint

namespace kd {

// One click: x and y are shares 0..1 of the frame from the top left; keep is "on the object".
using PromptPoint = CutoutPoint;

// The user's clicks, in the order made, and a box (shares of the frame; top-left corner and size).
struct ObjectPrompt {
  std::vector<PromptPoint> points;
  double boxX = 0.0;
  double boxY = 0.0;
  double boxWidth = 0.0;
  double boxHeight = 0.0;
  bool hasBox = false;
};

// One encoded frame: feats0 1x32x256x256, feats1 1x64x128x128, feats2, feats2_no_mem and
// vision_pos_embed 1x256x64x64 (NCHW, row-major), and the frame as it was given.
struct ImageFeatures {
  std::array<std::vector<float>, 5> features;
  QImage image;

  bool isEmpty() const { return features[0].empty(); }
};

// One answer of the video mask decoder: 1024 x 1024 logits in the model's square frame, the object
// score logit (> 0: present) and the object's 256-value pointer.
struct MaskDecoderResult {
  std::vector<float> highResMask;
  float objectScore = 0.0f;
  std::vector<float> objectPointer;
};

// The memory of one frame: 4096 tokens x 64 values, their position encoding, the object pointer.
struct SamImageFeatures {
  std::vector<float> memoryTokens;
  std::vector<float> memoryPos;
  std::vector<float> objectPointer;
};

// The memory of recently followed frames, the newest first: at most 15 entries, of which only the
// three newest keep their tokens and positions (older ones keep their object pointer).
using ObjectMemoryBank = std::deque<SamImageFeatures>;
void pushObjectMemory(ObjectMemoryBank& bank, SamImageFeatures&& memory);

// A frame's matte (Format_Grayscale8, the frame's size; null on failure) and its memory.
struct ObjectMatte {
  QImage matte;
  SamImageFeatures memory;
};

// 256 x 256 low-resolution logits over the model's square frame, row-major; > 0 inside.
using LowResLogits = std::vector<float>;

class ObjectModel {
 public:
  ObjectModel();
  ~ObjectModel();
  ObjectModel(const ObjectModel&) = delete;
  ObjectModel& operator=(const ObjectModel&) = delete;

  // The process-wide model, loaded on first use from objectModelFolder() once objectModelInstalled()
  // (digests verified); null with "The object model is not downloaded yet." or the loader's text, and
  // the next call tries again. Loads once even when asked on several threads at once.
  static const ObjectModel* shared(QString* error = nullptr);

  bool isLoaded() const;
  // Opens every session and reads the constants from folder. False with "The object model cannot be
  // loaded: %1" when a session fails (the runtime's text) or the constants are not 448 finite numbers
  // in a regular file of at most 64 KiB (the constants file's path).
  bool load(const QString& folder, QString* error);

  // The frame stretched to 1024 x 1024 and encoded; empty features with "The object model is not
  // loaded." (not loaded, null frame) or "The object model failed: %1".
  ImageFeatures encodeImage(const QImage& frame, QString* error) const;

  // The matte and memory of the marked frame; null with "Click the object first." or "The object
  // model failed: %1".
  ObjectMatte segmentPrompt(const ImageFeatures& features, const ObjectPrompt& prompt, QString* error) const;
  // segmentPrompt's matte alone.
  QImage maskForPrompt(const ImageFeatures& features, const ObjectPrompt& prompt, QString* error) const;
  // Follows the object into a frame from the marked frame's memory (distance frames away) and the bank
  // of recently followed frames, which it only reads. Null with "Click the object first." (no pointer
  // in the conditioning memory) or "The object model failed: %1". An absent object gives an all-0
  // matte and still its memory.
  ObjectMatte trackFrame(const ImageFeatures& features, const SamImageFeatures& conditioning, int distance,
                         const ObjectMemoryBank& bank, QString* error) const;
  // The single-image decoder's three candidates for points in the 1024 x 1024 frame (throws).
  std::array<LowResLogits, 3> decodeSingleImage(const ImageFeatures& features, const std::vector<float>& points,
                                                const std::vector<int64_t>& labels) const;
  // The clicks' low-resolution logits: each click's best candidate, joined and cut (throws).
  LowResLogits decodeClicks(const ImageFeatures& features, const ObjectPrompt& prompt) const;

  // The model steps (throw Ort::Exception).
  MaskDecoderResult decodeMask(const ImageFeatures& features, const std::vector<float>& feats2Cond,
                               const std::vector<float>& points, const std::vector<int32_t>& labels) const;
  SamImageFeatures encodeMemory(const ImageFeatures& features, const MaskDecoderResult& decoded,
                                bool binarize) const;
  // One run: an output per name, in the names' order. Serialised while an accelerator serves the model.
  std::vector<Ort::Value> runSession(Ort::Session& session, const std::vector<const char*>& inputNames,
                                     const std::vector<Ort::Value>& inputs,
                                     const std::vector<const char*>& outputNames) const;

  // The 7 x 64 temporal position encoding read from the constants.
  const std::vector<float>& temporalEncoding() const;

  // Test hook: called at the start of every run with the run's output names (null clears it).
  using RunHook = std::function<void(const std::vector<const char*>& outputNames)>;
  static void setRunHookForTesting(RunHook hook);

  struct Record;

 private:
  std::vector<Ort::Value> run(Ort::Session& session, const std::vector<const char*>& inputNames,
                              const std::vector<Ort::Value>& inputs, const std::vector<const char*>& outputNames,
                              bool serialise) const;

  std::unique_ptr<Record> d_;
};

// A tensor of element type float (or int32, int64) over the vector's own memory, not copied: the
// vector must outlive the run.
Ort::Value floatTensor(const std::vector<float>& values, const std::vector<int64_t>& shape);
Ort::Value int32Tensor(const std::vector<int32_t>& values, const std::vector<int64_t>& shape);
Ort::Value int64Tensor(const std::vector<int64_t>& values, const std::vector<int64_t>& shape);
// The tensor's floats, copied once.
std::vector<float> tensorValues(const Ort::Value& tensor);
// tensorValues, throwing "unexpected output shape" unless the tensor holds exactly (or, with atLeast,
// at least) count values.
std::vector<float> checkedValues(const Ort::Value& tensor, size_t count, bool atLeast = false);

// Cleans the logits in place: when a positive point lies on a region (4-connected cells > 0), every
// region no positive point lies on becomes -10.
void keepClickedRegions(LowResLogits& logits, const ObjectPrompt& prompt);
// (value > 0, value) at the cell of the point (shares of the frame).
std::pair<bool, float> lowResLogitAt(const LowResLogits& logits, double x, double y);

}  // namespace kd
