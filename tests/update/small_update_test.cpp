// Lists of files and small updates: the list reader, the plan, and the service fetching only what
// changed into the stage folder, falling back to the installer.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>

#include "support/qstring_printer.h"
#include "support/test_support.h"
#include "support/wait_for.h"
#include "update/file_list.h"
#include "update/update_fixture.h"
#include "update/update_service.h"

namespace kd {
namespace {

// Lower-case hex, used both in the list and in the address a file is served under, so the two
// agree.
QString hexDigest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QJsonObject listEntry(const QString& path, const QByteArray& content) {
  return {{"path", path}, {"sha256", hexDigest(content)}, {"size", double(content.size())}};
}

using test::readFile;
using test::writeFile;

TEST(FileList, PathsThatStayInsideTheInstallRoot) {
  // A space is fine inside a part of the path but not at its start or end, and a part may not end
  // in a dot. Empty parts, "." and "..", backslashes and colons are refused, as is a slash at
  // either end.
  const struct {
    const char* path;
    bool accepted;
  } cases[] = {{"bin/Kadrelino 2.exe", true}, {"lib/qt6/plugins/a-b_c+d.1.dll", true}, {"a", true},
               {"/bin/x", false},             {"bin/x/", false},                     {"bin//x", false},
               {"bin/./x", false},            {"bin/../x", false},                   {"bin /x", false},
               {"bin/ x", false},             {"bin./x", false},                     {"bin/x\\y", false},
               {"bin/x:y", false},            {"", false}};
  for (const auto& c : cases) EXPECT_EQ(update::isAcceptablePath(QLatin1String(c.path)), c.accepted) << c.path;
  // The length limit from both sides: 240 characters pass, 241 do not.
  EXPECT_TRUE(update::isAcceptablePath(QString(240, QLatin1Char('a'))));
  EXPECT_FALSE(update::isAcceptablePath(QString(241, QLatin1Char('a'))));
}

TEST(FileList, ReadWithItsLimits) {
  const QJsonObject good = listEntry("bin/a", "a");
  // Both arguments are JSON values and not texts or arrays, so that a case can put a wrong type in
  // their place.
  const auto list = [](const QJsonValue& files, const QJsonValue& version = QStringLiteral("1.4.7")) {
    return QJsonDocument(QJsonObject{{"version", version}, {"files", files}}).toJson();
  };
  // Copies the good entry and replaces one key, so that nothing else in the entry can be the cause
  // of a refusal.
  const auto withKey = [&good](const char* key, const QJsonValue& value) {
    QJsonObject entry = good;
    entry[QLatin1String(key)] = value;
    return QJsonArray{entry};
  };
  const QString path = QStringLiteral("The list of files holds a path Kadrelino does not accept.");
  const QString checksum = QStringLiteral("The list of files holds a file without a valid checksum.");
  const QString size = QStringLiteral("The list of files holds a file without a valid size.");
  // 1048577 bytes is one more than 1 MiB. The version 1.4 is a JSON number, not a text. "A/x" and
  // "a/x" are refused as a pair because they differ in case alone. A checksum needs 64 hex digits,
  // in either case.
  const struct {
    const char* name;
    QByteArray bytes;
    QString error;  // empty: read
    // Sizes up to 2147483648 (2^31) are accepted and one more is not. A fraction is cut off, so
    // 10.9 reads as 10, and 0 is a valid size.
    qint64 firstSize = 1;
  } cases[] = {
      {"good", list(QJsonArray{good}), {}},
      {"too large", QByteArray(1048577, ' '), QStringLiteral("The list of files is too large.")},
      {"array", "[]", QStringLiteral("The list of files is not valid.")},
      {"no version", list(QJsonArray{good}, 1.4), QStringLiteral("The list of files names no version.")},
      {"empty", list(QJsonArray{}), QStringLiteral("The list of files is empty or too long.")},
      {"no files", list(QJsonValue()), QStringLiteral("The list of files is empty or too long.")},
      {"case twins", list(QJsonArray{listEntry("A/x", "a"), listEntry("a/x", "b")}), path},
      {"bad path", list(QJsonArray{listEntry("../x", "a")}), path},
      {"short checksum", list(withKey("sha256", hexDigest("a").left(63))), checksum},
      {"checksum not hex", list(withKey("sha256", QString(hexDigest("a").left(63) + QLatin1Char('g')))), checksum},
      {"upper-case checksum", list(withKey("sha256", hexDigest("a").toUpper())), {}},
      {"size text", list(withKey("size", "1")), size},
      {"size negative", list(withKey("size", -1)), size},
      {"size 2147483649", list(withKey("size", 2147483649.0)), size},
      {"size 2147483648", list(withKey("size", 2147483648.0)), {}, 2147483648LL},
      {"size 10.9", list(withKey("size", 10.9)), {}, 10},
      {"size 0", list(withKey("size", 0)), {}, 0},
  };
  for (const auto& c : cases) {
    QString error;
    const std::optional<update::FileList> read = update::readFileList(c.bytes, &error);
    if (c.error.isEmpty()) {
      // Must be an ASSERT: the next line reads through the optional.
      ASSERT_TRUE(read) << c.name << ": " << error.toStdString();
      EXPECT_EQ(read->files.first().size, c.firstSize) << c.name;
    } else {
      EXPECT_FALSE(read) << c.name;
      EXPECT_EQ(error, c.error) << c.name;
    }
  }
}

TEST(FileList, PlansWhatDiffersAndMeasuresTheCopyScript) {
  const QString tmpl = update::copyScriptTemplate();
  // Pins the exact length and line count of the template, so any edit to the script has to be
  // repeated in these numbers.
  EXPECT_EQ(tmpl.size(), 1207);
  EXPECT_EQ(tmpl.count(QLatin1Char('\n')), 30);
  EXPECT_TRUE(tmpl.endsWith(QLatin1Char('\n')));

  QTemporaryDir root(test::scratchDir() + QStringLiteral("/plan-XXXXXX"));
  writeFile(root.filePath("same.dll"), "same");
  writeFile(root.filePath("Other.dll"), "xxxx");  // the right size, other content; found by lower case
  // Eight bytes where the list says five: the size alone shows the difference, without a digest.
  writeFile(root.filePath("sized.dll"), "too long");
  update::FileList list{{1, 4, 7},
                        {{"same.dll", QCryptographicHash::hash("same", QCryptographicHash::Sha256), 4},
                         {"other.dll", QCryptographicHash::hash("yyyy", QCryptographicHash::Sha256), 4},
                         {"sized.dll", QCryptographicHash::hash("short", QCryptographicHash::Sha256), 5},
                         {"missing.dll", QCryptographicHash::hash("m", QCryptographicHash::Sha256), 1}}};
  const QList<update::FileEntry> scanned = update::scanLocalFiles(root.path(), list);
  EXPECT_EQ(scanned.size(), 1);  // "Other.dll" is not "other.dll" on this file system; "sized.dll" not read
  const update::FilePlan plan = update::planFiles(list, scanned);
  // All but same.dll are planned, with 4 + 5 + 1 = 10 bytes. The sizes come from the list, not
  // from the files on disk.
  ASSERT_EQ(plan.files.size(), 3);
  EXPECT_EQ(plan.bytes, 10);
  // A small update wins when twice its bytes are no more than the installer: 2 * 10 fits 20 but
  // not 19.
  EXPECT_TRUE(plan.beatsInstaller(20));
  EXPECT_FALSE(plan.beatsInstaller(19));
  // An empty plan never wins, however large the installer is.
  EXPECT_FALSE(update::FilePlan{}.beatsInstaller(100));

  const QString script = update::copyScript("/stage/it's", plan, "/opt/k", {1, 4, 7}, update::uninstallRegistryKeys());
  // An apostrophe is doubled, as a single-quoted PowerShell string requires; undoubled, it would
  // end the path early.
  EXPECT_TRUE(script.contains("(Get-Item -LiteralPath '/stage/it''s')"));
  // The script carries the digest in upper case although hexDigest gives lower case.
  EXPECT_TRUE(script.contains("@{ 'other.dll' = '" + hexDigest("yyyy").toUpper() + "'; "));
  EXPECT_TRUE(script.contains("-Value 'Kadrelino 1.4.7'"));
  EXPECT_FALSE(script.contains("%5"));
}

// An installed copy under a temporary root, its update served by the local server.
class SmallUpdate : public ::testing::Test {
 protected:
  // Lays out an installed copy with one outdated and one current file. A failed ASSERT here keeps
  // the test body from running on a half-built setup.
  void SetUp() override {
    ASSERT_TRUE(fixture.started());
    ASSERT_TRUE(root.isValid());
    updateFolder = QDir(root.path()).filePath(QStringLiteral("update"));
    installRoot = QDir(root.path()).filePath(QStringLiteral("install"));
    writeFile(QDir(installRoot).filePath("bin/kadrelino.exe"), QByteArray(1000, 'o'));  // right size, old content
    writeFile(QDir(installRoot).filePath("bin/same.dll"), "unchanged");
    // The same 1000 bytes in length as the installed program, so the scan has to compare digests
    // to notice the change.
    newProgram = QByteArray(1000, 'n');
  }

