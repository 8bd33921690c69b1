#pragma once

// Plugin files while the editor runs: inspecting a file without adding it to the running editor,
// installing one with its signature file into a plugin folder, and removing an installed one. Plugins
// load only at start, so these change files only; a loaded library that cannot be deleted is moved to
// "<file>.replaced", which the next start deletes.
//
// Deleting removes a regular file or a link itself, never a link's target and never a folder; anything
// else is moved aside instead.
//
// Thread: GUI thread (the plugins window). Inspection runs the plugin's kadrelino_plugin_info.

#include <QString>

#include "plugins/plugin_entries.h"

namespace kd {

// The file described: Failed with the reason, or Disabled (valid, not loaded in this run) with an
// empty status text. The library is opened only after the signature check, from the checked
// descriptor, and closed again; the registry and the catalogues are not touched.
PluginEntry inspectPluginFile(const QString& path);

// Installs the plugin file with its ".sig" into `folder` (empty: the user's plugin folder) and gives
// the installed path, or an empty text and the reason in *error. The checked and inspected bytes are
// those of a temporary copy, which is what gets installed; *inspected (when given) receives that
// copy's description with filePath set to the installed path.
QString installPlugin(const QString& source, QString* error, const QString& folder = QString(),
                      PluginEntry* inspected = nullptr);

// True when the plugin file is gone (deleted, moved to its ".replaced" name, or not there); its
// ".sig" goes too. False with the reason in *error otherwise.
bool removePlugin(const QString& path, QString* error);

}  // namespace kd
