/*
 * Loads the sessions and constants and runs the image-encoding, mask-decoding and memory-encoding
 * steps. Input vectors are wrapped as tensors without copying, passed to a session through
 * runSession, and the outputs are copied out through checkedValues. The features from encodeImage
 * feed decodeMask, and its result together with the same features feeds encodeMemory. The vision
 * encoder's session doubles as the loaded flag, so load must have succeeded before any step runs.
 * load and encodeImage turn exceptions into error text, while the decoding and memory steps let
 * them pass to their caller.
 */
#include "ml/cutout/object_model.h"
#include "ml/cutout/object_model_record.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <cmath>
#include <mutex>
#include <optional>

#include "app/core/translation.h"
#include "ml/cutout/object_model_files.h"
#include "ml/model_files.h"
#include "ml/onnx_sessions.h"

namespace kd {

namespace {

constexpr int kSide = 1024;
constexpr qint64 kMaxConstantsBytes = 64 * 1024;
// 7 rows of 64 values; load refuses any other count.
constexpr size_t kTemporalValues = 448;

// One hook for the whole process. Nothing locks it, so it has to be set while no run is in
// progress.
ObjectModel::RunHook& runHook() {
  static ObjectModel::RunHook hook;
  return hook;
}

const Ort::MemoryInfo& cpuMemory() {
  static const Ort::MemoryInfo info = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  return info;
}

// The constants file's 7 x 64 numbers; empty unless it is a regular file of at most 64 KiB holding
// exactly 448 finite numbers.
std::vector<float> readTemporalEncoding(const QString& path) {
  // isFile follows links and is false for a folder or a missing path, so those end here with an
  // empty result.
  const QFileInfo info(path);
  if (!info.isFile() || info.size() > kMaxConstantsBytes) return {};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads at most one byte past the limit, so a file that grows after the size check still cannot
  // fill the memory. Broken JSON gives an empty document and so no values.
  const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxConstantsBytes + 1));
  std::vector<float> values;
  for (const QJsonValue row : document.object().value(QStringLiteral("memory_temporal_positional_encoding")).toArray()) {
    for (const QJsonValue number : row.toArray()) {
      const double value = number.toDouble(std::nan(""));
      // The second finite test catches numbers that fit a double but not a float: 1e39 would
      // become infinity in the cast.
      if (!number.isDouble() || !std::isfinite(value) || !std::isfinite(static_cast<float>(value))) return {};
      values.push_back(static_cast<float>(value));
      // Stops at the 449th value. A list that is too short is returned as it is, and load rejects
      // it by its count.
      if (values.size() > kTemporalValues) return {};
    }
  }
  return values;
}

// Encoder files of an earlier download layout, removed only from the default object folder and only
// as regular files lying inside it (a developer's KADRELINO_MODELS folder is never touched).
void removeOldEncoderFiles(const QString& folder) {
  const QString defaultFolder = QDir(modelsFolder()).filePath(QStringLiteral("object"));
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  // A folder that does not exist has an empty canonical path; without the first test two missing
  // folders would compare as equal.
  if (canonicalFolder.isEmpty() || canonicalFolder != QFileInfo(defaultFolder).canonicalFilePath()) return;
  for (const char* name : {"vision_encoder.onnx", "vision_encoder.onnx_data"}) {
    const QFileInfo old(QDir(folder).filePath(QLatin1String(name)));
    // isFile is also true for a link to a file, hence the separate link test.
    if (!old.isFile() || old.isSymLink()) continue;
    if (QFileInfo(old.canonicalFilePath()).absolutePath() != canonicalFolder) continue;
    QFile::remove(old.absoluteFilePath());
  }
}

QString runtimeText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

ObjectModel::ObjectModel() : d_(std::make_unique<Record>()) {}

// Defined here because unique_ptr needs the complete Record to delete it, and the class header
// only declares that type.
ObjectModel::~ObjectModel() = default;

