#pragma once

// One problem report or feedback message and everything that decides what is sent: the checks before
// sending and before attaching a file, the type of an attachment by its first bytes, the JSON and
// multipart bodies, the readable text the user sees, the end of the log, and hiding the home folder
// and secrets in texts from the computer. Plain values and free functions; no network, no widgets.
//
// Thread: any.

#include <QByteArray>
#include <QList>
#include <QString>

class QHttpMultiPart;
class QObject;

namespace kd {

enum class ReportKind : int { Problem = 0, Feedback = 1 };

struct ReportAttachment {
  QString name;     // shown to the user, never sent
  QByteArray data;  // the bytes as read, or PNG for pictures that came from no file
};

struct ProblemReport {
  ReportKind kind = ReportKind::Problem;
  int rating = 0;  // 1..5 stars, 0 none
  QString message;
  QString email;
  QString version;
  QString system;
  QString diagnostics;  // home folder and secrets hidden; empty when not added
  QString log;          // likewise
  QList<ReportAttachment> attachments;
};

inline constexpr int kReportMinMessage = 10;
inline constexpr int kReportMaxMessage = 4000;
inline constexpr int kReportMaxStars = 5;
inline constexpr int kReportMaxFiles = 4;
inline constexpr qint64 kReportMaxFileBytes = 20'000'000;
inline constexpr qint64 kReportMaxTotalBytes = 24'000'000;
inline constexpr qint64 kReportLogTailBytes = 102'400;

// "png", "jpg", "webp", "gif", "mp4", "webm", or empty for a file that may not be attached.
QString attachmentExtension(const QByteArray& bytes);
// Empty when the report may be sent, otherwise the message to show.
QString checkProblemReport(const ProblemReport& report);
// Empty when candidate may be appended to attached, otherwise the message to show.
QString checkAttachment(const QList<ReportAttachment>& attached, const ReportAttachment& candidate);

// The compact UTF-8 JSON body (attachments never appear in it).
QByteArray problemReportJson(const ProblemReport& report);
// The multipart/form-data body: part "report" with the JSON, one part "file" per attachment named
// "attachment.<ext>". Owned by parent.
QHttpMultiPart* problemReportMultipart(const ProblemReport& report, QObject* parent);
// Everything that is sent, readable; what "Copy report" copies.
QString problemReportText(const ProblemReport& report);

// The last maxBytes of a log file, starting at a whole line; empty when it cannot be read.
QString readLogTail(const QString& path, qint64 maxBytes);
// The home folder replaced by "~" where it ends at "/", "\" or the end of the text; letter case ignored.
QString maskHomeFolder(const QString& text, const QString& home);
// Credentials hidden as "[hidden]": Authorization values, Bearer tokens, the values of key=, token=,
// code=, secret= and password=, "sk-" keys and the query strings of addresses.
QString hideSecrets(const QString& text);
// "1 KB" .. "999 KB", then "1.0 MB".
QString reportSizeText(qint64 bytes);

}  // namespace kd
