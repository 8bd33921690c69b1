#pragma once

// A speech model host for the download tests: a QTcpServer on 127.0.0.1 (a free port) that answers
// every GET with a 1 KiB random "model" in one of several ways, and the model table row that points
// at it. Runs on the test's GUI thread; stops with the object.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "ml/speech/speech_models.h"

namespace kd::test {

// NoLengthHeld: no length, half the body, then silence (the label's "?" can be read meanwhile).
enum class Serve { Exact, OneMore, OneLess, Changed, NoLength, ClosedHalfway, Stalled, NoLengthHeld };

class ModelServer : public QObject {
 public:
  explicit ModelServer(Serve mode = Serve::Exact);
  ~ModelServer() override;

  bool listening() const { return server_.isListening(); }
  void setMode(Serve mode) { mode_ = mode; }
  // The exact model bytes and their digest (lower-case hex).
  const QByteArray& body() const { return body_; }
  QByteArray sha256() const;
  // A row "test" ("Test model", 1 MB) for ggml-test.bin at this server.
  SpeechModel row() const;
  int requests() const { return requests_; }

 private:
  void answer(QTcpSocket* socket);

  QTcpServer server_;
  QByteArray body_;
  Serve mode_;
  int requests_ = 0;
  QList<QPointer<QTcpSocket>> open_;
};

}  // namespace kd::test
