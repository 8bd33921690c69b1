#pragma once

// What every AI tool returns: an answer for the model (compact JSON or plain English), an error flag,
// at times a picture, and for a few slow tools a second step run with a fresh view of the project.

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <functional>

namespace kd::ai {

struct ToolContext;

struct ToolResult {
  QString text;
  QImage image;  // null when the answer has no picture
  bool isError = false;
  // Run after the first answer with a fresh context; its result replaces this one. Empty for almost
  // every tool; a follow-up's own follow-up is never run.
  std::function<ToolResult(const ToolContext&)> followUp;

  // A success whose text is the object as compact JSON (keys come out sorted).
  static ToolResult fromJson(const QJsonObject& answer);
  static ToolResult error(const QString& text);
};

}  // namespace kd::ai
