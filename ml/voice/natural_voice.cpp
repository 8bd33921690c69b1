/*
 * Turns text into mono speech at 24000 samples a second in the voice of a reference clip. speak
 * splits the text, loads the models on first use, encodes the reference once, then generates and
 * decodes tokens piece by piece and joins the waveforms with short silences before changing the
 * speed. The sessions and the language model's input and output names live in the shared state
 * that load fills. Model outputs read here go through a shape check first, and a mismatch is
 * thrown as a runtime exception that speak turns into error text.
 */
#include "ml/voice/natural_voice.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/core/translation.h"
#include "audio/time_stretcher.h"
#include "ml/onnx_sessions.h"
#include "ml/voice/natural_voice_files.h"
#include "ml/voice/natural_voice_state.h"
#include "ml/voice/reference_voice.h"
#include "ml/voice/speech_text.h"

namespace kd {

namespace voice_tensors {

const Ort::MemoryInfo& cpuMemory() {
  // Made once, on first use, and shared by the tensors wrapped here.
  static const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  return memory;
}

// The tensor points into values without copying, so the vector must outlive it and keep its size
// while a run uses it. The shape is needed only during the call. The const_cast is there because
// the runtime takes a mutable pointer; use the result as an input, not as a buffer to write to.
Ort::Value wrapFloats(const std::vector<float>& values, const std::vector<int64_t>& shape) {
  return Ort::Value::CreateTensor<float>(cpuMemory(), const_cast<float*>(values.data()), values.size(), shape.data(),
                                         shape.size());
}

Ort::Value wrapInt64s(const std::vector<int64_t>& values, const std::vector<int64_t>& shape) {
  return Ort::Value::CreateTensor<int64_t>(cpuMemory(), const_cast<int64_t*>(values.data()), values.size(),
                                           shape.data(), shape.size());
}

// Thrown as the runtime's exception, so a wrong shape takes the same path as a failed run.
void throwUnexpectedShape() { throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_GRAPH); }

// Call this before reading a tensor's data: it proves the element type, and that the returned
// shape covers exactly the elements held, so a copy sized by that shape stays in bounds.
std::vector<int64_t> checkedShape(const Ort::Value& value, ONNXTensorElementDataType type) {
  if (!value || !value.IsTensor()) throwUnexpectedShape();
  const Ort::TensorTypeAndShapeInfo info = value.GetTensorTypeAndShapeInfo();
  if (info.GetElementType() != type) throwUnexpectedShape();
  std::vector<int64_t> shape = info.GetShape();
  for (const int64_t dimension : shape)
    if (dimension < 0) throwUnexpectedShape();
  if (size_t(elementCount(shape)) != info.GetElementCount()) throwUnexpectedShape();
  return shape;
}

int64_t elementCount(const std::vector<int64_t>& shape) {
  // Starting at 1 gives a shape without dimensions one element, as for a scalar; a zero dimension
  // gives 0, so nothing is read.
  int64_t count = 1;
  for (const int64_t dimension : shape) count *= dimension;
  return count;
}

}  // namespace voice_tensors

namespace {

using voice_tensors::checkedShape;
using voice_tensors::elementCount;
using voice_tensors::throwUnexpectedShape;

constexpr int kVoiceSampleRate = 24000;
// 4800 / 24000 = 0.2 seconds of silence between pieces.
constexpr size_t kPauseSamples = 4800;
// A speed of 1.0005 counts as unchanged; 1.002 is stretched.
constexpr double kSpeedTolerance = 0.001;

QString incompleteFilesText() { return kd::tr("The natural voice's files are incomplete. Download them again."); }
QString outOfMemoryText() {
  return kd::tr("There is not enough memory for the natural voice. Close other programs and try again.");
}

std::vector<std::string> sessionNames(Ort::Session& session, bool inputs) {
  Ort::AllocatorWithDefaultOptions allocator;
  std::vector<std::string> names;
  const size_t count = inputs ? session.GetInputCount() : session.GetOutputCount();
  for (size_t i = 0; i < count; ++i) {
    Ort::AllocatedStringPtr name =
        inputs ? session.GetInputNameAllocated(i, allocator) : session.GetOutputNameAllocated(i, allocator);
    // Copied, because the runtime's string is freed when name goes out of scope at the end of each
    // turn.
    names.emplace_back(name.get());
  }
  return names;
}

// The shape must come from checkedShape on the same value. The copy lets the result outlive the
// run's outputs.
std::vector<float> floatsOf(const Ort::Value& value, const std::vector<int64_t>& shape) {
  const float* data = value.GetTensorData<float>();
  return std::vector<float>(data, data + elementCount(shape));
}

}  // namespace

