/*
 * Builds the two plain kinds of tool answer, neither with a picture or follow-up; only the error
 * kind raises the flag.
 */
#include "ai/tools/tool_result.h"

#include <QJsonDocument>

namespace kd::ai {

ToolResult ToolResult::fromJson(const QJsonObject& answer) {
  ToolResult result;
  result.text = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
  return result;
}

ToolResult ToolResult::error(const QString& text) {
  ToolResult result;
  result.text = text;
  result.isError = true;
  return result;
}

}  // namespace kd::ai
