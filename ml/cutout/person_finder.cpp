/*
 * Turns a picture into scored person boxes by one run of a detection model. The session that load
 * opens is the only state, and findPeople needs it: it stretches the picture, lays it out as
 * planes of floats, runs the model and filters what each query returns. Runtime exceptions are
 * caught in both methods and become an error text with a false or empty result.
 */
#include "ml/cutout/person_finder.h"

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "ml/cutout/object_model.h"
#include "ml/onnx_sessions.h"

namespace kd {

PersonFinder::PersonFinder() = default;
// Defined here because destroying the session pointer needs the complete session type, which the
// header only declares.
PersonFinder::~PersonFinder() = default;

bool PersonFinder::isLoaded() const { return session_ != nullptr; }

bool PersonFinder::load(const QString& path, QString* error) {
  try {
    session_ = std::make_unique<Ort::Session>(onnx::createSession(path));
    return true;
  } catch (const std::exception& e) {
    // A failed reload also drops the session of an earlier load, so isLoaded never reports a model
    // other than the last one asked for.
    session_.reset();
    if (error) *error = kd::tr("The background removal model cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
    return false;
  }
}

std::vector<PersonBox> PersonFinder::findPeople(const QImage& picture, QString* error, float threshold) const {
  if (!session_ || picture.isNull()) {
    if (error) *error = kd::tr("The background removal model is not loaded.");
    return {};
  }
  constexpr int kSide = 640;
  // Stretching without keeping the aspect ratio means boxes in shares of the square are also
  // shares of the picture, with no padding to undo.
  const QImage square = picture.convertToFormat(QImage::Format_RGB888)
                            .scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  std::vector<float> pixels(size_t(3) * kSide * kSide, 0.0f);
  const size_t plane = size_t(kSide) * kSide;
  for (int y = 0; y < kSide; ++y) {
    const uchar* line = square.constScanLine(y);
    // Interleaved bytes become three separate planes. Green at x = 2, y = 1 is read from line[7]
    // and written to 409600 + 640 + 2 = 410242.
    for (int x = 0; x < kSide; ++x)
      for (size_t c = 0; c < 3; ++c) pixels[c * plane + size_t(y) * kSide + x] = line[3 * x + c] / 255.0f;
  }
  try {
    std::vector<Ort::Value> inputs;
    inputs.push_back(floatTensor(pixels, {1, 3, kSide, kSide}));
    const char* inputName = "pixel_values";
    const char* outputNames[] = {"logits", "pred_boxes"};
    std::vector<Ort::Value> outputs =
        session_->Run(Ort::RunOptions{nullptr}, &inputName, inputs.data(), 1, outputNames, 2);
    // The boxes are read by the shape of the logits: both must hold what that shape promises.
    const std::vector<int64_t> logitShape = outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    const std::vector<int64_t> boxShape = outputs[1].GetTensorTypeAndShapeInfo().GetShape();
    // At least one class is required because class 0 is read for every query; zero queries are
    // allowed and give an empty list.
    if (logitShape.size() != 3 || boxShape.size() != 3 || logitShape[1] < 0 || logitShape[2] < 1 ||
        boxShape[1] != logitShape[1] || boxShape[2] != 4 ||
        outputs[0].GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT ||
        outputs[1].GetTensorTypeAndShapeInfo().GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT)
      throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_GRAPH);
    const int64_t queries = logitShape[1];
    const int64_t classes = logitShape[2];
    const float* logits = outputs[0].GetTensorData<float>();
    const float* boxes = outputs[1].GetTensorData<float>();
    std::vector<PersonBox> people;
    for (int64_t q = 0; q < queries; ++q) {
      const float score = 1.0f / (1.0f + std::exp(-logits[q * classes]));
      // Written as a negation so that a score that is not a number is dropped too; the size tests
      // below work the same way.
      if (!(score >= threshold)) continue;
      const float* b = boxes + q * 4;
      if (!(b[2] > 0.0f) || !(b[3] > 0.0f)) continue;
      // The model gives centre and size. A centre x of 0.1 with width 0.4 starts at -0.1, and
      // clipping leaves 0 to 0.3.
      const QRectF box(double(b[0] - 0.5f * b[2]), double(b[1] - 0.5f * b[3]), double(b[2]), double(b[3]));
      const QRectF inside = box.intersected(QRectF(0, 0, 1, 1));
      if (!(inside.width() > 0) || !(inside.height() > 0)) continue;
      people.push_back({inside, score});
    }
    std::sort(people.begin(), people.end(), [](const PersonBox& a, const PersonBox& b) { return a.score > b.score; });
    return people;
  } catch (const std::exception& e) {
    if (error) *error = kd::tr("Background removal failed: %1").arg(QString::fromUtf8(e.what()));
    return {};
  }
}

}  // namespace kd
