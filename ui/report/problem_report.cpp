/*
 * Checks a problem report or feedback message, turns it into the form that is sent and the form
 * the user reads, and prepares log and diagnostics text for it. The check functions return an
 * empty string for success and a translated message otherwise. attachmentExtension() is shared:
 * checkAttachment() uses it to accept a file and problemReportMultipart() to name the part. The
 * bodies take the report's fields as they are, so a caller has to run the checks, and pass log and
 * diagnostics through maskHomeFolder() and hideSecrets(), before building them.
 */
#include "ui/report/problem_report.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "app/core/translation.h"

namespace kd {
namespace {

bool startsWith(const QByteArray& bytes, const char* prefix, int length) {
  // The size is compared first, so that std::equal cannot read past the end of a short file.
  return bytes.size() >= length && std::equal(prefix, prefix + length, bytes.constData());
}

const QRegularExpression& emailPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[^@\\s<>\"]+@[^@\\s<>\"]+\\.[^@\\s<>\"]+$"));
  return pattern;
}

// Replaces every case-insensitive occurrence of home that ends at a separator or the end of the text.
QString replaceHome(const QString& text, const QString& home) {
  QString result;
  qsizetype from = 0;
  while (true) {
    const qsizetype at = text.indexOf(home, from, Qt::CaseInsensitive);
    if (at < 0) break;
    const qsizetype end = at + home.size();
    // Keeps longer names intact: with home "/home/u", "/home/u/x" becomes "~/x" while
    // "/home/user/x" stays.
    const bool whole = end == text.size() || text.at(end) == QLatin1Char('/') || text.at(end) == QLatin1Char('\\');
    result += QStringView(text).mid(from, at - from);
    result += whole ? QStringLiteral("~") : text.mid(at, home.size());
    // Continues after the match in either case, so the loop moves forward as long as home is not
    // empty; maskHomeFolder() sees to that.
    from = end;
  }
  result += QStringView(text).mid(from);
  return result;
}

}  // namespace

QString attachmentExtension(const QByteArray& bytes) {
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) return QStringLiteral("png");
  if (startsWith(bytes, "\xff\xd8\xff", 3)) return QStringLiteral("jpg");
  // RIFF also opens WAV and AVI files, so the format name at bytes 8 to 11 decides.
  if (startsWith(bytes, "RIFF", 4) && bytes.size() >= 12 && bytes.mid(8, 4) == "WEBP") return QStringLiteral("webp");
  if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) return QStringLiteral("gif");
  // In this family the first four bytes are a box size, and "ftyp" follows at byte 4. The brand
  // "qt  " marks QuickTime movies, which are turned down.
  if (bytes.size() >= 8 && bytes.mid(4, 4) == "ftyp" && !(bytes.size() >= 12 && bytes.mid(8, 4) == "qt  "))
    return QStringLiteral("mp4");
  if (startsWith(bytes, "\x1a\x45\xdf\xa3", 4)) return QStringLiteral("webm");
  return {};
}

// Feedback with stars may come without text, but with 0 stars it needs at least 10 characters, as
// a problem always does. Length is measured after trimming, so blanks do not count. The upper
// limit holds for both kinds.
QString checkProblemReport(const ProblemReport& report) {
  const qsizetype n = report.message.trimmed().size();
  if (report.kind == ReportKind::Feedback) {
    if (report.rating < 0 || report.rating > kReportMaxStars) return kd::tr("The stars are not valid.");
    if (report.rating == 0 && n < kReportMinMessage) return kd::tr("Please write a sentence, or give stars.");
  } else if (n < kReportMinMessage) {
    return kd::tr("Please describe the problem in a sentence or two.");
  }
  if (n > kReportMaxMessage)
    return kd::tr("The description is too long (at most %1 characters).").arg(kReportMaxMessage);
  const QString email = report.email.trimmed();
  if (!email.isEmpty() && !emailPattern().match(email).hasMatch())
    return kd::tr("The e-mail address does not look right. Leave it empty if you want no reply.");
  return {};
}

QString checkAttachment(const QList<ReportAttachment>& attached, const ReportAttachment& candidate) {
  if (attached.size() >= kReportMaxFiles) return kd::tr("At most %1 files can be attached.").arg(kReportMaxFiles);
  if (attachmentExtension(candidate.data).isEmpty())
    return kd::tr("%1 cannot be attached: only pictures (PNG, JPEG, WebP, GIF) and videos (MP4, WebM).")
        .arg(candidate.name);
  const qint64 size = candidate.data.size();
  if (size > kReportMaxFileBytes)
    return kd::tr("%1 is too large (%2, at most %3).")
        .arg(candidate.name, reportSizeText(size), reportSizeText(kReportMaxFileBytes));
  // The candidate counts towards the sum: files of 20,000,000 and 5,000,000 bytes each pass the
  // single limit, but together exceed 24,000,000.
  qint64 total = size;
  for (const ReportAttachment& file : attached) total += file.data.size();
  if (total > kReportMaxTotalBytes)
    return kd::tr("Together the files are too large (at most %1).").arg(reportSizeText(kReportMaxTotalBytes));
  return {};
}

