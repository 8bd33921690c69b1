// kadrelino-mcp: started by an outside AI program as an MCP server. Reads one JSON-RPC message per
// line on standard input, writes each answer as one line on standard output, and carries tool calls
// to the running editor. It takes no arguments, runs no event loop and writes nothing of its own to
// standard error, which many AI clients show to the user as a failure.

#include <QCoreApplication>
#include <QLocalSocket>
#include <csignal>
#include <cstdio>

#include "bridge/editor_call.h"
#include "bridge/input_lines.h"
#include "bridge/mcp_messages.h"

namespace {

void discardQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

void writeLine(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  qInstallMessageHandler(discardQtMessage);
#ifdef SIGPIPE
  // An editor that closed its end, or a client that stopped reading, must not end the bridge.
  std::signal(SIGPIPE, SIG_IGN);
#endif

  QCoreApplication application(argc, argv);
  QLocalSocket socket;
  const kd::mcp::ToolForwarder forwardToolCall = [&socket](const QString& tool,
                                                           const QJsonObject& arguments) {
    return kd::mcp::callEditor(socket, tool, arguments);
  };

  kd::mcp::InputLines input(0);
  for (;;) {
    QByteArray line;
    const kd::mcp::InputLines::Status status = input.next(&line);
    if (status == kd::mcp::InputLines::Status::End) break;
    if (status == kd::mcp::InputLines::Status::TooLong) {
      writeLine(kd::mcp::errorMessage(QJsonValue::Null, -32600,
                                      QStringLiteral("A message must be at most %1 bytes long.")
                                          .arg(kd::mcp::InputLines::kDefaultMaxLineBytes)));
      continue;
    }
    line = kd::mcp::withoutCarriageReturn(line);
    if (line.isEmpty()) continue;
    const QByteArray answer = kd::mcp::handleMessage(line, forwardToolCall);
    if (!answer.isEmpty()) writeLine(answer);
  }
  return 0;
}