NaturalVoice::NaturalVoice() : state_(std::make_unique<State>()) {}
NaturalVoice::~NaturalVoice() = default;

// The language model is the last thing load stores, so its presence stands for a complete load.
bool NaturalVoice::isLoaded() const { return state_->languageModelSession != nullptr; }

std::vector<int> NaturalVoice::presentIndex() const { return state_->presentIndex; }
int NaturalVoice::lastLanguageModelRuns() const { return state_->lastLanguageModelRuns; }

bool NaturalVoice::load(QString* error) {
  if (!naturalVoiceInstalled()) {
    if (error) *error = incompleteFilesText();
    return false;
  }
  if (!loadTokenizer(naturalVoiceFilePath(QStringLiteral("tokenizer.json")), error)) return false;
  State& s = *state_;
  // Kept out of the state until the names have been checked, since isLoaded looks at this session
  // alone. The other three go straight into the state and are reset by the handlers below.
  std::unique_ptr<Ort::Session> languageModel;
  try {
    bool accelerated = false;
    s.speechEncoderSession = std::make_unique<Ort::Session>(
        onnx::createSessionWithGpuFlag(naturalVoiceFilePath(QStringLiteral("speech_encoder.onnx")), &accelerated));
    s.embedSession =
        std::make_unique<Ort::Session>(onnx::createSession(naturalVoiceFilePath(QStringLiteral("embed_tokens.onnx"))));
    s.decoderSession = std::make_unique<Ort::Session>(
        onnx::createSessionWithGpuFlag(naturalVoiceFilePath(QStringLiteral("conditional_decoder.onnx")), &accelerated));
    languageModel = std::make_unique<Ort::Session>(
        onnx::createSession(naturalVoiceFilePath(QStringLiteral("language_model_q4.onnx"))));
    s.inputNames.clear();
    s.outputNames.clear();
    s.presentIndex.clear();
    s.inputNames = sessionNames(*languageModel, true);
    s.outputNames = sessionNames(*languageModel, false);
    static const std::string kPast = "past_key_values.";
    // Pairs each cache input with the output that carries its next value: "past_key_values.0.key"
    // looks for "present.0.key" and stores that output's position. Inputs without a partner get
    // -1, so presentIndex keeps one entry per input, in input order.
    for (const std::string& input : s.inputNames) {
      int index = -1;
      if (input.size() >= kPast.size() && input.compare(0, kPast.size(), kPast) == 0) {
        const std::string present = "present." + input.substr(kPast.size());
        const auto found = std::find(s.outputNames.begin(), s.outputNames.end(), present);
        if (found != s.outputNames.end()) index = int(found - s.outputNames.begin());
      }
      s.presentIndex.push_back(index);
    }
    // The scores must be the first output; any other layout is refused at load time rather than
    // misread while speaking.
    if (s.outputNames.empty() || s.outputNames.front() != "logits")
      throw Ort::Exception(std::string("unexpected outputs of the language model"), ORT_FAIL);
    s.languageModelSession = std::move(languageModel);
    return true;
  } catch (const Ort::Exception& e) {
    s.speechEncoderSession.reset();
    s.embedSession.reset();
    s.decoderSession.reset();
    languageModel.reset();
    if (error) *error = kd::tr("The natural voice cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
    return false;
  } catch (const std::bad_alloc&) {
    s.speechEncoderSession.reset();
    s.embedSession.reset();
    s.decoderSession.reset();
    if (error) *error = outOfMemoryText();
    return false;
  }
}

std::vector<float> NaturalVoice::speak(const Request& request, const Progress& progress, QString* error) {
  // The cheap checks on text and language come first, so a bad request fails before any model is
  // loaded.
  const QStringList pieces = splitTextForSpeech(request.text);
  if (pieces.isEmpty()) {
    if (error) *error = kd::tr("There is no text to speak.");
    return {};
  }
  if (!naturalVoiceLanguages().contains(request.language)) {
    if (error) *error = kd::tr("The natural voice does not speak this language.");
    return {};
  }
  try {
    // Sessions stay loaded between calls, so only the first request pays for this.
    if (!isLoaded() && !load(error)) return {};
    const std::vector<float> reference =
        request.referenceClip.isEmpty()
            ? referenceVoiceFromFile(naturalVoiceFilePath(QStringLiteral("default_voice.wav")), false, error)
            : referenceVoiceFromFile(request.referenceClip, true, error);
    if (reference.empty()) return {};
    // Encoded once and reused for every piece, which keeps the voice the same throughout and saves
    // repeated encoder runs.
    const Conditioning conditioning = encodeReferenceVoice(reference);
    const int count = int(pieces.size());
    std::vector<float> output;
    for (int i = 0; i < count; ++i) {
      // Asked before each piece, so a cancel takes effect once the current piece is done. The
      // sound made so far is dropped and no error is written here, which tells a cancel from a
      // failure.
      if (progress && !progress(i, count)) return {};
      const std::vector<int64_t> tokens = generateSpeechTokens(pieces[i], request.language, conditioning);
      // A piece without tokens is skipped whole and leaves no extra pause.
      if (tokens.empty()) continue;
      const std::vector<float> waveform = decodeSpeechTokens(tokens, conditioning);
      // Silence goes only between pieces that sound: three of 24000 samples give 72000 + 2 x 4800
      // = 81600 samples, or 3.4 seconds.
      if (!output.empty()) output.insert(output.end(), kPauseSamples, 0.0f);
      output.insert(output.end(), waveform.begin(), waveform.end());
    }
    if (output.empty()) {
      if (error) *error = kd::tr("The natural voice made no sound for this text. Try other words or another voice.");
      return {};
    }
    // The answer is ignored, as nothing is left to cancel.
    if (progress) progress(count, count);
    // Applied to the joined sound, so the pauses change too: at speed 2 each shrinks from 0.2 to
    // 0.1 seconds.
    return changeSpeechSpeed(output, request.speed);
  } catch (const Ort::Exception& e) {
    if (error) *error = kd::tr("The natural voice did not run: %1").arg(QString::fromUtf8(e.what()));
    return {};
  } catch (const std::bad_alloc&) {
    if (error) *error = outOfMemoryText();
    return {};
  }
}

NaturalVoice::Conditioning NaturalVoice::encodeReferenceVoice(const std::vector<float>& samples) {
  const std::vector<float> input = samples;
  const std::vector<int64_t> shape{1, int64_t(input.size())};
  Ort::Value tensor = voice_tensors::wrapFloats(input, shape);
  const char* inputName = "audio_values";
  // This order fixes which index each output has below.
  const char* outputNames[] = {"audio_features", "audio_tokens", "speaker_embeddings", "speaker_features"};
  std::vector<Ort::Value> outputs =
      state_->speechEncoderSession->Run(Ort::RunOptions{nullptr}, &inputName, &tensor, 1, outputNames, 4);
  if (outputs.size() != 4) throwUnexpectedShape();
  Conditioning conditioning;
  // Every output is read by its own shape: the language model later takes the features as frames of
  // the embedding's width, and the decoder takes the speaker values by their shape.
  const std::vector<int64_t> features = checkedShape(outputs[0], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  if (features.size() != 3 || features[0] != 1 || features[2] < 1) throwUnexpectedShape();
  conditioning.audioFeatures = floatsOf(outputs[0], features);
  conditioning.frameCount = features[1];
  const std::vector<int64_t> tokens = checkedShape(outputs[1], ONNX_TENSOR_ELEMENT_DATA_TYPE_INT64);
  const int64_t* tokenData = outputs[1].GetTensorData<int64_t>();
  // Flattened whatever the rank, since only the sequence of ids is used later.
  conditioning.audioTokens.assign(tokenData, tokenData + elementCount(tokens));
  conditioning.speakerEmbeddings =
      floatsOf(outputs[2], checkedShape(outputs[2], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT));
  // The shape is kept beside the flat values because the decoder needs it to wrap them again.
  conditioning.speakerFeaturesShape = checkedShape(outputs[3], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT);
  conditioning.speakerFeatures = floatsOf(outputs[3], conditioning.speakerFeaturesShape);
  return conditioning;
}

std::vector<float> NaturalVoice::decodeSpeechTokens(const std::vector<int64_t>& tokens,
                                                    const Conditioning& conditioning) {
  // The reference's own tokens go first and the generated ones follow; the decoder receives both
  // as one sequence.
  std::vector<int64_t> speech = conditioning.audioTokens;
  speech.insert(speech.end(), tokens.begin(), tokens.end());
  const std::vector<float> embeddings = conditioning.speakerEmbeddings;
  const std::vector<float> features = conditioning.speakerFeatures;
  std::vector<Ort::Value> inputs;
  // Pushed in the order of inputNames, which the runtime matches by position. The tensors point
  // into the local vectors above, which live until the run has ended.
  inputs.push_back(voice_tensors::wrapInt64s(speech, {1, int64_t(speech.size())}));
  inputs.push_back(voice_tensors::wrapFloats(embeddings, {1, int64_t(embeddings.size())}));
  inputs.push_back(voice_tensors::wrapFloats(features, conditioning.speakerFeaturesShape));
  const char* inputNames[] = {"speech_tokens", "speaker_embeddings", "speaker_features"};
  const char* outputName = "waveform";
  std::vector<Ort::Value> outputs =
      state_->decoderSession->Run(Ort::RunOptions{nullptr}, inputNames, inputs.data(), 3, &outputName, 1);
  if (outputs.size() != 1) throwUnexpectedShape();
  return floatsOf(outputs[0], checkedShape(outputs[0], ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT));
}

// Changes the tempo by having the stretcher read the source at a scaled position. It works in
// interleaved stereo, so the mono voice is doubled on the way in and halved on the way out.
std::vector<float> changeSpeechSpeed(const std::vector<float>& samples, double speed) {
  // The factor sizes the output: it is kept within what the dialog offers, with room either side.
  if (!std::isfinite(speed)) speed = 1.0;
  speed = std::clamp(speed, 0.25, 4.0);
  if (std::fabs(speed - 1.0) < kSpeedTolerance || samples.empty()) return samples;
  // 48000 samples become 32000 at speed 1.5 and 96000 at 0.5. The clamp above keeps the divisor
  // away from zero.
  const qint64 length = std::llround(double(samples.size()) / speed);
  std::vector<float> stereo(size_t(length) * 2, 0.0f);
  TimeStretcher stretcher(kVoiceSampleRate);
  const qint64 sourceLength = qint64(samples.size());
  stretcher.render(
      0, int(length), [speed](qint64 frame) { return double(frame) * speed; },
      [&samples, sourceLength](qint64 from, int frames, float* out) {
        for (int i = 0; i < frames; ++i) {
          // Positions before the start or past the end are answered with silence, so a request
          // that overlaps an edge never reads outside samples.
          const qint64 at = from + i;
          const float value = at >= 0 && at < sourceLength ? samples[size_t(at)] : 0.0f;
          out[2 * i] = value;
          out[2 * i + 1] = value;
        }
        return true;
      },
      stereo.data());
  std::vector<float> mono(static_cast<size_t>(length));
  // Both channels were fed the same values, so the left one alone is taken.
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i];
  return mono;
}

}  // namespace kd
