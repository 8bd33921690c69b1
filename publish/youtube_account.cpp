/*
 * Signs the user in through the browser and hands out access tokens. beginSignIn opens a loopback
 * server and returns the consent address; the redirect comes in through onConnection and
 * onReadyRead, and handleRedirect checks its state before requestToken exchanges the code.
 * withAccessToken refreshes through the same requestToken, so one place stores the tokens. A
 * sign-in waits for its redirect only while server_ is set, and signInGeneration_ tells which
 * sockets belong to it. Both the timeout and the redirect call endSignIn before they report an
 * outcome, so the port is already closed when a signal handler runs.
 */
#include "publish/youtube_account.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include "ai/chat/secret_table.h"
#include "app/core/translation.h"
#include "publish/youtube_service.h"

namespace kd {
namespace {

const QString kRefreshTokenName = QStringLiteral("youtube/refreshToken");
// The largest request head read from a browser connection, counting the blank line that ends it.
constexpr qsizetype kHeadCap = 8 * 1024;
constexpr qsizetype kErrorValueCap = 100;
constexpr int kVerifierLength = 64;
constexpr int kStateLength = 24;
// Stamped on each accepted socket, so its request can be matched with the sign-in that was under
// way when it connected.
const char kGenerationProperty[] = "kdSignInGeneration";
const char kAnsweredProperty[] = "kdAnswered";
// Set on a reply just before it is aborted for its size, so the finished handler can tell this
// from a network failure.
const char kTooLargeProperty[] = "kdTooLarge";

// The unreserved characters of RFC 3986, each drawn with the system's secure generator.
QString randomUnreserved(int length) {
  static const QString alphabet =
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
  QString text;
  text.reserve(length);
  for (int i = 0; i < length; ++i)
    text.append(alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size())))));
  return text;
}

QString redirectUri(quint16 port) { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

// key=value pairs with each value percent-encoded (unreserved characters kept, a space as %20).
QByteArray formEncoded(const std::vector<std::pair<QString, QString>>& pairs) {
  QByteArray text;
  for (const auto& [key, value] : pairs) {
    if (!text.isEmpty()) text.append('&');
    text.append(QUrl::toPercentEncoding(key));
    text.append('=');
    text.append(QUrl::toPercentEncoding(value));
  }
  return text;
}

// The service's error value as the user may see it: printable characters only, at most 100.
QString shownErrorValue(const QString& value) {
  QString shown;
  for (const QChar c : value) {
    if (shown.size() >= kErrorValueCap) break;
    if (c.isPrint()) shown.append(c);
  }
  return shown;
}

}  // namespace

QString pkceChallenge(const QString& verifier) {
  // The verifier holds ASCII characters only, so toLatin1 loses nothing. The 32 digest bytes make
  // 44 base64 characters, of which the last is padding and is dropped.
  const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

YouTubeAccount::YouTubeAccount(QObject* parent)
    : QObject(parent),
      network_(new QNetworkAccessManager(this)),
      signInTimer_(new QTimer(this)),
      clientId_(qEnvironmentVariable("KADRELINO_YOUTUBE_CLIENT_ID")),
      clientSecret_(qEnvironmentVariable("KADRELINO_YOUTUBE_CLIENT_SECRET")) {
  signInTimer_->setSingleShot(true);
  connect(signInTimer_, &QTimer::timeout, this, [this]() {
    // Without a server the sign-in has already ended, and there is nothing to report.
    if (!server_) return;
    endSignIn();
    Q_EMIT signInFailed(kd::tr("The sign-in took too long. Start it again from Kadrelino."));
  });
}

YouTubeAccount::~YouTubeAccount() = default;

bool YouTubeAccount::isConnected() const { return !secretValue(kRefreshTokenName).isEmpty(); }

quint16 YouTubeAccount::signInPort() const { return server_ ? server_->serverPort() : 0; }

QUrl YouTubeAccount::beginSignIn() {
  // A new sign-in replaces the old one at once: its port closes, and answers on its connections
  // that are still open no longer count.
  delete server_.data();
  ++signInGeneration_;
  signInTimer_->stop();
  if (clientId_.isEmpty()) {
    Q_EMIT signInFailed(
        kd::tr("This copy of Kadrelino is not set up for YouTube (KADRELINO_YOUTUBE_CLIENT_ID is not set)."));
    return {};
  }
  auto* server = new QTcpServer(this);
  // Port 0 lets the system pick a free port. The number is known only after listen(), so the
  // redirect address is built further down.
  if (!server->listen(QHostAddress::LocalHost, 0)) {
    const QString why = server->errorString();
    delete server;
    Q_EMIT signInFailed(kd::tr("Kadrelino could not listen for Google's answer on this computer: %1").arg(why));
    return {};
  }
  // Set only once the server listens, because a set server_ means a sign-in is under way.
  server_ = server;
  connect(server, &QTcpServer::newConnection, this, &YouTubeAccount::onConnection);
  // Both values are drawn anew for each sign-in. The consent page gets only the hash of the
  // verifier; the verifier itself goes out later with the code, which ties the two requests
  // together.
  codeVerifier_ = randomUnreserved(kVerifierLength);
  signInState_ = randomUnreserved(kStateLength);

  const std::vector<std::pair<QString, QString>> items = {
      {QStringLiteral("client_id"), clientId_},
      {QStringLiteral("redirect_uri"), redirectUri(server->serverPort())},
      {QStringLiteral("response_type"), QStringLiteral("code")},
      {QStringLiteral("scope"), youTubeUploadScope()},
      {QStringLiteral("code_challenge"), pkceChallenge(codeVerifier_)},
      {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
      {QStringLiteral("state"), signInState_}};
  QUrl address = youTubeEndpoints().authorization;
  // The pairs are percent-encoded already, so the query is handed over in strict mode and not
  // corrected again.
  address.setQuery(QString::fromLatin1(formEncoded(items)), QUrl::StrictMode);
  signInTimer_->start(youTubeSignInTimeoutMs());
  return address;
}

void YouTubeAccount::onConnection() {
  if (!server_) return;
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    // A pending socket is a child of the server. It is moved here so that it outlives the server,
    // which endSignIn removes while the closing page may still be on its way to the browser.
    socket->setParent(this);
    socket->setProperty(kGenerationProperty, signInGeneration_);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { onReadyRead(socket); });
  }
}

