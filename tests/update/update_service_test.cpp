// The update service against the local HTTPS server: checks, whole downloads and pictures.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "support/counting_allocator.h"
#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "update/update_fixture.h"
#include "update/update_service.h"

namespace kd {
namespace {

using test::HttpsServer;
using Answer = test::HttpsServer::Answer;

// Records the three signals a check can end in, so a test can wait for whichever comes and then
// ask which it was. Build it before calling check(): the spies connect in the constructor, and
// some refusals are emitted while check() is still running.
struct Answers {
  explicit Answers(UpdateService& service)
      : offered(&service, &UpdateService::offered),
        upToDate(&service, &UpdateService::upToDate),
        failed(&service, &UpdateService::checkFailed) {}
  // Summed over all three signals, so a count of 1 also rules out a check that answers in two
  // ways.
  int count() const { return int(offered.size() + upToDate.size() + failed.size()); }
  // The time limit makes a service that never answers fail the test instead of hanging it.
  bool wait() { return test::waitFor([this]() { return count() > 0; }, 15000); }
  // Empty when nothing failed, because first() must not be called on an empty list. That lets the
  // offer tests stream it into their assertion messages.
  QString reason() const { return failed.isEmpty() ? QString() : failed.first().first().toString(); }
  QSignalSpy offered, upToDate, failed;
};

TEST(UpdateService, AnswersEveryCheck) {
  test::UpdateServer fixture;
  ASSERT_TRUE(fixture.started()) << fixture.server.errorString().toStdString();
  const struct {
    const char* version;
    bool mandatory;
    int offer;  // -1: up to date
  } cases[] = {{"1.4.7", false, int(update::Offer::Optional)},
               {"1.4.8", true, int(update::Offer::Mandatory)},
               {"1.4.6", false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // The service remembers the newest version it has seen. Without this, 1.4.8 from the second
    // round would make 1.4.6 in the third look like a replay, and the check would fail instead of
    // reporting up to date.
    QSettings().remove("update/newestSeen");
    fixture.publish(fixture.document(c.version, {{"mandatory", c.mandatory}}));
    UpdateService service(fixture.source());
    Answers answers(service);
    service.check();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.count(), 1);
    if (c.offer < 0) {
      EXPECT_EQ(answers.upToDate.size(), 1);
    } else {
      ASSERT_EQ(answers.offered.size(), 1) << answers.reason().toStdString();
      // The signal carries the manifest first and the kind of offer second.
      const auto manifest = answers.offered.first().at(0).value<update::Manifest>();
      EXPECT_EQ(update::versionText(manifest.version), QLatin1String(c.version));
      EXPECT_EQ(int(answers.offered.first().at(1).value<update::Offer>()), c.offer);
    }
  }
  // The last request of the loop is for the signature, which shows that it is fetched after the
  // document.
  const HttpsServer::Request& request = fixture.server.requests().last();
  EXPECT_EQ(request.path, QStringLiteral("/download/latest.json.sig"));
  EXPECT_EQ(request.headers.value("user-agent"), update::userAgent().toLatin1());
}

// The blocks share one server, the settings and the process-wide TLS configuration, so each one
// that changes the settings or the trust puts them back before the next begins.
TEST(UpdateService, RefusesWhatItCannotBelieve) {
  test::UpdateServer fixture;
  ASSERT_TRUE(fixture.started());
  // Serialised once: the signature covers exact bytes, so the array that is signed must also be
  // the one that is published.
  const QByteArray document = QJsonDocument(fixture.document("1.4.7")).toJson();
  QByteArray flipped = fixture.key.sign(document);
  // XOR with 0x01 changes the byte whatever its value and keeps the length, so the signature
  // differs in a single bit.
  flipped[10] = char(flipped.at(10) ^ 0x01);

  {  // A flipped signature byte.
    test::LogCapture log;
    fixture.publishBytes(document, flipped);
    UpdateService service(fixture.source());
    Answers answers(service);
    service.check();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.reason(), QStringLiteral("The update information is not signed by Kadrelino."));
    EXPECT_TRUE(log.contains(QStringLiteral("update: the manifest's signature is not valid; ignoring it")));
  }
  {  // Plain http, also when the address came from the environment.
    // An overridden source may name a local file, as a later test shows. Both values are tried
    // here because that allowance must not reach plain http.
    for (const bool overridden : {false, true}) {
      update::Source source = fixture.source();
      source.manifestUrl.setScheme(QStringLiteral("http"));
      source.overridden = overridden;
      UpdateService service(source);
      Answers answers(service);
      service.check();
      // Read without waiting: this refusal is emitted inside check(), before any request is made.
      EXPECT_EQ(answers.reason(), QStringLiteral("The update address is not secure."));
    }
  }
  {  // A signed but older document than one seen before cannot pin the user to it.
    // The first service must accept 1.4.9 and finish, since that is what stores the version the
    // second one compares with.
    fixture.publish(fixture.document("1.4.9"));
    UpdateService first(fixture.source());
    Answers offered(first);
    first.check();
    ASSERT_TRUE(offered.wait());
    ASSERT_EQ(offered.offered.size(), 1);
    // On its own 1.4.7 would be offered, as the first test shows. Only the remembered 1.4.9 turns
    // it down, and being mandatory does not help it.
    fixture.publish(fixture.document("1.4.7", {{"mandatory", true}}));
    UpdateService replay(fixture.source());
    Answers answers(replay);
    replay.check();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.reason(), QStringLiteral("The update information is older than the one Kadrelino saw before."));
    // Left in place, 1.4.9 would make every later 1.4.7 document in these tests fail as too old.
    QSettings().remove("update/newestSeen");
  }
  {  // Without the test's trust in the certificate, nothing is fetched.
    fixture.publish(fixture.document("1.4.7"));
    // The trust sits in the default TLS configuration, so taking it away affects the service
    // created next without touching the server.
    HttpsServer::restoreDefaultConfiguration();
    UpdateService service(fixture.source());
    Answers answers(service);
    service.check();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.failed.size(), 1);
    // The wording is left open; it only has to give some reason.
    EXPECT_FALSE(answers.reason().isEmpty());
    // The redirect block needs this again. Without it, that check would fail on the certificate
    // and say nothing about redirects.
    fixture.server.trustInDefaultConfiguration();
  }
  {  // A redirect to plain http is not followed.
    fixture.server.serve(QStringLiteral("/download/latest.json"), {}, Answer::RedirectToHttp);
    // Earlier blocks have already fetched the signature, so the count is compared with its value
    // from before the check, not with zero.
    const int signatures = fixture.server.requestCount(QStringLiteral("/download/latest.json.sig"));
    UpdateService service(fixture.source());
    Answers answers(service);
    service.check();
    ASSERT_TRUE(answers.wait());
    EXPECT_EQ(answers.failed.size(), 1);
    EXPECT_EQ(fixture.server.requestCount(QStringLiteral("/download/latest.json.sig")), signatures);
  }
}

