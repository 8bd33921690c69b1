#pragma once

// The bridge's end of the AI connection: sends one tool call to the running editor over the local
// socket and waits for its answer line, with blocking waits and no event loop. Single-threaded:
// the socket belongs to the thread that calls.

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

class QLocalSocket;

namespace kd::mcp {

// Limits of one editor call. The program uses the defaults; tests shorten them.
struct EditorCallLimits {
  int connectTimeoutMs = 1500;   // to open the connection
  int silenceTimeoutMs = 60000;  // per wait for more of the answer; each arrival starts a new wait
  qint64 maxAnswerBytes = qint64(64) * 1024 * 1024;  // one answer line, well above a picture answer
};

// The tool-error texts of a failed call, for the handler and for tests to compare with.
QString editorNotRunningText();
QString editorSilentText();
QString foreignAnswerText();
QString otherUserText();

// Sends {"id", "tool", "arguments"} as one line and gives the editor's answer object, or a
// toolError. Connects first when the socket is not connected (to kd::ai::pipeName, refusing a peer
// that runs as another user); after a failed wait the socket is aborted, so the next call connects
// anew. Answer lines that carry the id of an earlier call (late answers) are skipped. Request ids
// come from one process-wide counter, 1 for the first request. Never throws; always an object.
QJsonObject callEditor(QLocalSocket& socket, const QString& tool, const QJsonObject& arguments,
                       const EditorCallLimits& limits = {});

}  // namespace kd::mcp
