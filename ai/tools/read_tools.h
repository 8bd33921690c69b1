#pragma once

// The read tools: they describe the project, its library and the built-in catalogues from the
// context's snapshot, change nothing and answer compact JSON for the model (English, untranslated).

#include <QJsonObject>
#include <vector>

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
ToolResult getFrame(const QJsonObject& arguments, const ToolContext& context);
ToolResult getFrames(const QJsonObject& arguments, const ToolContext& context);
ToolResult lookThrough(const QJsonObject& arguments, const ToolContext& context);
// Draws the frames' pictures into one labelled sheet (4 to a row) and fills the result with it and the
// pattern, %1 the count and %2 the labels; or with an error.
void pictureSheet(ToolResult& result, const std::vector<qint64>& frames, const ToolContext& context,
                  const QString& pattern);

ToolResult listEffects(const QJsonObject& arguments);
ToolResult listTransitions();
ToolResult listSounds(const QJsonObject& arguments);
ToolResult listExportTargets();
ToolResult listStickers(const QJsonObject& arguments);

}  // namespace kd::ai
