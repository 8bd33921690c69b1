// Fuzz entry for the project reader: any bytes go through the whole reading chain, and a refused file
// must come with a message. Built with libFuzzer under clang; otherwise fuzz_driver.cpp feeds it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QCoreApplication>

#include "model/invariants.h"
#include "model/io/project_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const kd::ProjectLoadResult result =
      kd::readProjectBytes(bytes, QStringLiteral("/nonexistent/project.json"));
  if (!result.ok && result.error.isEmpty()) std::abort();
  // What the reader hands out must already satisfy the model's invariants.
  if (result.ok && !kd::checkSequenceInvariants(result.project.sequence).isEmpty()) std::abort();
  return 0;
}
