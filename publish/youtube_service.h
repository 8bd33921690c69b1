#pragma once

// The addresses of the video service and its sign-in, and the timing the publishing code runs on.
// The addresses are build constants; only tests replace them, and then only with https addresses or
// plain http on the loopback address. The clock and the retry pause are test seams too.
//
// Thread: GUI thread (the seams are set before the objects that read them are used).

#include <QDateTime>
#include <QUrl>
#include <functional>

namespace kd {

struct YouTubeEndpoints {
  QUrl authorization;  // the consent page (OAuth 2 authorisation endpoint)
  QUrl token;          // the OAuth 2 token endpoint
  QUrl upload;         // the resumable upload endpoint for videos
};

// The addresses in use: the service's own, unless a test replaced them.
YouTubeEndpoints youTubeEndpoints();
// The one permission asked for: uploading videos, nothing else.
QString youTubeUploadScope();

// True for an address tokens may be sent to: https, or plain http to 127.0.0.1.
bool youTubeAddressAllowed(const QUrl& address);

// Tests: replaces the addresses (an empty struct restores the service's); false and nothing changed
// when one of them is neither https nor http on 127.0.0.1.
bool setYouTubeEndpointsForTesting(const YouTubeEndpoints& endpoints);

// The current time (UTC); tests can set the clock (an empty function restores the system's).
QDateTime youTubeNow();
void setYouTubeClockForTesting(std::function<QDateTime()> clock);

// The first pause before an upload is retried, in milliseconds (2000; tests shorten it).
int youTubeRetryBaseMs();
void setYouTubeRetryBaseForTesting(int milliseconds);

// How long a sign-in waits for the browser's answer, in milliseconds (10 minutes; tests shorten it).
int youTubeSignInTimeoutMs();
void setYouTubeSignInTimeoutForTesting(int milliseconds);

// Cap of a token answer or an error body the service sends: 1 MiB.
inline constexpr qint64 kYouTubeAnswerCap = 1024 * 1024;

}  // namespace kd
