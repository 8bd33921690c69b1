/*
 * Pins down the catalogue of tools offered to a connected AI, together with the guide text sent
 * along with it. The tests compare names, order, schemas and wording literally, so a deliberate
 * change to any of these has to be made here too. Schemas are checked in three ways: a general
 * shape for all tools, exact text for chosen ones, and the builder on hand-made rows.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "ai/connection_instructions.h"
#include "ai/tool_catalogue.h"
#include "ai/tool_schema.h"

namespace kd::ai {
namespace {

// QJsonObject keeps its keys sorted, so the text depends only on the content and can be compared
// with a literal.
QByteArray compact(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Looks a tool up for the tests. An unknown name is recorded as a failure and an empty spec is
// returned, so the caller's checks can go on without a null pointer. That spec is static because a
// reference to it leaves the function.
const ToolSpec& tool(const char* name) {
  const ToolSpec* spec = findTool(QString::fromUtf8(name));
  EXPECT_NE(spec, nullptr) << name;
  static const ToolSpec none;
  return spec ? *spec : none;
}

TEST(ToolCatalogue, HoldsTheToolsInTheirFixedOrder) {
  const QStringList expected = {
      "get_project",       "list_clips",          "list_media",          "list_effects",  "get_transcript",
      "get_frame",         "get_frames",          "look_through",        "find_in_clip",  "find_highlights",
      "list_transitions",  "list_sounds",         "list_export_targets", "export_status", "get_clip",
      "cut_out",           "split_clip",          "trim_clip",           "move_clip",     "delete_clip",
      "add_effect",        "set_effect",          "remove_effect",       "keep_only",     "add_transition",
      "remove_transition", "set_speed",           "freeze_frame",        "set_volume",    "add_media",
      "set_picture",       "animate_clip",        "add_sound",           "import_file",   "save_project",
      "export_video",      "add_title",           "list_title_styles",   "reframe",       "remove_background",
      "shorten_pauses",    "remove_filler_words", "transcribe",          "add_captions",  "list_stickers",
      "add_sticker",       "set_keyframes",       "detect_beats",        "cut_to_beats",  "pulse_on_beats",
      "fill_placeholder",  "undo_last_change"};
  QStringList names;
  for (const ToolSpec& spec : toolCatalogue()) names.append(spec.name);
  // Compares the lists entry by entry, so a moved tool fails as surely as a missing one.
  EXPECT_EQ(names, expected);
  // A set drops duplicates, so 52 here means that all the names differ: ten rows of five and a
  // last row of two.
  EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 52);
}

// Every schema is an object schema whose properties carry exactly a type and a description (and
// the element type of an array), and whose required names are among its properties.
TEST(ToolCatalogue, EverySchemaHasTheSameShape) {
  const QSet<QString> types = {"string", "number", "integer", "boolean", "array", "object"};
  for (const ToolSpec& spec : toolCatalogue()) {
    SCOPED_TRACE(spec.name.toStdString());
    EXPECT_FALSE(spec.description.isEmpty());
    const QJsonObject& schema = spec.inputSchema;
    EXPECT_EQ(schema.value("type").toString(), "object");
    ASSERT_TRUE(schema.value("properties").isObject());
    const QJsonObject properties = schema.value("properties").toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      const QJsonObject property = it.value().toObject();
      const QString type = property.value("type").toString();
      EXPECT_TRUE(types.contains(type)) << it.key().toStdString();
      EXPECT_FALSE(property.value("description").toString().isEmpty()) << it.key().toStdString();
      // keys() comes back sorted, so these lists are alphabetical. Being an exact match, the check
      // also fails on any extra key in a property.
      const QStringList expectedKeys =
          type == "array" ? QStringList{"description", "items", "type"} : QStringList{"description", "type"};
      EXPECT_EQ(property.keys(), expectedKeys) << it.key().toStdString();
    }
    // A tool without required arguments leaves the key out altogether; an empty array is not
    // accepted.
    if (schema.contains("required")) {
      const QJsonArray required = schema.value("required").toArray();
      EXPECT_FALSE(required.isEmpty());
      for (const QJsonValue& name : required) EXPECT_TRUE(properties.contains(name.toString()));
      EXPECT_EQ(schema.keys(), (QStringList{"properties", "required", "type"}));
    } else {
      EXPECT_EQ(schema.keys(), (QStringList{"properties", "type"}));
    }
  }
}

TEST(ToolCatalogue, SchemasOfChosenTools) {
  EXPECT_EQ(compact(tool("get_project").inputSchema), R"({"properties":{},"type":"object"})");
  EXPECT_EQ(compact(tool("get_frame").inputSchema),
            R"({"properties":{"seconds":{"description":"The time on the timeline.","type":"number"},)"
            R"("width":{"description":"The picture's width in pixels, 160 to 1280. Without it: 640.",)"
            R"("type":"integer"}},"required":["seconds"],"type":"object"})");

  struct ArrayCase {
    const char* tool;
    const char* argument;
    const char* itemType;
  };
  // These cover both element types in use here: plain numbers, and objects for the parts of
  // keep_only.
  for (const ArrayCase& c :
       {ArrayCase{"get_frames", "seconds", "number"}, ArrayCase{"keep_only", "parts", "object"},
        ArrayCase{"set_keyframes", "at_seconds", "number"}, ArrayCase{"set_keyframes", "values", "number"}}) {
    const QJsonObject property =
        tool(c.tool).inputSchema.value("properties").toObject().value(c.argument).toObject();
    EXPECT_EQ(property.value("type").toString(), "array") << c.tool << " " << c.argument;
    EXPECT_EQ(property.value("items").toObject(), QJsonObject({{"type", c.itemType}}))
        << c.tool << " " << c.argument;
  }

  // The required names keep the order of the argument rows, not the key order.
  EXPECT_EQ(tool("add_title").inputSchema.value("required").toArray(),
            QJsonArray({"text", "from_seconds", "to_seconds"}));
  // Sorted by name, from_seconds would come before sticker.
  EXPECT_EQ(tool("add_sticker").inputSchema.value("required").toArray(),
            QJsonArray({"sticker", "from_seconds"}));
  EXPECT_FALSE(tool("list_clips").inputSchema.contains("required"));
  EXPECT_EQ(tool("set_picture").inputSchema.value("properties").toObject().keys(),
            (QStringList{"clip", "flip", "opacity_percent", "rotation", "scale_percent", "x", "y"}));
  EXPECT_TRUE(tool("remove_filler_words").description.contains(QString::fromUtf8("äh, ähm")));
  EXPECT_EQ(tool("import_file")
                .inputSchema.value("properties")
                .toObject()
                .value("path")
                .toObject()
                .value("description"),
            "The file's full path, for example C:\\Videos\\clip.mp4.");
}

TEST(ToolCatalogue, SchemaFromRows) {
  // Each row gives name, type, description, whether it is required and, for arrays, the element
  // type. The first row leaves the element type out and must come out as number, while the second
  // names object.
  const ToolParam rows[] = {
      {"list", "array", "Numbers.", false},
      {"things", "array", "Objects.", true, "object"},
      {"flag", "boolean", "A flag.", false},
  };
  // The properties come out sorted although the rows are not, and only things, the one row marked
  // true, is listed as required.
  EXPECT_EQ(compact(toolInputSchema(rows, 3)),
            R"({"properties":{"flag":{"description":"A flag.","type":"boolean"},)"
            R"("list":{"description":"Numbers.","items":{"type":"number"},"type":"array"},)"
            R"("things":{"description":"Objects.","items":{"type":"object"},"type":"array"}},)"
            R"("required":["things"],"type":"object"})");
  // No rows at all are valid, even with a null pointer, and give the schema of a tool without
  // arguments.
  EXPECT_EQ(compact(toolInputSchema(nullptr, 0)), R"({"properties":{},"type":"object"})");
}

TEST(ToolCatalogue, FindsOnlyExactNames) {
  const ToolSpec* trim = findTool("trim_clip");
  ASSERT_NE(trim, nullptr);
  // The position counts from 0: three rows of five come first, then cut_out at 15, split_clip at
  // 16 and trim_clip at 17. Comparing addresses shows that the lookup points into the catalogue
  // itself and that the catalogue stays in one place between calls.
  EXPECT_EQ(trim, &toolCatalogue()[17]);
  EXPECT_EQ(findTool("trim_clip"), trim);
  // Wrong case, stray spaces, a mere prefix and a name outside the catalogue all have to miss;
  // nothing is trimmed or guessed.
  for (const char* name :
       {"", "TRIM_CLIP", "Trim_clip", "trim_clip ", " trim_clip", "trim", "follow_format"}) {
    EXPECT_EQ(findTool(QString::fromUtf8(name)), nullptr) << '"' << name << '"';
  }
}

TEST(ConnectionInstructions, IsTheFixedGuideText) {
  const QString text = connectionInstructions();
  // Counts QString's UTF-16 units, not bytes, so any edit that changes the length of the text
  // shows up here first.
  EXPECT_EQ(text.size(), 3175);
  const QStringList lines = text.split('\n');
  // The lines below are picked by index, up to 14, so a text with a different number of lines ends
  // the test here.
  ASSERT_EQ(lines.size(), 20);
  EXPECT_TRUE(lines.first().startsWith(
      "You are connected to Kadrelino, a video editor running on the user's computer"));
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_EQ(lines[2], "How Kadrelino thinks:");
  EXPECT_TRUE(lines[8].isEmpty());
  EXPECT_EQ(lines[9], "How to work:");
  EXPECT_TRUE(lines[14].contains(R"(("just before the car drifts round the corner"))"));
  EXPECT_EQ(lines.last(),
            "- If a tool says something cannot be done, tell the user what it said; do not try to get "
            "around it.");
}

}  // namespace
}  // namespace kd::ai
