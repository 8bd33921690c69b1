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
#include "update/installed_update.h"
#include "update/update_flow.h"
#include "update/update_source.h"
#include "update/whats_new.h"

namespace kd {
namespace {

using update::InstallKind;
using update::Version;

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
    if (c.appImage)
      qputenv("APPIMAGE", c.appImage);
    else
      qunsetenv("APPIMAGE");
    EXPECT_EQ(update::detectInstallKind(root + QStringLiteral("/bin")), c.kind) << c.name;
  }
  qunsetenv("APPIMAGE");
}

TEST(UpdateFlow, ChecksWithoutNetworkAndTellsTheUserWhenAsked) {
  QWidget window;
  UpdateFlow flow(&window, update::defaultSource(), InstallKind::UnpackedFolder);
  int automatic = 0;
  int asked = 0;
  QObject::connect(&flow, &UpdateFlow::checkStarted, [&](bool byUser) { ++(byUser ? asked : automatic); });
  flow.checkNow();
  EXPECT_EQ(automatic, 1);
  EXPECT_EQ(window.findChild<QMessageBox*>(QStringLiteral("updateUnavailable")), nullptr);

  flow.checkOnRequest();
  EXPECT_EQ(asked, 1);
  QPointer<QMessageBox> box = window.findChild<QMessageBox*>(QStringLiteral("updateUnavailable"));
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->informativeText().contains(QLatin1String(kVersion)));
  // While the dialog is open neither kind of check starts another.
  flow.checkNow();
  flow.checkOnRequest();
  EXPECT_EQ(flow.checksStarted(), 2);
}

TEST(WhatsNew, ShownOncePerNewerVersion) {
  QSettings().clear();
  QWidget parent;
  EXPECT_TRUE(showWhatsNewOnce(&parent, {0, 1, 0}, QString(), {}));
  EXPECT_EQ(QSettings().value(QStringLiteral("update/lastVersion")).toString(), QStringLiteral("0.1.0"));
  EXPECT_EQ(parent.findChild<QMessageBox*>(QStringLiteral("whatsNew")), nullptr);
  EXPECT_FALSE(showWhatsNewOnce(&parent, {0, 1, 0}, QStringLiteral("notes"), {}));
  EXPECT_FALSE(showWhatsNewOnce(&parent, {0, 0, 9}, QStringLiteral("notes"), {}));
  EXPECT_EQ(QSettings().value(QStringLiteral("update/lastVersion")).toString(), QStringLiteral("0.1.0"));

  EXPECT_TRUE(showWhatsNewOnce(&parent, {0, 2, 0}, QStringLiteral("Faster export."), {}));
  QMessageBox* box = parent.findChild<QMessageBox*>(QStringLiteral("whatsNew"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("What's new in Kadrelino 0.2.0"));
  QSettings().clear();
}

TEST(InstalledUpdate, FinishedOnceAndOnlyInsideTheDataFolder) {
  QSettings().clear();
  QWidget window;
  update::Source source = update::defaultSource();
  UpdateFlow flow(&window, source, InstallKind::AppImage);
  EXPECT_FALSE(finishInstalledUpdate(flow));

  const QString staging = updateStagingFolder();
  touch(staging + QStringLiteral("/files/kadrelino"));
  QSettings().setValue(QStringLiteral("update/installedVersion"), QStringLiteral("0.2.0"));
  EXPECT_TRUE(finishInstalledUpdate(flow));
  EXPECT_FALSE(QFileInfo::exists(staging));
  EXPECT_FALSE(QSettings().contains(QStringLiteral("update/installedVersion")));
  EXPECT_FALSE(finishInstalledUpdate(flow));

  // A staging "folder" that is a link elsewhere is not followed.
  const QString outside = QDir(test::scratchDir()).filePath(QStringLiteral("outside"));
  touch(outside + QStringLiteral("/keep.txt"));
  ASSERT_TRUE(QFile::link(outside, staging));
  QSettings().setValue(QStringLiteral("update/installedVersion"), QStringLiteral("0.3.0"));
  EXPECT_TRUE(finishInstalledUpdate(flow));
  EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/keep.txt")));
  QFile::remove(staging);
  QSettings().clear();
}

}  // namespace
}  // namespace kd