// Runs without a server. The service is given only the manifest's address, so the script must
// write the signature where the service looks for it and in the form it verifies.
TEST(UpdateService, ReadsAnOverriddenLocalFileWithItsSignature) {
  test::SigningKey key;
  QTemporaryDir folder(test::scratchDir() + QStringLiteral("/local-XXXXXX"));
  // A check reads only the manifest, so the installer entry just has to be well formed: setup.exe
  // is never created and the checksum is a filler of 64 letters.
  const QByteArray document = QJsonDocument(QJsonObject{
      {"version", "1.4.7"},
      {"installer", QJsonObject{{"url", QUrl::fromLocalFile(folder.filePath("setup.exe")).toString()},
                                {"sha256", QString(64, QLatin1Char('a'))},
                                {"size", 10}}}}).toJson();
  const QString path = folder.filePath(QStringLiteral("latest.json"));
  test::writeFile(path, document);
  // Signed by the maker's own tool.
  ASSERT_TRUE(key.writePrivateKey(folder.filePath("key.pem")));
  QProcess sign;
  sign.start(test::dataFile(QStringLiteral("../../scripts/sign_update_information.sh")),
             {folder.filePath("key.pem"), path});
  // False if the script could not be started or ran longer than 20 seconds. The exit code means
  // something only after this.
  ASSERT_TRUE(sign.waitForFinished(20000));
  ASSERT_EQ(sign.exitCode(), 0) << sign.readAllStandardError().toStdString();
  update::Source source;
  source.manifestUrl = QUrl::fromLocalFile(path);
  source.overridden = true;
  // The installer's file address does not belong to this host, yet the update is offered, because
  // the source is overridden.
  source.trustedHosts = {QStringLiteral("updates.example.org")};
  source.publicKey = key.publicKey();
  // One step below the document's 1.4.7, so the answer has to be an offer.
  source.running = {1, 4, 6};
  UpdateService service(source);
  Answers answers(service);
  service.check();
  ASSERT_TRUE(answers.wait());
  ASSERT_EQ(answers.offered.size(), 1) << answers.reason().toStdString();
  QSettings().remove("update/newestSeen");
}

