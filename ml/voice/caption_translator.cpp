/*
 * Translates a text by passing it through the models of a route in turn, the output of one being
 * the input of the next. load must succeed first: it fills the shared state with a tokenizer, an
 * encoder and a decoder per step, and translate refuses to run while that state is empty. Within a
 * step the text becomes token ids, the encoder runs once over them, and the decoder is run
 * repeatedly, adding the best-scoring token each time. Runtime exceptions, including those raised
 * here for bad shapes, are caught and turned into error text.
 */
#include "ml/voice/caption_translator.h"

#include <QDir>

#include <algorithm>
#include <string>
#include <vector>

#include <onnxruntime_cxx_api.h>

#include "app/core/translation.h"
#include "ml/onnx_sessions.h"
#include "ml/voice/unigram_tokenizer.h"

namespace kd {

// One loaded direction: its tokenizer and sessions, and the decoder's input names in its order.
struct TranslationModel {
  UnigramTokenizer tokenizer;
  std::unique_ptr<Ort::Session> encoder;
  std::unique_ptr<Ort::Session> decoder;
  std::vector<std::string> decoderInputs;
};

namespace {

// Uses the runtime's own exception type, so the catch in translate reports a bad shape like any
// failed run.
[[noreturn]] void throwTranslationShape() {
  throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_GRAPH);
}

// The shape of a rank-3 float tensor with dimensions all known.
std::vector<int64_t> checkedRank3(const Ort::Value& value) {
  if (!value || !value.IsTensor()) throwTranslationShape();
  const Ort::TensorTypeAndShapeInfo info = value.GetTensorTypeAndShapeInfo();
  const std::vector<int64_t> shape = info.GetShape();
  if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT || shape.size() != 3) throwTranslationShape();
  // A negative dimension would turn into a huge size once the product is cast to size_t.
  for (const int64_t dimension : shape)
    if (dimension < 0) throwTranslationShape();
  return shape;
}

}  // namespace

struct CaptionTranslator::State {
  std::vector<std::unique_ptr<TranslationModel>> models;
  int decoderRuns = 0;
};

// Constructor and destructor are defined here because State is complete only in this file, and
// unique_ptr needs the full type to delete it.
CaptionTranslator::CaptionTranslator() : state_(std::make_unique<State>()) {}
CaptionTranslator::~CaptionTranslator() = default;

bool CaptionTranslator::isAvailable() { return translationAvailable(); }
int CaptionTranslator::modelCount() const { return int(state_->models.size()); }
int CaptionTranslator::lastDecoderRuns() const { return state_->decoderRuns; }

