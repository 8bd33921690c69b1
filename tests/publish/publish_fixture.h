#pragma once

// What the publishing tests share: the fake service as the endpoints, a client id, an empty secret
// table, short pauses, and a browser played by the test.

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrlQuery>

#include "ai/chat/secret_table.h"
#include "publish/fake_google.h"
#include "publish/youtube_service.h"
#include "support/test_support.h"
#include "support/wait_for.h"

namespace kd::test {

// A file of the scratch folder holding the bytes; returns its path.
inline QString scratchFile(const QString& name, const QByteArray& bytes) {
  const QString path = scratchDir() + QLatin1Char('/') + name;
  QFile file(path);
  if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  return path;
}

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "test-client");
    qunsetenv("KADRELINO_YOUTUBE_CLIENT_SECRET");
    ASSERT_TRUE(setYouTubeEndpointsForTesting(fake.endpoints()));
    setSecretValue(QStringLiteral("youtube/refreshToken"), QString());
    setYouTubeRetryBaseForTesting(20);
    setYouTubeClockForTesting({});
  }
  void TearDown() override {
    setYouTubeEndpointsForTesting({});
    setYouTubeRetryBaseForTesting(2000);
    setYouTubeSignInTimeoutForTesting(10 * 60 * 1000);
    setYouTubeClockForTesting({});
    setSecretValue(QStringLiteral("youtube/refreshToken"), QString());
    qunsetenv("KADRELINO_YOUTUBE_CLIENT_ID");
    qunsetenv("KADRELINO_YOUTUBE_CLIENT_SECRET");
  }

  // The browser: requests the consent address and follows the service's redirect to the loopback
  // page; returns that page's body.
  QByteArray browse(const QUrl& consent) {
    QNetworkAccessManager browser;
    QNetworkReply* reply = browser.get(QNetworkRequest(consent));
    const bool done = waitFor([reply] { return reply->isFinished(); }, 10000);
    EXPECT_TRUE(done);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
  }

  // A raw request to the loopback server, sent in the given pieces; returns everything it answered.
  static QByteArray rawRequest(quint16 port, const QList<QByteArray>& pieces) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000)) return "(no connection)";
    QByteArray answer;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    for (const QByteArray& piece : pieces) {
      socket.write(piece);
      socket.flush();
      waitFor([] { return false; }, 30);
    }
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
    answer += socket.readAll();
    return answer;
  }

  static QString query(const QUrl& url, const char* key) {
    return QUrlQuery(url).queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
  }

  FakeGoogle fake;
};

}  // namespace kd::test
