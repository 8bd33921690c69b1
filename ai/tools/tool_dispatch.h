#pragma once

// The one entry through which an AI client calls a tool by name: it checks the name against the
// catalogue, refuses when no project is open, and routes read tools to their functions, edit tools
// through the edit dispatch and host tools to the main window's callback.

#include <QJsonObject>
#include <QString>
#include <functional>

#include "ai/tools/tool_context.h"

namespace kd::ai {

using ToolContextProvider = std::function<ToolContext()>;

// Runs the tool with a context from the provider and, when it carries a follow-up, runs that with a
// fresh context; the follow-up's result replaces the first one whole.
ToolResult runToolWithFollowUp(const QString& name, const QJsonObject& arguments,
                               const ToolContextProvider& contextProvider);
// The first step of a tool, without its follow-up.
ToolResult runTool(const QString& name, const QJsonObject& arguments, const ToolContext& context);

// The edit tools of the three edit lists (32 names).
bool isEditTool(const QString& name);
bool isEditToolGroup1(const QString& name);
bool isEditToolGroup2(const QString& name);
bool isHostTool(const QString& name);
// The slow tools the chat agent runs on the thread pool.
bool runsInBackground(const QString& name);
// Tools that change the project or write files: the edit tools, import_file, save_project and
// export_video. The connection asks the user first for these when "ai/askFirst" is on.
bool needsApproval(const QString& name);

// The refusal of every change while the user edits inside a compound clip.
QString compoundRefusal();

// The edit tools' dispatch. Until their engines are routed here every edit tool answers that it cannot
// be done right now, and changes nothing.
ToolResult runEditTool(const QString& name, const QJsonObject& arguments, const ToolContext& context);

}  // namespace kd::ai
