/*
 * Plays the HTTP host of a model download, with a body made once and a mode that decides how an
 * answer departs from it. The constructor listens and watches the sockets, and a complete request
 * header on one leads to answer(). row() always describes the unaltered body, so a longer, shorter
 * or changed answer does not match its size or digest.
 */
#include "ml/speech/model_server.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace kd::test {

ModelServer::ModelServer(Serve mode) : mode_(mode) {
  body_.resize(1024);
  // The fixed seed gives the same 1024 bytes in each run.
  QRandomGenerator generator(1234);
  for (char& byte : body_) byte = char(generator.bounded(256));
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, [this]() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      open_.append(socket);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
        if (socket->property("answered").toBool()) return;
        // peek() leaves the bytes in the buffer, so a header that arrives in parts is looked at
        // again from its start.
        if (!socket->peek(8192).contains("\r\n\r\n")) return;
        socket->readAll();
        socket->setProperty("answered", true);
        answer(socket);
      });
    }
  });
}

ModelServer::~ModelServer() {
  for (const QPointer<QTcpSocket>& socket : open_)
    if (socket) socket->abort();
}

QByteArray ModelServer::sha256() const {
  return QCryptographicHash::hash(body_, QCryptographicHash::Sha256).toHex();
}

SpeechModel ModelServer::row() const {
  SpeechModel model;
  model.id = QStringLiteral("test");
  model.label = QStringLiteral("Test model");
  model.fileName = QStringLiteral("ggml-test.bin");
  model.sizeMb = 1;
  model.url = QStringLiteral("http://127.0.0.1:%1/ggml-test.bin").arg(server_.serverPort());
  model.sha256 = QString::fromLatin1(sha256());
  model.bytes = body_.size();
  return model;
}

void ModelServer::answer(QTcpSocket* socket) {
  ++requests_;
  QByteArray sent = body_;
  if (mode_ == Serve::OneMore) sent.append('x');
  if (mode_ == Serve::OneLess) sent.chop(1);
  // XOR with a non-zero value always changes the byte while the length stays 1024, so the digest
  // alone can tell.
  if (mode_ == Serve::Changed) sent[100] = char(sent[100] ^ 0x5a);
  QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
  if (mode_ == Serve::NoLength || mode_ == Serve::NoLengthHeld)
    head += "Connection: close\r\n";
  else
    head += "Content-Length: " + QByteArray::number(sent.size()) + "\r\n";
  head += "\r\n";
  socket->write(head);
  // Unless the length is left out, the header has already promised 1024 bytes when these 512 go
  // out.
  if (mode_ == Serve::ClosedHalfway || mode_ == Serve::Stalled || mode_ == Serve::NoLengthHeld) {
    socket->write(sent.left(sent.size() / 2));
    socket->flush();
    if (mode_ == Serve::ClosedHalfway) socket->disconnectFromHost();
    return;
  }
  socket->write(sent);
  if (mode_ == Serve::NoLength) socket->disconnectFromHost();
}

}  // namespace kd::test