  // A list of the new program, the unchanged file and extra; the installer is sized so that the
  // planned bytes are half of it plus overshoot.
  update::Manifest publish(const QList<std::pair<QString, QByteArray>>& extra, qint64 overshoot,
                           test::HttpsServer::Answer listAnswer = test::HttpsServer::Answer::Exact) {
    QList<std::pair<QString, QByteArray>> files = {{"bin/kadrelino.exe", newProgram}, {"bin/same.dll", "unchanged"}};
    files += extra;
    QJsonArray entries;
    qint64 planned = 0;
    for (const auto& [path, content] : files) {
      entries.append(listEntry(path, content));
      // Every file is served under its digest, the unchanged one too.
      fixture.server.serve("/download/files/" + hexDigest(content), content);
      // Everything except same.dll counts as planned, so a file passed in extra must be missing
      // from the installed copy or differ from it.
      if (path != QLatin1String("bin/same.dll")) planned += content.size();
    }
    const QByteArray list = QJsonDocument(QJsonObject{{"version", "1.4.7"}, {"files", entries}}).toJson();
    fixture.server.serve("/download/files.json", list, listAnswer);
    // With the program alone, 1000 bytes are planned. Overshoot 0 makes an installer of 2000
    // bytes, just enough for the small update; overshoot 1 makes it 1999, and the installer wins.
    const QByteArray installer(int(2 * planned - overshoot), 'i');
    fixture.server.serve("/download/Kadrelino-1.4.7-setup.exe", installer);
    // The manifest describes the list as it was built. The chosen answer changes what the server
    // sends, and so produces a mismatch with the announced checksum.
    QJsonObject document{{"version", "1.4.7"},
                         {"installer", test::downloadEntry(fixture.server, "/download/Kadrelino-1.4.7-setup.exe", installer)},
                         {"files", test::downloadEntry(fixture.server, "/download/files.json", list)}};
    return *update::readManifest(QJsonDocument(document).toJson(), {"127.0.0.1"}, false, nullptr);
  }

