// The shared ONNX Runtime: sessions, the one environment, and a runtime too old for API 30.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <thread>

#include "ml/onnx_sessions.h"
#include "tests/test_paths.h"

namespace kd {
namespace {

// KD_OBJECT_MODELS_DIR must be a string literal, as it is joined to the rest of the path at
// compile time.
QString identityModel() { return QStringLiteral(KD_OBJECT_MODELS_DIR "/variants/identity.onnx"); }

TEST(OnnxSessions, OpensAModelUnderANonAsciiPath) {
  QTemporaryDir root;
  const QString folder = QDir(root.path()).filePath(QStringLiteral("Modèle é"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString model = QDir(folder).filePath(QStringLiteral("identité.onnx"));
  ASSERT_TRUE(QFile::copy(identityModel(), model));
  // Starts as true, so the check below also proves that the call writes the flag.
  bool accelerated = true;
  Ort::Session session = onnx::createSessionWithGpuFlag(model, &accelerated);
  EXPECT_FALSE(accelerated);
  EXPECT_EQ(session.GetInputCount(), 1u);
  EXPECT_NE(onnx::api(), nullptr);
}

TEST(OnnxSessions, AMissingOrDamagedModelThrowsTheRuntimesMessage) {
  EXPECT_THROW(onnx::createSession(QStringLiteral("/nonexistent.onnx")), Ort::Exception);
  QTemporaryDir root;
  const QString broken = QDir(root.path()).filePath(QStringLiteral("broken.onnx"));
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a model at all");
  file.close();
  // A try block instead of EXPECT_THROW, because the message is examined too: it has to name the
  // file.
  try {
    onnx::createSession(broken);
    FAIL() << "a damaged model opened";
  } catch (const Ort::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("broken.onnx"), std::string::npos) << e.what();
  }
}

// Each thread writes only its own pointer, and both are read after the joins, so the test itself
// adds no data race.
TEST(OnnxSessions, ThreadsShareTheOneEnvironment) {
  Ort::Env* first = nullptr;
  Ort::Env* second = nullptr;
  std::thread a([&] { first = onnx::env(); onnx::createSession(identityModel()); });
  std::thread b([&] { second = onnx::env(); onnx::createSession(identityModel()); });
  a.join();
  b.join();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(onnx::env(), first);
}

const OrtApi* noTable(uint32_t) noexcept { return nullptr; }
const char* oldVersion() noexcept { return "1.20.0"; }
// The table is static because the caller keeps using the pointer after this function has returned.
const OrtApiBase* oldRuntime() {
  static const OrtApiBase base{&noTable, &oldVersion};
  return &base;
}

TEST(OnnxSessions, ARuntimeWithoutApi30FailsEveryCallInsteadOfCrashing) {
  onnx::setApiBaseForTesting(&oldRuntime);
  // Each call needs its own try block, since a throw ends it. ADD_FAILURE does not leave the test,
  // so the loop finishes and the real runtime is put back below even when a call fails to throw.
  for (int call = 0; call < 3; ++call) {
    try {
      if (call == 0) onnx::api();
      if (call == 1) onnx::env();
      if (call == 2) onnx::createSession(identityModel());
      ADD_FAILURE() << "call " << call << " did not throw";
    } catch (const Ort::Exception& e) {
      EXPECT_STREQ(e.what(), "ONNX Runtime is too old; API 30 needed");
    }
  }
  // The replaced base is process wide and would fail later tests. The session opened afterwards
  // shows that the earlier failures are not remembered.
  onnx::setApiBaseForTesting(nullptr);
  EXPECT_NO_THROW(onnx::createSession(identityModel()));
}

}  // namespace
}  // namespace kd
