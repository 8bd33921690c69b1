// The report's checks, attachment types, bodies, readable text, log tail and the hiding of the home
// folder and of secrets.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/test_support.h"
#include "ui/report/problem_report.h"

namespace kd {
namespace {

// strlen stops at the first zero byte, so a head that contains zeros must be built with an
// explicit length instead. The size only pads: a value below the head's length, like the default
// 0, returns the head uncut.
QByteArray bytesOf(const char* head, qint64 size = 0) {
  QByteArray bytes(head, qsizetype(strlen(head)));
  if (size > bytes.size()) bytes.append(QByteArray(size - bytes.size(), '\0'));
  return bytes;
}

// Only the eight signature bytes are real and the rest is zeros, so 64 gives 8 + 56 bytes. That is
// enough for checks that look at the first bytes and the length.
QByteArray png(qint64 size = 64) {
  return bytesOf("\x89PNG\r\n\x1a\n", size);
}

// Leaves kind and rating at their defaults; the JSON test below relies on these defaults producing
// a problem report without a rating.
ProblemReport problem(const QString& message) {
  ProblemReport report;
  report.message = message;
  report.version = QStringLiteral("1.4.6");
  report.system = QStringLiteral("Debian GNU/Linux 12");
  return report;
}

TEST(ProblemReport, ChecksBeforeSending) {
  struct Case {
    ReportKind kind;
    int rating;
    QString message;
    QString email;
    QString expected;
  };
  const QString tooShort = QStringLiteral("Please describe the problem in a sentence or two.");
  const QString tooLong = QStringLiteral("The description is too long (at most 4000 characters).");
  const QString badEmail =
      QStringLiteral("The e-mail address does not look right. Leave it empty if you want no reply.");
  // Ten characters is the shortest description accepted for a problem, so this text passes and
  // leaves the other fields to decide the result.
  const QString ten(10, QLatin1Char('x'));
  // The rows sit on both sides of each limit: 9 and 10 characters, 4000 and 4001. Blanks at the
  // ends do not count, so 14 characters with 9 letters among them are still too short. Feedback
  // may have no text if it has stars, and stars outside the range are refused even with good text.
  // An address is trimmed first, then refused for inner spaces, angle brackets or a second @.
  const Case cases[] = {
      {ReportKind::Problem, 0, QString(9, QLatin1Char('x')), {}, tooShort},
      {ReportKind::Problem, 0, QStringLiteral("  \n") + QString(9, QLatin1Char('x')) + QStringLiteral(" \n"), {}, tooShort},
      {ReportKind::Problem, 0, ten, {}, {}},
      {ReportKind::Problem, 0, QString(4000, QLatin1Char('x')), {}, {}},
      {ReportKind::Problem, 0, QString(4001, QLatin1Char('x')), {}, tooLong},
      {ReportKind::Feedback, 2, QString(4001, QLatin1Char('x')), {}, tooLong},
      {ReportKind::Feedback, 3, QString(), {}, {}},
      {ReportKind::Feedback, 0, QStringLiteral("hello"), {}, QStringLiteral("Please write a sentence, or give stars.")},
      {ReportKind::Feedback, 6, ten, {}, QStringLiteral("The stars are not valid.")},
      {ReportKind::Feedback, -1, ten, {}, QStringLiteral("The stars are not valid.")},
      {ReportKind::Problem, 0, ten, QStringLiteral("  ann@example.org  "), {}},
      {ReportKind::Problem, 0, ten, QStringLiteral("a@b"), badEmail},
      {ReportKind::Problem, 0, ten, QStringLiteral("ann smith@example.org"), badEmail},
      {ReportKind::Problem, 0, ten, QStringLiteral("<ann@example.org>"), badEmail},
      {ReportKind::Problem, 0, ten, QStringLiteral("ann@x@example.org"), badEmail},
  };
  for (const Case& c : cases) {
    ProblemReport report = problem(c.message);
    report.kind = c.kind;
    report.rating = c.rating;
    report.email = c.email;
    // An empty result means the report may be sent. The message is cut to 20 characters so that a
    // failing 4001-character case stays readable.
    EXPECT_EQ(checkProblemReport(report), c.expected) << c.message.left(20).toStdString() << " " << c.email.toStdString();
  }
}

TEST(ProblemReport, AttachmentsAreTypedByTheirBytesAndLimited) {
  struct Type {
    QByteArray bytes;
    const char* extension;
  };
  // Entries with zero bytes give their length, since a plain C string would end at the first zero.
  // The literals are split before "ftyp" because a hex escape takes in every hex digit that
  // follows, and f is one. RIFF and ftyp are shared by several formats, so the name after them
  // decides: WEBP passes and WAVE does not, isom passes and the QuickTime brand does not. A bare
  // ftyp with no brand counts as mp4.
  const Type types[] = {
      {png(), "png"},
      {bytesOf("\xff\xd8\xff\xe0"), "jpg"},
      {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "webp"},
      {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), ""},
      {bytesOf("GIF89a"), "gif"},
      {QByteArray("\0\0\0\x18" "ftypisom", 12), "mp4"},
      {QByteArray("\0\0\0\x14" "ftypqt  ", 12), ""},
      {QByteArray("\0\0\0\x14" "ftyp", 8), "mp4"},
      {bytesOf("\x1a\x45\xdf\xa3"), "webm"},
      {QByteArray("just text, named .png"), ""},
  };
  for (const Type& type : types)
    EXPECT_EQ(attachmentExtension(type.bytes), QString::fromLatin1(type.extension)) << type.bytes.toHex().toStdString();

