#pragma once

// One tool's argument table and the JSON schema made from it. The rows are constants in the
// program; the schema is what AI programs read to know which arguments a tool takes.

#include <QJsonObject>
#include <cstddef>

namespace kd::ai {

// One argument of a tool. All texts are static UTF-8 strings owned by the program.
struct ToolParam {
  const char* name;         // key in the JSON arguments object
  const char* type;         // "string", "number", "integer", "boolean", "array" or "object"
  const char* description;  // what the model reads: meaning, unit, range, default
  bool required;
  // Element type of an "array" argument; null means "number". Ignored for other types.
  const char* itemType = nullptr;
};

// The schema {"type": "object", "properties": {...}, "required": [...]} of rows[0 .. count-1].
// Each property has "type" and "description", an array also "items" with its element type;
// "required" lists the required names in row order and is left out when there are none.
// rows may be null when count is 0. Pure; any thread.
QJsonObject toolInputSchema(const ToolParam* rows, std::size_t count);

}  // namespace kd::ai
