/*
 * Turns the raw record a plugin hands over into checked, version-independent copies.
 * validatePluginInfo reads the version number first, then copies the record at the size that
 * version has and checks identity, effects, transitions, letter animations and titles in that
 * order, stopping at the first problem. Effects pass through normalizePluginEffects because their
 * stride differs between versions. The copies are shallow: the pointers in them still lead into
 * the plugin's own memory, which must stay loaded while they are used.
 */
#include "plugins/plugin_interface.h"

#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <cstring>

#include "app/core/translation.h"

namespace kd {
namespace {

// Upper bounds for each list of items and for each item's parameters; they also limit how far a
// wrong count can make the loops read.
constexpr int kMaxItems = 256;
constexpr int kMaxParams = 64;

bool matches(const QRegularExpression& pattern, const QString& text) {
  return pattern.match(text).hasMatch();
}

// An item id matches the pattern and does not repeat within its list; it then joins the list's ids.
bool freshItemId(const QString& id, QSet<QString>& seen) {
  if (!matches(pluginItemIdPattern(), id) || seen.contains(id)) return false;
  seen.insert(id);
  return true;
}

// An empty list may have a null pointer. With limit 256, a count of 256 passes and 257 or -1 does
// not.
bool badList(int count, const void* items, int limit) {
  return count < 0 || count > limit || (count != 0 && items == nullptr);
}

// The checks shared by effect and transition parameters; `label` names the item in the messages.
QString checkParams(const KadrelinoPluginParam* params, int count, const QString& label,
                    const char* keyMessage, const char* rangeMessage) {
  // Callers have already run badList on this list, so params may be indexed up to count.
  QSet<QString> keys;
  for (int j = 0; j < count; ++j) {
    const KadrelinoPluginParam& param = params[j];
    const QString key = fromPluginText(param.key);
    if (!freshItemId(key, keys))
      return kd::tr(keyMessage).arg(label).arg(j + 1);
    // NaN and infinity are sorted out first. The negated comparisons then refuse a NaN step as
    // well: min 0, max 10, default 10, step 0.5 passes, while min 5, max 5 does not.
    const bool finite = std::isfinite(param.min) && std::isfinite(param.max) && std::isfinite(param.defaultValue);
    if (!finite || !(param.min < param.max) || !(param.min <= param.defaultValue) ||
        !(param.defaultValue <= param.max) || !(param.step > 0))
      return kd::tr(rangeMessage).arg(label, key);
  }
  return {};
}

}  // namespace

KadrelinoPluginInfo copyPluginInfo(const KadrelinoPluginInfo& info) {
  KadrelinoPluginInfo copy;
  // Zeroed first so that fields past the 64 bytes of versions 1 and 2 read as null lists and zero
  // counts.
  std::memset(&copy, 0, sizeof copy);
  std::memcpy(&copy, &info, KADRELINO_PLUGIN_INFO_V12_SIZE);
  // Only a version 3 record is as long as the struct; copying that much from an older one would
  // read past its end.
  if (copy.apiVersion == 3) std::memcpy(&copy, &info, sizeof copy);
  return copy;
}

const QRegularExpression& pluginItemIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,64}$"));
  return pattern;
}

const QRegularExpression& pluginIdPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{3,100}$"));
  return pattern;
}

QString fromPluginText(const char* text) {
  return text ? QString::fromUtf8(text) : QString();
}

QJsonObject parsePluginTitleLook(const char* text) {
  // Null, empty or malformed text gives a null document, whose object is empty, so
  // validatePluginInfo tests isEmpty() for failure.
  const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text ? text : ""));
  const QJsonObject object = document.object();
  return object.value(QStringLiteral("text")).isObject() ? object : QJsonObject();
}

std::vector<KadrelinoPluginEffect> normalizePluginEffects(const KadrelinoPluginInfo& info) {
  std::vector<KadrelinoPluginEffect> effects;
  if (info.effectCount <= 0 || info.effectCount > kMaxItems || !info.effects) return effects;
  // Version 1 records are 56 bytes apart, so the third one starts at byte 112; indexing
  // info.effects as an array would land in the wrong place.
  const size_t stride = info.apiVersion == 1 ? KADRELINO_PLUGIN_EFFECT_V1_SIZE : sizeof(KadrelinoPluginEffect);
  const auto* bytes = reinterpret_cast<const unsigned char*>(info.effects);
  effects.resize(static_cast<size_t>(info.effectCount));
  for (size_t i = 0; i < effects.size(); ++i) {
    std::memset(&effects[i], 0, sizeof(KadrelinoPluginEffect));
    std::memcpy(&effects[i], bytes + i * stride, stride);
  }
  return effects;
}

