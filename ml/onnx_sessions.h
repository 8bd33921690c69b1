#pragma once

// The ONNX Runtime pieces every model feature shares: the runtime's function table (API version 30),
// the one environment of the process, and opening a model file as a session of it. The wrapper header
// of an older release (API 21) is used with the newer library: it declares a prefix of the table, and
// only what it declares is called.
//
// Failures are thrown as Ort::Exception with the runtime's message; the model users catch them around
// their loading and running code. A runtime that lacks API version 30 makes every call here throw
// "ONNX Runtime is too old; API 30 needed" instead of handing out a null table.
//
// Thread: any. The table and the environment are made once (thread-safe statics) and live until exit;
// sessions of several threads share the one environment. Nothing here takes a lock.

#include <QString>

#include <onnxruntime_cxx_api.h>

namespace kd::onnx {

inline constexpr uint32_t kApiVersion = 30;

// The runtime's function table, also handed to the wrapper on the first call.
const OrtApi* api();
// The one environment (log level error, log id "kadrelino", telemetry off), made on the first call; a
// failed creation is tried again by the next call.
Ort::Env* env();
// The model file as a session of the shared environment, all graph optimisations on, CPU provider.
Ort::Session createSession(const QString& modelPath);
// The same; *accelerated (when not null) is set false first, since no hardware accelerator serves a
// session in this build.
Ort::Session createSessionWithGpuFlag(const QString& modelPath, bool* accelerated);

// Test seam: the function asked for the API base in place of the library's own (null restores it).
using ApiBaseFunction = const OrtApiBase* (*)();
void setApiBaseForTesting(ApiBaseFunction function);

}  // namespace kd::onnx
