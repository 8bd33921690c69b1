/*
 * Turns the plugin files in a list of folders into entries and catalogue registrations. loadAll
 * cleans each folder, then sends its library files one by one through loadPlugin, which opens the
 * file, sorts out switched-off and duplicate ids, and registers effects directly and the rest
 * through registerItems. Two sets steer the scan: handledFiles stops one file from being tried
 * twice, and loadedIds stops a second plugin from taking an id in use. Folder order therefore
 * decides which of two plugins with the same id wins.
 */
#include "plugins/plugin_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include "app/core/log.h"
#include "app/core/translation.h"
#include "model/ops/transition_kinds.h"
#include "plugins/plugin_adapters.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_interface.h"
#include "plugins/plugin_library.h"
#include "plugins/plugin_transition_renderers.h"
#include "render/effect_catalogue.h"
#include "render/titles/letter_animations.h"

namespace kd {
namespace {

const char* statusWord(int status) {
  switch (status) {
    case PluginEntry::Loaded: return "loaded";
    case PluginEntry::Disabled: return "disabled";
    default: return "failed";
  }
}

void logEntry(const PluginEntry& entry) {
  const QString name = entry.name.isEmpty() ? QFileInfo(entry.filePath).fileName() : entry.name;
  const qsizetype effects = entry.effectIds.size();
  const QString detail = !entry.statusText.isEmpty()
                             ? entry.statusText
                             : kd::trN("%1 effect", "%1 effects", effects).arg(effects);
  Log::user(kd::tr("Plugin %1 (%2): %3").arg(name, QString::fromLatin1(statusWord(entry.status)), detail));
}

void markDisabled(PluginEntry& entry) {
  entry.status = PluginEntry::Disabled;
  entry.statusText = QStringLiteral("Disabled");
}

}  // namespace

PluginRegistry& PluginRegistry::instance() {
  static PluginRegistry registry;
  return registry;
}

const QStringList& retiredPlugins() {
  static const QStringList names{QStringLiteral("kadrelino_posterize")};
  return names;
}

PluginEntry* PluginRegistry::findById(const QString& id) {
  for (PluginEntry& entry : entries())
    if (entry.id == id) return &entry;
  return nullptr;
}

const PluginEntry* PluginRegistry::findById(const QString& id) const {
  for (const PluginEntry& entry : entries())
    if (entry.id == id) return &entry;
  return nullptr;
}

void collectPluginItemNames(const KadrelinoPluginInfo& info, PluginEntry& entry) {
  if (info.apiVersion != 3) return;
  for (int i = 0; i < info.transitionCount; ++i) entry.transitionNames << fromPluginText(info.transitions[i].name);
  for (int i = 0; i < info.letterAnimationCount; ++i)
    entry.letterAnimationNames << fromPluginText(info.letterAnimations[i].name);
  for (int i = 0; i < info.titleCount; ++i) entry.titleNames << fromPluginText(info.titles[i].name);
}

void purgeReplacedPluginFiles(const QString& folder) {
  const QDir dir(folder);
  // An empty path would make QDir stand for the working directory, which exists, so it is ruled
  // out separately.
  if (folder.isEmpty() || !dir.exists()) return;
  // Name filters ignore case by default, so a file ending in ".REPLACED" is listed too; the exact
  // suffix test in the loop leaves it alone.
  for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.replaced")}, QDir::Files | QDir::Hidden | QDir::System,
                                                 QDir::Unsorted)) {
    // A link is removed itself, never its target.
    if (file.fileName().endsWith(QStringLiteral(".replaced"))) QFile::remove(file.absoluteFilePath());
  }
}

void PluginRegistry::registerItems(const KadrelinoPluginInfo& info, PluginEntry& entry) {
  if (info.apiVersion != 3) return;
  // Item ids are kept apart between plugins by the plugin id: item "bounce" of plugin "sample"
  // becomes "plugin.sample.bounce".
  const QString prefix = QStringLiteral("plugin.%1.").arg(entry.id);
  for (int i = 0; i < info.transitionCount; ++i) {
    const KadrelinoPluginTransition& record = info.transitions[i];
    const PluginTransitionKind kind = pluginTransitionKind(entry.id, record);
    PluginTransitionAdapter adapter;
    adapter.record = record;
    adapter.params = kind.params;
    adapter.displayName = QStringLiteral("%1 (%2)").arg(kind.name, entry.name);
    // The renderer is stored under the id the kind carries; the lookup for each frame finds it
    // only if the two match.
    registerPluginTransitionRenderer(kind.id, adapter);
    registerPluginTransitionKind(kind);
  }
  // Maps each letter animation's own id to its full id. It must be filled before the titles are
  // read, because their looks may refer to these animations by the short id.
  QHash<QString, QString> letterIds;
  for (int i = 0; i < info.letterAnimationCount; ++i) {
    const KadrelinoPluginLetterAnimation& record = info.letterAnimations[i];
    const QString ownId = fromPluginText(record.id);
    const QString fullId = prefix + ownId;
    letterIds.insert(ownId, fullId);
    LetterAnimation animation;
    animation.id = fullId;
    animation.name = kd::translate(fromPluginText(record.name));
    animation.description = kd::translate(fromPluginText(record.description));
    animation.keepsMoving = (record.flags & KADRELINO_LETTER_CONTINUOUS) != 0;
    registerLetterAnimation(animation, PluginPoseAdapter{record.pose});
  }
  for (int i = 0; i < info.titleCount; ++i) {
    const KadrelinoPluginTitle& record = info.titles[i];
    QJsonObject look = parsePluginTitleLook(record.look);
    if (!letterIds.isEmpty()) {
      // toObject gives a copy, so the changed text object has to be put back into the look. A name
      // that is not one of this plugin's own animations stays as written.
      QJsonObject text = look.value(QStringLiteral("text")).toObject();
      const QString named = text.value(QStringLiteral("letterAnim")).toString();
      if (letterIds.contains(named)) {
        text.insert(QStringLiteral("letterAnim"), letterIds.value(named));
        look.insert(QStringLiteral("text"), text);
      }
    }
    PluginTitle title;
    title.id = prefix + fromPluginText(record.id);
    title.name = fromPluginText(record.name);
    title.category = fromPluginText(record.category);
    if (title.category.isEmpty()) title.category = QStringLiteral("Titles");
    title.description = fromPluginText(record.description);
    title.look = look;
    entry.titles.append(title);
  }
}

