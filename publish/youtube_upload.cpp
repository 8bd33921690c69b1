/*
 * Sends one file to YouTube as a resumable upload and turns the service's refusals into texts for
 * the user. A run goes from start to startSession and onSessionReply, then through sendFrom and
 * onTransferReply until an answer carries a video id. Each request gets its token through
 * withToken; after a lost connection or a server error, retryLater's timer opens a session or,
 * when one exists, asks how much arrived. running_ and generation_ decide whether a late callback
 * still counts, while sessionAddress_, offset_ and retriesLeft_ carry the state from one request
 * to the next.
 */
#include "publish/youtube_upload.h"

#include <QFile>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include "app/core/translation.h"
#include "publish/youtube_account.h"
#include "publish/youtube_service.h"

namespace kd {
namespace {

// One budget for the whole upload: start fills it, and neither a new session nor a successful
// resume refills it.
constexpr int kRetries = 5;
constexpr qsizetype kTitleLimit = 100;
// Compared with the UTF-8 size, unlike kTitleLimit, which is compared with QString::size() and so
// counts UTF-16 units.
constexpr qsizetype kDescriptionLimit = 5000;
// Dynamic property by which capBody tells cappedBody that it cut the same reply off.
const char kTooLargeBody[] = "kdTooLarge";

QString interruptedText() {
  return kd::tr("The upload was interrupted too often. Check your internet connection and try again.");
}

// Fills in the scheme's usual port, so an https address without a port equals the same one with
// :443.
int defaultPort(const QUrl& address) { return address.port(address.scheme() == QLatin1String("https") ? 443 : 80); }

// Tokens go only where the upload endpoint is: same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  // Host names ignore case. The last test keeps two addresses without a host from counting as
  // equal.
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         defaultPort(a) == defaultPort(b) && !a.host().isEmpty();
}

QNetworkRequest authorisedRequest(const QUrl& address, const QString& token) {
  QNetworkRequest request(address);
  request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // The protocol answers 308 for an unfinished upload, which Qt could otherwise take for a
  // redirect; onTransferReply has to see it. It also keeps the token from following a redirect
  // elsewhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  return request;
}

// Error bodies are read only up to their cap; a longer one is cut off and not read at all.
void capBody(QNetworkReply* reply) {
  // Nothing reads the reply before it finishes, so bytesAvailable() is the whole body so far. The
  // property must be set before abort(), which emits finished and so runs the handler that checks
  // it.
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply]() {
    if (reply->bytesAvailable() > kYouTubeAnswerCap) {
      reply->setProperty(kTooLargeBody, true);
      reply->abort();
    }
  });
}

QByteArray cappedBody(QNetworkReply* reply) {
  return reply->property(kTooLargeBody).toBool() ? QByteArray() : reply->readAll();
}

// 0 when no HTTP answer came, because a missing attribute converts to 0; both reply handlers treat
// that as an interruption.
int httpStatus(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

}  // namespace

QJsonObject youTubeMetadata(const YouTubeVideo& video) {
  QJsonObject snippet{{QStringLiteral("title"), video.title.trimmed()},
                      {QStringLiteral("description"), video.description}};
  QJsonObject status{{QStringLiteral("privacyStatus"), video.privacy},
                     {QStringLiteral("selfDeclaredMadeForKids"), video.madeForKids}};
  // A planned time overrides the chosen privacy: "public" with 10:00 at UTC+2 is sent as "private"
  // with 08:00Z.
  if (video.publishAt.isValid()) {
    status.insert(QStringLiteral("privacyStatus"), QStringLiteral("private"));
    status.insert(QStringLiteral("publishAt"), video.publishAt.toUTC().toString(Qt::ISODate));
  }
  return QJsonObject{{QStringLiteral("snippet"), snippet}, {QStringLiteral("status"), status}};
}

// Tries the known reasons first, then the service's own message, then the bare status. A body that
// is empty or not JSON yields empty objects at each step and so ends at the status text.
QString youTubeErrorMessage(const QByteArray& body, int httpStatus) {
  const QJsonObject error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toObject();
  const QString reason =
      error.value(QStringLiteral("errors")).toArray().at(0).toObject().value(QStringLiteral("reason")).toString();
  if (reason == QLatin1String("quotaExceeded"))
    return kd::tr("YouTube lets all Kadrelino users together upload only so many videos a day, and today's are "
                  "used up. Try again tomorrow.");
  if (reason == QLatin1String("uploadLimitExceeded"))
    return kd::tr("Your channel has reached YouTube's limit of uploads for now. Try again later.");
  const QString message = error.value(QStringLiteral("message")).toString();
  if (!message.isEmpty()) return kd::tr("YouTube refused the upload: %1").arg(message);
  return kd::tr("YouTube refused the upload (error %1).").arg(httpStatus);
}

