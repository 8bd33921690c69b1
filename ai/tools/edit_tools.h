#pragma once

// The edit tools: each changes the live project through the context's applyEdit as one undo step named
// "AI: ...", after the dispatch has refused what the AI must not change right now.

#include <QJsonObject>

#include "ai/tools/tool_context.h"

namespace kd::ai {

ToolResult undoLastChange(const ToolContext& context);
ToolResult splitClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult trimClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult moveClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult deleteClip(const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai
