/*
 * Builds the JSON schema of a tool's arguments in one pass over its rows, gathering the properties
 * and the required names side by side and joining them at the end.
 */
#include "ai/tool_schema.h"

#include <QJsonArray>

namespace kd::ai {

QJsonObject toolInputSchema(const ToolParam* rows, std::size_t count) {
  QJsonObject properties;
  QJsonArray required;
  for (std::size_t i = 0; i < count; ++i) {
    const ToolParam& row = rows[i];
    const QString type = QString::fromUtf8(row.type);
    QJsonObject property{{QStringLiteral("type"), type},
                         {QStringLiteral("description"), QString::fromUtf8(row.description)}};
    if (type == QLatin1String("array")) {
      const char* itemType = row.itemType ? row.itemType : "number";
      property.insert(QStringLiteral("items"),
                      QJsonObject{{QStringLiteral("type"), QString::fromUtf8(itemType)}});
    }
    const QString name = QString::fromUtf8(row.name);
    // The object stores a copy, so the property must be complete, items included, before this
    // insert. A repeated name would replace the earlier property.
    properties.insert(name, property);
    if (row.required) required.append(name);
  }
  QJsonObject schema{{QStringLiteral("type"), QStringLiteral("object")},
                     {QStringLiteral("properties"), properties}};
  if (!required.isEmpty()) schema.insert(QStringLiteral("required"), required);
  return schema;
}

}  // namespace kd::ai
