/*
 * Checks how the kind of installation is told from the files around the program's folder and from
 * the APPIMAGE variable. Each case builds its own tree in the scratch directory, sets or clears
 * the variable and hands the tree's bin folder to the detection.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include "app/core/version.h"
#include "support/test_support.h"
#include "update/install_kind.h"

namespace kd {
namespace {

using update::InstallKind;

// A failed assertion here leaves only this function; the calling test goes on, marked as failed.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(InstallKind, DetectedFromTheProgramFolder) {
  struct Case {
    const char* name;
    QStringList files;  // relative to the folder above the program's folder "bin"
    const char* appImage;
    InstallKind kind;
  };
  // The mixed cases fix the precedence: a store manifest beats APPIMAGE, which beats the licence
  // file. An uninstaller counts only together with the licence.
  const Case cases[] = {
      {"nothing", {}, nullptr, InstallKind::Other},
      {"appimage", {}, "/tmp/Kadrelino.AppImage", InstallKind::AppImage},
      {"appimage-empty", {}, "", InstallKind::Other},
      {"unpacked", {QStringLiteral("bin/LICENSE.txt")}, nullptr, InstallKind::UnpackedFolder},
      {"installed",
       {QStringLiteral("bin/LICENSE.txt"), QStringLiteral("Uninstall.exe")},
       nullptr,
       InstallKind::Installed},
      {"uninstaller-only", {QStringLiteral("Uninstall.exe")}, nullptr, InstallKind::Other},
      {"store",
       {QStringLiteral("AppxManifest.xml"), QStringLiteral("bin/LICENSE.txt")},
       "/tmp/x.AppImage",
       InstallKind::StorePackage},
      {"licence-and-appimage", {QStringLiteral("bin/LICENSE.txt")}, "/tmp/x.AppImage", InstallKind::AppImage},
  };
  for (const Case& c : cases) {
    const QString root = QDir(test::scratchDir()).filePath(QStringLiteral("kind/") + QLatin1String(c.name));
    QDir().mkpath(root + QStringLiteral("/bin"));
    for (const QString& file : c.files) touch(QDir(root).filePath(file));
    // Null removes the variable, while "" sets it to an empty value; both must count as no
    // AppImage.
    if (c.appImage)
      qputenv("APPIMAGE", c.appImage);
    else
      qunsetenv("APPIMAGE");
    EXPECT_EQ(update::detectInstallKind(root + QStringLiteral("/bin")), c.kind) << c.name;
  }
  qunsetenv("APPIMAGE");
}

}  // namespace
}  // namespace kd
