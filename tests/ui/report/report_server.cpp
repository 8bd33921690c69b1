/*
 * Runs the local HTTPS server as a report endpoint and takes apart the form bodies it receives. A
 * ReportServer starts the server and has the default configuration trust it, and its destructor
 * puts that configuration back, so it must outlive the requests made to it. Calls to answer set
 * what the report path returns from then on.
 */
#include "report_server.h"

#include <gtest/gtest.h>

#include <QTcpServer>

namespace kd::test {

QList<FormPart> splitMultipart(const QByteArray& contentType, const QByteArray& body) {
  QList<FormPart> parts;
  const qsizetype at = contentType.indexOf("boundary=");
  if (at < 0) return parts;
  QByteArray boundary = contentType.mid(at + 9);
  // The boundary may come in quotes, which are not part of it: "abc" in quotes gives abc.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray marker = "--" + boundary;
  qsizetype from = body.indexOf(marker);
  while (from >= 0) {
    const qsizetype start = from + marker.size();
    // Two dashes after the marker mean the closing one. A body that ends without it loses its
    // last, unfinished part.
    if (body.mid(start, 2) == "--") break;
    const qsizetype next = body.indexOf(marker, start);
    if (next < 0) break;
    QByteArray chunk = body.mid(start + 2, next - start - 2);  // after CRLF
    // The line break before a marker belongs to the marker, so it must not count as content when
    // bodies are compared byte for byte.
    if (chunk.endsWith("\r\n")) chunk.chop(2);
    const qsizetype headerEnd = chunk.indexOf("\r\n\r\n");
    FormPart part;
    for (const QByteArray& line : chunk.left(headerEnd).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0) part.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    part.body = chunk.mid(headerEnd + 4);
    parts.append(part);
    from = next;
  }
  return parts;
}

ReportServer::ReportServer() {
  EXPECT_TRUE(server.start()) << server.errorString().toStdString();
  server.trustInDefaultConfiguration();
}

ReportServer::~ReportServer() {
  HttpsServer::restoreDefaultConfiguration();
}

void ReportServer::answer(const QByteArray& body, int status) {
  server.serve(QStringLiteral("/api/report"), body, HttpsServer::Answer::Exact, status, "application/json");
}

QUrl closedPortAddress() {
  // Port 0 lets the system pick a free port. It is closed again at once, so a connection to it is
  // refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("https://127.0.0.1:%1/api/report").arg(port));
}

}  // namespace kd::test
