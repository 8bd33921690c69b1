#pragma once

// One AI tool step in plain words, as the chat panel shows it: while the tool runs, in its row once
// it finished, and on the card that asks before a change. A step about one moment of the timeline
// carries that moment, so the row can move the playhead there.
//
// Pure functions; any thread.

#include <QJsonObject>
#include <QString>

#include "ai/tools/tool_result.h"

namespace kd::ai {

struct StepSummary {
  QString text;
  double seconds = -1;  // the moment the step concerns; -1 for none
  bool warning = false;  // the tool failed
};

// The sentence for a call of tool with arguments and (once it ran) its answer; an empty answer
// while it runs. A failed answer gives "Not done: ..." with no moment.
StepSummary stepSummary(const QString& tool, const QJsonObject& arguments, const ToolResult& answer);

// m:ss.s, rounded to tenths first; negative and non-finite values count as 0. No hours.
QString formatStepTime(double seconds);

// The key's value as a number: 0 when missing, not a number, or not finite.
double jsonNumber(const QJsonObject& object, const char* key);

}  // namespace kd::ai
