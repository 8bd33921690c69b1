// The sender against the local HTTPS server: what the server sees, how its answers become messages,
// the address rules and the one-request-at-a-time rule.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include "report_server.h"
#include "support/wait_for.h"
#include "ui/report/report_sender.h"

namespace kd {
namespace {

using test::waitFor;

// Passes the sender's own checks and has no attachments, so it goes out as plain JSON. Tests
// change a copy to reach the other paths.
ProblemReport validReport() {
  ProblemReport report;
  report.message = QStringLiteral("The export stops at 40 percent.");
  report.version = QStringLiteral("1.4.6");
  report.system = QStringLiteral("Debian");
  return report;
}

// After a finished send either sent is true or failure holds the reason. Both left at their
// defaults means that no signal came in time.
struct Outcome {
  bool sent = false;
  QString failure;
};

// Turns the sender's two signals into one return value. They are connected before send is called
// because a refused report fails synchronously, inside that call.
Outcome sendAndWait(ReportSender& sender, const ProblemReport& report) {
  Outcome outcome;
  bool done = false;
  // Receiver of both connections. It is declared after the variables the lambdas capture and so is
  // destroyed before them; a signal that comes after the return can no longer reach dead locals.
  QObject context;
  QObject::connect(&sender, &ReportSender::sent, &context, [&] { outcome.sent = done = true; });
  QObject::connect(&sender, &ReportSender::failed, &context, [&](const QString& reason) {
    outcome.failure = reason;
    done = true;
  });
  sender.send(report);
  // A non-fatal check, because the fatal form works only in functions that return void.
  EXPECT_TRUE(waitFor([&] { return done; }, 20000));
  return outcome;
}

// A Qt message handler is a plain function that cannot capture, so the list of the running test is
// reached through this pointer. Null means that nothing is collected.
QStringList* capturedWarnings = nullptr;
// Keeps warnings only and passes nothing on, so other Qt messages are silent while it is
// installed.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && capturedWarnings) capturedWarnings->append(message);
}

// Each case is one server answer and what must become of it. Success needs status 200 and the JSON
// value true; a text the server gives in "error" goes before the sender's own words for the
// status.
TEST(ReportSender, AnswersBecomeOutcomes) {
  struct Case {
    QByteArray body;
    int status;
    bool sent;
    QString failure;
  };
  // White space runs shrink to one space before the text is cut at 200 characters: 150 a, the
  // space and 49 b are left of the 305 sent.
  const QString longWords = QString(150, QLatin1Char('a')) + QStringLiteral("\n\n   ") + QString(150, QLatin1Char('b'));
  // The string "true" is not the boolean and counts as refused. In the last case only spaces
  // follow the object, so the 4096 bytes that are kept still parse.
  const Case cases[] = {
      {R"({"success":true})", 200, true, {}},
      {R"({"success":"true"})", 200, false, QStringLiteral("The server did not accept the report (error 200).")},
      {"", 429, false, QStringLiteral("Too many reports were sent in a short time. Please try again in a few minutes.")},
      {"", 503, false, QStringLiteral("The server did not accept the report (error 503).")},
      {R"({"error":"slow   down"})", 429, false, QStringLiteral("slow down")},
      {QJsonDocument(QJsonObject{{QStringLiteral("error"), QStringLiteral("Bad\n  report\tformat")}}).toJson(), 400,
       false, QStringLiteral("Bad report format")},
      {QJsonDocument(QJsonObject{{QStringLiteral("error"), longWords}}).toJson(), 400, false,
       QString(QString(150, QLatin1Char('a')) + QLatin1Char(' ') + QString(150, QLatin1Char('b'))).left(200)},
      // An answer longer than 4096 bytes is cut, which breaks its JSON: the status decides.
      {R"({"success":true,"pad":")" + QByteArray(9000, 'p') + R"("})", 200, false,
       QStringLiteral("The server did not accept the report (error 200).")},
      // The 4096 bytes kept are judged as they are, the rest is not waited for.
      {R"({"success":true}                                                  )" + QByteArray(9000, ' '), 200, true, {}},
  };
  test::ReportServer endpoint;
  for (const Case& c : cases) {
    endpoint.answer(c.body, c.status);
    // A new sender for each case, so no state of an earlier request can affect the next answer.
    ReportSender sender(endpoint.address());
    const Outcome outcome = sendAndWait(sender, validReport());
    // Only the first 40 bytes name the case, which keeps the 9000 byte bodies out of the test's
    // output.
    EXPECT_EQ(outcome.sent, c.sent) << c.body.left(40).toStdString();
    EXPECT_EQ(outcome.failure, c.failure) << c.body.left(40).toStdString();
  }
}

// Without attachments the body is the JSON itself; with one it becomes a form with the JSON first
// and the file second. The same sender serves both, so a finished request must leave it ready for
// the next.
TEST(ReportSender, TheServerSeesJsonOrTheFormParts) {
  test::ReportServer endpoint;
  endpoint.answer(R"({"success":true})");
  ReportSender sender(endpoint.address());
  ASSERT_TRUE(sendAndWait(sender, validReport()).sent);
  ASSERT_EQ(endpoint.requests().size(), 1);
  // Refers into the server's own list, so it is read before the second send adds to that list.
  const test::HttpsServer::Request& json = endpoint.requests().at(0);
  EXPECT_EQ(json.method, QByteArray("POST"));
  EXPECT_EQ(json.headers.value("content-type"), QByteArray("application/json"));
  // The version in the user agent is the one in the report.
  EXPECT_EQ(json.headers.value("user-agent"), QByteArray("Kadrelino/1.4.6 (problem report)"));
  EXPECT_EQ(QJsonDocument::fromJson(json.body).object().value(QStringLiteral("message")).toString(),
            QStringLiteral("The export stops at 40 percent."));

  ProblemReport withPicture = validReport();
  withPicture.attachments.append({QStringLiteral("my holiday.png"), QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 23)});
  ASSERT_TRUE(sendAndWait(sender, withPicture).sent);
  ASSERT_EQ(endpoint.requests().size(), 2);
  const test::HttpsServer::Request& form = endpoint.requests().at(1);
  EXPECT_TRUE(form.headers.value("content-type").startsWith("multipart/form-data"));
  const QList<test::FormPart> parts = test::splitMultipart(form.headers.value("content-type"), form.body);
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0].headers.value("content-disposition"), QByteArray("form-data; name=\"report\""));
  EXPECT_EQ(parts[0].headers.value("content-type"), QByteArray("application/json"));
  EXPECT_EQ(QJsonDocument::fromJson(parts[0].body).object().value(QStringLiteral("kind")).toString(),
            QStringLiteral("problem"));
  // The file goes out under a neutral name with only its type kept, because a user's own file name
  // can be personal.
  EXPECT_EQ(parts[1].headers.value("content-disposition"),
            QByteArray("form-data; name=\"file\"; filename=\"attachment.png\""));
  EXPECT_EQ(parts[1].body, withPicture.attachments[0].data);
  // Searches the whole body, so the name may not slip into the JSON part either.
  EXPECT_FALSE(form.body.contains("holiday"));
}

