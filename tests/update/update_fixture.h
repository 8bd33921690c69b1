#pragma once

// What the service, small-update and flow tests share: the local update server with a signed update
// information document, a key made at test time, and the log lines the updater writes.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "support/https_server.h"
#include "update/signing_key.h"
#include "update/update_source.h"

namespace kd::test {

// Records every Qt message while it lives (and passes them on).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  QStringList lines() const;
  bool contains(const QString& text) const;
};

// Whole files, for fixtures and checks (folders are made as needed).
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// A download entry of the update information for body served at path.
QJsonObject downloadEntry(const HttpsServer& server, const QString& path, const QByteArray& body);

class UpdateServer {
 public:
  UpdateServer();
  ~UpdateServer();
  bool started() const { return started_; }

  // https://127.0.0.1:PORT/download/latest.json, host 127.0.0.1, the test key, running 1.4.6.
  update::Source source() const;
  // A document of version with an installer; extra keys are added.
  QJsonObject document(const QString& version, const QJsonObject& extra = {}) const;
  // Serves the document and its signature.
  void publish(const QJsonObject& document);
  void publishBytes(const QByteArray& document, const QByteArray& signature);

  HttpsServer server;
  SigningKey key;

 private:
  bool started_ = false;
};

}  // namespace kd::test
