#include "plugins/plugin_registry.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/log.h"
#include "app/core/translation.h"

namespace kd {

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry registry;
  return registry;
}

void PluginRegistry::loadAll(const QStringList& folders, const QSet<QString>& disabledIds) {
  // The disabled ids apply to loaded plugins' information; since nothing is loaded yet, there is no id
  // to compare them with.
  Q_UNUSED(disabledIds);
  files_.clear();
  for (const QString& folderPath : folders) {
    const QDir folder(folderPath);
    if (!folder.exists()) continue;
    const QFileInfoList entries =
        folder.entryInfoList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo& entry : entries) {
      PluginFile file;
      file.path = entry.absoluteFilePath();
      // Loading a library runs its code; without the signature check nothing proves where it came from.
      file.state = tr("not loaded: plugin files cannot be verified in this version");
      Log::user(tr("Plugin %1 (%2): %3").arg(entry.completeBaseName(), file.path, file.state));
      files_.append(file);
    }
  }
  if (!files_.isEmpty())
    qInfo("plugins: %d plugin files found, none loaded until plugin signatures can be checked",
          static_cast<int>(files_.size()));
}

}  // namespace kd