  QList<ReportAttachment> four(4, ReportAttachment{QStringLiteral("a.png"), png()});
  // The fifth file is also of a wrong type, yet the message is about the number, so the count is
  // checked first.
  EXPECT_EQ(checkAttachment(four, {QStringLiteral("e.txt"), QByteArray("text")}),
            QStringLiteral("At most 4 files can be attached."));
  EXPECT_EQ(checkAttachment({}, {QStringLiteral("Clip.mov"), QByteArray("\0\0\0\x14" "ftypqt  ", 12)}),
            QStringLiteral("Clip.mov cannot be attached: only pictures (PNG, JPEG, WebP, GIF) and videos (MP4, WebM)."));
  // The limit is inclusive and decimal: 20,000,000 bytes pass and one more is refused. With one
  // decimal place the refused size still reads 20.0 MB.
  EXPECT_EQ(checkAttachment({}, {QStringLiteral("x.png"), png(20'000'000)}), QString());
  EXPECT_EQ(checkAttachment({}, {QStringLiteral("x.png"), png(20'000'001)}),
            QStringLiteral("x.png is too large (20.0 MB, at most 20.0 MB)."));
  // Each file is well under the limit for a single one, so only the sum can fail: 3 x 8,000,000 is
  // exactly 24,000,000 and passes, one byte more does not.
  const QList<ReportAttachment> two(2, ReportAttachment{QStringLiteral("b.png"), png(8'000'000)});
  EXPECT_EQ(checkAttachment(two, {QStringLiteral("c.png"), png(8'000'000)}), QString());
  EXPECT_EQ(checkAttachment(two, {QStringLiteral("c.png"), png(8'000'001)}),
            QStringLiteral("Together the files are too large (at most 24.0 MB)."));
}

TEST(ProblemReport, SizesForPeople) {
  // Sizes are cut, not rounded: 1999 bytes give 1 KB and 999,999 give 999 KB. Zero is raised to 1
  // KB, and from 1,000,000 the unit becomes MB with one decimal.
  const std::pair<qint64, const char*> sizes[] = {
      {0, "1 KB"}, {1999, "1 KB"}, {2000, "2 KB"}, {999'999, "999 KB"}, {1'000'000, "1.0 MB"}, {20'000'000, "20.0 MB"}};
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(reportSizeText(bytes), QString::fromLatin1(text)) << bytes;
}

TEST(ProblemReport, FeedbackWithStarsAloneMakesItsJsonAndText) {
  ProblemReport report = problem(QStringLiteral("   "));
  report.kind = ReportKind::Feedback;
  report.rating = 3;
  const QJsonObject json = QJsonDocument::fromJson(problemReportJson(report)).object();
  EXPECT_EQ(json.value(QStringLiteral("kind")).toString(), QStringLiteral("feedback"));
  EXPECT_EQ(json.value(QStringLiteral("rating")), QJsonValue(3));
  // A missing key would give an undefined value, which does not equal an empty string. So the
  // blank message must be trimmed to "" and the key must still be written, as for the diagnostics
  // below.
  EXPECT_EQ(json.value(QStringLiteral("message")), QJsonValue(QString()));
  EXPECT_EQ(json.value(QStringLiteral("diagnostics")), QJsonValue(QString()));
  // With no message left, the text starts with the stars and has no empty paragraph before the
  // version.
  EXPECT_TRUE(problemReportText(report).startsWith(QStringLiteral("3 of 5 stars\n\nKadrelino 1.4.6 on ")));
  // Qt's indented JSON puts a space after the colon of each key, so finding none shows the compact
  // form was used.
  EXPECT_FALSE(problemReportJson(report).contains("\": ")) << "compact: " << problemReportJson(report).toStdString();

  ProblemReport plain = problem(QStringLiteral(" It froze while exporting. "));
  plain.email = QStringLiteral(" ann@example.org ");
  plain.attachments.append({QStringLiteral("shot.png"), png(2500)});
  plain.diagnostics = QStringLiteral("CPU: test");
  plain.log = QStringLiteral("last line");
  const QJsonObject problemJson = QJsonDocument::fromJson(problemReportJson(plain)).object();
  EXPECT_FALSE(problemJson.contains(QStringLiteral("rating")));
  EXPECT_EQ(problemJson.value(QStringLiteral("email")).toString(), QStringLiteral("ann@example.org"));
  // Fixes the order of the parts and the blank lines between them. Message and address appear
  // trimmed, and 2500 bytes are listed as 2 KB.
  EXPECT_EQ(problemReportText(plain),
            QStringLiteral("It froze while exporting.\n\nKadrelino 1.4.6 on Debian GNU/Linux 12\nReply to: ann@example.org\n"
                           "Attached: shot.png (2 KB)\n\n--- System details ---\nCPU: test\n\n"
                           "--- Log of this session ---\nlast line\n"));
}

TEST(ProblemReport, LogTailStartsAtAWholeLine) {
  const QString path = QDir(test::scratchDir()).filePath(QStringLiteral("tail.log"));
  // Each call replaces the whole file, and the QFile closes at the end of the lambda, so the bytes
  // are written out before the tail is read. A failed ASSERT leaves only the lambda, not the test.
  auto write = [&path](const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  };
  write("first line\nsecond line\n");
  EXPECT_EQ(readLogTail(path, 1000), QStringLiteral("first line\nsecond line"));
  // The file has 23 bytes, so the last 16 start inside the first line with "ine". That partial
  // line is dropped, and so is the final newline.
  EXPECT_EQ(readLogTail(path, 16), QStringLiteral("second line"));
  write(QByteArray(200'000, 'x'));
  // The last 102,400 bytes hold no line break, so no whole line can be found and the result is
  // empty. A file that does not exist gives the same.
  EXPECT_EQ(readLogTail(path, 102'400), QString());
  EXPECT_EQ(readLogTail(QStringLiteral("/no/such/log"), 100), QString());
}

TEST(ProblemReport, HomeFolderIsHiddenOnlyAsAWholeFolder) {
  // The trailing slash must not matter: "/home/ann" at the end of a text is hidden too. Case is
  // ignored and backslashes match like slashes, but a longer name such as anna is left alone. Only
  // the folder is replaced, so the drive letter and the separators after it stay.
  const QString home = QStringLiteral("/home/ann/");
  const std::pair<const char*, const char*> texts[] = {
      {"/home/ann/clips/a.mp4", "~/clips/a.mp4"},
      {"/HOME/ANN/x", "~/x"},
      {"/home/anna/x", "/home/anna/x"},
      {"log at /home/ann", "log at ~"},
      {"C:\\home\\ann\\x and /home/ann/y", "C:~\\x and ~/y"},
  };
  for (const auto& [text, expected] : texts)
    EXPECT_EQ(maskHomeFolder(QString::fromLatin1(text), home), QString::fromLatin1(expected)) << text;
  // With "/" as the home folder nothing may be replaced, or the start of every absolute path would
  // turn into a tilde.
  EXPECT_EQ(maskHomeFolder(QStringLiteral("/etc/x"), QStringLiteral("/")), QStringLiteral("/etc/x"));
}

TEST(ProblemReport, SecretsAreHidden) {
  // How much is hidden depends on the form. After Authorization everything up to the line end
  // goes, a key=value pair loses its value up to a space or comma, and an address loses its query
  // between ? and #. The "sk-" inside "disk-usage" must not be taken for the start of a key.
  const std::pair<const char*, const char*> texts[] = {
      {"Authorization: Basic dXNlcjpwYXNz", "Authorization: [hidden]"},
      {"header authorization:token abc\nnext", "header authorization:[hidden]\nnext"},
      {"sent with Bearer eyJhbGciOi.x-y", "sent with Bearer [hidden]"},
      {"ai: key=abc123 token=t0k3n, code=77 secret=s password=hunter2 done",
       "ai: key=[hidden] token=[hidden], code=[hidden] secret=[hidden] password=[hidden] done"},
      {"api_key=abc", "api_key=[hidden]"},
      {"using sk-proj-AbCdEf123456 now", "using [hidden] now"},
      {"get https://host.example/p/a?x=1&token=2#f ok", "get https://host.example/p/a?[hidden]#f ok"},
      {"nothing here: disk-usage /home/x 12 MB", "nothing here: disk-usage /home/x 12 MB"},
  };
  for (const auto& [text, expected] : texts)
    EXPECT_EQ(hideSecrets(QString::fromLatin1(text)), QString::fromLatin1(expected)) << text;
}

}  // namespace
}  // namespace kd