PluginEntry PluginRegistry::loadPlugin(const QString& path, const QSet<QString>* disabled,
                                       const QSet<QString>& loadedIds) {
  PluginEntry entry;
  OpenedPlugin opened;
  const PluginOpening opening = openPlugin(path, disabled, entry, opened);
  if (opening == PluginOpening::DisabledByDescription) {
    markDisabled(entry);
    return entry;
  }
  if (opening == PluginOpening::Failed) return entry;
  // A file without a stored description has to be opened before its id is known, so the
  // switched-off ids are checked again here and the library is closed.
  if (disabled && disabled->contains(entry.id)) {
    closePlugin(opened);
    markDisabled(entry);
    return entry;
  }
  if (loadedIds.contains(entry.id)) {
    closePlugin(opened);
    entry.statusText = kd::tr("Another plugin with the id %1 is already loaded.").arg(entry.id);
    return entry;
  }
  EffectCatalogue& catalogue = mutableEffectCatalogue();
  for (const KadrelinoPluginEffect& effect : normalizePluginEffects(opened.record)) {
    EffectDefinition definition = pluginEffectDefinition(entry.id, entry.name, effect);
    // Copied first, since the definition is moved from on the next line.
    const QString id = definition.id;
    registerEffect(catalogue, std::move(definition));
    entry.effectIds << id;
  }
  registerItems(opened.record, entry);
  entry.status = PluginEntry::Loaded;
  entry.statusText.clear();
  // From here on the library must stay open: the registered adapters were built from its record.
  libraries.push_back(opened.handle);
  return entry;
}

void PluginRegistry::loadAll(const QStringList& folders, const QSet<QString>& disabled, const QString& programFolder) {
  QSet<QString> loadedIds;
  for (const PluginEntry& entry : entries())
    if (entry.status == PluginEntry::Loaded) loadedIds.insert(entry.id);
  const QString program = programFolder.isEmpty() ? pluginFolders().value(0) : programFolder;

  for (const QString& folderPath : folders) {
    purgeReplacedPluginFiles(folderPath);
    const QDir folder(folderPath);
    if (folderPath.isEmpty() || !folder.exists()) continue;
    if (QFileInfo(folderPath) == QFileInfo(program)) {
      for (const QString& retired : retiredPlugins()) {
        for (const QFileInfo& file :
             folder.entryInfoList({retired + QStringLiteral(".so")}, QDir::Files | QDir::CaseSensitive)) {
          if (file.fileName() != retired + QStringLiteral(".so")) continue;
          // The canonical path is empty once the file is gone, so it is taken before the removal.
          // Recording it also keeps the file from being loaded below if the removal fails.
          const QString canonical = file.canonicalFilePath();
          if (!canonical.isEmpty()) handledFiles.insert(canonical);
          QFile::remove(file.absoluteFilePath());
        }
      }
    }
    // Unsorted, because the order is set below: "B.so" comes before "a.so", as B is 66 and a is
    // 97, whatever the locale.
    QFileInfoList files = folder.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Unsorted);
    // Character by character with case, no locale collation.
    std::sort(files.begin(), files.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    for (const QFileInfo& file : files) {
      const QString canonical = file.canonicalFilePath();
      // A link with no target has an empty canonical path. Two links to one file share a path, so
      // the second is skipped.
      if (canonical.isEmpty() || handledFiles.contains(canonical)) continue;
      handledFiles.insert(canonical);
      const PluginEntry entry = loadPlugin(canonical, &disabled, loadedIds);
      // Failed and switched-off plugins do not claim their id, so a later file may still load with
      // it.
      if (entry.status == PluginEntry::Loaded) loadedIds.insert(entry.id);
      logEntry(entry);
      entries().append(entry);
    }
  }
}

}  // namespace kd
