/*
 * Opens plugin libraries and remembers what they said about themselves. openPlugin checks the
 * file, may settle a disabled plugin from its stored description without running it, and otherwise
 * loads the library from the checked descriptor, calls kadrelino_plugin_info, validates the
 * record, then fills the entry and stores the description under the file's digest. That stored
 * description is what lets a later run skip the load. An opened plugin stays loaded until
 * closePlugin.
 */
#include "plugins/plugin_library.h"

#include <QFileInfo>
#include <QSettings>
#include <QVariantList>
#include <QVariantMap>

#include <dlfcn.h>
#include <unistd.h>

#include <iterator>

#include "app/core/translation.h"
#include "plugins/plugin_interface.h"
#include "plugins/plugin_registry.h"
#include "plugins/plugin_signature.h"

namespace kd {
namespace {

const QString kDescribedKey = QStringLiteral("plugins/described");
// Old descriptions beyond this many are dropped, oldest digests first in key order; a dropped one
// only means that the file is opened once more to be described again.
constexpr int kMaxDescriptions = 200;

// Expects a validated record. The texts decoded here are copies, so they outlive the library.
void describe(const KadrelinoPluginInfo& info, PluginEntry& entry) {
  entry.id = fromPluginText(info.id);
  entry.name = fromPluginText(info.name);
  entry.version = fromPluginText(info.version);
  entry.author = fromPluginText(info.author);
  entry.description = fromPluginText(info.description);
  for (const KadrelinoPluginEffect& effect : normalizePluginEffects(info)) {
    QString category = fromPluginText(effect.category);
    if (category.isEmpty()) category = QStringLiteral("Plugins");
    entry.effects.append({fromPluginText(effect.name), category});
  }
  collectPluginItemNames(info, entry);
}

// The map keys written here must match those storedPluginDescription reads.
void storeDescription(const QString& digest, const PluginEntry& entry) {
  QVariantList effects;
  for (const PluginEffectSummary& effect : entry.effects)
    effects.append(QVariantMap{{QStringLiteral("name"), effect.name}, {QStringLiteral("category"), effect.category}});
  const QVariantMap description{{QStringLiteral("id"), entry.id},
                                {QStringLiteral("name"), entry.name},
                                {QStringLiteral("version"), entry.version},
                                {QStringLiteral("author"), entry.author},
                                {QStringLiteral("description"), entry.description},
                                {QStringLiteral("effects"), effects},
                                {QStringLiteral("transitions"), entry.transitionNames},
                                {QStringLiteral("letterAnimations"), entry.letterAnimationNames},
                                {QStringLiteral("titles"), entry.titleNames}};
  QSettings settings;
  QVariantMap all = settings.value(kDescribedKey).toMap();
  // Avoids rewriting the settings when the plugin's description has not changed.
  if (all.value(digest).toMap() == description) return;
  all.insert(digest, description);
  // Erases in key order and steps over the digest just stored. With 201 entries one is dropped:
  // the first, or the second when the new digest sorts first.
  for (auto it = all.begin(); all.size() > kMaxDescriptions && it != all.end();)
    it = it.key() == digest ? std::next(it) : all.erase(it);
  settings.setValue(kDescribedKey, all);
}

// The descriptors handed to dlopen; never closed (see the header).
QList<int>& keptDescriptors() {
  static QList<int> list;
  return list;
}

}  // namespace

bool storedPluginDescription(const QString& digest, PluginEntry& entry) {
  // Each missing level yields an empty map, so an unknown digest ends as an empty id, which the
  // pattern refuses before entry is touched.
  const QVariantMap description = QSettings().value(kDescribedKey).toMap().value(digest).toMap();
  const QString id = description.value(QStringLiteral("id")).toString();
  if (!pluginIdPattern().match(id).hasMatch()) return false;
  entry.id = id;
  entry.name = description.value(QStringLiteral("name")).toString();
  entry.version = description.value(QStringLiteral("version")).toString();
  entry.author = description.value(QStringLiteral("author")).toString();
  entry.description = description.value(QStringLiteral("description")).toString();
  entry.effects.clear();
  for (const QVariant& value : description.value(QStringLiteral("effects")).toList()) {
    const QVariantMap effect = value.toMap();
    entry.effects.append(
        {effect.value(QStringLiteral("name")).toString(), effect.value(QStringLiteral("category")).toString()});
  }
  entry.transitionNames = description.value(QStringLiteral("transitions")).toStringList();
  entry.letterAnimationNames = description.value(QStringLiteral("letterAnimations")).toStringList();
  entry.titleNames = description.value(QStringLiteral("titles")).toStringList();
  return true;
}

PluginOpening openPlugin(const QString& path, const QSet<QString>* disabled, PluginEntry& entry,
                         OpenedPlugin& opened) {
  // Status begins as Failed and is not changed here even on success; the caller sets the final
  // one, as inspectPluginFile does.
  entry = PluginEntry();
  entry.filePath = path;
  entry.id = QFileInfo(path).completeBaseName();
  entry.status = PluginEntry::Failed;
  opened = OpenedPlugin();

  const CheckedPluginFile file = openCheckedPluginFile(path);
  if (file.fd < 0) {
    entry.statusText = file.error;
    return PluginOpening::Failed;
  }
  if (disabled && !disabled->isEmpty()) {
    // Looked up into a copy, so a plugin that turns out not to be disabled goes on with the plain
    // entry.
    PluginEntry stored = entry;
    if (storedPluginDescription(file.digest, stored) && disabled->contains(stored.id)) {
      // Never given to dlopen, so the descriptor may go.
      ::close(file.fd);
      entry = stored;
      return PluginOpening::DisabledByDescription;
    }
  }
  // Kept open because the library's name contains this number: if it were reused for another file,
  // dlopen could take the new name for the library already loaded.
  keptDescriptors().append(file.fd);
  // Naming the descriptor rather than the path loads the very file that was checked, even if the
  // path has since been replaced.
  const QByteArray name = QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(file.fd);
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here instead of during a later call; RTLD_LOCAL keeps
  // one plugin's symbols from being used to resolve another's.
  void* handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    entry.statusText = kd::tr("Could not load the library: %1").arg(QString::fromLocal8Bit(why ? why : ""));
    return PluginOpening::Failed;
  }
  void* symbol = ::dlsym(handle, "kadrelino_plugin_info");
  if (!symbol) {
    ::dlclose(handle);
    entry.statusText = kd::tr("Not a Kadrelino plugin (no kadrelino_plugin_info function).");
    return PluginOpening::Failed;
  }
  const auto function = reinterpret_cast<KadrelinoPluginInfoFunction>(symbol);
  const KadrelinoPluginInfo* info = function();
  const QString problem = validatePluginInfo(info);
  if (!problem.isEmpty()) {
    if (info && info->id) entry.id = fromPluginText(info->id);
    ::dlclose(handle);
    entry.statusText = problem;
    return PluginOpening::Failed;
  }
  // info and the pointers inside record lead into the library, so both are valid only while the
  // handle stays open.
  opened.handle = handle;
  opened.info = info;
  opened.record = copyPluginInfo(*info);
  describe(opened.record, entry);
  storeDescription(file.digest, entry);
  return PluginOpening::Opened;
}

void closePlugin(OpenedPlugin& opened) {
  if (opened.handle) ::dlclose(opened.handle);
  // Clears the handle together with the pointers that the unloaded library no longer backs.
  opened = OpenedPlugin();
}

}  // namespace kd
