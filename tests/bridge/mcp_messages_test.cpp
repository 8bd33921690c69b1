/*
 * These tests hand single messages to handleMessage and compare the bytes it returns, with no
 * process or socket involved. A recording forwarder takes the editor's place: it notes each tool
 * call and returns a prepared answer, so a test can check both what the client would read and what
 * the editor would have been asked. Expected texts are compared byte for byte in several tests,
 * which works because QJsonObject keeps its keys sorted.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "ai/connection_instructions.h"
#include "ai/tool_catalogue.h"
#include "app/core/version.h"
#include "bridge/mcp_messages.h"

namespace kd::mcp {
namespace {

// Set answer before the call and read calls after it. The default answer is a plain success.
struct RecordingForwarder {
  QJsonObject answer{{"text", "done"}, {"error", false}};
  QList<QPair<QString, QJsonObject>> calls;

  ToolForwarder forwarder() {
    // The function holds a pointer to this object, so the object must outlive every use of it and
    // must not be moved in between.
    return [this](const QString& tool, const QJsonObject& arguments) {
      calls.append({tool, arguments});
      return answer;
    };
  }
};

// Bytes that are not a JSON object give an empty object, so a broken answer shows up as missing
// values in the checks that follow.
QJsonObject parsed(const QByteArray& bytes) {
  return QJsonDocument::fromJson(bytes).object();
}

TEST(McpMessages, AnswersMalformedAndUnknownMessages) {
  struct Case {
    const char* line;
    const char* expected;  // empty: nothing is written
  };
  // The cases follow the stages of handling. Text that does not parse gives -32700, a parsed
  // message of the wrong shape -32600, an unknown method -32601 and an unknown tool -32602. The id
  // comes back as it was sent, whether text, fraction or object. A message with a method but a
  // missing or null id expects no answer, even when it names a tool. Method and tool names are
  // case-sensitive: "Ping" and "TRIM_CLIP" are unknown.
  const Case cases[] = {
      {"not json",
       R"({"error":{"code":-32700,"message":"This is not JSON: illegal value."},"id":null,"jsonrpc":"2.0"})"},
      {"42",
       R"({"error":{"code":-32700,"message":"This is not JSON: illegal value."},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":1,"method":"ping",)",
       R"({"error":{"code":-32700,"message":"This is not JSON: unterminated object."},"id":null,"jsonrpc":"2.0"})"},
      {R"({"id":1}})",
       R"({"error":{"code":-32700,"message":"This is not JSON: garbage at the end of the document."},"id":null,"jsonrpc":"2.0"})"},
      {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
       R"({"error":{"code":-32600,"message":"A message must be one JSON object."},"id":null,"jsonrpc":"2.0"})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", ""},
      {R"({"id":7})",
       R"({"error":{"code":-32600,"message":"The message names no method."},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":7,"method":12})",
       R"({"error":{"code":-32600,"message":"The message names no method."},"id":7,"jsonrpc":"2.0"})"},
      {R"({"id":"a-1","method":"ping"})", R"({"id":"a-1","jsonrpc":"2.0","result":{}})"},
      {R"({"id":2.5,"method":"ping","params":[1]})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"id":{"n":1},"method":"ping"})", R"({"id":{"n":1},"jsonrpc":"2.0","result":{}})"},
      {R"({"id":3,"method":"Ping"})",
       R"({"error":{"code":-32601,"message":"Kadrelino's connection does not know \"Ping\"."},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":3,"method":"resources/list"})",
       R"({"error":{"code":-32601,"message":"Kadrelino's connection does not know \"resources/list\"."},"id":3,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"tools/call","params":{"name":"TRIM_CLIP"}})",
       R"({"error":{"code":-32602,"message":"Kadrelino has no tool \"TRIM_CLIP\"."},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"tools/call","params":{"name":42}})",
       R"({"error":{"code":-32602,"message":"Kadrelino has no tool \"\"."},"id":4,"jsonrpc":"2.0"})"},
      {R"({"id":4,"method":"tools/call"})",
       R"({"error":{"code":-32602,"message":"Kadrelino has no tool \"\"."},"id":4,"jsonrpc":"2.0"})"},
      {R"({"method":"tools/call","params":{"name":"get_project"}})", ""},
  };
  // One recorder serves all cases, so the single check after the loop covers every one of them.
  RecordingForwarder forward;
  for (const Case& c : cases) {
    EXPECT_EQ(handleMessage(c.line, forward.forwarder()).toStdString(), c.expected) << c.line;
  }
  // Neither unknown tools nor notifications reach the editor.
  EXPECT_TRUE(forward.calls.isEmpty());
}

TEST(McpMessages, InitializeNegotiatesTheProtocolVersion) {
  struct Case {
    QJsonValue asked;
    const char* answered;
  };
  // The three listed versions are echoed; any other value here is answered with 2025-06-18. That
  // holds for a later date, for a known date with a trailing space, for the number 20250326 and
  // for null, so the match is exact and a mismatch is no error.
  const Case cases[] = {
      {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},  {"2024-11-05", "2024-11-05"},
      {"2025-11-25", "2025-06-18"}, {"2024-11-05 ", "2025-06-18"}, {20250326, "2025-06-18"},
      {QJsonValue(), "2025-06-18"},
  };
  RecordingForwarder forward;
  for (const Case& c : cases) {
    QJsonObject params;
    if (!c.asked.isUndefined()) params.insert("protocolVersion", c.asked);
    const QJsonObject request{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", params}};
    // toJson() without a format spreads the object over several lines. handleMessage accepts that,
    // because it takes one whole message and does not split at line feeds.
    const QJsonObject envelope = parsed(handleMessage(QJsonDocument(request).toJson(), forward.forwarder()));
    const QJsonObject result = envelope.value("result").toObject();
    EXPECT_EQ(result.value("protocolVersion").toString(), c.answered)
        << c.asked.toVariant().toString().toStdString();
  }

  const QJsonObject result =
      parsed(handleMessage(R"({"id":"init","method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
                           forward.forwarder()))
          .value("result")
          .toObject();
  // keys() returns the names sorted, so the list has to be written in alphabetical order. It also
  // fails when a field is added.
  EXPECT_EQ(result.keys(), (QStringList{"capabilities", "instructions", "protocolVersion", "serverInfo"}));
  EXPECT_EQ(result.value("capabilities").toObject(), QJsonObject({{"tools", QJsonObject()}}));
  EXPECT_EQ(result.value("serverInfo").toObject(),
            QJsonObject({{"name", "kadrelino"}, {"title", "Kadrelino"}, {"version", QString(kd::kVersion)}}));
  EXPECT_EQ(result.value("instructions").toString(), ai::connectionInstructions());
  // Pins the length of the instructions: a change to that text has to be matched by a change here.
  EXPECT_EQ(result.value("instructions").toString().size(), 3175);
}

TEST(McpMessages, ListsTheCatalogueWithoutTheEditor) {
  RecordingForwarder forward;
  const QByteArray bytes =
      handleMessage(R"({"id":5,"method":"tools/list","params":{"cursor":"x"}})", forward.forwarder());
  // Messages are separated by line feeds on the wire, so an answer must not contain one itself.
  EXPECT_FALSE(bytes.contains('\n'));
  const QJsonObject envelope = parsed(bytes);
  EXPECT_EQ(envelope.value("jsonrpc").toString(), "2.0");
  EXPECT_EQ(envelope.value("id").toInt(), 5);
  const QJsonArray tools = envelope.value("result").toObject().value("tools").toArray();
  // The whole catalogue comes in one answer, although the request carries a cursor. The fixed
  // count makes adding or removing a tool a deliberate change, and the assert stops the test
  // before the entries are compared one by one.
  ASSERT_EQ(tools.size(), 52);
  for (int i = 0; i < tools.size(); ++i) {
    const QJsonObject entry = tools[i].toObject();
    // Entries must keep the catalogue's order, since they are compared by position.
    const ai::ToolSpec& spec = ai::toolCatalogue()[i];
    EXPECT_EQ(entry.keys(), (QStringList{"description", "inputSchema", "name"}));
    EXPECT_EQ(entry.value("name").toString(), spec.name);
    EXPECT_EQ(entry.value("description").toString(), spec.description);
    EXPECT_EQ(entry.value("inputSchema").toObject(), spec.inputSchema);
  }
  EXPECT_TRUE(forward.calls.isEmpty());
}

TEST(McpMessages, ToolCallsTurnTheAnswerIntoContent) {
  struct Case {
    QJsonObject answer;
    const char* result;
  };
  // Text always becomes the first content item, and an image follows only when it is not empty. A
  // missing error counts as false and a missing text as empty, so even an empty answer gives a
  // well-formed result. In the first case the text is itself JSON and must stay an escaped string.
  const Case cases[] = {
      {{{"id", 1}, {"text", "{\"clips\":[]}"}, {"error", false}},
       R"({"content":[{"text":"{\"clips\":[]}","type":"text"}],"isError":false})"},
      {{{"text", "Look."}, {"error", false}, {"image", "/9j/4AAQ"}},
       R"({"content":[{"text":"Look.","type":"text"},{"data":"/9j/4AAQ","mimeType":"image/jpeg","type":"image"}],"isError":false})"},
      {{{"text", "Nothing."}, {"image", ""}},
       R"({"content":[{"text":"Nothing.","type":"text"}],"isError":false})"},
      {{{"text", "The clip no longer exists."}, {"error", true}},
       R"({"content":[{"text":"The clip no longer exists.","type":"text"}],"isError":true})"},
      {toolError("Kadrelino did not answer."),
       R"({"content":[{"text":"Kadrelino did not answer.","type":"text"}],"isError":true})"},
      {{}, R"({"content":[{"text":"","type":"text"}],"isError":false})"},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that exactly one call is expected every time.
    RecordingForwarder forward;
    forward.answer = c.answer;
    const QByteArray bytes = handleMessage(
        R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"get_clip","arguments":{"clip":"abc12345"}}})",
        forward.forwarder());
    // The client's id 9 is used for the envelope; the id 1 inside the first case's answer must not
    // show through.
    EXPECT_EQ(bytes, QByteArray(R"({"id":9,"jsonrpc":"2.0","result":)") + c.result + "}");
    ASSERT_EQ(forward.calls.size(), 1);
    EXPECT_EQ(forward.calls[0].first, "get_clip");
    EXPECT_EQ(forward.calls[0].second, QJsonObject({{"clip", "abc12345"}}));
  }

  // Arguments that are not an object reach the editor as an empty object.
  RecordingForwarder forward;
  // The call is still forwarded, not refused: the array [1,2] is replaced and the tool name is
  // kept.
  handleMessage(R"({"id":1,"method":"tools/call","params":{"name":"get_project","arguments":[1,2]}})",
                forward.forwarder());
  ASSERT_EQ(forward.calls.size(), 1);
  EXPECT_EQ(forward.calls[0].second, QJsonObject());
}

}  // namespace
}  // namespace kd::mcp
