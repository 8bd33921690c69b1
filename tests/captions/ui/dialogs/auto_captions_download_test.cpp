/*
 * Downloads a small model from a test server by clicking the dialog's own button, then compares
 * the status text, the model file and the contents of the models folder. A test creates a server
 * with one way of answering, passes it to serve(), and builds the dialog after that. The transfer
 * needs a running event loop, so the tests wait with qWaitFor instead of blocking. The model
 * table, the models folder and the stall limit are shared by the process, and the fixture puts
 * them back after each test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "captions/ui/dialogs/auto_captions_dialog.h"
#include "captions/ui/dialogs/caption_dialog_fixtures.h"
#include "ml/speech/fake_recogniser.h"
#include "ml/speech/model_server.h"
#include "ml/speech/speech_models.h"
#include "ml/verified_download.h"
#include "model/document/project_document.h"

namespace kd::test {
namespace {

// Expected for a body that is one byte too long or too short as well as for one with changed
// bytes.
const QString kDamaged = QStringLiteral("The download was damaged (checksum mismatch). Please try again.");

// A file that cannot be opened reads as empty, so a missing file fails a comparison with real
// content instead of stopping the test.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts and ends each test without the model file, so no test can find a model that another one
// installed.
class ModelDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clip gives the dialog something to caption, which leaves the missing model as the reason
    // for a disabled Create button.
    document.replaceProject(captionProject(1920, 1080, {silentClip(QStringLiteral("a"), 0, 50)}), QString());
    target = QDir(modelsFolder()).filePath(QStringLiteral("ggml-test.bin"));
    QFile::remove(target);
  }
  void TearDown() override {
    QFile::remove(target);
    restoreModels();
    VerifiedDownload::setStallTimeoutMsForTesting(0);
  }
  // Makes the server's model the one on offer, with the size and hash of its body as the expected
  // values. Call it before building the dialog, whose button text already shows the size.
  void serve(ModelServer& server) { useDownloadableModel(server.row().url, server.sha256(), server.body().size()); }
  static QString status(const AutoCaptionsDialog& dialog) {
    return dialog.findChild<QLabel*>(QStringLiteral("captionStatus"))->text();
  }
  static QPushButton* button(const AutoCaptionsDialog& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Clicks Download and waits until the download ended.
  static void download(AutoCaptionsDialog& dialog) {
    button(dialog, "downloadModel")->click();
    // A download may end before click() returns. In that case a status text must be there to
    // explain it.
    EXPECT_TRUE(dialog.isDownloading() || !status(dialog).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isDownloading(); }, 10000));
  }
  // Files the models folder holds besides models (the save file's temporary files).
  static QStringList strayFiles() {
    QStringList names = QDir(modelsFolder()).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(QStringLiteral("ggml-test.bin"));
    return names;
  }

  InstalledFake installed;
  ProjectDocument document;
  QString target;
};

TEST_F(ModelDownload, TheExactBytesInstallTheModelAndEnableCreate) {
  ModelServer server(Serve::Exact);
  serve(server);
  AutoCaptionsDialog dialog(&document);
  // Shown so that isVisible() on the download button further down tells a hidden button from an
  // unshown window.
  dialog.show();
  EXPECT_FALSE(button(dialog, "createCaptions")->isEnabled());
  EXPECT_EQ(button(dialog, "downloadModel")->text(), QStringLiteral("Download 1 MB"));
  download(dialog);
  EXPECT_EQ(status(dialog), QStringLiteral("Speech model installed."));
  EXPECT_EQ(readAll(target), server.body());
  // The lookup by model id must find the new file, which is what enables Create without reopening
  // the dialog.
  EXPECT_EQ(speechModelFile(QStringLiteral("test")), QFileInfo(target).absoluteFilePath());
  EXPECT_TRUE(button(dialog, "createCaptions")->isEnabled());
  EXPECT_FALSE(button(dialog, "downloadModel")->isVisible());
  EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("captionModelStatus"))->text(),
            QStringLiteral("Installed, ready to use."));
}

// The download must not touch the target until the bytes have been checked. With an older file in
// place, its content has to survive unchanged; without one, no file may appear.
TEST_F(ModelDownload, DamagedOrBrokenDownloadsKeepNothingNewAndNoOlderFileChanges) {
  const struct {
    Serve mode;
    bool older;
  } cases[] = {{Serve::OneMore, false}, {Serve::OneLess, true}, {Serve::Changed, true}, {Serve::ClosedHalfway, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    QFile::remove(target);
    if (c.older) {
      QFile file(target);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("an older model");
    }
    ModelServer server(c.mode);
    serve(server);
    AutoCaptionsDialog dialog(&document);
    download(dialog);
    if (c.mode == Serve::ClosedHalfway) {
      // The reason after the prefix comes from the network layer and can vary, so the test asks
      // only that there is one.
      EXPECT_TRUE(status(dialog).startsWith(QStringLiteral("Download failed: "))) << status(dialog).toStdString();
      EXPECT_GT(status(dialog).size(), QStringLiteral("Download failed: ").size());
    } else {
      EXPECT_EQ(status(dialog), kDamaged);
    }
    if (c.older) {
      EXPECT_EQ(readAll(target), QByteArray("an older model"));
    } else {
      EXPECT_FALSE(QFile::exists(target));
    }
    EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();
    // Holds even where the older file is still in place: a file with the right name is not enough
    // to count as an installed model.
    EXPECT_FALSE(button(dialog, "createCaptions")->isEnabled());
  }
}

// The server gives no length and holds the transfer back, which keeps the download open long
// enough to read the status and cancel.
TEST_F(ModelDownload, NoLengthShowsAQuestionMarkAndCancelRestoresTheButton) {
  ModelServer server(Serve::NoLengthHeld);
  serve(server);
  AutoCaptionsDialog dialog(&document);
  button(dialog, "downloadModel")->click();
  EXPECT_EQ(button(dialog, "downloadModel")->text(), QStringLiteral("Cancel download"));
  EXPECT_FALSE(button(dialog, "createCaptions")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return status(dialog).startsWith(QStringLiteral("Downloading")); }, 5000))
      << status(dialog).toStdString();
  EXPECT_EQ(status(dialog), QStringLiteral("Downloading speech model: 0 of ? MB"));
  // The same button now cancels. The dialog stops downloading within the click, so no waiting is
  // needed before the checks.
  button(dialog, "downloadModel")->click();
  EXPECT_FALSE(dialog.isDownloading());
  EXPECT_EQ(status(dialog), QStringLiteral("Download cancelled."));
  EXPECT_EQ(button(dialog, "downloadModel")->text(), QStringLiteral("Download 1 MB"));
  EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ModelDownload, AStallFailsAndClosingMidDownloadLeavesNoFile) {
  // 300 ms keeps the test short and appears in the message as 0.3 seconds.
  VerifiedDownload::setStallTimeoutMsForTesting(300);
  ModelServer server(Serve::Stalled);
  serve(server);
  {
    AutoCaptionsDialog dialog(&document);
    download(dialog);
    EXPECT_EQ(status(dialog), QStringLiteral("Download failed: No data arrived for 0.3 seconds."));
  }
  // The short limit must be gone before the next two downloads, or a stall could end them before
  // the dialog is closed.
  VerifiedDownload::setStallTimeoutMsForTesting(0);
  {
    AutoCaptionsDialog dialog(&document);
    button(dialog, "downloadModel")->click();
    // Waits until the transfer has begun, so that closing really interrupts one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(dialog).startsWith(QStringLiteral("Downloading")); }, 5000));
    dialog.reject();  // closing aborts the download
    EXPECT_FALSE(dialog.isDownloading());
  }
  EXPECT_FALSE(QFile::exists(target));
  {
    // Held by pointer so the dialog can be destroyed at a chosen moment, without reject() being
    // called first.
    auto dialog = std::make_unique<AutoCaptionsDialog>(&document);
    button(*dialog, "downloadModel")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status(*dialog).startsWith(QStringLiteral("Downloading")); }, 5000));
    dialog.reset();  // destroyed mid-download
    // Lets events left over from the aborted transfer run, which would expose a callback into the
    // destroyed dialog.
    QTest::qWait(50);
  }
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_TRUE(strayFiles().isEmpty()) << strayFiles().join(QLatin1Char(' ')).toStdString();
}

}  // namespace
}  // namespace kd::test