TEST(UpdateService, OneCheckAtATimeAndAHugeDocumentIsNotBuffered) {
  test::UpdateServer fixture;
  ASSERT_TRUE(fixture.started());
  fixture.publish(fixture.document("1.4.7"));
  {
    UpdateService service(fixture.source());
    Answers answers(service);
    service.check();
    // Made while the first check is still running. It must be dropped, not queued, hence one
    // answer and one request below.
    service.check();
    ASSERT_TRUE(answers.wait());
    // The condition is never true, so this just keeps waiting for 200 ms, and the result is
    // ignored on purpose. A second answer would have time to arrive before the count is checked.
    test::waitFor([]() { return false; }, 200);
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(fixture.server.requestCount(QStringLiteral("/download/latest.json")), 1);
  }
  // Ten megabytes: refused while they arrive, the signature never asked for.
  const QByteArray huge(10 * 1024 * 1024, ' ');
  // The signature can be empty because the check must end before asking for it.
  fixture.publishBytes(huge, QByteArray());
  const int signatures = fixture.server.requestCount(QStringLiteral("/download/latest.json.sig"));
  UpdateService service(fixture.source());
  Answers answers(service);
  // Counting starts after the ten-megabyte array exists, so the test's own buffer is not measured.
  test::startCountingAllocations();
  service.check();
  ASSERT_TRUE(answers.wait());
  test::stopCountingAllocations();
  EXPECT_EQ(answers.reason(), QStringLiteral("The update information is too large."));
  EXPECT_EQ(fixture.server.requestCount(QStringLiteral("/download/latest.json.sig")), signatures);
  // The limit is a tenth of the document, so a service gathering the whole body in one array would
  // go over it.
  EXPECT_LT(test::largestCountedAllocation(), 1024 * 1024);
}

// --- Whole downloads -----------------------------------------------------------------------------

class AppImageDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture.started());
    ASSERT_TRUE(folder.isValid());
    // The version in this name matters: the download then gets a name of its own beside the old
    // file instead of replacing it.
    running = folder.filePath(QStringLiteral("Kadrelino-1.4.6-x86_64.AppImage"));
    writeFile(running, "old AppImage");
    // 300000 bytes plus the 12 of the text, 300012 in all, and different from the old file's
    // content.
    body = QByteArray(300000, 'n') + "new AppImage";
    // The entry is made from body, so a test gets a good download by serving body at kPath and a
    // bad one by choosing another Answer for the same bytes.
    const QJsonObject document =
        fixture.document("1.4.7", {{"appimage", test::downloadEntry(fixture.server, kPath, body)}});
    manifest = *update::readManifest(QJsonDocument(document).toJson(), {QStringLiteral("127.0.0.1")}, false, nullptr);
  }
  static void writeFile(const QString& path, const QByteArray& bytes) { test::writeFile(path, bytes); }
  static QByteArray readFile(const QString& path) { return test::readFile(path); }
  // Hidden files are listed too, so a part file whose name starts with a dot would not go
  // unnoticed.
  QStringList partFiles() const {
    return QDir(folder.path()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
  }

  // The last part of this path is also the file name the finished download gets.
  const QString kPath = QStringLiteral("/download/Kadrelino-1.4.7-x86_64.AppImage");
  test::UpdateServer fixture;
  QTemporaryDir folder{test::scratchDir() + QStringLiteral("/appimage-XXXXXX")};
  QString running;
  QByteArray body;
  update::Manifest manifest;
};

