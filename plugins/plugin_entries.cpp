/*
 * Keeps the plugin entries in one function-local static that all three functions share, built on
 * first use.
 */
#include "plugins/plugin_entries.h"

namespace kd {

QList<PluginEntry>& mutablePluginEntries() {
  static QList<PluginEntry> list;
  return list;
}

const QList<PluginEntry>& pluginEntries() {
  return mutablePluginEntries();
}

void setPluginEntries(const QList<PluginEntry>& list) {
  mutablePluginEntries() = list;
}

}  // namespace kd
