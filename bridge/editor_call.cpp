#include "bridge/editor_call.h"

#include <QJsonDocument>
#include <QLocalSocket>
#include <limits>

#include "ai/peer_user.h"
#include "ai/pipe_name.h"
#include "bridge/mcp_messages.h"

namespace kd::mcp {
namespace {

// Raised once per request sent; the bridge is single-threaded, so it needs no lock.
qint32 requestCounter = 0;

qint32 nextRequestId() {
  requestCounter = requestCounter == std::numeric_limits<qint32>::max() ? 1 : requestCounter + 1;
  return requestCounter;
}

bool connectToEditor(QLocalSocket& socket, const EditorCallLimits& limits, QString* failure) {
  socket.abort();
  socket.connectToServer(ai::pipeName(), QIODevice::ReadWrite);
  if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(limits.connectTimeoutMs)) {
    socket.abort();
    *failure = editorNotRunningText();
    return false;
  }
  // A socket of this name made by another local user would receive the calls and forge answers.
  if (!ai::localPeerIsSameUser(socket.socketDescriptor())) {
    socket.abort();
    *failure = otherUserText();
    return false;
  }
  return true;
}

bool sendLine(QLocalSocket& socket, const QByteArray& line, const EditorCallLimits& limits) {
  if (socket.write(line) != line.size()) return false;
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(limits.silenceTimeoutMs)) return false;
  }
  return true;
}

enum class LineResult { Line, Silent, TooLong };

// Reads up to the next line feed, waiting at most silenceTimeoutMs for each arrival. Bytes after the
// line feed stay in the socket for the next read.
LineResult readAnswerLine(QLocalSocket& socket, const EditorCallLimits& limits, QByteArray* line) {
  line->clear();
  for (;;) {
    while (socket.bytesAvailable() > 0) {
      // One byte more than the cap leaves room for the line feed, or shows the line is too long.
      const qint64 room = limits.maxAnswerBytes + 1 - line->size();
      const QByteArray available = socket.peek(qMin(socket.bytesAvailable(), room));
      const qsizetype feed = available.indexOf('\n');
      line->append(socket.read(feed >= 0 ? feed + 1 : available.size()));
      if (feed >= 0) {
        line->chop(1);
        return LineResult::Line;
      }
      if (line->size() > limits.maxAnswerBytes) return LineResult::TooLong;
    }
    if (!socket.waitForReadyRead(limits.silenceTimeoutMs)) return LineResult::Silent;
  }
}

}  // namespace

QString editorNotRunningText() {
  return QStringLiteral(
      "Kadrelino does not answer. It must be running with the AI connection switched on: in Kadrelino, "
      "File > Settings > AI connection. Ask the user to do that, then try again.");
}

QString editorSilentText() {
  return QStringLiteral("Kadrelino did not answer: it was closed, or the AI connection was switched off.");
}

QString foreignAnswerText() {
  return QStringLiteral("Kadrelino's answer did not belong to the question. Try again.");
}

QString otherUserText() {
  return QStringLiteral(
      "The AI connection socket belongs to another user of this computer, so the call was not sent. Ask the "
      "user to restart Kadrelino with the AI connection switched on.");
}

QJsonObject callEditor(QLocalSocket& socket, const QString& tool, const QJsonObject& arguments,
                       const EditorCallLimits& limits) {
  if (socket.state() != QLocalSocket::ConnectedState) {
    QString failure;
    if (!connectToEditor(socket, limits, &failure)) return toolError(failure);
  }

  const qint32 id = nextRequestId();
  const QJsonObject request{
      {QStringLiteral("id"), id}, {QStringLiteral("tool"), tool}, {QStringLiteral("arguments"), arguments}};
  if (!sendLine(socket, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', limits)) {
    socket.abort();
    return toolError(editorSilentText());
  }

  for (;;) {
    QByteArray line;
    switch (readAnswerLine(socket, limits, &line)) {
      case LineResult::Silent:
        socket.abort();
        return toolError(editorSilentText());
      case LineResult::TooLong:
        // The rest of that line is still on its way; only a new connection is in step again.
        socket.abort();
        return toolError(foreignAnswerText());
      case LineResult::Line:
        break;
    }
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    const qint64 answerId = answer.value(QStringLiteral("id")).toInteger(0);
    if (answerId == id) return answer;
    // A late answer to an earlier call that gave up waiting: taking it for this call's answer would
    // report the wrong result and leave every later call one answer behind.
    if (answerId >= 1 && answerId < id) continue;
    return toolError(foreignAnswerText());
  }
}

}  // namespace kd::mcp
