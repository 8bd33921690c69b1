#pragma once

// The catalogue of transition kinds: the 70 built-in kinds in one constant table, grouped by
// category, and the kinds plugins add at start-up. A kd::Transition names its kind by id in its
// `type`; these look-ups give the kind's name, category and description for the browsers, the
// inspector, undo labels and the AI tools.
//
// Ids compare exactly (case-sensitive). The built-in table is searched before the plugin kinds, so a
// built-in id always answers with the built-in row.
//
// Threads: the built-in table is built once on first use (thread-safe static initialisation) and is
// read-only afterwards. The plugin list has no lock: it is filled only while plugins are loaded at
// start-up, before the main window exists, and only read afterwards. Pointers from
// findPluginTransitionKind stay valid until the next registration.

#include <QString>
#include <QStringList>
#include <vector>

namespace kd {

// One built-in kind. Names and descriptions are English source texts for kd::tr; categories are
// plain texts.
struct TransitionKind {
  const char* id;
  const char* name;
  const char* category;
  const char* description;
};

// One setting of a plugin transition, as the plugin declared it.
struct PluginParamInfo {
  QString key;
  QString label;  // the plugin's label, or the key when it gave none
  QString unit;   // may be empty
  double min = 0.0;
  double max = 1.0;
  double defaultValue = 0.0;
  double step = 0.01;
};

// A kind added by a plugin.
struct PluginTransitionKind {
  QString id;        // "plugin.<plugin id>.<item id>"
  QString pluginId;  // the plugin that registered it
  QString name;      // untranslated; shown through kd::translate
  QString category;  // "Basic" when the plugin gave none
  QString description;
  std::vector<PluginParamInfo> params;
  bool usesDirection = false;  // the inspector offers the direction chooser
  bool usesColor = false;      // a new transition of this kind takes `color`
  QString color;               // "#rrggbb"
};

// The 70 built-in kinds in table order (grouped by category, categories in transitionCategories'
// order).
const std::vector<TransitionKind>& transitionTable();

// Adds a plugin kind; an earlier kind with the same id is removed first, so the new one ends up last.
// Called only by the plugin registry while plugins load.
void registerPluginTransitionKind(const PluginTransitionKind& kind);
// The registered plugin kinds in registration order.
const std::vector<PluginTransitionKind>& pluginTransitionKinds();
// The registered plugin kind with the id, or null.
const PluginTransitionKind* findPluginTransitionKind(const QString& id);
// True when the id starts with "plugin." and no registered kind has it.
bool isMissingPluginTransition(const QString& id);

// Translated name of a built-in or plugin kind; "Plugin transition (plugin missing)" for an unknown
// "plugin." id; any other id as it stands.
QString transitionDisplayName(const QString& id);
// Untranslated category; "Basic" for unknown ids.
QString transitionCategory(const QString& id);
// Translated description; empty for unknown ids.
QString transitionDescription(const QString& id);
// The id is exactly "crossfade", the one kind audio tracks take.
bool isCrossfade(const QString& id);

// The nine built-in categories, then each new category of the plugin kinds, in registration order;
// untranslated.
QStringList transitionCategories();
// The 70 built-in ids in table order, then the plugin kinds' ids in registration order.
QStringList transitionKindIds();

}  // namespace kd
