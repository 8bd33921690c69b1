// list_export_targets: what a video can be exported for.

#include "ai/tools/read_tools.h"

namespace kd::ai {

// The export targets table is not part of the program yet.
ToolResult listExportTargets() { return ToolResult::error(QStringLiteral("Kadrelino cannot do that right now.")); }

}  // namespace kd::ai
