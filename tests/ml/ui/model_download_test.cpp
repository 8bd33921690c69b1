// Model files fetched into place behind the film-strip dialog, from a server on 127.0.0.1.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "export/ui/film_progress.h"
#include "ml/model_files.h"
#include "ml/ui/model_download.h"
#include "ml/ui/model_file_server.h"
#include "support/qstring_printer.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

// toHex() writes lower-case digits, the spelling that the downloader's comparison expects.
QString digest(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty, so comparing it with a served body fails instead of
// crashing.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each test registers bodies with serve(), passes the returned rows to download(), then compares
// the folder with bodies_ and the messages with prompts_. The folder lies inside a temporary
// directory, so tests do not see one another's files.
class ModelDownload : public ::testing::Test {
 protected:
  // The folder is only named here, not created. A first download therefore has to make it, and a
  // test that wants an older file in it must create it first.
  void SetUp() override {
    forgetModelVerdictsForTesting(true);
    folder_ = QDir(dir_.path()).filePath(QStringLiteral("object"));
  }
  // The row describes the intact body whatever how says, so a damaged reply disagrees with its
  // size or digest. Serving a name again replaces both the route and the remembered body.
  ModelFile serve(test::ModelFileServer& server, const char* name, test::Serve how = test::Serve::Exact) {
    const QByteArray body = test::randomMiB();
    server.route(name, {body, how, {}});
    bodies_[QLatin1String(name)] = body;
    return {QLatin1String(name), server.baseUrl() + QLatin1String(name), digest(body), body.size()};
  }
  bool download(const std::vector<ModelFile>& files) {
    return downloadModelFiles(&window_, files, folder_, QStringLiteral("Cut Out an Object"),
                              QStringLiteral("Downloading the object model..."));
  }
  QString file(const QString& name) const { return QDir(folder_).filePath(name); }
  // Nothing but the named files (no temporary leftovers) in the folder.
  QStringList leftovers() const { return QDir(folder_).entryList(QDir::Files | QDir::Hidden | QDir::System); }

  QTemporaryDir dir_;
  QString folder_;
  QMainWindow window_;
  ScriptedPrompts prompts_;
  QHash<QString, QByteArray> bodies_;
};

// The second download finds the file in place and sends no request, so the count stays at 1. An
// empty list counts as success.
TEST_F(ModelDownload, ExactBytesAreKeptAndNotFetchedOrHashedAgain) {
  test::ModelFileServer server;
  const ModelFile row = serve(server, "a.bin");
  EXPECT_TRUE(download({row}));
  EXPECT_EQ(fileBytes(file(row.name)), bodies_[row.name]);
  EXPECT_TRUE(prompts_.prompts().isEmpty());
  EXPECT_EQ(server.requests(), 1);
  EXPECT_TRUE(download({row}));
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(hashedFilesForTesting(), 0) << "the download's own digest counts: the file is never read back";
  EXPECT_TRUE(download({}));
}

TEST_F(ModelDownload, DamagedBodiesLeaveNothingAndKeepAnOlderFile) {
  // The three kinds of damage cover different checks: a flipped byte keeps the size and shows only
  // in the digest, while the other two give 1048577 and 1047576 bytes instead of 1048576.
  for (const test::Serve how : {test::Serve::FlipByte, test::Serve::OneMore, test::Serve::Short}) {
    SCOPED_TRACE(static_cast<int>(how));
    test::ModelFileServer server;
    const ModelFile row = serve(server, "a.bin", how);
    // A right-sized copy with other bytes, placed there earlier.
    QDir().mkpath(folder_);
    // The older file has exactly the expected size, so size alone cannot make it pass as the model
    // and a download is attempted.
    QByteArray older(static_cast<int>(row.size), 'o');
    QFile old(file(row.name));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write(older);
    old.close();
    // A recorder made inside the loop starts empty in each round, so exactly one message can be
    // expected every time.
    ScriptedPrompts prompts;
    EXPECT_FALSE(download({row}));
    ASSERT_EQ(prompts.prompts().size(), 1);
    EXPECT_EQ(prompts.prompts()[0].headline, QStringLiteral("The model was not downloaded"));
    EXPECT_EQ(prompts.prompts()[0].detail,
              QStringLiteral("The download was damaged (checksum mismatch). Please try again."));
    // The older bytes must survive, which means that a new body may replace the file only after it
    // has passed its checks.
    EXPECT_EQ(fileBytes(file(row.name)), older);
    EXPECT_EQ(leftovers(), QStringList{row.name});
    QFile::remove(file(row.name));
  }
}

// The body arrives intact and only the spelling of the digest differs. The comparison is
// case-sensitive, so a pinned digest has to be written in lower case.
TEST_F(ModelDownload, AnUpperCaseDigestNeverMatches) {
  test::ModelFileServer server;
  ModelFile row = serve(server, "a.bin");
  row.sha256 = row.sha256.toUpper();
  EXPECT_FALSE(download({row}));
  ASSERT_EQ(prompts_.prompts().size(), 1);
  EXPECT_EQ(prompts_.prompts()[0].detail,
            QStringLiteral("The download was damaged (checksum mismatch). Please try again."));
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ModelDownload, NetworkFailuresAndRedirects) {
  test::ModelFileServer server;
  ModelFile missing = serve(server, "gone.bin", test::Serve::NotFound);
  EXPECT_FALSE(download({missing}));
  ASSERT_EQ(prompts_.prompts().size(), 1);
  EXPECT_EQ(prompts_.prompts()[0].headline, QStringLiteral("The model was not downloaded"));
  EXPECT_TRUE(prompts_.prompts()[0].detail.startsWith(QStringLiteral("The model could not be downloaded: ")));

  // Plain HTTP to plain HTTP is followed.
  const ModelFile target = serve(server, "real.bin");
  server.route("moved.bin", {{}, test::Serve::Redirect, (server.baseUrl() + QStringLiteral("real.bin")).toLatin1()});
  // Only the address changes. The row keeps its name, size and digest, so the redirected body is
  // checked as usual and saved as real.bin, not under the name in the address.
  ModelFile moved = target;
  moved.url = server.baseUrl() + QStringLiteral("moved.bin");
  EXPECT_TRUE(download({moved}));
  EXPECT_EQ(fileBytes(file(target.name)), bodies_[target.name]);
}

TEST_F(ModelDownload, HttpsIsNeverRedirectedToPlainHttp) {
  QSslCertificate certificate;
  QSslKey key;
  // This has to come before the secure server, which needs the certificate, and before the first
  // HTTPS download, which needs it to be trusted.
  if (!test::makeTrustedCertificate(&certificate, &key)) GTEST_SKIP() << "no openssl tool";
  test::ModelFileServer secure(certificate, key);
  test::ModelFileServer plain;
  const ModelFile overTls = serve(secure, "tls.bin");
  // A direct download over TLS must work first. Otherwise the failure below could come from the
  // certificate rather than from the redirect.
  EXPECT_TRUE(download({overTls}));

  const ModelFile target = serve(plain, "plain.bin");
  secure.route("down.bin", {{}, test::Serve::Redirect, (plain.baseUrl() + QStringLiteral("plain.bin")).toLatin1()});
  // The row carries the plain server's true size and digest, so following the redirect would
  // succeed. The failure, with no request at the plain server, shows that the redirect itself was
  // refused.
  ModelFile down = target;
  down.url = secure.baseUrl() + QStringLiteral("down.bin");
  EXPECT_FALSE(download({down}));
  EXPECT_EQ(plain.requests(), 0);
  ASSERT_EQ(prompts_.prompts().size(), 1);
  EXPECT_TRUE(prompts_.prompts()[0].detail.startsWith(QStringLiteral("The model could not be downloaded: ")));
  EXPECT_FALSE(QFile::exists(file(target.name)));
}

TEST_F(ModelDownload, AFolderThatCannotBeWrittenIsReported) {
  test::ModelFileServer server;
  const ModelFile row = serve(server, "a.bin");
  // A file where the folder should be: nothing can be written under it (also for root).
  QFile blocker(QDir(dir_.path()).filePath(QStringLiteral("blocked")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  folder_ = QDir(dir_.path()).filePath(QStringLiteral("blocked/object"));
  EXPECT_FALSE(download({row}));
  ASSERT_EQ(prompts_.prompts().size(), 1);
  EXPECT_EQ(prompts_.prompts()[0].headline, QStringLiteral("The model could not be saved"));
  EXPECT_TRUE(prompts_.prompts()[0].detail.startsWith(QStringLiteral("Cannot write the model: ")));
  // The folder is tried before the network: no request is sent when the result could not be
  // stored.
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(ModelDownload, AnUnpinnedRowIsNeverFetched) {
  test::ModelFileServer server;
  const ModelFile row = serve(server, "a.bin");
  ModelFile unpinned{QStringLiteral("sam2-memory_attention.onnx"), {}, {}, 32364264};
  // The good row comes first, yet it is not requested either. The whole list is checked for
  // addresses before the first transfer, so a set that cannot be completed costs no download.
  EXPECT_FALSE(download({row, unpinned}));
  EXPECT_EQ(server.requests(), 0);
  ASSERT_EQ(prompts_.prompts().size(), 1);
  EXPECT_EQ(prompts_.prompts()[0].detail,
            QStringLiteral("The model could not be downloaded: sam2-memory_attention.onnx has no pinned download "
                           "address in this version."));
}

TEST_F(ModelDownload, CancelDuringTheSecondFileKeepsTheFirstAndResumesLater) {
  test::ModelFileServer server;
  const ModelFile first = serve(server, "1.bin");
  const ModelFile second = serve(server, "2.bin", test::Serve::Throttled);
  const ModelFile third = serve(server, "3.bin");
  const qint64 total = first.size + second.size + third.size;
  int value = -1;
  QString title;
  QString label;
  bool windowModal = false;
  bool filmStrip = false;
  QTimer press;
  // download() does not return until the transfer is over, so the dialog can only be examined from
  // a timer that fires in the event loop running meanwhile. The captured variables carry what it
  // saw out to the checks below.
  QObject::connect(&press, &QTimer::timeout, [&] {
    // Only the second file is throttled, so this count stays at 0 during the first one. At 256 KiB
    // the second is a quarter through, far from either end.
    if (server.throttledSent() < 256 * 1024) return;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QProgressDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      value = dialog->value();
      title = dialog->windowTitle();
      label = dialog->labelText();
      windowModal = dialog->windowModality() == Qt::WindowModal;
      filmStrip = dialog->findChild<FilmProgressBar*>() != nullptr;
      // A picture of the dialog mid-transfer (of the whole screen under Xvfb) for a person to look at.
      const QString shots = qEnvironmentVariable("KD_TEST_BINARY_DIR");
      if (!shots.isEmpty()) {
        QTest::qWait(300);  // the strip eases towards the value
        const QPixmap shot = QGuiApplication::platformName() == QStringLiteral("xcb")
                                 ? QGuiApplication::primaryScreen()->grabWindow(0)
                                 : dialog->grab();
        shot.save(QDir(shots).filePath(QStringLiteral("model_download_%1.png")).arg(QGuiApplication::platformName()));
      }
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Cancel")) button->click();
      // The server's count never goes down, so a timer left running would also cancel the later
      // download in this test.
      press.stop();
    }
  });
  press.start(20);
  EXPECT_FALSE(download({first, second, third}));
  EXPECT_TRUE(prompts_.prompts().isEmpty()) << "the user's cancel shows no message";
  EXPECT_EQ(fileBytes(file(first.name)), bodies_[first.name]);
  // The cancelled second file leaves no partial data behind, and the third was never saved.
  EXPECT_EQ(leftovers(), QStringList{first.name});
  EXPECT_EQ(title, QStringLiteral("Cut Out an Object"));
  EXPECT_EQ(label, QStringLiteral("Downloading the object model..."));
  EXPECT_TRUE(windowModal);
  EXPECT_TRUE(filmStrip);
  // (finished bytes + received) x 1000 / total, somewhere inside the second file.
  EXPECT_GT(value, static_cast<int>(first.size * 1000 / total));
  EXPECT_LT(value, static_cast<int>((first.size + second.size) * 1000 / total));

  const int before = server.requests();
  // The same bytes are now served at full speed, so the second row's digest still holds. The two
  // new requests are for the second and third files.
  server.route("2.bin", {bodies_[second.name], test::Serve::Exact, {}});
  EXPECT_TRUE(download({first, second, third}));
  EXPECT_EQ(server.requests() - before, 2) << "the first file is not fetched again";
  EXPECT_EQ(fileBytes(file(third.name)), bodies_[third.name]);
}

}  // namespace
}  // namespace kd
