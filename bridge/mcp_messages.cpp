/*
 * Turns one line of JSON-RPC text into at most one line of reply. handleMessage parses and checks
 * the line, then picks a builder by method name; the builder's object is wrapped by resultMessage,
 * while protocol faults go through errorMessage. Only a tools/call leaves this code, by way of the
 * forwarder it is handed, and the answer is reshaped into MCP content. No state is kept between
 * messages, so a tools/list or tools/call is answered even if no initialize came before it.
 */
#include "bridge/mcp_messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "ai/connection_instructions.h"
#include "ai/tool_catalogue.h"
#include "app/core/version.h"

namespace kd::mcp {
namespace {

// These are the error codes defined by JSON-RPC 2.0, so clients can tell the cases apart without
// reading the text.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;

// A version found in protocolVersions() is echoed, so "2024-11-05" is answered with itself.
// Anything else, including a missing or non-string value, gets the first entry, "2025-06-18", and
// the client decides whether to go on.
QJsonObject initializeResult(const QJsonObject& params) {
  const QString asked = params.value(QStringLiteral("protocolVersion")).toString();
  const QString version = protocolVersions().contains(asked) ? asked : protocolVersions().first();
  return QJsonObject{
      {QStringLiteral("protocolVersion"), version},
      {QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("tools"), QJsonObject()}}},
      {QStringLiteral("serverInfo"),
       QJsonObject{{QStringLiteral("name"), QStringLiteral("kadrelino")},
                   {QStringLiteral("title"), QStringLiteral("Kadrelino")},
                   {QStringLiteral("version"), QString::fromUtf8(kd::kVersion)}}},
      {QStringLiteral("instructions"), ai::connectionInstructions()},
  };
}

// The whole catalogue goes out in one reply, without a cursor, so clients have no further page to
// ask for.
QJsonObject toolsListResult() {
  QJsonArray tools;
  for (const ai::ToolSpec& spec : ai::toolCatalogue()) {
    tools.append(QJsonObject{{QStringLiteral("name"), spec.name},
                             {QStringLiteral("description"), spec.description},
                             {QStringLiteral("inputSchema"), spec.inputSchema}});
  }
  return QJsonObject{{QStringLiteral("tools"), tools}};
}

// A tool that fails still yields a normal result, with isError true and the reason as text, so
// that the AI program can read it. The text item is present even when the answer has no text, and
// missing arguments are forwarded as an empty object.
QJsonObject toolsCallResult(const QString& name, const QJsonObject& params, const ToolForwarder& forward) {
  const QJsonObject answer = forward(name, params.value(QStringLiteral("arguments")).toObject());
  QJsonArray content{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("text"), answer.value(QStringLiteral("text")).toString()}}};
  // The string is passed on unconverted and labelled image/jpeg, so the answer must already hold
  // base64 JPEG data.
  const QString image = answer.value(QStringLiteral("image")).toString();
  if (!image.isEmpty()) {
    content.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                               {QStringLiteral("data"), image},
                               {QStringLiteral("mimeType"), QStringLiteral("image/jpeg")}});
  }
  return QJsonObject{{QStringLiteral("content"), content},
                     {QStringLiteral("isError"), answer.value(QStringLiteral("error")).toBool(false)}};
}

}  // namespace

const QStringList& protocolVersions() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const QStringList versions{QStringLiteral("2025-06-18"), QStringLiteral("2025-03-26"),
                                    QStringLiteral("2024-11-05")};
  return versions;
}

// The id stays a QJsonValue so that a string id returns as a string and a number as a number.
// Compact output has no line breaks, and those inside strings are escaped, so the reply fits on
// one line.
QByteArray resultMessage(const QJsonValue& id, const QJsonObject& result) {
  const QJsonObject envelope{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("result"), result}};
  return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

QByteArray errorMessage(const QJsonValue& id, int code, const QString& message) {
  const QJsonObject envelope{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                             {QStringLiteral("id"), id},
                             {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                                   {QStringLiteral("message"), message}}}};
  return QJsonDocument(envelope).toJson(QJsonDocument::Compact);
}

// Uses the keys that toolsCallResult reads, so a call that never reached the editor follows the
// same path as an editor answer.
QJsonObject toolError(const QString& message) {
  return QJsonObject{{QStringLiteral("text"), message}, {QStringLiteral("error"), true}};
}

QByteArray handleMessage(const QByteArray& line, const ToolForwarder& forward) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
  if (parseError.error != QJsonParseError::NoError || document.isNull()) {
    return errorMessage(QJsonValue::Null, kParseError,
                        QStringLiteral("This is not JSON: %1.").arg(parseError.errorString()));
  }
  // An array of messages, a JSON-RPC batch, is refused here as a whole, with a null id because no
  // single request can be named.
  if (!document.isObject()) {
    return errorMessage(QJsonValue::Null, kInvalidRequest,
                        QStringLiteral("A message must be one JSON object."));
  }
  const QJsonObject message = document.object();
  // A missing method and one that is not a string both become empty here, and are rejected below
  // once the id is known.
  const QString method = message.value(QStringLiteral("method")).toString();
  const QJsonValue id = message.value(QStringLiteral("id"));
  // A notification is never answered, whatever it asks, so a tools/call without an id runs nothing.
  if (id.isUndefined() || id.isNull()) return QByteArray();
  if (method.isEmpty())
    return errorMessage(id, kInvalidRequest, QStringLiteral("The message names no method."));
  // Missing or non-object params become an empty object, so the handlers below need no check of
  // their own.
  const QJsonObject params = message.value(QStringLiteral("params")).toObject();

  if (method == QLatin1String("ping")) return resultMessage(id, QJsonObject());
  if (method == QLatin1String("initialize")) return resultMessage(id, initializeResult(params));
  if (method == QLatin1String("tools/list")) return resultMessage(id, toolsListResult());
  if (method == QLatin1String("tools/call")) {
    const QString name = params.value(QStringLiteral("name")).toString();
    // Checked before forwarding, so an unknown name never reaches the editor and comes back as a
    // protocol error instead of a tool result.
    if (!ai::findTool(name)) {
      return errorMessage(id, kInvalidParams, QStringLiteral("Kadrelino has no tool \"%1\".").arg(name));
    }
    return resultMessage(id, toolsCallResult(name, params, forward));
  }
  return errorMessage(id, kMethodNotFound,
                      QStringLiteral("Kadrelino's connection does not know \"%1\".").arg(method));
}

}  // namespace kd::mcp
