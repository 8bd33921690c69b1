#pragma once

// The callables through which the editor runs a plugin's code: the apply callable of a plugin effect,
// the render callable of a plugin transition and the pose callable of a plugin letter animation. Each
// copies what it needs of the plugin's record, clamps what it hands over and what it gets back, and
// falls back (image unchanged, crossfade, letter at rest) when the plugin function reports failure.
// The first failure of each effect and transition in a run is logged once.
//
// Thread: made on the GUI thread while plugins load; called from any render thread, several at once,
// without a lock (only the failure flag is shared, changed by an atomic exchange).

#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

#include "model/ops/transition_kinds.h"
#include "plugins/kadrelino_plugin.h"
#include "render/effect_catalogue.h"
#include "render/titles/letter_poses.h"

namespace kd {

struct EffectValues;
struct EffectContext;
struct Transition;

struct PluginEffectAdapter {
  KadrelinoPluginEffect record{};
  QStringList keys;  // parameter keys in the plugin's order
  std::shared_ptr<std::atomic<bool>> failureLogged = std::make_shared<std::atomic<bool>>(false);
  QString displayName;  // "<effect name> (<plugin name>)"

  void operator()(QImage& image, const EffectValues& values, const EffectContext& context) const;
};

struct PluginTransitionAdapter {
  KadrelinoPluginTransition record{};
  std::vector<PluginParamInfo> params;
  std::shared_ptr<std::atomic<bool>> failureLogged = std::make_shared<std::atomic<bool>>(false);
  QString displayName;

  QImage operator()(const QImage& from, const QImage& to, const Transition& placed, double progress) const;
};

struct PluginPoseAdapter {
  KadrelinoPluginPoseFunction pose = nullptr;

  LetterPose operator()(int index, int count, double progress, double time) const;
};

// The catalogue definition of one plugin effect ("plugin.<plugin id>.<effect id>").
EffectDefinition pluginEffectDefinition(const QString& pluginId, const QString& pluginName,
                                        const KadrelinoPluginEffect& record);
// The transition catalogue's record of one plugin transition.
PluginTransitionKind pluginTransitionKind(const QString& pluginId, const KadrelinoPluginTransition& record);
// The plugin's parameters as the editor keeps them.
std::vector<PluginParamInfo> pluginParams(const KadrelinoPluginParam* params, int count);

// The pose a plugin function wrote, every value clamped (stretch 1, split 0).
LetterPose clampedPluginPose(const KadrelinoPluginLetterPose& pose);
// The transition's direction value rounded and clamped to 0..3; 0 when missing or not finite.
int pluginTransitionDirection(const Transition& placed);

}  // namespace kd
