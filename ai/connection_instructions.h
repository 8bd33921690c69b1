#pragma once

// The guide text for an AI program connected to Kadrelino: how the project, tracks, clips and times
// work and how to use the tools. The bridge program sends it with its initialize answer; the chat
// assistant starts its system prompt with it.

#include <QString>

namespace kd::ai {

// The fixed English text (3175 characters, 20 lines, no line break at the end). Any thread.
QString connectionInstructions();

}  // namespace kd::ai
