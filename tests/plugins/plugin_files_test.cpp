// Inspecting, installing and removing plugin files, on temporary folders.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "plugin_test_support.h"
#include "plugins/plugin_files.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_signature.h"
#include "render/effect_catalogue.h"
#include "support/test_support.h"

namespace kd {
namespace {

// Deletes what an earlier run left, then makes the folder and its parents. A second call with the
// same name would wipe the first one's files, so each use needs its own name.
QString freshFolder(const QString& name) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("files/") + name);
  QDir(path).removeRecursively();
  QDir().mkpath(path);
  return path;
}

// Also makes the parent folders, which lets a test turn "fx.so" into a folder by writing
// "fx.so/inside". A failed ASSERT leaves only this helper; the calling test carries on.
void writePluginTestFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

TEST(PluginFiles, InspectingDescribesWithoutRegistering) {
  const QString downloads = freshFolder(QStringLiteral("inspect"));
  const QString plugin = test::installSignedCopy(QStringLiteral("v3"), downloads, QStringLiteral("fx.so"));
  // Both counts are taken before the inspection and compared after it, as the registry and the
  // catalogue are shared by the whole process and may hold items from elsewhere.
  const qsizetype entries = PluginRegistry::instance().entries().size();
  const size_t effects = effectCatalogue().size();
  const PluginEntry entry = inspectPluginFile(plugin);
  EXPECT_EQ(entry.status, PluginEntry::Disabled);
  EXPECT_EQ(entry.statusText, QString());
  EXPECT_EQ(entry.id, QStringLiteral("test.fx"));
  EXPECT_EQ(entry.name, QStringLiteral("Test FX"));
  EXPECT_EQ(entry.version, QStringLiteral("1.0"));
  EXPECT_EQ(entry.author, QStringLiteral("Kadrelino tests"));
  EXPECT_EQ(entry.description, QStringLiteral("Effects for tests."));
  ASSERT_EQ(entry.effects.size(), 2);
  EXPECT_EQ(entry.effects[1].name, QStringLiteral("Gain"));
  EXPECT_EQ(entry.transitionNames, QStringList{QStringLiteral("Wipe")});
  EXPECT_EQ(entry.letterAnimationNames, QStringList{QStringLiteral("Sparkle")});
  EXPECT_EQ(entry.titleNames, QStringList{QStringLiteral("Hi")});
  // Stays empty although two effects are described: catalogue ids come with registration, which
  // inspecting leaves out.
  EXPECT_TRUE(entry.effectIds.isEmpty());
  EXPECT_EQ(PluginRegistry::instance().entries().size(), entries);
  EXPECT_EQ(effectCatalogue().size(), effects);

  // The library itself is unchanged, but without its signature the entry fails. Its id is then
  // "fx", from the file name fx.so, and no longer the plugin's own "test.fx".
  QFile::remove(pluginSignaturePath(plugin));
  const PluginEntry unsignedEntry = inspectPluginFile(plugin);
  EXPECT_EQ(unsignedEntry.status, PluginEntry::Failed);
  EXPECT_EQ(unsignedEntry.id, QStringLiteral("fx"));
}

