#pragma once

// A project for the AI tool tests: 1920x1080 at 30/1 with "clip.mp4" (10 s, picture and sound)
// placed linked on V1 and A1, or a new empty project.

#include <QJsonObject>
#include <memory>

#include "ai/tools/tool_context.h"
#include "model/project.h"

namespace kd::test {

MediaItem interviewItem(const QString& name);
// The project with the clip placed at frame 0.
Project projectWithClip();
// A context that only reads a copy of the project (no edit callbacks, no pictures).
ai::ToolContext readContext(const Project& project);

}  // namespace kd::test
