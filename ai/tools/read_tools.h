#pragma once

// The read tools: they describe the project, its library and the built-in catalogues from the
// context's snapshot, change nothing and answer compact JSON for the model (English, untranslated).

#include <QJsonObject>

#include "ai/tools/tool_context.h"

namespace kd {
struct Clip;
struct Project;
struct Sequence;
struct Track;
}  // namespace kd

namespace kd::ai {

ToolResult getProject(const ToolContext& context);
ToolResult listClips(const ToolContext& context, const QJsonObject& arguments);
// One clip of the list_clips answer.
QJsonObject clipListEntry(const Project& project, const Sequence& sequence, const Track& track,
                          const Clip& clip);
ToolResult listMedia(const ToolContext& context);
ToolResult getClip(const QJsonObject& arguments, const ToolContext& context);

ToolResult listEffects(const QJsonObject& arguments);
ToolResult listTransitions();
ToolResult listSounds(const QJsonObject& arguments);
ToolResult listExportTargets();
ToolResult listStickers(const QJsonObject& arguments);

}  // namespace kd::ai