TEST(ReportSender, FailuresBeforeAndWithoutTheServer) {
  QStringList warnings;
  capturedWarnings = &warnings;
  // The list is set before the handler goes in, so the first warning is already caught. The
  // handler that was there is kept and put back once the warnings have been checked.
  const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
  ReportSender closed(test::closedPortAddress());
  const Outcome offline = sendAndWait(closed, validReport());
  EXPECT_EQ(offline.failure, QStringLiteral("The report could not be sent. Is the computer online?"));
  EXPECT_TRUE(warnings.contains(QStringLiteral("report: not sent (The report could not be sent. Is the computer online?)")))
      << warnings.join(QLatin1Char('|')).toStdString();

  // Checked first, synchronously, with nothing posted.
  QSignalSpy failed(&closed, &ReportSender::failed);
  // An empty report fails on its missing message. The signal is counted right after the call with
  // no event loop in between, which is what shows that the check is synchronous.
  closed.send(ProblemReport{});
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Please describe the problem in a sentence or two."));
  // The list is a local of this test, so both the handler and the pointer to it have to be gone
  // before it ends.
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;

  // Personal data goes over plain HTTP only to this computer.
  const std::pair<const char*, bool> addresses[] = {
      {"https://reports.example.org/api/report", true}, {"http://127.0.0.1:9/api/report", true},
      {"http://[::1]:9/api/report", true},              {"http://localhost/api/report", true},
      {"http://reports.example.org/api/report", false}, {"ftp://127.0.0.1/x", false},
      {"http://127.0.0.1.example.org/x", false},
  };
  // The host has to match as a whole: 127.0.0.1.example.org only begins like the loopback address
  // and is refused. The scheme counts too, so ftp is refused even to this computer.
  for (const auto& [address, secure] : addresses)
    EXPECT_EQ(ReportSender::isSecureAddress(QUrl(QString::fromLatin1(address))), secure) << address;
  ReportSender plain(QUrl(QStringLiteral("http://reports.example.org/api/report")));
  QSignalSpy refused(&plain, &ReportSender::failed);
  // send applies the same rule itself and fails at once, before any connection is made.
  plain.send(validReport());
  ASSERT_EQ(refused.size(), 1);
  EXPECT_EQ(refused.at(0).at(0).toString(), QStringLiteral("The report address is not secure."));
}

TEST(ReportSender, AddressFromTheEnvironmentAndOneRequestAtATime) {
  qputenv("KADRELINO_REPORT_URL", "");
  EXPECT_EQ(ReportSender::defaultAddress(), QUrl(QStringLiteral("https://kadrelino.app/api/report")));
  test::ReportServer endpoint;
  endpoint.answer(R"({"success":true})");
  qputenv("KADRELINO_REPORT_URL", endpoint.address().toString().toUtf8());
  // The address is read from the environment when the sender is made. Removing the variable
  // afterwards leaves this sender as it is and keeps later tests from picking the address up.
  ReportSender sender;
  EXPECT_EQ(sender.address(), endpoint.address());
  qunsetenv("KADRELINO_REPORT_URL");

  QSignalSpy sent(&sender, &ReportSender::sent);
  QSignalSpy failed(&sender, &ReportSender::failed);
  sender.send(validReport());
  // Called while the first request is still under way. It is dropped silently: no second request,
  // and no failed signal either.
  sender.send(validReport());
  EXPECT_TRUE(waitFor([&] { return sent.size() == 1; }, 20000));
  // Waits the full 200 ms on a condition that never holds, to give a wrongly sent second request
  // time to show up in the counts.
  waitFor([] { return false; }, 200);
  EXPECT_EQ(sent.size(), 1);
  EXPECT_EQ(failed.size(), 0);
  EXPECT_EQ(endpoint.requests().size(), 1);
}

}  // namespace
}  // namespace kd
