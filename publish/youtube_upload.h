#pragma once

// One video file to the user's channel over the service's resumable upload protocol: a session with
// the video's metadata, the file streamed from disk to the session address, and after an
// interruption a status query and a resume, with five retries shared by every kind of interruption
// and pauses of 1, 2, 4, 8 and 16 times the base. Also the rules a video's metadata must meet and
// the texts for the service's refusals.
//
// Thread: GUI thread; one request at a time. Failure: the failed signal's text.

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace kd {

class YouTubeAccount;

struct YouTubeVideo {
  QString title;
  QString description;
  QString privacy = QStringLiteral("private");  // "private", "unlisted" or "public"
  QDateTime publishAt;                          // invalid: published as soon as it is uploaded
  bool madeForKids = false;

  bool operator==(const YouTubeVideo&) const = default;
};

// The session body: snippet (trimmed title, description) and status (privacy, made for children;
// a planned video goes up private with its time in UTC).
QJsonObject youTubeMetadata(const YouTubeVideo& video);
// The user's text for a refusal of the service, from its JSON error body or the HTTP status.
QString youTubeErrorMessage(const QByteArray& body, int httpStatus);
// The first rule the video breaks, or empty when it may be sent.
QString checkYouTubeVideo(const YouTubeVideo& video);

class YouTubeUpload : public QObject {
  Q_OBJECT

 public:
  YouTubeUpload(YouTubeAccount* account, QObject* parent = nullptr);
  ~YouTubeUpload() override;

  // Begins an upload; only while none runs. Exactly one of finished and failed follows, unless
  // cancel comes first.
  void start(const QString& filePath, const YouTubeVideo& video);
  // Stops at once; emits nothing, and answers that arrive later change nothing.
  void cancel();
  bool running() const { return running_; }

 Q_SIGNALS:
  void progress(qint64 sent, qint64 total);
  void finished(const QString& videoId);
  void failed(const QString& why);

 private:
  using TokenStep = void (YouTubeUpload::*)(const QString& token);
  void withToken(TokenStep step);
  void startSession(const QString& token);
  void sendFrom(const QString& token);
  void queryStatus(const QString& token);
  void retryLater();
  void fail(const QString& why);
  QNetworkReply* track(QNetworkReply* reply);
  void onSessionReply(QNetworkReply* reply);
  void onTransferReply(QNetworkReply* reply, bool carriedData);

  YouTubeAccount* account_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  QTimer* retryTimer_ = nullptr;
  bool running_ = false;
  int generation_ = 0;  // one per start: stale callbacks and timers compare it
  QFile* file_ = nullptr;
  qint64 fileSize_ = 0;
  YouTubeVideo video_;
  QUrl sessionAddress_;
  int retriesLeft_ = 5;
  qint64 offset_ = 0;  // where the transfer under way began
  qint64 reported_ = -1;
  QPointer<QNetworkReply> reply_;
};

}  // namespace kd