TEST(PluginFiles, InstallingChecksTheCopyAndCarriesItsSignature) {
  const QString downloads = freshFolder(QStringLiteral("downloads"));
  const QString dir = freshFolder(QStringLiteral("installed"));
  QString err;

  // The suffix alone decides here, before the content matters.
  writePluginTestFile(downloads + QStringLiteral("/fx.zip"), "PK");
  EXPECT_EQ(installPlugin(downloads + QStringLiteral("/fx.zip"), &err, dir), QString());
  EXPECT_EQ(err, QStringLiteral("fx.zip is not a plugin: plugins are .so files. A download that is a zip has to be "
                                "unpacked first."));
  writePluginTestFile(downloads + QStringLiteral("/empty.so"), QByteArray());
  // A file of zero bytes, a folder and a path that does not exist all get the same message, with
  // the full source path in it.
  for (const QString& source : QStringList{downloads + QStringLiteral("/empty.so"), downloads, downloads + QStringLiteral("/no.so")}) {
    // Emptied so that each round has to set its own message.
    err.clear();
    EXPECT_EQ(installPlugin(source, &err, dir), QString());
    EXPECT_EQ(err, QStringLiteral("%1 is not a file that can be read.").arg(source));
  }

  // Copies the library without its signature file, so the install must be refused.
  ASSERT_TRUE(QFile::copy(test::testPlugin(QStringLiteral("v3")), downloads + QStringLiteral("/u.so")));
  EXPECT_EQ(installPlugin(downloads + QStringLiteral("/u.so"), &err, dir), QString());
  EXPECT_TRUE(err.startsWith(QStringLiteral("u.so cannot be used: It is not signed by Kadrelino (u.so.sig is missing "
                                            "next to it).")))
      << err.toStdString();
  // None of the refused installs may leave anything behind, not even a copy that was made in order
  // to be checked.
  EXPECT_TRUE(QDir(dir).isEmpty());

  // Capitals in the suffix are fine; the name is kept.
  test::installSignedCopy(QStringLiteral("v3"), downloads, QStringLiteral("FX.SO"));
  PluginEntry inspected;
  // The entry handed back describes the installed copy, so its path lies in dir and not in the
  // downloads.
  EXPECT_EQ(installPlugin(downloads + QStringLiteral("/FX.SO"), &err, dir, &inspected), dir + QStringLiteral("/FX.SO"));
  EXPECT_EQ(inspected.filePath, dir + QStringLiteral("/FX.SO"));
  EXPECT_EQ(inspected.id, QStringLiteral("test.fx"));
  const QString source = test::installSignedCopy(QStringLiteral("v3"), downloads, QStringLiteral("fx.so"));
  // The error pointer may be null.
  const QString installed = installPlugin(source, nullptr, dir);
  EXPECT_EQ(installed, dir + QStringLiteral("/fx.so"));
  EXPECT_TRUE(QFile::exists(installed + QStringLiteral(".sig")));
  EXPECT_EQ(checkPluginSignature(installed), QString());
  // The file that is installed already: its own path, nothing copied.
  EXPECT_EQ(installPlugin(installed, &err, dir), installed);

  // A plugin trusted by its digest comes without a ".sig": the old one must not stay beside it.
  const QString trusted = freshFolder(QStringLiteral("trusted")) + QStringLiteral("/fx.so");
  ASSERT_TRUE(QFile::copy(test::testPlugin(QStringLiteral("v1")), trusted));
  // This replaces the signed v3 plugin of the same name. Its signature was made for other bytes
  // and would not match the new file. The id "test.v1" shows that the content really changed.
  EXPECT_EQ(installPlugin(trusted, &err, dir), installed);
  EXPECT_FALSE(QFile::exists(installed + QStringLiteral(".sig")));
  EXPECT_EQ(inspectPluginFile(installed).id, QStringLiteral("test.v1"));
}

TEST(PluginFiles, InstallingRefusesWhatCannotBeReplacedOrMade) {
  const QString downloads = freshFolder(QStringLiteral("refuse"));
  const QString source = test::installSignedCopy(QStringLiteral("v3"), downloads, QStringLiteral("fx.so"));
  const QString dir = freshFolder(QStringLiteral("blocked"));
  // Folders stand where the plugin and its replaced name would go, and they cannot be deleted.
  writePluginTestFile(dir + QStringLiteral("/fx.so/inside"), "x");
  writePluginTestFile(dir + QStringLiteral("/fx.so.replaced/inside"), "x");
  QString err;
  EXPECT_EQ(installPlugin(source, &err, dir), QString());
  EXPECT_EQ(err, QStringLiteral("The plugin that is installed already could not be replaced. Close Kadrelino and try "
                                "again."));
  // A refused replacement leaves what stood there in place.
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/fx.so/inside")));

  // A plain file stands where a parent folder would be needed, so the path below it cannot be
  // created.
  writePluginTestFile(dir + QStringLiteral("/file"), "x");
  EXPECT_EQ(installPlugin(source, &err, dir + QStringLiteral("/file/plugins")), QString());
  EXPECT_EQ(err, QStringLiteral("The plugin folder %1 could not be made.").arg(dir + QStringLiteral("/file/plugins")));
}