  test::UpdateServer fixture;
  QTemporaryDir root{test::scratchDir() + QStringLiteral("/small-XXXXXX")};
  QString updateFolder, installRoot;
  QByteArray newProgram;
};

TEST_F(SmallUpdate, FetchesOnlyWhatChangedIntoTheStage) {
  // The empty file is not installed, so the plan holds two files but still 1000 bytes.
  const update::Manifest manifest = publish({{"share/empty.txt", QByteArray()}}, 0);
  UpdateService service(fixture.source());
  // The spies are attached before the download starts, so that the first signal is caught as well.
  QSignalSpy progress(&service, &UpdateService::downloadProgress);
  QSignalSpy files(&service, &UpdateService::filesDownloaded);
  QSignalSpy failed(&service, &UpdateService::downloadFailed);
  service.downloadUpdate(manifest, updateFolder, installRoot);
  // True as soon as the call returns, before the event loop has run in this test; it is false
  // again once the files have arrived.
  EXPECT_TRUE(service.hasSmallUpdate());
  // Waiting for either outcome ends the wait at once on a failure, whose message the next line
  // prints.
  ASSERT_TRUE(test::waitFor([&]() { return files.size() + failed.size() > 0; }, 15000));
  ASSERT_EQ(files.size(), 1) << failed.value(0).value(0).toString().toStdString();
  EXPECT_FALSE(service.hasSmallUpdate());
  ASSERT_GE(progress.size(), 2);
  // The first report is 0 of 0, with no total yet. The last counts the 1000 planned bytes, without
  // the unchanged file.
  EXPECT_EQ(progress.first(), (QList<QVariant>{qint64(0), qint64(0)}));
  EXPECT_EQ(progress.last(), (QList<QVariant>{qint64(1000), qint64(1000)}));
  const QString stage = files.first().at(0).toString();
  EXPECT_EQ(stage, QDir(updateFolder).filePath("files"));
  const auto entries = files.first().at(1).value<QList<update::FileEntry>>();
  // The signal hands over the planned entries, not the whole list of three.
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].path, QStringLiteral("bin/kadrelino.exe"));
  EXPECT_EQ(readFile(QDir(stage).filePath("bin/kadrelino.exe")), newProgram);
  EXPECT_TRUE(QFileInfo::exists(QDir(stage).filePath("share/empty.txt")));  // a 0-byte entry is fetched too
  EXPECT_FALSE(QFileInfo::exists(QDir(stage).filePath("bin/same.dll")));
  // The installer must not have been requested at all, not merely left unused.
  EXPECT_EQ(fixture.server.requestCount("/download/Kadrelino-1.4.7-setup.exe"), 0);
}

