#pragma once

// The report endpoint for tests: the local HTTPS server, trusted for the test's lifetime, with the
// multipart bodies it received split into their parts.

#include <QByteArray>
#include <QList>
#include <QMap>

#include "support/https_server.h"

namespace kd::test {

struct FormPart {
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// The parts of a multipart body, split at the boundary of its content type.
QList<FormPart> splitMultipart(const QByteArray& contentType, const QByteArray& body);

class ReportServer {
 public:
  ReportServer();
  ~ReportServer();
  HttpsServer server;
  // https://127.0.0.1:PORT/api/report
  QUrl address() const { return server.url(QStringLiteral("/api/report")); }
  void answer(const QByteArray& body, int status = 200);
  const QList<HttpsServer::Request>& requests() const { return server.requests(); }
};

// A port on 127.0.0.1 where nothing listens.
QUrl closedPortAddress();

}  // namespace kd::test
