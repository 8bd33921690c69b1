#include "plugins/plugin_entries.h"

namespace kd {
namespace {
std::vector<PluginEntry>& entries() {
  static std::vector<PluginEntry> list;
  return list;
}
}  // namespace

const std::vector<PluginEntry>& pluginEntries() {
  return entries();
}

void setPluginEntries(std::vector<PluginEntry> list) {
  entries() = std::move(list);
}

}  // namespace kd
