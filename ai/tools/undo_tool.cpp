// undo_last_change: takes back the newest step, when the AI made it. The user's own steps stay unless
// the user approved this very call: an outside program must not undo the user's work, nor drop the
// user's redo with its next edit.

#include "ai/tools/edit_tools.h"
#include "ai/tools/tool_args.h"

namespace kd::ai {

bool isAiStep(const QString& stepName) { return stepName.startsWith(undoName(QString())); }

ToolResult undoLastChange(const ToolContext& context) {
  if (context.newestStep.isEmpty()) return ToolResult::error(QStringLiteral("There is nothing to undo."));
  if (!isAiStep(context.newestStep) && !context.userApproved) {
    return ToolResult::error(QStringLiteral(
        "The newest change is the user's own; Kadrelino leaves it. The user can undo it in Kadrelino."));
  }
  const QString name = context.undoLast();
  if (name.isEmpty()) return ToolResult::error(QStringLiteral("There is nothing to undo."));
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("done"), QStringLiteral("Took back: %1.").arg(name)}});
}

}  // namespace kd::ai
