// Every test executable starts here: it gives the process its own HOME, XDG and temporary folders, so
// that settings, logs and caches never touch the developer's and a check for files left in the
// temporary folder sees only its own, then runs the tests under a QApplication on the offscreen
// platform. With KD_TEST_NICE set (scripts/run_tests.sh) it first lowers its priority by that much,
// before any thread exists, so that every thread and tool it starts inherits it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "support/test_support.h"

int main(int argc, char** argv) {
  if (const int lower = qEnvironmentVariableIntValue("KD_TEST_NICE"); lower > 0) (void)::nice(lower);
  const QString root = kd::test::scratchDir();
  const char* names[][2] = {{"HOME", "home"},
                            {"XDG_CONFIG_HOME", "config"},
                            {"XDG_DATA_HOME", "data"},
                            {"XDG_CACHE_HOME", "cache"},
                            {"XDG_RUNTIME_DIR", "runtime"},
                            {"TMPDIR", "tmp"}};
  for (const auto& entry : names) {
    const QString path = root + QLatin1Char('/') + QLatin1String(entry[1]);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(entry[0], QFile::encodeName(path));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qunsetenv("KD_LANGUAGE");
  qunsetenv("KD_TEXTS_ASKED");

  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("Kadrelino"));
  QApplication::setApplicationName(QStringLiteral("Kadrelino"));
  return RUN_ALL_TESTS();
}