QByteArray problemReportJson(const ProblemReport& report) {
  QJsonObject object;
  const bool feedback = report.kind == ReportKind::Feedback;
  object.insert(QStringLiteral("kind"), feedback ? QStringLiteral("feedback") : QStringLiteral("problem"));
  // The rating key is present for feedback only, even when it is 0; the other keys are written
  // even if their value is empty.
  if (feedback) object.insert(QStringLiteral("rating"), report.rating);
  object.insert(QStringLiteral("message"), report.message.trimmed());
  object.insert(QStringLiteral("email"), report.email.trimmed());
  object.insert(QStringLiteral("version"), report.version);
  object.insert(QStringLiteral("system"), report.system);
  object.insert(QStringLiteral("diagnostics"), report.diagnostics);
  object.insert(QStringLiteral("log"), report.log);
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QHttpMultiPart* problemReportMultipart(const ProblemReport& report, QObject* parent) {
  auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType, parent);
  QHttpPart json;
  json.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"report\""));
  json.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  json.setBody(problemReportJson(report));
  multipart->append(json);
  for (const ReportAttachment& attachment : report.attachments) {
    QHttpPart file;
    // The name is built from the detected type, so the user's own file name does not leave the
    // computer.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"attachment.%1\"")
                       .arg(attachmentExtension(attachment.data)));
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
    file.setBody(attachment.data);
    multipart->append(file);
  }
  return multipart;
}

// Empty parts are left out, headings included, and stars appear only for feedback that has some.
QString problemReportText(const ProblemReport& report) {
  QString text;
  if (report.kind == ReportKind::Feedback && report.rating > 0)
    text += kd::tr("%1 of %2 stars").arg(report.rating).arg(kReportMaxStars) + QStringLiteral("\n\n");
  const QString message = report.message.trimmed();
  if (!message.isEmpty()) text += message + QStringLiteral("\n\n");
  text += QStringLiteral("Kadrelino %1 on %2\n").arg(report.version, report.system);
  const QString email = report.email.trimmed();
  if (!email.isEmpty()) text += kd::tr("Reply to: %1").arg(email) + QLatin1Char('\n');
  for (const ReportAttachment& attachment : report.attachments)
    text += kd::tr("Attached: %1 (%2)").arg(attachment.name, reportSizeText(attachment.data.size())) +
            QLatin1Char('\n');
  // arg() with both strings in one call replaces them in a single pass, so a "%1" inside the
  // diagnostics or the log is left as it is. Chained calls would substitute into it.
  if (!report.diagnostics.isEmpty())
    text += QStringLiteral("\n--- %1 ---\n%2\n").arg(kd::tr("System details"), report.diagnostics);
  if (!report.log.isEmpty())
    text += QStringLiteral("\n--- %1 ---\n%2\n").arg(kd::tr("Log of this session"), report.log);
  return text;
}

QString readLogTail(const QString& path, qint64 maxBytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // For a file of 250,000 bytes and a limit of 102,400, reading starts at 147,600. A file within
  // the limit gives zero or less and is read whole.
  const qint64 start = file.size() - std::max<qint64>(0, maxBytes);
  if (start > 0 && !file.seek(start)) return {};
  QByteArray bytes = file.readAll();
  // The cut can fall inside a line or even inside a UTF-8 character. Dropping everything up to the
  // first line break removes both kinds of fragment; a tail without a line break gives an empty
  // text.
  if (start > 0) {
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0) return {};
    bytes.remove(0, lineEnd + 1);
  }
  return QString::fromUtf8(bytes).trimmed();
}

QString maskHomeFolder(const QString& text, const QString& home) {
  // Separators at the end are removed, because replaceHome() expects the separator after the
  // match.
  QString root = home;
  while (root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'))) root.chop(1);
  // A root as short as "C:" would match in unrelated places, and an empty one would keep
  // replaceHome() looping forever.
  if (root.size() <= 3) return text;
  QString forward = root;
  forward.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString backward = root;
  backward.replace(QLatin1Char('/'), QLatin1Char('\\'));
  // Paths may be written with either separator, so both spellings are replaced, one after the
  // other.
  return replaceHome(replaceHome(text, forward), backward);
}

QString hideSecrets(const QString& text) {
  // Addresses first: their query strings often hold the key= and token= that the later rules match.
  static const QRegularExpression query(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"'<>]*)\\?[^\\s#\"'<>]+"));
  // Takes the rest of the line, whatever the scheme, so "Authorization: Basic abc" keeps only its
  // label.
  static const QRegularExpression authorization(QStringLiteral("(Authorization:[ \\t]*)[^\\r\\n]+"),
                                                QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bearer(QStringLiteral("(Bearer[ \\t]+)[^\\s\"',;]+"),
                                         QRegularExpression::CaseInsensitiveOption);
  // There is no word boundary in front, so longer names such as api_key= are covered too. The
  // value ends at "&", which turns "password=abc&x=1" into "password=[hidden]&x=1". The lookahead
  // skips values that are already hidden.
  static const QRegularExpression assigned(
      QStringLiteral("((?:key|token|code|secret|password)=)(?!\\[hidden\\])[^\\s&\"',;]+"),
      QRegularExpression::CaseInsensitiveOption);
  // The word boundary spares ordinary words such as "task-manager", where "sk-" follows a letter.
  static const QRegularExpression openAiKey(QStringLiteral("\\bsk-[A-Za-z0-9_-]{6,}"));
  const QString hidden = QStringLiteral("[hidden]");
  QString result = text;
  result.replace(query, QStringLiteral("\\1?") + hidden);
  result.replace(authorization, QStringLiteral("\\1") + hidden);
  result.replace(bearer, QStringLiteral("\\1") + hidden);
  result.replace(assigned, QStringLiteral("\\1") + hidden);
  result.replace(openAiKey, hidden);
  return result;
}

QString reportSizeText(qint64 bytes) {
  // Decimal units, with KB rounded down but at least 1: 0 bytes gives "1 KB", 999,999 gives "999
  // KB" and 1,000,000 gives "1.0 MB".
  if (bytes < 1'000'000) return QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes / 1000));
  return QStringLiteral("%1 MB").arg(double(bytes) / 1'000'000.0, 0, 'f', 1);
}

}  // namespace kd