TEST(PluginFiles, RemovingDeletesOrSetsAside) {
  const QString dir = freshFolder(QStringLiteral("remove"));
  QString err = QStringLiteral("untouched");
  // Removing what is not there counts as done, and the error text is not touched.
  EXPECT_TRUE(removePlugin(dir + QStringLiteral("/missing.so"), &err));
  EXPECT_EQ(err, QStringLiteral("untouched"));

  const QString plugin = test::installSignedCopy(QStringLiteral("v3"), dir, QStringLiteral("fx.so"));
  // A leftover from an earlier replacement. Removing the plugin has to take it along, together
  // with the signature, so that the folder ends up empty.
  writePluginTestFile(plugin + QStringLiteral(".replaced"), "old");
  EXPECT_TRUE(removePlugin(plugin, nullptr));
  EXPECT_TRUE(QDir(dir).isEmpty()) << QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();

  // A link goes, its target stays.
  const QString target = test::installSignedCopy(QStringLiteral("v3"), freshFolder(QStringLiteral("target")),
                                                 QStringLiteral("real.so"));
  ASSERT_TRUE(QFile::link(target, dir + QStringLiteral("/link.so")));
  EXPECT_TRUE(removePlugin(dir + QStringLiteral("/link.so"), &err));
  EXPECT_TRUE(QFile::exists(target));
  // isSymLink looks at the link itself, while exists would follow it to the target.
  EXPECT_FALSE(QFileInfo(dir + QStringLiteral("/link.so")).isSymLink());

  // What cannot be deleted is set aside under its replaced name.
  writePluginTestFile(dir + QStringLiteral("/x.so/inside"), "x");
  // A folder with something in it cannot be deleted as a file, but it can be renamed as long as
  // the new name is free.
  EXPECT_TRUE(removePlugin(dir + QStringLiteral("/x.so"), &err));
  EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/x.so.replaced/inside")));
  // Neither deleted nor set aside.
  writePluginTestFile(dir + QStringLiteral("/x.so/inside"), "x");
  // The step before left a filled folder under the replaced name, so this time the rename fails as
  // well. The order of these two steps matters.
  EXPECT_FALSE(removePlugin(dir + QStringLiteral("/x.so"), &err));
  EXPECT_EQ(err, QStringLiteral("The plugin could not be removed. Close Kadrelino and delete %1.")
                     .arg(dir + QStringLiteral("/x.so")));
  EXPECT_FALSE(removePlugin(dir + QStringLiteral("/x.so"), nullptr));
}

// A plugin in use is moved aside; the next start deletes the leftover and does not load it.
TEST(PluginFiles, ASetAsideFileIsGoneAtTheNextStart) {
  const QString dir = freshFolder(QStringLiteral("next"));
  const QString plugin = test::installSignedCopy(QStringLiteral("v3"), dir, QStringLiteral("x.so"));
  // Puts the folder in the state that setting a plugin aside leaves behind.
  ASSERT_TRUE(QFile::rename(plugin, plugin + QStringLiteral(".replaced")));
  // Has to come before the run, so that a mark left by an earlier load of v3 is not taken for one
  // from this run.
  test::clearProbes();
  const test::LoadRun run = test::runLoader({dir});
  // Checked first: a loader that never ran would give an empty list too and pass the next check
  // for the wrong reason.
  ASSERT_TRUE(run.ran);
  EXPECT_TRUE(run.entries.isEmpty());
  EXPECT_FALSE(QFile::exists(plugin + QStringLiteral(".replaced")));
  EXPECT_FALSE(test::probed(QStringLiteral("v3")));
}

}  // namespace
}  // namespace kd
