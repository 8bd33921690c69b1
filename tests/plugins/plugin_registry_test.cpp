/*
 * Checks where plugins are looked for and that listing plugin files does not run their code.
 * Copies of a probe library, whose constructor creates the file named by KD_PLUGIN_PROBE, are
 * spread over two folders. After loadAll the registry's list, the probe file and the log are
 * compared with what is expected. The variable and the log have to be set up before loadAll, as
 * both take effect during the scan.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "app/core/log.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_registry.h"
#include "support/test_support.h"

namespace kd {
namespace {

// The order counts, since folders are scanned in the order of this list.
TEST(PluginFolders, BesideTheProgramThenPerUser) {
  const QStringList folders = pluginFolders();
  ASSERT_EQ(folders.size(), 2);
  EXPECT_EQ(folders[0], QCoreApplication::applicationDirPath() + QStringLiteral("/kadrelino-plugins"));
  EXPECT_EQ(folders[1], QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                            QStringLiteral("/kadrelino-plugins"));
}

// Loading a library runs its code. Until plugin files can be verified, none may be loaded: the probe
// library's constructor would leave a file behind if it were.
TEST(PluginRegistry, ListsPluginFilesAndLoadsNone) {
  const QString root = QDir(test::scratchDir()).filePath(QStringLiteral("plugins"));
  const QString first = root + QStringLiteral("/first");
  const QString second = root + QStringLiteral("/second");
  QDir().mkpath(first);
  QDir().mkpath(second);
  // Copied before alpha.so, so the sorted list expected below cannot come from the order of
  // creation.
  ASSERT_TRUE(QFile::copy(QStringLiteral(KD_PROBE_PLUGIN), first + QStringLiteral("/zeta.so")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KD_PROBE_PLUGIN), first + QStringLiteral("/alpha.so")));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KD_PROBE_PLUGIN), second + QStringLiteral("/probe.so")));
  // The same library under another ending: files are picked by name, not by content.
  ASSERT_TRUE(QFile::copy(QStringLiteral(KD_PROBE_PLUGIN), second + QStringLiteral("/notes.txt")));
  const QString probe = root + QStringLiteral("/loaded");
  qputenv("KD_PLUGIN_PROBE", QFile::encodeName(probe));
  Log::install(root + QStringLiteral("/logs"));

  PluginRegistry& registry = PluginRegistry::instance();
  EXPECT_EQ(&registry, &PluginRegistry::instance());
  // The missing folder between the two must not stop the scan, and a disabled id does not keep
  // probe.so off the list.
  registry.loadAll({first, root + QStringLiteral("/missing"), second}, {QStringLiteral("probe")});

  EXPECT_FALSE(QFile::exists(probe));
  QStringList paths;
  for (const PluginFile& file : registry.files()) {
    paths << file.path;
    EXPECT_FALSE(file.loaded);
    EXPECT_TRUE(file.id.isEmpty());
    EXPECT_FALSE(file.state.isEmpty());
  }
  EXPECT_EQ(paths, (QStringList{first + QStringLiteral("/alpha.so"), first + QStringLiteral("/zeta.so"),
                                second + QStringLiteral("/probe.so")}));

  QFile log(Log::filePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  // One message for the user per listed file, so notes.txt and the missing folder leave none.
  EXPECT_EQ(text.count(QStringLiteral("[user] [tid ")), 3);
  EXPECT_TRUE(
      text.contains(QStringLiteral("] Plugin alpha (") + first + QStringLiteral("/alpha.so): not loaded")));

  // Each call replaces the list, so no folders means no files.
  registry.loadAll({}, {});
  EXPECT_TRUE(registry.files().isEmpty());
  qunsetenv("KD_PLUGIN_PROBE");
}

}  // namespace
}  // namespace kd
