#pragma once

// Hands the inspector's section, colour button and menu question down to the editors' pages
// (ui/editors/editor_parts.h). Idempotent; GUI thread.

namespace kd {

void installInspectorEditorParts();

}  // namespace kd
