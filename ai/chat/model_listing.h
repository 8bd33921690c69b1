#pragma once

// Requests to OpenAI-style model services and the listing of a service's chat models.
//
// The API key goes only where it cannot be read on the way: to an https address, or over plain http
// to this computer (127.0.0.0/8, ::1, "localhost"). A request that carries a key follows redirects
// only to the same origin. Nothing here logs a header, an address or a reply body, since any of them
// may hold the key.
//
// Thread: GUI thread (the network manager's thread).

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QObject;

namespace kd {

// True when a key may go to this address: https, or http to a loopback host.
bool aiKeyAllowed(const QUrl& address);

// The request for address (trimmed, trailing "/" removed) followed by path, with "Authorization:
// Bearer <key>" when the key is not empty and aiKeyAllowed; then with the same-origin redirect
// policy. Sets neither the content type nor a time-out.
QNetworkRequest openAiRequest(const QString& address, const char* path, const QString& apiKey);

// The object of a reply body; an array gives its first element; anything else an empty object.
QJsonObject parseJsonBody(const QByteArray& body);

// The chat model ids of a "/models" answer ("data"[].id, "models/" prefix removed, embedding, speech,
// image and similar models left out), sorted; at most 1000 names of at most 200 characters each.
QStringList chatModelNames(const QByteArray& body);

namespace ai {

// The longest model list reply read; a longer one counts as a failure.
inline constexpr qint64 kModelListLimit = qint64(1) << 20;

// GET <address>/models with the key, transfer time-out 15 s. When the reply ends, and only while
// context lives, calls callback once on the GUI thread with the chat model names, or with an empty
// list when the request failed or the reply was longer than kModelListLimit.
void listServiceModels(QNetworkAccessManager* network, const QString& address, const QString& apiKey,
                       QObject* context, std::function<void(const QStringList&)> callback);

}  // namespace ai
}  // namespace kd
