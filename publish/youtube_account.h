#pragma once

// The connection to the user's YouTube channel: the OAuth 2 authorisation-code sign-in with PKCE
// (S256) for an installed program, whose browser redirect comes back to a one-time HTTP server on
// 127.0.0.1, and the access tokens every upload step asks for. The refresh token lives only in the
// in-memory secret table under "youtube/refreshToken"; nothing of the connection reaches the
// settings, a file or the log, so the channel is connected again after every start.
//
// Thread: GUI thread; replies and socket signals arrive through the event loop.
// Failure: texts for the user, through signInFailed or the token callback's error.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

class QNetworkAccessManager;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace kd {

// Called once with a valid access token or with an error text; exactly one of the two is non-empty.
using AccessTokenCallback = std::function<void(const QString& accessToken, const QString& error)>;

// The PKCE code challenge of a verifier: base64url of its SHA-256, without padding (43 characters).
QString pkceChallenge(const QString& verifier);

class YouTubeAccount : public QObject {
  Q_OBJECT

 public:
  // Reads KADRELINO_YOUTUBE_CLIENT_ID and KADRELINO_YOUTUBE_CLIENT_SECRET once.
  explicit YouTubeAccount(QObject* parent = nullptr);
  ~YouTubeAccount() override;

  QString clientId() const { return clientId_; }
  // True while the secret table holds a refresh token.
  bool isConnected() const;

  // Prepares a sign-in and returns the consent page's address for the browser; signedIn or
  // signInFailed follow. An empty address (with signInFailed already emitted) when this copy has no
  // client id or cannot listen on the loopback address.
  QUrl beginSignIn();
  // Forgets the tokens. Sends nothing and emits nothing.
  void signOut();
  // Hands out a token that stays valid for more than a minute, refreshing it when needed.
  void withAccessToken(AccessTokenCallback callback);
  // The service refused the token (HTTP 401): the next withAccessToken refreshes.
  void expireAccessToken();

  // The loopback port of the sign-in under way; 0 when none.
  quint16 signInPort() const;

 Q_SIGNALS:
  void signedIn();
  void signInFailed(const QString& why);

 private:
  void onConnection();
  void onReadyRead(QTcpSocket* socket);
  void handleRedirect(const QByteArray& requestLine);
  void endSignIn();
  void fail(const QString& why);
  void requestToken(const std::vector<std::pair<QString, QString>>& pairs, AccessTokenCallback callback);

  QNetworkAccessManager* network_ = nullptr;
  QPointer<QTcpServer> server_;
  QTimer* signInTimer_ = nullptr;
  QString clientId_;
  QString clientSecret_;
  QString codeVerifier_;
  QString signInState_;
  QString accessToken_;
  QDateTime accessTokenExpiry_;
  int signInGeneration_ = 0;
};

}  // namespace kd