// Wrong lengths end differently: an extra byte counts as a download that did not finish, while a
// missing byte gets as far as the checksum and fails there.
TEST_F(AppImageDownload, EndsVerifiedOrWithItsReason) {
  const struct {
    const char* name;
    Answer answer;
    const char* reason;  // empty: downloaded
  } cases[] = {
      {"exact", Answer::Exact, ""},
      {"one byte extra", Answer::OneByteExtra, "The download did not finish: "},
      {"one byte short", Answer::OneByteShort,
       "The downloaded update was damaged (checksum mismatch). Please try again."},
      {"stall", Answer::Stall, "The download did not finish: "},
      {"closed", Answer::Close, "The download did not finish: "},
      {"not found", Answer::NotFound, "The download did not finish: "},
      {"redirect to http", Answer::RedirectToHttp, "The download did not finish: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The "exact" round leaves a finished file behind, so each round starts without one.
    QFile::remove(folder.filePath(QStringLiteral("Kadrelino-1.4.7-x86_64.AppImage")));
    fixture.server.serve(kPath, body, c.answer);
    UpdateService service(fixture.source());
    // Both limits lie below the 15000 the test waits, so the stalled answer ends as a failure
    // within that time.
    service.setTimeoutsForTesting(8000, 400);
    QSignalSpy done(&service, &UpdateService::downloaded);
    QSignalSpy failed(&service, &UpdateService::downloadFailed);
    service.downloadAppImage(manifest, running);
    ASSERT_TRUE(test::waitFor([&]() { return done.size() + failed.size() > 0; }, 15000));
    if (*c.reason == 0) {
      // value(0) gives an empty default where first() would need an element, so the message can be
      // built even if nothing failed.
      ASSERT_EQ(done.size(), 1) << failed.value(0).value(0).toString().toStdString();
      const QString target = done.first().first().toString();
      EXPECT_EQ(QFileInfo(target).fileName(), QStringLiteral("Kadrelino-1.4.7-x86_64.AppImage"));
      EXPECT_EQ(readFile(target), body);
      EXPECT_TRUE(QFileInfo(target).isExecutable());
    } else {
      ASSERT_EQ(failed.size(), 1);
      // Only the start is compared, because what follows the colon depends on the kind of failure.
      EXPECT_TRUE(failed.first().first().toString().startsWith(QLatin1String(c.reason)))
          << failed.first().first().toString().toStdString();
    }
    // Checked after every outcome: the old AppImage keeps its content and no part file stays
    // behind.
    EXPECT_EQ(readFile(running), "old AppImage");
    EXPECT_TRUE(partFiles().isEmpty());
  }
}

TEST_F(AppImageDownload, CancelAndOneDownloadAtATime) {
  // A stalled answer keeps the download open, so the later calls really meet one in progress.
  fixture.server.serve(kPath, body, Answer::Stall);
  UpdateService service(fixture.source());
  QSignalSpy progress(&service, &UpdateService::downloadProgress);
  QSignalSpy failed(&service, &UpdateService::downloadFailed);
  service.downloadAppImage(manifest, running);
  service.downloadAppImage(manifest, running);
  // Progress shows that the request has reached the server, which gives the request counts below
  // their meaning.
  ASSERT_TRUE(test::waitFor([&]() { return !progress.isEmpty(); }, 15000));
  // The second argument is the expected total, here 300012, not the bytes received so far.
  EXPECT_EQ(progress.last().at(1).toLongLong(), body.size());
  // The other kind of download is turned away as well while one runs: setup.exe is never
  // requested.
  service.downloadInstaller(manifest, folder.path());
  service.cancel();
  // No wait is needed, since cancel() reports before it returns. Exactly one failure also means
  // that the ignored calls stayed silent.
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed.first().first().toString(), QStringLiteral("The download was cancelled."));
  EXPECT_EQ(fixture.server.requestCount(kPath), 1);
  EXPECT_EQ(fixture.server.requestCount(QStringLiteral("/download/setup.exe")), 0);
  EXPECT_TRUE(partFiles().isEmpty());
}

