#pragma once

// The edit tools: each changes the live project through the context's applyEdit as one undo step named
// "AI: ...", after the dispatch has refused what the AI must not change right now.

#include <QJsonObject>
#include <vector>

#include "ai/tools/tool_context.h"

namespace kd {
struct Track;
}

namespace kd::ai {

ToolResult undoLastChange(const ToolContext& context);
ToolResult splitClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult trimClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult moveClip(const QJsonObject& arguments, const ToolContext& context);
ToolResult deleteClip(const QJsonObject& arguments, const ToolContext& context);

// The first edit group's tools that are carried out so far; the others answer that Kadrelino cannot.
ToolResult runEditToolGroup1(const QString& name, const QJsonObject& arguments, const ToolContext& context);
// add_transition (that name) or remove_transition (any other name).
ToolResult editTransition(const QString& name, const QJsonObject& arguments, const ToolContext& context);
// The start frames of the track's clips whose left neighbour ends exactly there, in track order.
std::vector<qint64> cutsOnTrack(const Track& track);

}  // namespace kd::ai
