/*
 * Runs a scripted local socket server on a thread of its own, without an event loop: everything is
 * done with short blocking waits. Each complete line is parsed, recorded and given to the script,
 * whose reply is written before the next line is looked at. The test thread shares the request
 * list under a mutex and the flags and counter as atomics.
 */
#include "fake_editor.h"

#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <future>

namespace kd::test {

FakeEditor::FakeEditor(const QString& path, Script script) : script_(std::move(script)) {
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  thread_ = std::thread([this, path, &started] {
    QLocalServer server;
    // Clears a socket file left at this path, which would make listen fail.
    QLocalServer::removeServer(path);
    listening_ = server.listen(path);
    started.set_value();
    if (!listening_) return;
    while (!stop_) {
      // The short wait lets the loop notice stop_ soon, so the destructor's join does not hang.
      if (!server.waitForNewConnection(20)) continue;
      QLocalSocket* socket = server.nextPendingConnection();
      if (!socket) continue;
      const int connection = ++connections_;
      QByteArray buffer;
      bool open = true;
      while (open && !stop_ && socket->state() == QLocalSocket::ConnectedState) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(20)) continue;
        buffer += socket->readAll();
        qsizetype feed;
        // One read may bring several lines or part of one; an unfinished rest stays in buffer for
        // the next read.
        while (open && (feed = buffer.indexOf('\n')) >= 0) {
          const Request request{connection, QJsonDocument::fromJson(buffer.left(feed)).object()};
          buffer.remove(0, feed + 1);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            // Recorded before the reply is written, so a test that has its answer also finds the
            // request in requests().
            requests_.append(request);
          }
          const Reply reply = script_(request);
          // The lower bound of 1 keeps the loop moving when a reply is shorter than three bytes.
          const qsizetype third =
              reply.trickleMs > 0 ? qMax<qsizetype>(1, reply.bytes.size() / 3) : reply.bytes.size();
          for (qsizetype at = 0; at < reply.bytes.size(); at += third) {
            if (reply.trickleMs > 0) QThread::msleep(static_cast<unsigned long>(reply.trickleMs));
            socket->write(reply.bytes.mid(at, third));
            // With no event loop on this thread, waiting is what pushes the bytes out.
            while (socket->bytesToWrite() > 0 && socket->waitForBytesWritten(1000)) {
            }
          }
          if (reply.close) {
            socket->disconnectFromServer();
            open = false;
          }
        }
      }
      delete socket;
    }
  });
  // Returns only once listen has been tried, so listening() is settled and a client can connect
  // right away.
  ready.wait();
}

FakeEditor::~FakeEditor() {
  stop_ = true;
  thread_.join();
}

QList<FakeEditor::Request> FakeEditor::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

QByteArray FakeEditor::answer(qint64 id, const QString& text, bool error, const QString& image) {
  QJsonObject object{{"id", id}, {"text", text}, {"error", error}};
  if (!image.isEmpty()) object.insert("image", image);
  return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace kd::test