void YouTubeAccount::onReadyRead(QTcpSocket* socket) {
  // The connection has had its page; whatever else comes in is read and dropped, so one connection
  // is answered once.
  if (socket->property(kAnsweredProperty).toBool()) {
    socket->readAll();
    return;
  }
  // Peeking leaves the bytes in the buffer, so a head that arrives in pieces is looked at again as
  // a whole on the next readyRead. The one byte above the cap tells a full buffer from an
  // oversized one: 8192 bytes without an end still wait, 8193 are cut off.
  const QByteArray seen = socket->peek(kHeadCap + 1);
  const qsizetype headEnd = seen.indexOf("\r\n\r\n");
  if (headEnd < 0 || headEnd + 4 > kHeadCap) {
    // The head is capped: a client that sends more is cut off unanswered.
    if (seen.size() > kHeadCap) socket->abort();
    return;
  }
  const QByteArray requestLine = socket->readLine(kHeadCap).trimmed();
  socket->readAll();
  socket->setProperty(kAnsweredProperty, true);
  const QByteArray body =
      kd::tr("<html><body style=\"font-family: sans-serif\"><p>You can close this page and go back to "
             "Kadrelino.</p></body></html>")
          .toUtf8();
  QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                      "Content-Length: ";
  answer += QByteArray::number(body.size()) + "\r\n\r\n" + body;
  socket->write(answer);
  // Closes only after the written page has been sent, and the disconnected signal then deletes the
  // socket.
  socket->disconnectFromHost();
  // Every complete request gets the page, but only one from the current sign-in is evaluated. A
  // socket left from a replaced sign-in carries an older number and stops here.
  if (socket->property(kGenerationProperty).toInt() == signInGeneration_ && server_) handleRedirect(requestLine);
}

void YouTubeAccount::endSignIn() {
  signInTimer_->stop();
  // Sockets accepted so far keep the old number, so a late request on one of them no longer
  // reaches handleRedirect.
  ++signInGeneration_;
  if (server_) {
    server_->close();
    server_->deleteLater();
    server_ = nullptr;
  }
}

void YouTubeAccount::fail(const QString& why) { Q_EMIT signInFailed(why); }

void YouTubeAccount::handleRedirect(const QByteArray& requestLine) {
  // A line such as "GET /?state=x&code=y HTTP/1.1" splits into three parts, of which the second is
  // the target. A line without a space gives an empty target, which has no state and is ignored
  // below.
  const QList<QByteArray> parts = requestLine.split(' ');
  const QByteArray target = parts.size() >= 2 ? parts.at(1) : QByteArray();
  const QUrlQuery query(QUrl(QString::fromLatin1(target), QUrl::TolerantMode));
  // Requests without a state, such as the browser's icon request, are not the answer.
  if (!query.hasQueryItem(QStringLiteral("state"))) return;
  // Taken before endSignIn clears server_. The token request must repeat the same redirect address
  // that the consent page was given, port included.
  const QString redirect = redirectUri(server_->serverPort());
  // The first request with a state ends the waiting, whether or not that state matches; after a
  // mismatch the user has to start again.
  endSignIn();
  if (query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != signInState_) {
    fail(kd::tr("The answer did not belong to this sign-in. Start it again from Kadrelino."));
    return;
  }
  if (query.hasQueryItem(QStringLiteral("code"))) {
    requestToken({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded)},
                  {QStringLiteral("code_verifier"), codeVerifier_},
                  {QStringLiteral("redirect_uri"), redirect}},
                 [this](const QString&, const QString& error) {
                   // isConnected() can be asked here because requestToken stores a refresh token
                   // before it calls back.
                   if (!error.isEmpty())
                     fail(error);
                   else if (!isConnected())
                     // Without a refresh token the connection would end with the first token.
                     fail(kd::tr("Google did not give Kadrelino lasting access to your channel. Connect it again."));
                   else
                     Q_EMIT signedIn();
                 });
    return;
  }
  const QString error = shownErrorValue(query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded));
  if (error == QLatin1String("access_denied"))
    fail(kd::tr("You did not allow Kadrelino to upload to your channel, so nothing was connected."));
  else
    fail(kd::tr("Google did not allow the connection (%1).").arg(error));
}