TEST_F(SmallUpdate, FallsBackToTheInstaller) {
  // The first case turns on size, the second on a list that fails its checksum, the third on a
  // list the server does not have. A null reason means the log text is not checked for that case.
  const struct {
    const char* name;
    qint64 overshoot;
    test::HttpsServer::Answer listAnswer;
    const char* reason;
  } cases[] = {
      {"one byte more than half", 1, test::HttpsServer::Answer::Exact, "1 of 2 files differ (0 MB)"},
      {"list longer than announced", 0, test::HttpsServer::Answer::OneByteExtra,
       "the list of files does not match its checksum"},
      {"list missing", 0, test::HttpsServer::Answer::NotFound, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const update::Manifest manifest = publish({}, c.overshoot, c.listAnswer);
    // Set up before the service, so that the line written while it decides is captured.
    test::LogCapture log;
    UpdateService service(fixture.source());
    QSignalSpy done(&service, &UpdateService::downloaded);
    QSignalSpy files(&service, &UpdateService::filesDownloaded);
    service.downloadUpdate(manifest, updateFolder, installRoot);
    // Also ends when a small update arrives by mistake; the next check then fails without the full
    // wait.
    ASSERT_TRUE(test::waitFor([&]() { return done.size() + files.size() > 0; }, 15000));
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(QFileInfo(done.first().first().toString()).fileName(), QStringLiteral("Kadrelino-1.4.7-setup.exe"));
    if (c.reason) {
      // One of the two listed files differs, and its 1000 bytes are shown as 0 MB.
      EXPECT_TRUE(log.contains(QStringLiteral("update: no small update (%1); fetching the installer").arg(c.reason)))
          << log.lines().join('\n').toStdString();
    }
    // After the fallback no stage folder may be left that could be taken for a finished small
    // update.
    EXPECT_FALSE(QFileInfo::exists(QDir(updateFolder).filePath("files")));
  }
}

TEST_F(SmallUpdate, ACancelDuringTheScanAnswersWhenTheScanEnds) {
  // A large installed file of the right size keeps the scan busy while the cancel comes.
  const QByteArray big(32 * 1024 * 1024, 'b');
  writeFile(QDir(installRoot).filePath("share/big.bin"), QByteArray(big.size(), 'c'));
  const update::Manifest manifest = publish({{"share/big.bin", big}}, 0);
  UpdateService service(fixture.source());
  QSignalSpy failed(&service, &UpdateService::downloadFailed);
  service.downloadUpdate(manifest, updateFolder, installRoot);
  // Waits until the scan is running; a cancel before that would end an earlier step and not test
  // this one.
  ASSERT_TRUE(test::waitFor([&]() { return service.isScanning(); }, 15000));
  service.cancel();
  // The cancel does not answer from within its own call. The failure arrives later through the
  // event loop, once the scan has ended.
  EXPECT_TRUE(failed.isEmpty());
  ASSERT_TRUE(test::waitFor([&]() { return !failed.isEmpty(); }, 30000));
  EXPECT_EQ(failed.first().first().toString(), QStringLiteral("The download was cancelled."));
  EXPECT_FALSE(service.hasSmallUpdate());
  // The big file differs and would have been fetched next; no request for it shows that the cancel
  // held after the scan.
  EXPECT_EQ(fixture.server.requestCount("/download/files/" + hexDigest(big)), 0);
}

}  // namespace
}  // namespace kd