bool CaptionTranslator::load(const TranslationDirection& direction, QString* error) {
  // The old models go first, so a failed load leaves none held and two sets are not in memory
  // together.
  state_->models.clear();
  const std::vector<TranslationDirection> route = translationRoute(direction);
  if (route.empty()) {
    if (error) *error = kd::tr("There is no translation from %1.").arg(translationDirectionLabel(direction));
    return false;
  }
  if (!translationRouteInstalled(direction)) {
    if (error) *error = kd::tr("The translation model is not downloaded yet.");
    return false;
  }
  // Models gather here and move into the state only when the whole route has loaded; a two-step
  // route is never left half loaded.
  std::vector<std::unique_ptr<TranslationModel>> loaded;
  for (const TranslationDirection& step : route) {
    auto model = std::make_unique<TranslationModel>();
    const QDir folder(translationModelFolder(step));
    if (!model->tokenizer.load(folder.filePath(QStringLiteral("tokenizer.json")), error)) return false;
    try {
      model->encoder = std::make_unique<Ort::Session>(
          onnx::createSession(folder.filePath(QStringLiteral("encoder_model_quantized.onnx"))));
      model->decoder = std::make_unique<Ort::Session>(
          onnx::createSession(folder.filePath(QStringLiteral("decoder_model_quantized.onnx"))));
      Ort::AllocatorWithDefaultOptions allocator;
      // Each name is copied into a string, because the runtime's own copy is freed at the end of
      // the statement.
      for (size_t i = 0; i < model->decoder->GetInputCount(); ++i)
        model->decoderInputs.emplace_back(model->decoder->GetInputNameAllocated(i, allocator).get());
    } catch (const Ort::Exception& e) {
      if (error) *error = kd::tr("The translation model cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
      return false;
    }
    loaded.push_back(std::move(model));
  }
  state_->models = std::move(loaded);
  return true;
}

QString CaptionTranslator::translate(const QString& text, QString* error) {
  state_->decoderRuns = 0;
  if (state_->models.empty()) {
    if (error) *error = kd::tr("The translation model is not loaded.");
    return {};
  }
  const Ort::MemoryInfo cpu = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  QString current = text;
  for (const std::unique_ptr<TranslationModel>& model : state_->models) {
    // Also catches a first model that produced nothing, so the second is not run on blank text.
    if (current.trimmed().isEmpty()) return {};
    try {
      std::vector<int64_t> ids = model->tokenizer.encode(current);
      const int64_t n = int64_t(ids.size());
      // All ones, since a single text needs no padding. The tensors below point into ids and mask
      // without copying them, so both vectors must stay unchanged while in use; the decoder wraps
      // mask again at every step.
      std::vector<int64_t> mask(ids.size(), 1);
      const int64_t textShape[] = {1, n};
      Ort::Value encoderInputs[] = {Ort::Value::CreateTensor<int64_t>(cpu, ids.data(), ids.size(), textShape, 2),
                                    Ort::Value::CreateTensor<int64_t>(cpu, mask.data(), mask.size(), textShape, 2)};
      const char* encoderInputNames[] = {"input_ids", "attention_mask"};
      const char* hiddenName = "last_hidden_state";
      std::vector<Ort::Value> encoded =
          model->encoder->Run(Ort::RunOptions{nullptr}, encoderInputNames, encoderInputs, 2, &hiddenName, 1);
      // The hidden states are read by their shape: it must hold as many values as it says.
      const std::vector<int64_t> hiddenShape = checkedRank3(encoded.at(0));
      const size_t hiddenCount = size_t(hiddenShape[0] * hiddenShape[1] * hiddenShape[2]);
      if (encoded[0].GetTensorTypeAndShapeInfo().GetElementCount() < hiddenCount) throwTranslationShape();
      const float* hiddenData = encoded[0].GetTensorData<float>();
      // Copied out so that the encoder's output can be released before the decoder loop, which
      // wraps this copy at every step.
      std::vector<float> hidden(hiddenData, hiddenData + hiddenCount);
      encoded.clear();

      const int64_t padding = model->tokenizer.paddingId();
      // The decoder needs a first token to continue from, and the padding id serves as that start.
      std::vector<int64_t> sequence{padding};
      // Ten tokens give a limit of 46; from 166 tokens on, 3 x 166 + 16 = 514, the cap of 512
      // applies. The start token counts, so the decoder runs at most limit - 1 times, which also
      // ends a model that never finishes its sentence.
      const size_t limit = size_t(std::min<int64_t>(3 * n + 16, 512));
      std::vector<const char*> inputNames;
      for (const std::string& name : model->decoderInputs) inputNames.push_back(name.c_str());
      const char* logitsName = "logits";
      while (sequence.size() < limit) {
        const int64_t sequenceShape[] = {1, int64_t(sequence.size())};
        std::vector<Ort::Value> inputs;
        // Built in the decoder's own order, because values and inputNames are matched by position.
        // They are rebuilt at each step, as the sequence has grown and its buffer may have moved.
        for (const std::string& name : model->decoderInputs) {
          if (name == "input_ids")
            inputs.push_back(Ort::Value::CreateTensor<int64_t>(cpu, sequence.data(), sequence.size(), sequenceShape, 2));
          else if (name == "encoder_attention_mask")
            inputs.push_back(Ort::Value::CreateTensor<int64_t>(cpu, mask.data(), mask.size(), textShape, 2));
          else if (name == "encoder_hidden_states")
            inputs.push_back(Ort::Value::CreateTensor<float>(cpu, hidden.data(), hidden.size(), hiddenShape.data(),
                                                             hiddenShape.size()));
          else
            throw Ort::Exception(std::string("unexpected decoder input"), ORT_INVALID_ARGUMENT);
        }
        std::vector<Ort::Value> outputs = model->decoder->Run(Ort::RunOptions{nullptr}, inputNames.data(),
                                                              inputs.data(), inputs.size(), &logitsName, 1);
        ++state_->decoderRuns;
        const std::vector<int64_t> logitShape = checkedRank3(outputs.at(0));
        const int64_t rows = logitShape[1];
        const int64_t vocabulary = logitShape[2];
        // The scores of the next token are the last row's: the logits must hold every row they say.
        if (rows < int64_t(sequence.size()) || vocabulary < 1 ||
            outputs[0].GetTensorTypeAndShapeInfo().GetElementCount() < size_t(rows * vocabulary))
          throwTranslationShape();
        // With 3 tokens so far the scores start at 2 x vocabulary, the row that follows the third
        // token.
        const float* scores = outputs[0].GetTensorData<float>() + (int64_t(sequence.size()) - 1) * vocabulary;
        // Starting from id 0 makes the end token the default: another id must score strictly
        // higher, and equal scores keep the lower id. Padding is passed over, so it cannot be
        // picked as a word.
        int64_t next = 0;
        for (int64_t id = 1; id < vocabulary; ++id)
          if (id != padding && scores[id] > scores[next]) next = id;
        // Id 0 ends the sentence and is not added to the sequence.
        if (next == 0) break;
        sequence.push_back(next);
      }
      current = model->tokenizer.decode(sequence);
    } catch (const Ort::Exception& e) {
      if (error) *error = kd::tr("The translation model did not run: %1").arg(QString::fromUtf8(e.what()));
      // Drops the text of the earlier step, so a half-translated result is never returned. Without
      // an error pointer the empty text still ends the work, at the next model's blank check or
      // after the loop.
      current.clear();
    }
    if (current.isEmpty() && error && !error->isEmpty()) return {};
  }
  return current;
}

}  // namespace kd