TEST_F(AppImageDownload, AFailedRenameLeavesTheRunningAppImageWhole) {
  // Named without its version, the running AppImage itself is the target.
  const QString plain = folder.filePath(QStringLiteral("Kadrelino.AppImage"));
  writeFile(plain, "old AppImage");
  fixture.server.serve(kPath, body);
  // The failing round comes first, while the file still holds the old content. The other order
  // would have replaced it already.
  for (const bool renameWorks : {false, true}) {
    UpdateService service(fixture.source());
    QStringList renames;
    service.setRenameForTesting([&](const QString& from, const QString& to) {
      renames.append(QFileInfo(from).fileName() + " > " + QFileInfo(to).fileName());
      // QFile::rename() does not overwrite an existing file, so the part file first moves to a
      // free name and the C rename() then replaces the target in one step.
      return renameWorks && QFile::rename(from, to + ".tmp") && ::rename(qPrintable(to + ".tmp"), qPrintable(to)) == 0;
    });
    QSignalSpy done(&service, &UpdateService::downloaded);
    QSignalSpy failed(&service, &UpdateService::downloadFailed);
    service.downloadAppImage(manifest, plain);
    ASSERT_TRUE(test::waitFor([&]() { return done.size() + failed.size() > 0; }, 15000));
    // One rename per round, from a part file named after its target.
    EXPECT_EQ(renames, QStringList{"Kadrelino.AppImage.part > Kadrelino.AppImage"});
    if (renameWorks) {
      ASSERT_EQ(done.size(), 1);
      EXPECT_EQ(readFile(plain), body);
    } else {
      ASSERT_EQ(failed.size(), 1);
      EXPECT_EQ(failed.first().first().toString(),
                QStringLiteral("The update could not be saved as %1.").arg(QDir::toNativeSeparators(plain)));
      EXPECT_EQ(readFile(plain), "old AppImage");
    }
    EXPECT_TRUE(partFiles().isEmpty());
  }
}

TEST(UpdateService, PicturesArriveOnlyAsTheirChecksumSays) {
  test::UpdateServer fixture;
  ASSERT_TRUE(fixture.started());
  QImage image(8, 5, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  fixture.server.serve("/p/good.png", png);
  // Its entry below is made from the full picture, so the missing byte breaks the checksum.
  fixture.server.serve("/p/short.png", png, Answer::OneByteShort);
  fixture.server.serve("/p/german.png", png);
  // Three highlights: a good picture, none at all, and one whose default picture arrives damaged
  // while its German one is whole.
  const QJsonObject document = fixture.document(
      "1.4.7", {{"highlights",
                 QJsonArray{QJsonObject{{"title", "Good"}, {"image", test::downloadEntry(fixture.server, "/p/good.png", png)}},
                            QJsonObject{{"title", "No picture"}},
                            QJsonObject{{"title", "Short"},
                                        {"image", test::downloadEntry(fixture.server, "/p/short.png", png)},
                                        {"image_de", test::downloadEntry(fixture.server, "/p/german.png", png)}}}}});
  const update::Manifest manifest =
      *update::readManifest(QJsonDocument(document).toJson(), {QStringLiteral("127.0.0.1")}, false, nullptr);
  test::LogCapture log;
  UpdateService service(fixture.source());
  QSignalSpy pictures(&service, &UpdateService::pictureFetched);
  service.fetchPictures(manifest, false);
  const QString shortLine = QStringLiteral("update: the picture short.png did not come as its checksum says");
  // Waits for both the picture and the log line, as the two downloads may end in either order.
  ASSERT_TRUE(test::waitFor([&]() { return !pictures.isEmpty() && log.contains(shortLine); }, 15000));
  // Leaves time for a surplus picture to show up before exactly one is expected.
  test::waitFor([]() { return false; }, 100);
  ASSERT_EQ(pictures.size(), 1);
  EXPECT_EQ(pictures.first().at(0).toInt(), 0);
  EXPECT_EQ(pictures.first().at(1).value<QImage>().size(), QSize(8, 5));

  // In German the third highlight takes its German picture, which is whole.
  service.fetchPictures(manifest, true);
  // One picture from the first call plus two from this one.
  ASSERT_TRUE(test::waitFor([&]() { return pictures.size() == 3; }, 15000));
  // The new pictures belong to highlights 0 and 2 and may arrive in either order, so their sum is
  // compared.
  EXPECT_EQ(pictures.at(2).at(0).toInt() + pictures.at(1).at(0).toInt(), 2);
}

}  // namespace
}  // namespace kd
