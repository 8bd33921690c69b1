/*
 * Copies effects together with their keyframe tracks between a clip and a free-standing stack. An
 * instance and its tracks are linked by the id inside the track key, so both moves walk a keyframe
 * map by prefix. Taking keeps ids and adding draws new ones, so a stack can be added again, even
 * to the clip it came from.
 */
#include "render/effects/presets/effect_stack.h"

#include "model/clip.h"
#include "model/io/clip_parts_json.h"
#include "model/new_id.h"
#include "render/effect_catalogue.h"
#include "render/effect_values.h"

namespace kd {

// The closing dot keeps ids apart: without it the prefix for id a1 would also match the tracks of
// a10.
QString effectTrackPrefix(const QString& instanceId) {
  return QLatin1String("fx.") + instanceId + QLatin1Char('.');
}

EffectInstance newEffectInstance(const QString& effectId, const std::map<QString, double>& overrides) {
  EffectInstance instance;
  instance.id = newId();
  instance.type = effectId;
  instance.enabled = true;
  instance.params = defaultEffectValues(effectCatalogue(), effectId);
  for (const auto& [id, value] : overrides) instance.params[id] = value;
  return instance;
}

QJsonObject effectStackToJson(const EffectStack& stack) {
  QJsonObject object;
  object.insert(QStringLiteral("effects"), writeEffectJson(stack.effects, QString()));
  object.insert(QStringLiteral("keyframes"), writeKeyframesJson(stack.keyframes));
  return object;
}

EffectStack takeEffectStack(const Clip& clip, const std::function<bool(const QString& effectId)>& keep) {
  EffectStack stack;
  for (const EffectInstance& instance : clip.effects) {
    if (!keep(instance.type)) continue;
    stack.effects.push_back(instance);
    const QString prefix = effectTrackPrefix(instance.id);
    // Keys are sorted, so one instance's tracks lie in a single run: lower_bound finds its start
    // and the first key without the prefix ends it.
    for (auto it = clip.keyframes.lower_bound(prefix); it != clip.keyframes.end() && it->first.startsWith(prefix); ++it)
      stack.keyframes[it->first] = it->second;
  }
  return stack;
}

std::vector<EffectInstance> addStackTracks(Clip& clip, const EffectStack& stack) {
  std::vector<EffectInstance> added;
  added.reserve(stack.effects.size());
  for (const EffectInstance& instance : stack.effects) {
    EffectInstance copy = instance;
    copy.id = newId();
    const QString oldPrefix = effectTrackPrefix(instance.id), newPrefix = effectTrackPrefix(copy.id);
    // With old id a and new id b, fx.a.contrast is cut to contrast and written as fx.b.contrast.
    for (auto it = stack.keyframes.lower_bound(oldPrefix); it != stack.keyframes.end() && it->first.startsWith(oldPrefix);
         ++it)
      clip.keyframes[newPrefix + it->first.mid(oldPrefix.size())] = it->second;
    added.push_back(std::move(copy));
  }
  return added;
}

}  // namespace kd
