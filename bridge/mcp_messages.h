#pragma once

// The MCP side of the bridge program: one JSON-RPC 2.0 message per input line in, at most one
// envelope out. initialize, ping and tools/list are answered from the compiled-in tool catalogue;
// tools/call goes through a forwarder, so this code knows nothing of sockets. Texts are English:
// they are read by the AI program, not shown to the user. Single-threaded, like the whole bridge.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>

namespace kd::mcp {

// Carries one tool call to the editor: (tool name, arguments) to the editor's answer object with
// "text", "error" and, for a picture, "image" (or a toolError). Must always give an object.
using ToolForwarder = std::function<QJsonObject(const QString& tool, const QJsonObject& arguments)>;

// The protocol versions the bridge speaks, newest first; the first answers any other version.
const QStringList& protocolVersions();

// The bytes to write for one input line (without its line feed): one compact envelope, or empty
// bytes when nothing is to be written (a notification). Pure apart from the forwarder call, which
// happens only for a tools/call of a catalogue tool that carries an id.
QByteArray handleMessage(const QByteArray& line, const ToolForwarder& forward);

// Compact {"jsonrpc": "2.0", "id": id, "result": result}.
QByteArray resultMessage(const QJsonValue& id, const QJsonObject& result);

// Compact {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}.
QByteArray errorMessage(const QJsonValue& id, int code, const QString& message);

// An answer made by the bridge itself in the shape of the editor's: {"text": message, "error": true}.
QJsonObject toolError(const QString& message);

}  // namespace kd::mcp