// The order of the tests decides which problem the user reads first.
QString checkYouTubeVideo(const YouTubeVideo& video) {
  if (video.title.trimmed().isEmpty()) return kd::tr("Give the video a title.");
  if (video.title.size() > kTitleLimit)
    return kd::tr("The title is %1 characters long; YouTube takes at most %2.").arg(video.title.size()).arg(kTitleLimit);
  // "ü" takes two bytes in UTF-8, so 2500 of them just fit and 2501 make 5002 bytes and are
  // refused.
  const qsizetype descriptionBytes = video.description.toUtf8().size();
  if (descriptionBytes > kDescriptionLimit)
    return kd::tr("The description is too long for YouTube: %1 of at most %2 bytes (umlauts and emoji count more "
                  "than once).")
        .arg(descriptionBytes)
        .arg(kDescriptionLimit);
  const auto angled = [](const QString& text) { return text.contains(u'<') || text.contains(u'>'); };
  if (angled(video.title) || angled(video.description))
    return kd::tr("YouTube does not take the characters < and > in a title or description.");
  // A time equal to now is refused as well; an invalid time means publishing at once and skips the
  // test.
  if (video.publishAt.isValid() && !(youTubeNow() < video.publishAt))
    return kd::tr("The planned time has passed. Choose a time in the future, or publish at once.");
  return {};
}

YouTubeUpload::YouTubeUpload(YouTubeAccount* account, QObject* parent)
    : QObject(parent), account_(account), network_(new QNetworkAccessManager(this)), retryTimer_(new QTimer(this)) {
  retryTimer_->setSingleShot(true);
  connect(retryTimer_, &QTimer::timeout, this, [this]() {
    if (!running_) return;
    // Without a session address the session request itself was interrupted and is repeated. With
    // one, the service is asked what it holds, because the local count of sent bytes does not
    // prove arrival.
    withToken(sessionAddress_.isEmpty() ? &YouTubeUpload::startSession : &YouTubeUpload::queryStatus);
  });
}

YouTubeUpload::~YouTubeUpload() {
  // abort() emits finished while the connections still exist; with running_ false the handler
  // merely schedules the reply's deletion.
  running_ = false;
  if (reply_) reply_->abort();
}

void YouTubeUpload::start(const QString& filePath, const YouTubeVideo& video) {
  cancel();
  // Callbacks of an earlier run compare their copy with this number, as running_ alone would be
  // true again for the new run.
  ++generation_;
  video_ = video;
  file_ = new QFile(filePath, this);
  // An unreadable file emits failed before start returns, so the receiver must be connected
  // beforehand.
  if (!file_->open(QIODevice::ReadOnly)) {
    fail(kd::tr("Kadrelino could not read %1: %2").arg(filePath, file_->errorString()));
    return;
  }
  // Fixed for the whole run: the session, the ranges and the progress total all use this size.
  fileSize_ = file_->size();
  sessionAddress_.clear();
  running_ = true;
  retriesLeft_ = kRetries;
  offset_ = 0;
  reported_ = -1;
  withToken(&YouTubeUpload::startSession);
}

void YouTubeUpload::cancel() {
  // Must come before abort(), whose finished signal would otherwise reach a reply handler and be
  // handled as a lost connection.
  running_ = false;
  retryTimer_->stop();
  if (QNetworkReply* reply = reply_.data()) {
    reply_ = nullptr;
    reply->abort();
  }
  delete file_;
  file_ = nullptr;
}

void YouTubeUpload::fail(const QString& why) {
  // Cleaning up before the signal lets a slot call start at once without its new run being
  // cancelled here. Callers must return after fail, since file_ is gone.
  cancel();
  Q_EMIT failed(why);
}