void YouTubeAccount::requestToken(const std::vector<std::pair<QString, QString>>& pairs,
                                  AccessTokenCallback callback) {
  std::vector<std::pair<QString, QString>> form = pairs;
  form.emplace_back(QStringLiteral("client_id"), clientId_);
  // The secret is optional: when the environment does not set it, the field is left out instead of
  // being sent empty.
  if (!clientSecret_.isEmpty()) form.emplace_back(QStringLiteral("client_secret"), clientSecret_);
  QNetworkRequest request(youTubeEndpoints().token);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
  // Redirects are not followed, so the code, tokens and secret in the form go to the configured
  // token address only.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_->post(request, formEncoded(form));
  connect(reply, &QNetworkReply::readyRead, reply, [reply]() {
    // Nothing is read until the reply finishes, so bytesAvailable() is the whole size received so
    // far. The property has to be set before abort(), which itself triggers finished.
    if (reply->bytesAvailable() > kYouTubeAnswerCap) {
      reply->setProperty(kTooLargeProperty, true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, callback = std::move(callback)]() {
    reply->deleteLater();
    const bool tooLarge = reply->property(kTooLargeProperty).toBool();
    // An oversized body is dropped, which leaves the answer object empty and leads to the tooLarge
    // branch below.
    const QByteArray body = tooLarge ? QByteArray() : reply->readAll();
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QString token = answer.value(QStringLiteral("access_token")).toString();
    if (!token.isEmpty()) {
      accessToken_ = token;
      // A missing expires_in counts as 0 seconds, so the token serves this callback but the next
      // withAccessToken refreshes.
      accessTokenExpiry_ = youTubeNow().addSecs(answer.value(QStringLiteral("expires_in")).toInteger(0));
      const QString refresh = answer.value(QStringLiteral("refresh_token")).toString();
      // A refresh answer may come without a new refresh token; the stored one then stays in use.
      if (!refresh.isEmpty()) setSecretValue(kRefreshTokenName, refresh);
      callback(accessToken_, QString());
      return;
    }
    const QString error = answer.value(QStringLiteral("error")).toString();
    // The grant itself was refused, so trying again cannot help. The tokens are forgotten first,
    // and isConnected() is already false when the callback runs.
    if (error == QLatin1String("invalid_grant")) {
      signOut();
      callback(QString(), kd::tr("YouTube no longer accepts the connection to your channel. Connect it again."));
      return;
    }
    if (tooLarge) {
      callback(QString(), kd::tr("Google could not be reached: %1").arg(kd::tr("its answer was larger than 1 MiB")));
      return;
    }
    // An error status that comes with a JSON object is left for the last branch, which can show
    // the service's own error value.
    if (reply->error() != QNetworkReply::NoError && answer.isEmpty()) {
      callback(QString(), kd::tr("Google could not be reached: %1").arg(reply->errorString()));
      return;
    }
    callback(QString(), kd::tr("Google refused the sign-in (%1).").arg(shownErrorValue(error)));
  });
}

void YouTubeAccount::signOut() {
  setSecretValue(kRefreshTokenName, QString());
  accessToken_.clear();
  accessTokenExpiry_ = QDateTime();
}

void YouTubeAccount::withAccessToken(AccessTokenCallback callback) {
  // With 61 seconds left the token is handed out, with 60 it is refreshed. The callback runs
  // before this method returns when the token is still good or no channel is connected, and
  // otherwise later, from the event loop.
  if (accessTokenExpiry_.isValid() && youTubeNow().secsTo(accessTokenExpiry_) > 60) {
    callback(accessToken_, QString());
    return;
  }
  const QString refresh = secretValue(kRefreshTokenName);
  if (refresh.isEmpty()) {
    callback(QString(), kd::tr("No YouTube channel is connected."));
    return;
  }
  requestToken({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                {QStringLiteral("refresh_token"), refresh}},
               std::move(callback));
}

// Only the expiry is cleared: an invalid time fails the check in withAccessToken, while the
// refresh token stays and the channel remains connected.
void YouTubeAccount::expireAccessToken() { accessTokenExpiry_ = QDateTime(); }

}  // namespace kd

#include "moc_youtube_account.cpp"
