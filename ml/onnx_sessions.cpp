#include "ml/onnx_sessions.h"

#include <QByteArray>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <string>

namespace kd::onnx {
namespace {

std::atomic<ApiBaseFunction> testApiBase{nullptr};

const OrtApi* tableFrom(ApiBaseFunction function) {
  const OrtApiBase* base = function ? function() : nullptr;
  return base ? base->GetApi(kApiVersion) : nullptr;
}

[[noreturn]] void tooOld() {
  throw Ort::Exception(std::string("ONNX Runtime is too old; API 30 needed"), ORT_NOT_IMPLEMENTED);
}

Ort::Env* makeEnv() {
  // The wrapper's constructor creates the environment and sets the C++ language projection.
  auto* made = new Ort::Env(ORT_LOGGING_LEVEL_ERROR, "kadrelino");
  try {
    made->DisableTelemetryEvents();
  } catch (...) {
    delete made;
    throw;
  }
  return made;
}

}  // namespace

const OrtApi* api() {
  if (const ApiBaseFunction function = testApiBase.load()) {
    const OrtApi* table = tableFrom(function);
    if (!table) tooOld();
    return table;
  }
  static const OrtApi* const table = [] {
    const OrtApi* fetched = tableFrom(&OrtGetApiBase);
    if (fetched) Ort::InitApi(fetched);
    return fetched;
  }();
  if (!table) tooOld();
  return table;
}

Ort::Env* env() {
  api();
  // A throwing initialiser leaves the static unset, so the next call tries again.
  static Ort::Env* const environment = makeEnv();
  return environment;
}

Ort::Session createSession(const QString& modelPath) {
  Ort::Env* environment = env();
  Ort::SessionOptions options;  // released by its destructor, also when the session fails
  options.SetGraphOptimizationLevel(ORT_ENABLE_ALL);
  // Left to itself the runtime starts a thread for every processor of the machine, pins each to one
  // whatever this process was given, and keeps idle ones spinning: all of it taken from the decoding
  // and drawing that run beside a model.
  options.SetIntraOpNumThreads(std::max(1, QThread::idealThreadCount()));  // counts only the allowed ones
  options.AddConfigEntry("session.intra_op.allow_spinning", "0");
  const QByteArray path = modelPath.toUtf8();
  return Ort::Session(*environment, path.constData(), options);
}

Ort::Session createSessionWithGpuFlag(const QString& modelPath, bool* accelerated) {
  if (accelerated) *accelerated = false;
  return createSession(modelPath);
}

void setApiBaseForTesting(ApiBaseFunction function) { testApiBase = function; }

}  // namespace kd::onnx
