/*
 * Computes features for the whole signal, then runs the network chunk by chunk and adds each
 * filtered frame into the output. isolate loads the tables and the session and wraps runModel as
 * the runner; process does the signal work and reaches the network only through that runner. The
 * feature pass must take the frames in order from the first, since its running means carry over
 * from frame to frame. A false or an empty vector passes a failure or a cancel up to the caller.
 */
#include "ml/voice/voice_isolator.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <memory>

#include <onnxruntime_cxx_api.h>

#include "app/core/translation.h"
#include "ml/onnx_sessions.h"
#include "ml/voice/voice_isolator_files.h"

namespace kd::VoiceIsolator {
namespace {

constexpr int kChunkFrames = 3000;
constexpr int kContextBefore = 200;
constexpr int kContextAfter = 8;
// filteredFrame reaches two frames to either side, so this must be at least 2 for the frames at a
// chunk border to find their neighbours.
constexpr int kSpectrumMargin = 5;
constexpr float kAlpha = 0.99f;
// The two weights add up to one, so a steady input leaves a running value where it is. A change
// fades in over roughly 100 frames, which is one second.
constexpr float kNewWeight = 1.0f - 0.99f;

bool cancelled(const std::atomic<uint8_t>* cancel) { return cancel && cancel->load() != 0; }

// The model's inputs per frame: each band's energy in dB less its running mean, over 40; the low bins
// divided by the root of their running magnitude.
struct VoiceFeatures {
  std::vector<float> erb;
  // Kept apart from imag because the network takes all real parts of a chunk first, then all
  // imaginary parts.
  std::vector<float> real;
  std::vector<float> imag;
};

// Measures the features of every frame (the first quarter of the progress); false when cancelled.
bool measureVoiceFeatures(const std::vector<float>& signal, const VoiceAuxiliary& tables, int frames,
                          const Progress& progress, const std::atomic<uint8_t>* cancel, VoiceFeatures& features) {
  features.erb.assign(size_t(frames) * kBands, 0.0f);
  features.real.assign(size_t(frames) * kFilterBins, 0.0f);
  features.imag.assign(size_t(frames) * kFilterBins, 0.0f);
  std::vector<float> means(kBands);
  // Start values from -60 dB in band 0 to -90 dB in band 31; later frames gradually replace them.
  for (int b = 0; b < kBands; ++b) means[size_t(b)] = -60.0f - 30.0f * float(b) / 31.0f;
  std::vector<float> scales(kFilterBins);
  // From 0.001 in bin 0 to 0.0001 in bin 95. Starting above zero keeps the division by the root
  // defined when the signal opens with silence.
  for (int k = 0; k < kFilterBins; ++k) scales[size_t(k)] = 0.001f - 0.0009f * float(k) / 95.0f;

  std::vector<std::complex<float>> spectrum;
  for (int f = 0; f < frames; ++f) {
    if (cancelled(cancel)) return false;
    analyseFrame(signal, f, tables.window, &spectrum);
    for (int b = 0; b < kBands; ++b) {
      double energy = 0.0;
      for (int k = 0; k < kBins; ++k) {
        const std::complex<float> x = spectrum[size_t(k)];
        const float power = x.real() * x.real() + x.imag() * x.imag();
        energy += double(power) * double(tables.erbBands[size_t(k) * kBands + size_t(b)]);
      }
      // The 1e-10 keeps the logarithm finite: a silent band gives -100 dB. If the first frame is
      // silent, the mean of band 0 becomes 0.99 * -60 + 0.01 * -100 = -60.4 and its feature (-100
      // + 60.4) / 40 = -0.99.
      const float value = float(10.0 * std::log10(energy + 1e-10));
      means[size_t(b)] = kAlpha * means[size_t(b)] + kNewWeight * value;
      features.erb[size_t(f) * kBands + size_t(b)] = (value - means[size_t(b)]) / 40.0f;
    }
    for (int k = 0; k < kFilterBins; ++k) {
      const std::complex<float> x = spectrum[size_t(k)];
      scales[size_t(k)] = kAlpha * scales[size_t(k)] + kNewWeight * std::abs(x);
      const float root = std::sqrt(scales[size_t(k)]);
      features.real[size_t(f) * kFilterBins + size_t(k)] = x.real() / root;
      features.imag[size_t(f) * kFilterBins + size_t(k)] = x.imag() / root;
    }
    if (progress && f % 500 == 0) progress(0.25 * f / frames);
  }
  return true;
}

// One frame's spectrum after the model: every bin times its bands' gain, then the low bins from the
// deep filter over the frames around it.
void filteredFrame(const std::vector<std::vector<std::complex<float>>>& noisy, int s0, int s1, int f, int p, int count,
                   const std::vector<float>& mask, const std::vector<float>& coefficients,
                   const VoiceAuxiliary& tables, std::vector<std::complex<float>>& bins) {
  // Two offsets are in play: noisy starts at frame s0, while the mask and coefficients start at
  // the chunk's first context frame, where this frame has position p.
  const std::vector<std::complex<float>>& current = noisy[size_t(f - s0)];
  for (int k = 0; k < kBins; ++k) {
    float gain = 0.0f;
    for (int b = 0; b < kBands; ++b)
      gain += mask[size_t(p) * kBands + size_t(b)] * tables.erbInverse[size_t(b) * kBins + size_t(k)];
    // The lowest 96 bins get a gain here too, but the next loop overwrites them; only the bins
    // from 96 up keep this value.
    bins[size_t(k)] = current[size_t(k)] * gain;
  }
  for (int k = 0; k < kFilterBins; ++k) {
    std::complex<float> sum = 0.0f;
    for (int t = 0; t < kFilterTaps; ++t) {
      // Taps 0 to 4 stand for frames f - 2 to f + 2, read from the spectrum before the mask.
      const int g = f - 2 + t;
      // At the signal's ends the missing neighbours add nothing: frame 0 uses taps 2 to 4 only.
      if (g < s0 || g >= s1) continue;
      // The order is tap, frame, bin, then real and imaginary part. With 3008 frames in the run,
      // tap 1 of position 0 and bin 0 is at 3008 * 96 * 2 = 577536.
      const size_t at = ((size_t(t) * size_t(count) + size_t(p)) * kFilterBins + size_t(k)) * 2;
      sum += noisy[size_t(g - s0)][size_t(k)] * std::complex<float>(coefficients[at], coefficients[at + 1]);
    }
    bins[size_t(k)] = sum;
  }
}

}  // namespace

std::vector<float> process(const std::vector<float>& signal, const VoiceAuxiliary& tables, const ModelRunner& runner,
                           const Progress& progress, const std::atomic<uint8_t>* cancel, QString* error) {
  const qint64 n = qint64(signal.size());
  const int hops = int((n + kHop - 1) / kHop);
  // Frame f starts at sample (f - 1) * 480, so one frame more than there are hops puts every
  // sample under two frames. 1000 samples make 3 hops and 4 frames, the last starting at 960.
  const int frames = hops + 1;

  VoiceFeatures features;
  if (!measureVoiceFeatures(signal, tables, frames, progress, cancel, features)) return {};

  std::vector<float> output(size_t(n), 0.0f);
  std::vector<float> erbIn;
  std::vector<float> specIn;
  std::vector<float> mask;
  std::vector<float> coefficients;
  std::vector<std::vector<std::complex<float>>> noisy;
  std::vector<std::complex<float>> bins(kBins);
  for (int j = 0; j < frames; j += kChunkFrames) {
    if (cancelled(cancel)) return {};
    const int end = std::min(frames, j + kChunkFrames);
    // Of 7000 frames, the second chunk keeps 3000 to 5999 but feeds 2800 to 6007, a count of 3208.
    // Its first kept frame is then at p = 200.
    const int c0 = std::max(0, j - kContextBefore);
    const int c1 = std::min(frames, end + kContextAfter);
    const int count = c1 - c0;
    erbIn.assign(features.erb.begin() + qsizetype(c0) * kBands, features.erb.begin() + qsizetype(c1) * kBands);
    specIn.assign(features.real.begin() + qsizetype(c0) * kFilterBins,
                  features.real.begin() + qsizetype(c1) * kFilterBins);
    specIn.insert(specIn.end(), features.imag.begin() + qsizetype(c0) * kFilterBins,
                  features.imag.begin() + qsizetype(c1) * kFilterBins);
    // Values left from the chunk before could otherwise pass the size check below.
    mask.clear();
    coefficients.clear();
    if (!runner(erbIn, specIn, count, &mask, &coefficients, error)) return {};
    // A runner that handed back less than it promised would be read out of bounds below.
    if (mask.size() < size_t(count) * kBands || coefficients.size() < size_t(count) * kFilterTaps * kFilterBins * 2) {
      if (error) *error = kd::tr("The voice model did not run: %1").arg(QStringLiteral("unexpected output shape"));
      return {};
    }

    const int s0 = std::max(0, j - kSpectrumMargin);
    const int s1 = std::min(frames, end + kSpectrumMargin);
    noisy.resize(size_t(s1 - s0));
    // The spectra are computed again because the feature pass keeps only scaled features, and
    // those only for the lowest 96 bins.
    for (int g = s0; g < s1; ++g) analyseFrame(signal, g, tables.window, &noisy[size_t(g - s0)]);

    for (int f = j; f < end; ++f) {
      const int p = f - c0;
      filteredFrame(noisy, s0, s1, f, p, count, mask, coefficients, tables, bins);
      // Adds to the output, which therefore has to start at zero. The first frame of a chunk
      // completes samples that the last frame of the chunk before began.
      synthesiseFrame(bins, f, tables.window, &output);
    }
    if (progress) progress(0.25 + 0.75 * double(end) / frames);
  }
  return output;
}

bool runModel(Ort::Session& session, const Ort::MemoryInfo& memory, const std::vector<float>& erb,
              const std::vector<float>& spec, int frameCount, std::vector<float>* mask,
              std::vector<float>* coefficients, QString* error) {
  try {
    // CreateTensor wants a writable pointer and does not copy the data, so these copies must stay
    // alive until Run has returned.
    std::vector<float> erbBuffer = erb;
    std::vector<float> specBuffer = spec;
    const int64_t erbShape[] = {1, 1, frameCount, kBands};
    const int64_t specShape[] = {1, 2, frameCount, kFilterBins};
    Ort::Value inputs[] = {
        Ort::Value::CreateTensor<float>(memory, erbBuffer.data(), erbBuffer.size(), erbShape, 4),
        Ort::Value::CreateTensor<float>(memory, specBuffer.data(), specBuffer.size(), specShape, 4)};
    const char* inputNames[] = {"feat_erb", "feat_spec"};
    const char* outputNames[] = {"erb_mask", "df_coefs"};
    std::vector<Ort::Value> outputs = session.Run(Ort::RunOptions{nullptr}, inputNames, inputs, 2, outputNames, 2);
    const size_t maskCount = size_t(frameCount) * kBands;
    const size_t coefficientCount = size_t(frameCount) * kFilterTaps * kFilterBins * 2;
    // Another element type yields a count that cannot match, so the data is read as float only
    // when it is float.
    auto floatCount = [](const Ort::Value& value) -> size_t {
      const Ort::TensorTypeAndShapeInfo info = value.GetTensorTypeAndShapeInfo();
      return info.GetElementType() == ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT ? info.GetElementCount() : size_t(-1);
    };
    if (outputs.size() != 2 || floatCount(outputs[0]) != maskCount || floatCount(outputs[1]) != coefficientCount)
      throw Ort::Exception(std::string("unexpected output shape"), ORT_INVALID_GRAPH);
    const float* maskData = outputs[0].GetTensorData<float>();
    const float* coefficientData = outputs[1].GetTensorData<float>();
    // The outputs own their memory and are gone on return, so the values are copied out.
    mask->assign(maskData, maskData + maskCount);
    coefficients->assign(coefficientData, coefficientData + coefficientCount);
    return true;
  } catch (const Ort::Exception& e) {
    // Only the runtime's own exceptions end here; a failed allocation in the vectors goes on to
    // the caller.
    if (error) *error = kd::tr("The voice model did not run: %1").arg(QString::fromUtf8(e.what()));
    return false;
  }
}

std::vector<float> isolate(const std::vector<float>& signal, const Progress& progress,
                           const std::atomic<uint8_t>* cancel, QString* error) {
  if (!voiceModelInstalled()) {
    if (error) *error = kd::tr("The voice model is not downloaded yet.");
    return {};
  }
  const QDir folder(voiceModelFolder());
  VoiceAuxiliary tables;
  if (!readAuxiliary(folder.filePath(QStringLiteral("deepfilter-auxiliary.bin")), &tables, error)) return {};
  // Declared outside the try block because the runner below refers to both objects until process
  // returns.
  std::unique_ptr<Ort::Session> session;
  std::unique_ptr<Ort::MemoryInfo> memory;
  try {
    session = std::make_unique<Ort::Session>(onnx::createSession(folder.filePath(QStringLiteral("deepfilter.onnx"))));
    memory = std::make_unique<Ort::MemoryInfo>(Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault));
  } catch (const Ort::Exception& e) {
    if (error) *error = kd::tr("The voice model cannot be loaded: %1").arg(QString::fromUtf8(e.what()));
    return {};
  }
  const ModelRunner runner = [&](const std::vector<float>& erb, const std::vector<float>& spec, int frameCount,
                                 std::vector<float>* mask, std::vector<float>* coefficients, QString* message) {
    return runModel(*session, *memory, erb, spec, frameCount, mask, coefficients, message);
  };
  return process(signal, tables, runner, progress, cancel, error);
}

}  // namespace kd::VoiceIsolator