const ObjectModel* ObjectModel::shared(QString* error) {
  static std::mutex mutex;
  static std::unique_ptr<ObjectModel> instance;
  // Held through the check and the load, so threads asking at the same time wait for the first
  // one's load and then get its instance.
  std::lock_guard<std::mutex> lock(mutex);
  if (instance && instance->isLoaded()) return instance.get();
  if (!objectModelInstalled()) {
    if (error) *error = kd::tr("The object model is not downloaded yet.");
    return nullptr;
  }
  // Loaded into a local first and kept only on success, so a failed load leaves nothing behind and
  // the next call starts afresh. Once kept, the instance is not replaced, so the returned pointers
  // stay valid until the program's statics are destroyed.
  auto model = std::make_unique<ObjectModel>();
  if (!model->load(objectModelFolder(), error)) return nullptr;
  instance = std::move(model);
  return instance.get();
}

bool ObjectModel::isLoaded() const { return d_->visionEncoder.has_value(); }

const std::vector<float>& ObjectModel::temporalEncoding() const { return d_->temporalEncoding; }

void ObjectModel::setRunHookForTesting(RunHook hook) { runHook() = std::move(hook); }

// Sets up the Record in one go; it must finish before other threads use the instance, as nothing
// here takes a lock.
bool ObjectModel::load(const QString& folder, QString* error) {
  bool accelerated = false;
  try {
    d_->visionEncoder.emplace(
        onnx::createSessionWithGpuFlag(objectModelFilePath(folder, "vision_encoder.onnx"), &accelerated));
    // These sessions follow the encoder: only when its creation reported acceleration are they
    // asked for with the GPU too.
    auto open = [&](const char* name) {
      const QString path = objectModelFilePath(folder, name);
      return accelerated ? onnx::createSessionWithGpuFlag(path, nullptr) : onnx::createSession(path);
    };
    d_->memoryAttention.emplace(open("memory_attention.onnx"));
    d_->maskDecoder.emplace(open("mask_decoder.onnx"));
    d_->memoryEncoder.emplace(open("memory_encoder.onnx"));
    d_->pointerPosition.emplace(onnx::createSession(objectModelFilePath(folder, "pointer_tpos.onnx")));
    // This file has no "sam2-" prefix, so its path is joined directly instead of through
    // objectModelFilePath.
    d_->promptDecoder.emplace(
        onnx::createSession(QDir(folder).filePath(QStringLiteral("prompt_encoder_mask_decoder.onnx"))));
  } catch (const std::exception& e) {
    d_->visionEncoder.reset();  // a half-loaded model must not count as loaded
    if (error) *error = kd::tr("The object model cannot be loaded: %1").arg(runtimeText(e));
    return false;
  }
  // run reads this flag to decide whether runs must take turns.
  d_->accelerated = accelerated;

  const QString constants = objectModelFilePath(folder, "constants.json");
  d_->temporalEncoding = readTemporalEncoding(constants);
  if (d_->temporalEncoding.size() != kTemporalValues) {
    d_->temporalEncoding.clear();
    // Clearing the encoder makes isLoaded false again; the other sessions stay open until the next
    // load replaces them or the Record goes.
    d_->visionEncoder.reset();
    if (error) *error = kd::tr("The object model cannot be loaded: %1").arg(QDir::toNativeSeparators(constants));
    return false;
  }
  // Reached only after the sessions and constants have loaded, so a failed load removes nothing.
  removeOldEncoderFiles(folder);
  return true;
}

// Only the count of inputs is passed to the runtime, so inputNames needs a name for each input, in
// the same order.
std::vector<Ort::Value> ObjectModel::run(Ort::Session& session, const std::vector<const char*>& inputNames,
                                         const std::vector<Ort::Value>& inputs,
                                         const std::vector<const char*>& outputNames, bool serialise) const {
  // Called before the lock is taken, so a hook may be entered by several threads at once.
  if (const RunHook& hook = runHook()) hook(outputNames);
  // The optional keeps the lock until the function returns, which covers the whole run. The one
  // mutex serves all sessions of the model, so runs of different sessions wait for each other as
  // well.
  std::optional<QMutexLocker<QMutex>> lock;
  if (serialise && d_->accelerated) lock.emplace(&d_->runMutex);
  return session.Run(Ort::RunOptions{nullptr}, inputNames.data(), inputs.data(), inputs.size(),
                     outputNames.data(), outputNames.size());
}

