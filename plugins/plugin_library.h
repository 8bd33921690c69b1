#pragma once

// Opening a checked plugin file as a library and reading its description: the steps loading and the
// inspection before installing share.
//
// The library is opened from the descriptor the signature check read ("/proc/self/fd/N"), never by its
// path, so the bytes checked are the bytes loaded. Every descriptor handed to dlopen stays open until
// the process exits: glibc matches loaded objects by name and keeps some libraries mapped after
// dlclose, so a reused "/proc/self/fd/N" would hand back an earlier library.
//
// The description of every file read is kept under the file's SHA-256 in the setting
// "plugins/described", so that a plugin switched off is never opened again: a plugin that crashes
// while loading would otherwise crash every start.
//
// Thread: GUI thread.

#include <QSet>
#include <QString>

#include "plugins/kadrelino_plugin.h"
#include "plugins/plugin_entries.h"

namespace kd {

struct OpenedPlugin {
  void* handle = nullptr;                    // dlopen handle while open
  const KadrelinoPluginInfo* info = nullptr;  // the plugin's record, valid while open
  KadrelinoPluginInfo record{};              // full copy (version-3 fields zero before version 3)
};

enum class PluginOpening { Failed, DisabledByDescription, Opened };

// Loading's steps up to the description: starts the entry (Failed, the file's base name as id),
// checks the file, opens it, resolves kadrelino_plugin_info, validates and describes. When `disabled`
// is given and the stored description of this file names a disabled id, the file is not opened and
// the entry is filled from that description. On failure the library is closed again and the entry's
// status text says why.
PluginOpening openPlugin(const QString& path, const QSet<QString>* disabled, PluginEntry& entry,
                         OpenedPlugin& opened);

// Closes a library opened by openPlugin (its descriptor stays open).
void closePlugin(OpenedPlugin& opened);

// The stored description under a digest, or false.
bool storedPluginDescription(const QString& digest, PluginEntry& entry);

}  // namespace kd
