/*
 * Holds the blend-mode table and answers label and id lookups from it. Both lookups walk
 * blendModes(), so a row added there reaches them without further changes.
 */
#include "model/blend_modes.h"

#include "app/core/translation.h"

namespace kd {

const std::vector<BlendMode>& blendModes() {
  // Labels are translated once, when the list is first asked for (after the language is loaded).
  static const std::vector<BlendMode> modes = {
      {QStringLiteral("normal"), tr("Normal")},
      {QStringLiteral("multiply"), tr("Multiply")},
      {QStringLiteral("screen"), tr("Screen")},
      {QStringLiteral("overlay"), tr("Overlay")},
      {QStringLiteral("darken"), tr("Darken")},
      {QStringLiteral("lighten"), tr("Lighten")},
      {QStringLiteral("color_dodge"), tr("Color Dodge")},
      {QStringLiteral("color_burn"), tr("Color Burn")},
      {QStringLiteral("hard_light"), tr("Hard Light")},
      {QStringLiteral("soft_light"), tr("Soft Light")},
      {QStringLiteral("difference"), tr("Difference")},
      {QStringLiteral("exclusion"), tr("Exclusion")},
      {QStringLiteral("add"), tr("Add")},
  };
  return modes;
}

// The comparison is exact and case-sensitive. An empty id, which a clip uses for normal, matches
// no row and so ends at the fallback as well.
QString blendModeLabel(const QString& id) {
  for (const BlendMode& mode : blendModes()) {
    if (mode.id == id) return mode.label;
  }
  return QStringLiteral("Normal");
}

QStringList blendModeIds() {
  QStringList ids;
  for (const BlendMode& mode : blendModes()) ids << mode.id;
  return ids;
}

}  // namespace kd
