#pragma once

// The catalogue of the 52 AI editing tools: the contract between Kadrelino and any AI model.
// The editor and the bridge program compile the same catalogue, so both list the same tools with
// the same texts and schemas, and the bridge can answer a tool list without the editor.

#include <QJsonObject>
#include <QString>
#include <vector>

namespace kd::ai {

// One catalogue entry. The texts are English: they are read by AI models, not by the user.
struct ToolSpec {
  QString name;             // unique, lower case with underscores
  QString description;      // what the tool is for
  QJsonObject inputSchema;  // JSON schema of the arguments (toolInputSchema)
};

// All tools in their fixed order. Built on the first call (safe when several threads call it
// first), never changed afterwards and kept until the program exits; any thread may read it.
const std::vector<ToolSpec>& toolCatalogue();

// The entry whose name equals name exactly (case-sensitive), or null. The pointer stays valid
// until the program exits.
const ToolSpec* findTool(const QString& name);

}  // namespace kd::ai
