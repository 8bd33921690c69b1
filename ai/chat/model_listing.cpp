/*
 * Builds requests to OpenAI-style services, decides whether a key may go with them, and lists a
 * service's chat models. listServiceModels ties these together: openAiRequest makes the GET, a
 * size limit guards the download, and chatModelNames filters the body. Failures reach the callback
 * as an empty list.
 */
#include "ai/chat/model_listing.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "ai/chat/model.h"

namespace kd {
namespace {

constexpr int kMaxModelNames = 1000;
constexpr int kMaxModelNameLength = 200;
constexpr int kListTimeoutMs = 15000;

bool isLoopbackHost(const QString& host) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool aiKeyAllowed(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  return scheme == QLatin1String("http") && isLoopbackHost(address.host());
}

QNetworkRequest openAiRequest(const QString& address, const char* path, const QString& apiKey) {
  QString base = address.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  const QUrl url(base + QLatin1String(path));
  QNetworkRequest request(url);
  // Tests the URL that is really requested, not the text it was built from.
  if (!apiKey.isEmpty() && aiKeyAllowed(url)) {
    request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    // A redirect to another host must not take the key along.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  }
  return request;
}

QJsonObject parseJsonBody(const QByteArray& body) {
  const QJsonDocument document = QJsonDocument::fromJson(body);
  if (document.isObject()) return document.object();
  if (document.isArray()) return document.array().first().toObject();
  return {};
}

// The words match anywhere in an id, in lower case: "text-embedding-3-small" falls to "embed". The
// limit counts kept names in the service's order, and sorting comes after it.
QStringList chatModelNames(const QByteArray& body) {
  static const char* const kNotChat[] = {"embed", "tts",   "whisper",    "transcribe", "dall-e", "image",
                                         "audio", "realtime", "moderation", "imagen",  "veo",    "aqa"};
  QStringList names;
  const QJsonArray data = parseJsonBody(body).value(QStringLiteral("data")).toArray();
  for (const QJsonValue& entry : data) {
    QString id = entry.toObject().value(QStringLiteral("id")).toString();
    if (id.startsWith(QStringLiteral("models/"))) id.remove(0, 7);
    if (id.isEmpty() || id.size() > kMaxModelNameLength) continue;
    const bool other = std::any_of(std::begin(kNotChat), std::end(kNotChat),
                                   [&id](const char* word) { return id.contains(QLatin1String(word)); });
    if (other) continue;
    names.append(id);
    if (names.size() >= kMaxModelNames) break;
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace ai {

void listServiceModels(QNetworkAccessManager* network, const QString& address, const QString& apiKey,
                       QObject* context, std::function<void(const QStringList&)> callback) {
  // With one of these missing, callback is not called at all.
  if (!network || !context || !callback) return;
  QNetworkRequest request = openAiRequest(address, "/models", apiKey);
  request.setTransferTimeout(ai::networkTimeoutMs(kListTimeoutMs));
  QNetworkReply* reply = network->get(request);
  // Shared, because both lambdas use the flag after this function has returned.
  auto tooLong = std::make_shared<bool>(false);
  // Stop reading a reply that grows past the limit instead of holding all of it.
  QObject::connect(reply, &QNetworkReply::readyRead, context, [reply, tooLong] {
    if (reply->bytesAvailable() > kModelListLimit) {
      *tooLong = true;
      // abort makes the reply emit finished, so the flag must be set before it; the handler below
      // then reports the empty list.
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, tooLong, callback] {
    reply->deleteLater();
    if (*tooLong || reply->error() != QNetworkReply::NoError) {
      callback({});
      return;
    }
    // One byte more than the limit tells a body of exactly 1048576 bytes, which is accepted, from
    // a longer one.
    const QByteArray body = reply->read(kModelListLimit + 1);
    callback(body.size() > kModelListLimit ? QStringList() : chatModelNames(body));
  });
}

}  // namespace ai
}  // namespace kd
