#pragma once

// JSON forms of the nested parts of clips and tracks in project.json: a clip's audio settings, its
// effect instances, masks and keyframe tracks, and a track's transitions. Saved effect and grade
// presets use the effect and keyframe pair with an empty project folder, and render previews build
// content keys from these writers, so equal values always give equal JSON.
//
// The readers never fail and never report: missing or mistyped values take their defaults, numbers
// are clamped, a few unusable elements are dropped (effects without a type). Pure functions, any
// thread; only the effect reader looks at the disk (to find files of a moved project folder).

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <vector>

#include "model/clip_parts.h"
#include "model/effect_instance.h"
#include "model/keyframes.h"
#include "model/mask.h"
#include "model/transition.h"

namespace kd {

QJsonObject writeClipAudioJson(const ClipAudio& audio);
ClipAudio readClipAudioJson(const QJsonObject& object);

// projectFolder not empty: string settings holding absolute paths also get their path relative to the
// folder under "relativeStrings", so a moved project folder still finds its files (LUTs and the like).
QJsonArray writeEffectJson(const std::vector<EffectInstance>& effects, const QString& projectFolder);
std::vector<EffectInstance> readEffectJson(const QJsonArray& array, const QString& projectFolder);

QJsonArray writeMasksJson(const std::vector<Mask>& masks);
std::vector<Mask> readMasksJson(const QJsonArray& array);

QJsonArray writeTransitionsJson(const std::vector<Transition>& transitions);
std::vector<Transition> readTransitionsJson(const QJsonArray& array);

// Tracks without keys are left out; each key is [frame, value, easing id] plus the four Bezier
// handles for the "bezier" easing.
QJsonObject writeKeyframesJson(const KeyframeMap& keyframes);
KeyframeMap readKeyframesJson(const QJsonObject& object);

}  // namespace kd