QString validatePluginInfo(const KadrelinoPluginInfo* pointer) {
  if (!pointer) return kd::tr("kadrelino_plugin_info() returned nothing.");
  // Only the leading int is read until the version is known, since the record's length depends on
  // it.
  int apiVersion = 0;
  std::memcpy(&apiVersion, pointer, sizeof apiVersion);
  if (apiVersion < 1 || apiVersion > 3)
    return kd::tr("It was built for plugin API version %1; this Kadrelino supports version %2.")
        .arg(apiVersion)
        .arg(KADRELINO_PLUGIN_API_VERSION);
  const KadrelinoPluginInfo info = copyPluginInfo(*pointer);
  if (!matches(pluginIdPattern(), fromPluginText(info.id))) return kd::tr("The plugin id is missing or invalid.");
  if (fromPluginText(info.name).isEmpty()) return kd::tr("The plugin has no name.");
  // Must come before normalizePluginEffects, which gives an empty list for a bad count and would
  // hide the error.
  if (badList(info.effectCount, info.effects, kMaxItems)) return kd::tr("The plugin's effect list is invalid.");

  QSet<QString> ids;
  const std::vector<KadrelinoPluginEffect> effects = normalizePluginEffects(info);
  for (size_t i = 0; i < effects.size(); ++i) {
    const KadrelinoPluginEffect& effect = effects[i];
    const QString id = fromPluginText(effect.id);
    if (!freshItemId(id, ids))
      return kd::tr("Effect %1 has a missing, invalid or duplicate id.").arg(static_cast<int>(i) + 1);
    if (fromPluginText(effect.name).isEmpty() || (!effect.process && !effect.processEx))
      return kd::tr("Effect %1 has no name or no processing function.").arg(id);
    if (badList(effect.paramCount, effect.params, kMaxParams))
      return kd::tr("Effect %1 has an invalid parameter list.").arg(id);
    const QString problem = checkParams(effect.params, effect.paramCount, id,
                                        "Effect %1: parameter %2 has a missing, invalid or duplicate key.",
                                        "Effect %1: parameter %2 has an invalid range or default.");
    if (!problem.isEmpty()) return problem;
  }
  // Older records end here; their version 3 fields are only zeros from the copy.
  if (info.apiVersion != 3) return {};

  if (badList(info.transitionCount, info.transitions, kMaxItems))
    return kd::tr("The plugin's transition list is invalid.");
  if (badList(info.letterAnimationCount, info.letterAnimations, kMaxItems))
    return kd::tr("The plugin's list of letter animations is invalid.");
  if (badList(info.titleCount, info.titles, kMaxItems)) return kd::tr("The plugin's title list is invalid.");

  // Ids need to be unique within one kind only: an effect and a transition may both be called
  // "glow".
  ids.clear();
  for (int i = 0; i < info.transitionCount; ++i) {
    const KadrelinoPluginTransition& transition = info.transitions[i];
    const QString id = fromPluginText(transition.id);
    if (!freshItemId(id, ids))
      return kd::tr("Transition %1 has a missing, invalid or duplicate id.").arg(i + 1);
    if (fromPluginText(transition.name).isEmpty() || !transition.process)
      return kd::tr("Transition %1 has no name or no processing function.").arg(id);
    const QString label = kd::tr("Transition %1").arg(id);
    if (badList(transition.paramCount, transition.params, kMaxParams))
      return kd::tr("%1 has an invalid parameter list.").arg(label);
    const QString problem = checkParams(transition.params, transition.paramCount, label,
                                        "%1: parameter %2 has a missing, invalid or duplicate key.",
                                        "%1: parameter %2 has an invalid range or default.");
    if (!problem.isEmpty()) return problem;
  }
  ids.clear();
  for (int i = 0; i < info.letterAnimationCount; ++i) {
    const KadrelinoPluginLetterAnimation& animation = info.letterAnimations[i];
    const QString id = fromPluginText(animation.id);
    if (!freshItemId(id, ids))
      return kd::tr("Letter animation %1 has a missing, invalid or duplicate id.").arg(i + 1);
    if (fromPluginText(animation.name).isEmpty() || !animation.pose)
      return kd::tr("Letter animation %1 has no name or no pose function.").arg(id);
  }
  ids.clear();
  for (int i = 0; i < info.titleCount; ++i) {
    const KadrelinoPluginTitle& title = info.titles[i];
    const QString id = fromPluginText(title.id);
    if (!freshItemId(id, ids))
      return kd::tr("Title %1 has a missing, invalid or duplicate id.").arg(i + 1);
    // A look that is valid JSON but has no "text" object also counts as missing.
    if (fromPluginText(title.name).isEmpty() || parsePluginTitleLook(title.look).isEmpty())
      return kd::tr("Title %1 has no name or no look.").arg(id);
  }
  return {};
}

}  // namespace kd
