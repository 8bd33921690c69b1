#pragma once

// An effect stack: effect instances in stack order with their keyframe tracks, the body of a colour
// grade and of a saved effect preset, and the form in which effects are copied between clips. Here
// are the record, its JSON form and the two moves between a clip and a stack that grades and presets
// share: taking instances (keeping their ids) and adding them (under new ids, tracks re-keyed).
//
// Pure functions on values; they read the fixed effect catalogue and draw new ids. GUI thread in the
// program, but nothing here holds state.

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "model/effect_instance.h"
#include "model/keyframes.h"

namespace kd {

struct Clip;

struct EffectStack {
  std::vector<EffectInstance> effects;  // first applied first
  KeyframeMap keyframes;                // "fx.<instance id>.<parameter id>", as on a clip

  bool operator==(const EffectStack&) const = default;
};

// "fx.<instance id>.": the prefix of the keyframe tracks of one instance.
QString effectTrackPrefix(const QString& instanceId);

// A new enabled instance of the effect (new id, no strings, timeAtStart 0) holding the catalogue's
// defaults with the overrides written over them; just the overrides for an effect the catalogue lacks.
EffectInstance newEffectInstance(const QString& effectId, const std::map<QString, double>& overrides);

// {"effects": [...], "keyframes": {...}} as the project file writes them, with no project folder (file
// paths are written as they stand).
QJsonObject effectStackToJson(const EffectStack& stack);

// Copies of the clip's effects that pass keep, unchanged, with every track of each under its key.
EffectStack takeEffectStack(const Clip& clip, const std::function<bool(const QString& effectId)>& keep);

// Copies of the stack's instances under new ids; each gets copies of the stack's tracks of its old id
// re-keyed to the new one (replacing tracks of the same key on the clip). Returns the copies in stack
// order; the caller puts them into the clip's effect list. Frames are copied unchanged.
std::vector<EffectInstance> addStackTracks(Clip& clip, const EffectStack& stack);

}  // namespace kd
