#pragma once

// What the registry records about every plugin file it handled at start: the plugin's identity texts,
// what it holds, and whether it was loaded. Kept in a small Qt Core library of its own so that the
// render library (the title catalogue) reads it while the plugin loader, above the renderer, fills it.
//
// Thread: filled on the GUI thread at start-up, before any catalogue is first used; read-only after.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace kd {

struct PluginEffectSummary {
  QString name;
  QString category;  // "Plugins" when the plugin gave none
};

// One plugin title as the title catalogue uses it.
struct PluginTitle {
  QString id;        // "plugin." + plugin id + "." + the plugin's item id
  QString name;      // the plugin's own text
  QString category;  // "Titles" when the plugin gave none
  QString description;
  QJsonObject look;  // "text" (a title style object), "positionX", "positionY", "fadeIn", "fadeOut"
};

struct PluginEntry {
  enum Status : int { Loaded = 0, Disabled = 1, Failed = 2 };

  QString filePath;  // as the loader (canonical) or the inspection was given it
  QString id;        // the plugin's id; the file's complete base name until its record was read
  QString name;
  QString version;
  QString author;
  QString description;
  QStringList effectIds;  // catalogue ids of the effects it added; only when loaded
  QList<PluginEffectSummary> effects;
  QStringList transitionNames;
  QStringList letterAnimationNames;
  QStringList titleNames;
  QList<PluginTitle> titles;  // only when loaded
  int status = Failed;
  QString statusText;  // the reason when Failed, "Disabled" when Disabled, empty when Loaded
};

// The registry's entries in registry order.
const QList<PluginEntry>& pluginEntries();
// Replaces the entries: the plugin registry while plugins load, tests before a catalogue is first used.
void setPluginEntries(const QList<PluginEntry>& entries);
// The entries' storage, which the registry appends to while plugins load.
QList<PluginEntry>& mutablePluginEntries();

}  // namespace kd
