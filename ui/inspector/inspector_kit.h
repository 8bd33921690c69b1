#pragma once

// The UI kit's form pieces as the inspector pages reach them (kd::ik), with icon ids given as the
// numbers the pages use.
//
// Thread: GUI thread.

#include "ui/kit/form_rows.h"
#include "ui/kit/toggle_switch.h"
#include "ui/kit/vector_icons.h"

namespace kd::ik {

using kd::ToggleSwitch;
using kd::curveIcon;
using kd::fieldLabelWidth;
using kd::interpolationIcon;
using kd::makeFieldRow;
using kd::makeMutedLabel;
using kd::makeSegmentedControl;

inline QToolButton* makeIconButton(int iconId, const QString& text, QWidget* parent) {
  return kd::makeIconButton(static_cast<IconId>(iconId), text, parent);
}
inline QIcon icon(int id) { return kd::icon(id); }

}  // namespace kd::ik