// Fetches a token anew for each step, so a long upload can go on after one token expires. The
// QPointer covers an answer that comes after this object was deleted.
void YouTubeUpload::withToken(TokenStep step) {
  const int generation = generation_;
  QPointer<YouTubeUpload> self(this);
  account_->withAccessToken([self, generation, step](const QString& token, const QString& error) {
    // A callback of an upload that was cancelled, or of an earlier one, acts on nothing.
    if (!self || !self->running_ || generation != self->generation_) return;
    if (!error.isEmpty()) {
      self->fail(error);
      return;
    }
    (self->*step)(token);
  });
}

QNetworkReply* YouTubeUpload::track(QNetworkReply* reply) {
  // Remembered so that cancel and the destructor can abort the request under way.
  reply_ = reply;
  capBody(reply);
  return reply;
}

// Announces the file's size and metadata without any video data; the answer's Location header
// names the address the data goes to.
void YouTubeUpload::startSession(const QString& token) {
  QUrl address = youTubeEndpoints().upload;
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("uploadType"), QStringLiteral("resumable"));
  query.addQueryItem(QStringLiteral("part"), QStringLiteral("snippet,status"));
  address.setQuery(query);
  QNetworkRequest request = authorisedRequest(address, token);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=UTF-8"));
  request.setRawHeader("X-Upload-Content-Length", QByteArray::number(fileSize_));
  request.setRawHeader("X-Upload-Content-Type", "video/*");
  const QByteArray body = QJsonDocument(youTubeMetadata(video_)).toJson(QJsonDocument::Compact);
  QNetworkReply* reply = track(network_->post(request, body));
  const int generation = generation_;
  connect(reply, &QNetworkReply::finished, this, [this, reply, generation]() {
    // Comes before the test so that the reply of a cancelled run is deleted too.
    reply->deleteLater();
    if (running_ && generation == generation_) onSessionReply(reply);
  });
}

void YouTubeUpload::onSessionReply(QNetworkReply* reply) {
  reply_ = nullptr;
  const int status = httpStatus(reply);
  const QByteArray body = cappedBody(reply);
  if (status == 200) {
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty()) {
      fail(youTubeErrorMessage(body, status));
      return;
    }
    const QUrl session = QUrl::fromEncoded(location, QUrl::TolerantMode);
    // Later requests carry the access token to this address, so it must share the upload
    // endpoint's origin.
    if (!sameOrigin(session, youTubeEndpoints().upload)) {
      fail(kd::tr("YouTube answered with an upload address Kadrelino does not trust."));
      return;
    }
    sessionAddress_ = session;
    offset_ = 0;
    withToken(&YouTubeUpload::sendFrom);
  } else if (status == 401) {
    // Marks the token as expired before the retry, which asks the account for one again through
    // withToken.
    account_->expireAccessToken();
    retryLater();
  } else if (status == 0 || status >= 500) {
    retryLater();
  } else {
    fail(youTubeErrorMessage(body, status));
  }
}

// Sends everything from offset_ to the end in one request, streamed from disk and not loaded into
// memory.
void YouTubeUpload::sendFrom(const QString& token) {
  // Each transfer reads through a handle of its own, so an aborted one cannot share a read position.
  auto* body = new QFile(file_->fileName());
  if (!body->open(QIODevice::ReadOnly) || !body->seek(offset_)) {
    const QString why = body->errorString();
    delete body;
    fail(kd::tr("Kadrelino could not read %1: %2").arg(file_->fileName(), why));
    return;
  }
  QNetworkRequest request = authorisedRequest(sessionAddress_, token);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("video/*"));
  // With 5000 bytes and offset_ 1000 the length is 4000 and the range "bytes 1000-4999/5000". A
  // transfer from the start carries the whole file and needs no range.
  request.setHeader(QNetworkRequest::ContentLengthHeader, fileSize_ - offset_);
  if (offset_ > 0)
    request.setRawHeader("Content-Range", "bytes " + QByteArray::number(offset_) + '-' +
                                              QByteArray::number(fileSize_ - 1) + '/' +
                                              QByteArray::number(fileSize_));
  QNetworkReply* reply = track(network_->put(request, body));
  // The network reads the file while the request runs, so the handle has to live as long as the
  // reply and is deleted with it.
  body->setParent(reply);
  // Qt counts sent bytes per request; adding the starting offset gives the position in the whole
  // file.
  const qint64 from = offset_;
  const int generation = generation_;
  connect(reply, &QNetworkReply::uploadProgress, this, [this, from, generation](qint64 sent, qint64 total) {
    if (!running_ || generation != generation_ || total <= 0) return;
    reported_ = from + sent;
    Q_EMIT progress(reported_, fileSize_);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, generation]() {
    reply->deleteLater();
    if (running_ && generation == generation_) onTransferReply(reply, true);
  });
}