std::vector<Ort::Value> ObjectModel::runSession(Ort::Session& session, const std::vector<const char*>& inputNames,
                                                const std::vector<Ort::Value>& inputs,
                                                const std::vector<const char*>& outputNames) const {
  return run(session, inputNames, inputs, outputNames, true);
}

ImageFeatures ObjectModel::encodeImage(const QImage& frame, QString* error) const {
  if (!isLoaded() || frame.isNull()) {
    if (error) *error = kd::tr("The object model is not loaded.");
    return {};
  }
  // The aspect ratio is dropped, so x and y scale separately: in a 1920 x 1080 frame, pixel (960,
  // 540) lands at (512, 512). Masks decoded from these features lie in the same square.
  const QImage square = frame.convertToFormat(QImage::Format_RGB888)
                            .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  constexpr float kMean[3] = {0.485f, 0.456f, 0.406f};
  constexpr float kStd[3] = {0.229f, 0.224f, 0.225f};
  // Normalised values for each channel and byte, worked out once instead of for about 3 million
  // samples. Red 0 gives (0 - 0.485) / 0.229 = -2.118, red 255 gives 2.249.
  float table[3][256];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) table[c][v] = (static_cast<float>(v) / 255.0f - kMean[c]) / kStd[c];
  std::vector<float> pixels(size_t(3) * kSide * kSide);
  const size_t plane = size_t(kSide) * kSide;
  for (int y = 0; y < kSide; ++y) {
    const uchar* line = square.constScanLine(y);
    // Interleaved RGB becomes three planes one after another. Pixel x = 2, y = 1 has row 1024, so
    // red goes to 1026, green to 1048576 + 1026 and blue to 2097152 + 1026.
    const size_t row = size_t(y) * kSide;
    for (int x = 0; x < kSide; ++x) {
      pixels[row + x] = table[0][line[3 * x]];
      pixels[plane + row + x] = table[1][line[3 * x + 1]];
      pixels[2 * plane + row + x] = table[2][line[3 * x + 2]];
    }
  }
  // Expected sizes in the order of the output names requested below; both lists and the indices of
  // ImageFeatures::features must change together.
  static constexpr size_t kCounts[5] = {size_t(32) * 256 * 256, size_t(64) * 128 * 128, size_t(256) * 64 * 64,
                                        size_t(256) * 64 * 64, size_t(256) * 64 * 64};
  try {
    std::vector<Ort::Value> inputs;
    inputs.push_back(floatTensor(pixels, {1, 3, kSide, kSide}));
    std::vector<Ort::Value> outputs =
        runSession(*d_->visionEncoder, {"pixel_values"}, inputs,
                   {"feats0", "feats1", "feats2", "feats2_no_mem", "vision_pos_embed"});
    ImageFeatures result;
    // A wrong size throws, and the catch returns empty features rather than a partly filled
    // result.
    for (size_t i = 0; i < 5; ++i) result.features[i] = checkedValues(outputs[i], kCounts[i]);
    result.image = frame;
    return result;
  } catch (const std::exception& e) {
    if (error) *error = kd::tr("The object model failed: %1").arg(runtimeText(e));
    return {};
  }
}

