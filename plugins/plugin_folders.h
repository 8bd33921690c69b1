#pragma once

// Where plugin libraries are looked for.
//
// Thread: any (after the application object exists). No failure; the folders need not exist.

#include <QStringList>

namespace kd {

// "kadrelino-plugins" in the program's folder, then "kadrelino-plugins" in the per-user application data
// folder (QStandardPaths::AppDataLocation), in that order.
QStringList pluginFolders();

// The per-user plugin folder (the last of pluginFolders()), where installing writes.
QString userPluginFolder();

}  // namespace kd
