#pragma once

// The blend-mode vocabulary of Clip::blendMode.

#include <QString>
#include <QStringList>
#include <vector>

namespace kd {

struct BlendMode {
  QString id;
  QString label;  // translated when the list was built
};

// normal, multiply, screen, overlay, darken, lighten, color_dodge, color_burn, hard_light,
// soft_light, difference, exclusion, add. Built once per process (thread-safe) on first use.
const std::vector<BlendMode>& blendModes();
// Label of the row with exactly that id; "Normal" (untranslated) for any other id.
QString blendModeLabel(const QString& id);
// The ids of blendModes(), in order.
QStringList blendModeIds();

}  // namespace kd
