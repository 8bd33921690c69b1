// list_export_targets: what a video can be exported for, by the ids export_video takes.

#include <QJsonArray>

#include "ai/tools/read_tools.h"
#include "export/export_targets.h"

namespace kd::ai {

ToolResult listExportTargets() {
  QJsonArray targets;
  for (const ExportTarget& target : exportTargets()) {
    targets.append(QJsonObject{{QStringLiteral("made_for"), target.id},
                               {QStringLiteral("name"), target.name},
                               {QStringLiteral("what_it_is"), target.description}});
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("targets"), targets}});
}

}  // namespace kd::ai