void YouTubeUpload::queryStatus(const QString& token) {
  QNetworkRequest request = authorisedRequest(sessionAddress_, token);
  request.setHeader(QNetworkRequest::ContentLengthHeader, 0);
  // The asterisk in place of a range asks for the state of the session; no data is sent.
  request.setRawHeader("Content-Range", "bytes */" + QByteArray::number(fileSize_));
  QNetworkReply* reply = track(network_->put(request, QByteArray()));
  const int generation = generation_;
  connect(reply, &QNetworkReply::finished, this, [this, reply, generation]() {
    reply->deleteLater();
    if (running_ && generation == generation_) onTransferReply(reply, false);
  });
}

// Handles the answers to both sendFrom and queryStatus; carriedData tells them apart, as a query
// that finds no new bytes must not cost a further retry.
void YouTubeUpload::onTransferReply(QNetworkReply* reply, bool carriedData) {
  reply_ = nullptr;
  const int status = httpStatus(reply);
  const QByteArray body = cappedBody(reply);
  if (status == 200 || status == 201) {
    const QString id = QJsonDocument::fromJson(body).object().value(QStringLiteral("id")).toString();
    if (id.isEmpty()) {
      // An answer without the new video's id is no proof that the video arrived.
      fail(youTubeErrorMessage(body, status));
      return;
    }
    // Makes sure the receiver sees the full size once, even if the last progress signal stopped
    // short of it or the finish came from a status query.
    if (reported_ != fileSize_) Q_EMIT progress(fileSize_, fileSize_);
    // The run is over before the signal goes out, so a slot may start the next upload directly.
    cancel();
    Q_EMIT finished(id);
  } else if (status == 308) {
    // "Range: bytes=0-N" names the last byte that arrived; without it nothing did.
    const QByteArray range = reply->rawHeader("Range");
    qint64 next = 0;
    if (!range.isEmpty()) {
      bool ok = false;
      // "bytes=0-999" gives 999 + 1 = 1000, the first byte still to send. An unreadable number
      // starts again at 0.
      next = range.mid(range.lastIndexOf('-') + 1).trimmed().toLongLong(&ok) + 1;
      if (!ok) next = 0;
    }
    // Keeps the seek in sendFrom inside the file, whatever the header claims.
    next = std::clamp<qint64>(next, 0, fileSize_);
    if (next >= fileSize_ && fileSize_ > 0) {
      // All bytes are in, yet no video: ask again after a pause.
      retryLater();
      return;
    }
    // A transfer that moved nothing on uses a retry, or a stuck session would be fed for ever.
    if (carriedData && next <= offset_ && --retriesLeft_ < 0) {
      fail(interruptedText());
      return;
    }
    // Goes on at once without a pause; progress costs no retry.
    offset_ = next;
    withToken(&YouTubeUpload::sendFrom);
  } else if (status == 404) {
    // The session is gone, so its offset means nothing any more: a new session starts at byte 0
    // and costs one retry.
    if (--retriesLeft_ < 0) {
      fail(interruptedText());
      return;
    }
    sessionAddress_.clear();
    offset_ = 0;
    withToken(&YouTubeUpload::startSession);
  } else if (status == 401) {
    // The session address is kept, so the retry begins with a status query and does not lose what
    // has arrived.
    account_->expireAccessToken();
    retryLater();
  } else if (status == 0 || status == 500 || status == 502 || status == 503 || status == 504) {
    retryLater();
  } else {
    fail(youTubeErrorMessage(body, status));
  }
}

void YouTubeUpload::retryLater() {
  // The sixth interruption finds the budget at 0 and ends the upload.
  if (--retriesLeft_ < 0) {
    fail(interruptedText());
    return;
  }
  // The first retry leaves 4, a shift of 0 and 2000 ms by default; the fifth leaves 0, a shift of
  // 4 and 32000 ms. Retries spent on a lost session or a stuck transfer lengthen the next pause
  // too.
  retryTimer_->start(youTubeRetryBaseMs() << (kRetries - 1 - retriesLeft_));
}

}  // namespace kd

#include "moc_youtube_upload.cpp"
