/*
 * Holds the service addresses, the upload scope and the timing values behind getters, each read
 * from one shared Seams object that the ForTesting setters change. A getter looks at that object
 * on every call, so a replaced value takes effect at the next read and not in work that has
 * already read the old one.
 */
#include "publish/youtube_service.h"

#include <QHostAddress>

namespace kd {
namespace {

struct Seams {
  YouTubeEndpoints endpoints;  // empty: the service's own
  std::function<QDateTime()> clock;
  int retryBaseMs = 2000;
  int signInTimeoutMs = 10 * 60 * 1000;
};

// A local static is built on the first call, so code running during static initialisation also
// finds the defaults.
Seams& seams() {
  static Seams values;
  return values;
}

YouTubeEndpoints serviceEndpoints() {
  return {QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth")),
          QUrl(QStringLiteral("https://oauth2.googleapis.com/token")),
          QUrl(QStringLiteral("https://www.googleapis.com/upload/youtube/v3/videos"))};
}

}  // namespace

YouTubeEndpoints youTubeEndpoints() {
  const YouTubeEndpoints& replaced = seams().endpoints;
  // The token address alone can stand for all three, because the setter stores either a complete
  // set or an empty one.
  return replaced.token.isEmpty() ? serviceEndpoints() : replaced;
}

QString youTubeUploadScope() { return QStringLiteral("https://www.googleapis.com/auth/youtube.upload"); }

bool youTubeAddressAllowed(const QUrl& address) {
  if (!address.isValid() || address.host().isEmpty()) return false;
  if (address.scheme() == QLatin1String("https")) return true;
  // The host must parse as the numeric IPv4 loopback address; the name localhost does not parse
  // and is refused.
  return address.scheme() == QLatin1String("http") && QHostAddress(address.host()) == QHostAddress::LocalHost;
}

bool setYouTubeEndpointsForTesting(const YouTubeEndpoints& endpoints) {
  if (endpoints.authorization.isEmpty() && endpoints.token.isEmpty() && endpoints.upload.isEmpty()) {
    seams().endpoints = {};
    return true;
  }
  // All three are checked before anything is stored; a partly filled struct fails here, since an
  // empty address has no host.
  for (const QUrl& address : {endpoints.authorization, endpoints.token, endpoints.upload})
    if (!youTubeAddressAllowed(address)) return false;
  seams().endpoints = endpoints;
  return true;
}

QDateTime youTubeNow() {
  return seams().clock ? seams().clock().toUTC() : QDateTime::currentDateTimeUtc();
}

void setYouTubeClockForTesting(std::function<QDateTime()> clock) { seams().clock = std::move(clock); }

int youTubeRetryBaseMs() { return seams().retryBaseMs; }

// Zero is allowed and means retries without a pause.
void setYouTubeRetryBaseForTesting(int milliseconds) { seams().retryBaseMs = std::max(0, milliseconds); }

int youTubeSignInTimeoutMs() { return seams().signInTimeoutMs; }

void setYouTubeSignInTimeoutForTesting(int milliseconds) { seams().signInTimeoutMs = std::max(1, milliseconds); }

}  // namespace kd
