#pragma once

// The process-wide registry of plugin files: one entry per file handled at start, loaded or not, and
// the libraries of the loaded plugins, which stay loaded until the process ends.
//
// At start, loadAll scans the program's and the user's plugin folders ("kadrelino-plugins"): it
// deletes ".replaced" leftovers and retired plugins, checks every "*.so" (a trusted digest or the
// maker's Ed25519 signature in "<file>.sig"), opens it from the checked descriptor, validates its
// description and adds its effects, transitions, letter animations and titles to their catalogues.
// A refused file is never opened; a switched-off one is never opened once it was described.
//
// Thread: GUI thread at start-up, before the effect catalogue is used and before any frame is
// rendered; read-only afterwards.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

#include "plugins/kadrelino_plugin.h"
#include "plugins/plugin_entries.h"

namespace kd {

class PluginRegistry {
 public:
  // The one registry, created on first call.
  static PluginRegistry& instance();

  // One entry per file handled, in the order tried (the same list pluginEntries() gives).
  QList<PluginEntry>& entries() { return mutablePluginEntries(); }
  const QList<PluginEntry>& entries() const { return pluginEntries(); }
  // Canonical paths already handled in this run.
  QSet<QString> handledFiles;
  // dlopen handles of the loaded plugins; never closed.
  std::vector<void*> libraries;

  // Scans the folders in order and loads every plugin file not switched off, logging one line per
  // file tried. `programFolder` (default: the first of pluginFolders()) is where retired plugins are
  // deleted.
  void loadAll(const QStringList& folders, const QSet<QString>& disabled, const QString& programFolder = QString());
  // Tries one file (a canonical path) and returns its entry, which the caller appends. Only a plugin
  // that ends loaded changes anything else: its library is kept and its items registered.
  PluginEntry loadPlugin(const QString& path, const QSet<QString>* disabled, const QSet<QString>& loadedIds);

  // The first entry with exactly this id, or null; not to be kept across a change of entries().
  PluginEntry* findById(const QString& id);
  const PluginEntry* findById(const QString& id) const;

  // Registers a validated version-3 record's transitions, letter animations and titles.
  static void registerItems(const KadrelinoPluginInfo& info, PluginEntry& entry);

 private:
  PluginRegistry() = default;
};

// Appends the names of the record's transitions, letter animations and titles (none before version 3).
void collectPluginItemNames(const KadrelinoPluginInfo& info, PluginEntry& entry);

// Deletes the regular files of the folder whose names end in ".replaced"; failures are ignored.
void purgeReplacedPluginFiles(const QString& folder);

// Base names of plugins that are never loaded from the program's folder and are deleted from it.
const QStringList& retiredPlugins();

}  // namespace kd
