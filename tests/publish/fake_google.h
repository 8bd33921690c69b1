#pragma once

// The video service and its sign-in, played by a QTcpServer on 127.0.0.1 (a free port) for the
// publishing tests. It records every request and answers from a script: the test's respond
// function, or by default the consent page's redirect to the redirect_uri with the state and a
// code. It keeps connections alive, can reset one halfway through a request body, and can count a
// body without keeping it (for large uploads). Runs on the test's GUI thread.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>
#include <vector>

#include "publish/youtube_service.h"

namespace kd::test {

struct FakeRequest {
  QByteArray method;
  QByteArray path;
  QByteArray query;                     // without "?"
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;                      // empty when bodies are only counted
  qint64 bodyBytes = 0;
  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct FakeAnswer {
  int status = 200;  // 0: no answer (the request is held); below 0: the connection is reset
  QList<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
};

class FakeGoogle : public QObject {
 public:
  FakeGoogle();
  ~FakeGoogle() override;

  quint16 port() const { return server_.serverPort(); }
  QUrl url(const QString& path) const;
  // The three endpoints on this server.
  YouTubeEndpoints endpoints() const;

  // Answers each complete request; when unset, the consent page redirects and everything else gets
  // 404.
  std::function<FakeAnswer(const FakeRequest&)> respond;
  // Asked once a request's head has arrived: true resets the connection when half of its body is
  // in (at once for a request without a body), and the request gets no answer.
  std::function<bool(const FakeRequest&)> dropMidBody;
  // The code the consent page hands out.
  QByteArray code = "abc";
  // Bodies are counted, not kept.
  bool countBodiesOnly = false;

  const std::vector<FakeRequest>& requests() const { return requests_; }
  void forgetRequests() { requests_.clear(); }
  std::vector<FakeRequest> requestsTo(const QByteArray& path) const;
  // The consent page's code_challenge, and whether the token request's code_verifier matched it.
  QByteArray lastChallenge() const { return challenge_; }
  bool verifierMatched() const { return verifierMatched_; }

  static FakeAnswer json(int status, const QByteArray& body);
  // An access token valid for an hour.
  static FakeAnswer token();
  // A new upload session at this server's path.
  FakeAnswer session(const QByteArray& path) const;

 private:
  struct Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    bool inBody = false;
    qint64 bodyLeft = 0;
    qint64 dropAt = -1;  // body bytes after which the connection is reset
    FakeRequest request;
  };
  void onData(Connection* connection);
  void finish(Connection* connection);
  FakeAnswer defaultAnswer(const FakeRequest& request);

  QTcpServer server_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<FakeRequest> requests_;
  QByteArray challenge_;
  bool verifierMatched_ = false;
};

}  // namespace kd::test
