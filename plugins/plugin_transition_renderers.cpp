/*
 * Keeps plugin transition renderers in one shared table, which registration fills and the lookup
 * for each frame reads.
 */
#include "plugins/plugin_transition_renderers.h"

#include <utility>

namespace kd {

QHash<QString, PluginTransitionRenderer>& pluginTransitionRenderers() {
  static QHash<QString, PluginTransitionRenderer> table;
  return table;
}

void registerPluginTransitionRenderer(const QString& id, PluginTransitionRenderer renderer) {
  pluginTransitionRenderers().insert(id, std::move(renderer));
}

const PluginTransitionRenderer* findPluginTransitionRenderer(const QString& id) {
  const QHash<QString, PluginTransitionRenderer>& table = pluginTransitionRenderers();
  if (table.isEmpty()) return nullptr;
  const auto it = table.constFind(id);
  // An empty callable counts as missing, because calling one would throw std::bad_function_call.
  if (it == table.constEnd() || !*it) return nullptr;
  return &*it;
}

}  // namespace kd
