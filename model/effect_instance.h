#pragma once

// One effect on a clip: a catalogue id with its settings. Plain value. Its keyframe tracks live in the
// clip's KeyframeMap under "fx.<id>.<param>".

#include <QString>
#include <map>

namespace kd {

struct EffectInstance {
  QString id;    // newId given when the effect is added
  QString type;  // effect catalogue id, e.g. "blur_fill" or "audio.denoise"
  bool enabled = true;
  std::map<QString, double> params;    // numeric settings by parameter id
  std::map<QString, QString> strings;  // text settings by parameter id
  // Frames added to the clip-local frame when the effect is evaluated without a repeating animation.
  qint64 timeAtStart = 0;

  // Exact: texts, doubles by ==, maps in key order.
  bool operator==(const EffectInstance&) const = default;
};

}  // namespace kd