// points holds an x, y pair for each label, so 3 labels need 6 floats. feats2Cond is the caller's
// and stands in for the encoder's own third feature map.
MaskDecoderResult ObjectModel::decodeMask(const ImageFeatures& features, const std::vector<float>& feats2Cond,
                                          const std::vector<float>& points,
                                          const std::vector<int32_t>& labels) const {
  const auto n = static_cast<int64_t>(labels.size());
  std::vector<Ort::Value> inputs;
  inputs.push_back(floatTensor(features.features[0], {1, 32, 256, 256}));
  inputs.push_back(floatTensor(features.features[1], {1, 64, 128, 128}));
  inputs.push_back(floatTensor(feats2Cond, {1, 256, 64, 64}));
  inputs.push_back(floatTensor(points, {1, 1, n, 2}));
  inputs.push_back(int32Tensor(labels, {1, 1, n}));
  std::vector<Ort::Value> outputs =
      runSession(*d_->maskDecoder, {"feats0", "feats1", "feats2_cond", "input_points", "input_labels"}, inputs,
                 {"high_res_mask", "object_score_logits", "object_pointer"});
  MaskDecoderResult result;
  result.highResMask = checkedValues(outputs[0], size_t(kSide) * kSide);
  // Accepts an output with more than one value and uses the first; the mask and the pointer must
  // match their counts exactly.
  result.objectScore = checkedValues(outputs[1], 1, true).front();
  result.objectPointer = checkedValues(outputs[2], 256);
  return result;
}

SamImageFeatures ObjectModel::encodeMemory(const ImageFeatures& features, const MaskDecoderResult& decoded,
                                           bool binarize) const {
  // Both values are named vectors because the tensors only point at them; temporaries would be
  // gone before the run.
  const std::vector<float> score{decoded.objectScore};
  const std::vector<float> binarizeValue{binarize ? 1.0f : 0.0f};
  std::vector<Ort::Value> inputs;
  // Takes the encoder's plain feats2, not the conditioned map that decodeMask was given.
  inputs.push_back(floatTensor(features.features[2], {1, 256, 64, 64}));
  inputs.push_back(floatTensor(decoded.highResMask, {1, 1, kSide, kSide}));
  inputs.push_back(floatTensor(score, {1, 1}));
  // An empty shape is a scalar, which still holds one element.
  inputs.push_back(floatTensor(binarizeValue, {}));
  std::vector<Ort::Value> outputs =
      runSession(*d_->memoryEncoder, {"feats2", "high_res_mask", "object_score_logits", "binarize"}, inputs,
                 {"memory_tokens", "memory_pos"});
  SamImageFeatures memory;
  memory.memoryTokens = checkedValues(outputs[0], size_t(4096) * 64);
  memory.memoryPos = checkedValues(outputs[1], size_t(4096) * 64);
  // The pointer is not an output of this session, so it is carried over from the decoder to
  // complete the memory.
  memory.objectPointer = decoded.objectPointer;
  return memory;
}

Ort::Value floatTensor(const std::vector<float>& values, const std::vector<int64_t>& shape) {
  // The runtime only reads inputs; the view spares a copy of up to 25 MB a run.
  return Ort::Value::CreateTensor<float>(cpuMemory(), const_cast<float*>(values.data()), values.size(),
                                         shape.data(), shape.size());
}

Ort::Value int32Tensor(const std::vector<int32_t>& values, const std::vector<int64_t>& shape) {
  return Ort::Value::CreateTensor<int32_t>(cpuMemory(), const_cast<int32_t*>(values.data()), values.size(),
                                           shape.data(), shape.size());
}

Ort::Value int64Tensor(const std::vector<int64_t>& values, const std::vector<int64_t>& shape) {
  return Ort::Value::CreateTensor<int64_t>(cpuMemory(), const_cast<int64_t*>(values.data()), values.size(),
                                           shape.data(), shape.size());
}

// Reads the data as floats without checking the element type; checkedValues makes that check
// first.
std::vector<float> tensorValues(const Ort::Value& tensor) {
  const size_t count = tensor.GetTensorTypeAndShapeInfo().GetElementCount();
  const float* data = tensor.GetTensorData<float>();
  return std::vector<float>(data, data + count);
}

std::vector<float> checkedValues(const Ort::Value& tensor, size_t count, bool atLeast) {
  const auto info = tensor.GetTensorTypeAndShapeInfo();
  const size_t have = info.GetElementCount();
  // With count 1, a tensor of 3 floats passes when atLeast is set and throws otherwise; too few
  // values or another element type always throw.
  if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || have < count || (!atLeast && have != count))
    throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_GRAPH);
  return tensorValues(tensor);
}

}  // namespace kd
