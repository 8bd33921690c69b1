/*
 * Gives the update tests a local HTTPS server with a signed update document, a capture of Qt
 * messages and small file helpers. publish() turns a document into bytes, signs them and hands
 * both to publishBytes(), which serves them at fixed paths; source() points the updater at the
 * same document with the matching public key. The capture keeps its lines in globals under one
 * mutex, because a Qt message handler is a plain function without an object.
 */
#include "update/update_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QSettings>

namespace kd::test {
namespace {

QMutex logMutex;
QStringList* capturedLines = nullptr;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  {
    // The lock ends before the previous handler runs: a message logged from there would come back
    // here and wait for ever on a mutex that is not recursive.
    QMutexLocker lock(&logMutex);
    if (capturedLines) capturedLines->append(message);
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

LogCapture::LogCapture() {
  QMutexLocker lock(&logMutex);
  capturedLines = new QStringList;
  // Keep one capture at a time: a second would save captureMessage as its own previous handler.
  previousHandler = qInstallMessageHandler(captureMessage);
}

LogCapture::~LogCapture() {
  // The handler goes first; a message still on its way then finds a null pointer and is just
  // passed on.
  qInstallMessageHandler(previousHandler);
  QMutexLocker lock(&logMutex);
  delete capturedLines;
  capturedLines = nullptr;
}

QStringList LogCapture::lines() const {
  QMutexLocker lock(&logMutex);
  return capturedLines ? *capturedLines : QStringList();
}

bool LogCapture::contains(const QString& text) const {
  // Matches a whole line, not a part of one.
  return lines().contains(text);
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject downloadEntry(const HttpsServer& server, const QString& path, const QByteArray& body) {
  return {{"url", server.url(path).toString()},
          {"sha256", QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex())},
          {"size", double(body.size())}};
}

UpdateServer::UpdateServer() {
  started_ = server.start();
  if (started_) server.trustInDefaultConfiguration();
  QSettings().remove(QStringLiteral("update/newestSeen"));
}

UpdateServer::~UpdateServer() {
  HttpsServer::restoreDefaultConfiguration();
  QSettings().remove(QStringLiteral("update/newestSeen"));
}

update::Source UpdateServer::source() const {
  update::Source source;
  source.manifestUrl = server.url(QStringLiteral("/download/latest.json"));
  source.trustedHosts = {QStringLiteral("127.0.0.1")};
  source.publicKey = key.publicKey();
  source.running = {1, 4, 6};
  return source;
}

QJsonObject UpdateServer::document(const QString& version, const QJsonObject& extra) const {
  QJsonObject object{{"version", version},
                     {"installer", downloadEntry(server, QStringLiteral("/download/setup.exe"), "installer")}};
  // insert() replaces an existing key, so extra can also override the version or the installer.
  for (auto it = extra.begin(); it != extra.end(); ++it) object.insert(it.key(), it.value());
  return object;
}

void UpdateServer::publish(const QJsonObject& document) {
  const QByteArray bytes = QJsonDocument(document).toJson();
  publishBytes(bytes, key.sign(bytes));
}

void UpdateServer::publishBytes(const QByteArray& document, const QByteArray& signature) {
  server.serve(QStringLiteral("/download/latest.json"), document);
  server.serve(QStringLiteral("/download/latest.json.sig"), signature);
}

}  // namespace kd::test
