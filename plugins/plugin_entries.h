#pragma once

// What the loaded plugins contribute to the catalogues, as the registry describes them: one entry per
// plugin file with its status and its title items. Kept in a small Qt Core library of its own so that
// the render library reads it while the plugin loader (above the renderer) fills it.
//
// Thread: filled on the GUI thread at start-up, before any catalogue is first used; read-only after.
// No plugin is loaded until plugins can be verified, so the list is empty today.

#include <QJsonObject>
#include <QString>

#include <vector>

namespace kd {

struct PluginTitleItem {
  QString id;        // "plugin." + plugin id + "." + the plugin's item id
  QString name;      // the plugin's own text
  QString category;  // "Titles" when the plugin gave none
  QString description;
  QJsonObject look;  // "text" (a title style object), "positionX", "positionY", "fadeIn", "fadeOut"
};

struct PluginEntry {
  enum class Status { Loaded, Disabled, Failed };
  QString id;
  Status status = Status::Failed;
  std::vector<PluginTitleItem> titles;  // in the plugin's order
};

// The registry's entries in registry order.
const std::vector<PluginEntry>& pluginEntries();
// Replaces the entries: the plugin loader at start-up, tests before a catalogue is first used.
void setPluginEntries(std::vector<PluginEntry> entries);

}  // namespace kd
