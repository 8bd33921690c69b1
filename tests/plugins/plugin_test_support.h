#pragma once

// Test plugins, signing with the test key, and the next start in a child process.

#include <QString>
#include <QStringList>

namespace kd::test {

// The built test plugin of a variant: "v1", "v2", "v3", "v3_newer", "copy", "fail", "nosym", "cpp".
QString testPlugin(const QString& variant);

// Writes "<path>.sig" with the test key's signature of the file's bytes.
bool signPlugin(const QString& path);
// Copies a variant to folder/fileName (creating the folder) and signs the copy; the copy's path.
QString installSignedCopy(const QString& variant, const QString& folder, const QString& fileName);

// Flips one byte in the middle of the file.
bool flipOneByte(const QString& path);

// What the child loader printed: one line per entry ("<id>|<status>|<name>|<version>|<status text>|
// <effects>|<transitions>|<letter animations>|<titles>") and the log lines of the plugins.
struct LoadRun {
  QStringList entries;
  QStringList log;
  QStringList effectIds;  // catalogue ids starting with "plugin."
  bool ran = false;
};
// Runs loadAll in a fresh process over the folders (empty: pluginFolders()), with `programFolder`
// for the retired files (empty: the default). The child has this process's settings and HOME.
LoadRun runLoader(const QStringList& folders = {}, const QString& programFolder = {});

// The folder given to the plugins as KD_PLUGIN_PROBE; a probe file appears when a variant's library
// is opened.
QString probeFolder();
bool probed(const QString& variant);
void clearProbes();

}  // namespace kd::test
