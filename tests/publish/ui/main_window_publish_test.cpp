// Publishing from the real window, as a person reaches it: File > Chapters for YouTube..., File >
// Upload to YouTube... with the channel connected through the browser, uploads followed and
// stopped, the question before closing, and the export result page's "Upload to YouTube...".

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include "export/ui/export_dialog.h"
#include "export/ui/export_run_dialog.h"
#include "model/document/project_document.h"
#include "model/new_clips.h"
#include "publish/publish_fixture.h"
#include "publish/ui/publish_ui_fixtures.h"
#include "publish/ui/upload_dialog.h"
#include "publish/youtube_queue.h"
#include "support/test_support.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "ui/window_test_support.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

// The File menu's entry with the id, as a person finds it; null when the menu has none.
QAction* fileMenuEntry(MainWindow& window, const char* id) {
  // Goes from menu bar to top entry to command. The title is compared with its mnemonic ampersand,
  // and the command by object name, so renaming either makes this return null.
  for (QMenuBar* bar : window.findChildren<QMenuBar*>())
    for (QAction* top : bar->actions())
      if (top->menu() && top->text() == QStringLiteral("&File"))
        for (QAction* entry : top->menu()->actions())
          if (entry->objectName() == QLatin1String(id)) return entry;
  return nullptr;
}

// A clip of about 10 MB.
QString tenMegabytes() {
  // Made once and reused while it is in the scratch folder. The rate aims at 7 Mbit/s for 10 s,
  // about 8.75 million bytes, which has to stay above the 8 * 1024 * 1024 = 8,388,608 that the
  // upload test asserts.
  const QString out = test::scratchDir() + QStringLiteral("/ten-megabytes.mp4");
  if (!QFileInfo::exists(out))
    // Noise does not compress, so the rate gives the size.
    test::runFfmpeg({"-f", "lavfi", "-i", "nullsrc=s=640x360:r=25:d=10,geq=random(1)*255:128:128", "-c:v", "libx264",
                     "-preset", "ultrafast", "-b:v", "7M", out});
  return out;
}

// Runs a real MainWindow against the fake service. A test first sets the client id or the stored
// sign-in, then calls makeWindow(); the fields below steer what service() answers and may change
// while the window is open.
class PublishWindow : public test::PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    // Settings stored earlier would otherwise steer the new window.
    QSettings().clear();
    // Each address handed to the desktop lands in opened, where a test can check it or pass it to
    // browse().
    setDesktopRecorder([this](const QUrl& url) { opened.push_back(url); });
    fake.respond = [this](const FakeRequest& request) { return service(request); };
  }
  // The order matters. Cancelling first keeps close() from asking about a running upload, and the
  // answerer takes the question about unsaved changes. The window goes while the fake endpoints
  // and the recorder are still set; only then does the base put the endpoints back. The queue is
  // checked because youTubeQueue() may be null.
  void TearDown() override {
    if (window) {
      window->youTubeQueue() ? window->youTubeQueue()->cancel() : void();
      test::BoxAnswerer discard(QStringLiteral("Don't Save"));
      window->close();
      window.reset();
    }
    setDesktopRecorder({});
    PublishTest::TearDown();
  }
  // Not part of SetUp, because the window reads the client id when it is built: a test that wants
  // another id or a stored token has to set it before this call.
  void makeWindow() {
    window = std::make_unique<MainWindow>();
    window->resize(1280, 800);
    window->show();
  }

  // The service: tokens, a session per POST (the n-th refused when asked), transfers answered
  // with a new id unless held.
  FakeAnswer service(const FakeRequest& request) {
    // Answers both the exchange of a code and the refresh of a stored token, so tokenError makes
    // either of them fail.
    if (request.path == "/token") {
      if (!tokenError.isEmpty()) return FakeGoogle::json(400, tokenError);
      return FakeGoogle::json(200, R"({"access_token":"A","expires_in":3600,"refresh_token":"R"})");
    }
    if (request.path == "/o/oauth2/v2/auth") {
      // Plays a person who agrees at once: redirects to the address the app asked for, with its
      // state and a code. The state is decoded and then encoded again, so that characters such as
      // & or + in it survive the trip.
      const QUrlQuery query(QString::fromLatin1(request.query));
      return {302,
              {{"Location", query.queryItemValue("redirect_uri", QUrl::FullyDecoded).toLatin1() + "/?state=" +
                                QUrl::toPercentEncoding(query.queryItemValue("state", QUrl::FullyDecoded)) + "&code=abc"}},
              {}};
    }
    if (request.path == "/upload/youtube/v3/videos") {
      // Refused sessions count too: with refuseSession at 2 the first video gets /s/1, the second
      // is refused and the third gets /s/3.
      ++sessions;
      if (sessions == refuseSession)
        return FakeGoogle::json(403, R"({"error":{"errors":[{"reason":"quotaExceeded"}]}})");
      return fake.session("/s/" + QByteArray::number(sessions));
    }
    // Status 0 leaves the transfer unanswered, so the video stays the queue's current one until it
    // is stopped.
    if (holdTransfers) return {0, {}, {}};
    // Cuts the leading "/s/" from the path, so a transfer to /s/1 is answered with the id vid1.
    return FakeGoogle::json(201, "{\"id\":\"vid" + request.path.mid(3) + "\"}");
  }

  // Triggers the menu entry and returns the dialog that is visible afterwards. Visibility is
  // checked because a closed dialog can remain a child of the window until the event loop deletes
  // it. Null when the entry is missing or nothing opened.
  UploadDialog* openUploadWindow() {
    QAction* upload = fileMenuEntry(*window, "file.upload");
    EXPECT_NE(upload, nullptr);
    if (!upload) return nullptr;
    upload->trigger();
    for (UploadDialog* dialog : window->findChildren<UploadDialog*>())
      if (dialog->isVisible()) return dialog;
    return nullptr;
  }
  template <typename T>
  static T* part(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QLatin1String(name));
  }
  static QString text(QWidget* dialog, const char* name) { return part<QLabel>(dialog, name)->text(); }
  // The status text is kept in the list item's data under Qt::UserRole + 2, so it is read from
  // there and not from a label. The row must exist.
  static QString rowStatus(QWidget* dialog, int row) {
    return part<QListWidget>(dialog, "uploadList")->item(row)->data(Qt::UserRole + 2).toString();
  }

  std::unique_ptr<MainWindow> window;
  std::vector<QUrl> opened;
  // While this is empty the token request succeeds; otherwise it is the body of a 400 answer.
  QByteArray tokenError;
  int sessions = 0;
  // Compared after sessions was raised, which makes the first session 1; the 0 here therefore
  // refuses none.
  int refuseSession = 0;
  bool holdTransfers = false;
};

TEST_F(PublishWindow, ChaptersFromTheFileMenuGoToTheClipboard) {
  makeWindow();
  test::setUpChapterProject(*window->document(), test::threeMarkers());
  QAction* chapters = fileMenuEntry(*window, "file.chapters");
  ASSERT_NE(chapters, nullptr);
  QString shown;
  // Queued before the trigger, because the modal dialog keeps trigger() from returning. The timer
  // fires inside the dialog's own event loop, reads the note and clicks Copy, which ends the
  // dialog. If another widget is active, shown stays empty and the check below fails.
  QTimer::singleShot(0, [&shown]() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || dialog->objectName() != QLatin1String("chaptersDialog")) return;
    shown = dialog->findChild<QLabel*>(QStringLiteral("chaptersNotes"))->text();
    dialog->findChild<QPushButton*>(QStringLiteral("chaptersCopy"))->click();
  });
  chapters->trigger();
  EXPECT_EQ(shown, QStringLiteral("YouTube will show this list as 4 chapters."));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0:00 Intro\n0:30 A\n0:45 B\n1:15 C"));
  EXPECT_EQ(window->statusBar()->currentMessage(),
            QStringLiteral("Chapters copied. Paste them into the video's description."));
}

TEST_F(PublishWindow, TheUploadCommandNeedsTheUsersOwnClient) {
  // Has to come before makeWindow(): without an id the window creates no upload action at all,
  // rather than a disabled one.
  qunsetenv("KADRELINO_YOUTUBE_CLIENT_ID");
  makeWindow();
  EXPECT_EQ(window->action(QStringLiteral("file.upload")), nullptr);
  EXPECT_EQ(fileMenuEntry(*window, "file.upload"), nullptr);
  // The entry does not appear in a window that is already built, so a second one is made with the
  // id set.
  window.reset();
  qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "test-client");
  makeWindow();
  EXPECT_NE(fileMenuEntry(*window, "file.upload"), nullptr);
}

TEST_F(PublishWindow, ConnectUploadAndFollowAVideoToItsAddress) {
  makeWindow();
  UploadDialog* dialog = openUploadWindow();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->objectName(), QStringLiteral("uploadDialog"));
  EXPECT_FALSE(dialog->isModal());

  part<QPushButton>(dialog, "uploadConnect")->click();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].path(), QStringLiteral("/o/oauth2/v2/auth"));
  EXPECT_EQ(text(dialog, "uploadChannel"),
            QStringLiteral("Your browser shows Google's page now. Say yes there, then come back here."));
  // Follows the redirect to the app's own loopback page. The app answers it from this same event
  // loop, which browse() keeps running while it waits.
  browse(opened[0]);
  // The token request is still to come when the browser has its page, hence the wait.
  ASSERT_TRUE(waitFor([&] { return text(dialog, "uploadChannel") == QStringLiteral("A YouTube channel is connected."); }, 10000));
  EXPECT_TRUE(part<QLabel>(dialog, "uploadDot")->property("on").toBool());
  EXPECT_EQ(part<QPushButton>(dialog, "uploadConnect")->text(), QStringLiteral("Disconnect"));

  const QString clip = tenMegabytes();
  QFile source(clip);
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  const QByteArray bytes = source.readAll();
  ASSERT_GT(bytes.size(), 8 * 1024 * 1024);
  ScriptedPrompts prompts;
  prompts.answerPaths({clip});
  part<QPushButton>(dialog, "uploadAdd")->click();
  auto* start = part<QPushButton>(dialog, "uploadStart");
  ASSERT_TRUE(start->isEnabled());

  // What the window showed while the video went up.
  QStringList buttonTexts, rowTexts;
  bool progressShown = false;
  // Samples the window at each change while a video is current. The end state is left out, because
  // the button and the row have other texts by then.
  QObject::connect(window->youTubeQueue(), &YouTubeQueue::changed, dialog, [&]() {
    if (window->youTubeQueue()->currentIndex() < 0) return;
    buttonTexts << start->text();
    rowTexts << rowStatus(dialog, 0);
    progressShown = progressShown || part<QProgressBar>(dialog, "uploadProgress")->isVisible();
  });
  start->click();
  ASSERT_TRUE(waitFor([&] { return window->youTubeQueue()->currentIndex() < 0; }, 60000));
  EXPECT_TRUE(buttonTexts.contains(QStringLiteral("Stop")));
  EXPECT_FALSE(buttonTexts.contains(QStringLiteral("Upload 1 Video")));
  EXPECT_TRUE(progressShown);
  // Every sampled text has to match, as the filtered list must be as long as the whole one. The
  // check for Stop above makes sure that there was at least one sample.
  EXPECT_TRUE(rowTexts.filter(QRegularExpression(QStringLiteral("^Uploading: [0-9]+ %$"))).size() == rowTexts.size());
  EXPECT_EQ(text(dialog, "uploadStatus"),
            QStringLiteral("1 video is on YouTube. A planned one stays private until its time."));
  EXPECT_EQ(rowStatus(dialog, 0), QStringLiteral("On YouTube"));
  const std::vector<FakeRequest> transfers = fake.requestsTo("/s/1");
  // The whole file went up in a single transfer. The bodies are compared inside EXPECT_TRUE, so
  // that a failure does not print megabytes of video.
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_TRUE(transfers[0].body == bytes);

  // Selecting it shows where it is; the link opens only through the dialog's guard.
  auto* list = part<QListWidget>(dialog, "uploadList");
  // The row is already the current one, and selecting it again would signal no change; going
  // through -1 makes the dialog build the text anew.
  list->setCurrentRow(-1);
  list->setCurrentRow(0);
  EXPECT_EQ(text(dialog, "uploadStatus"),
            QStringLiteral("This video is at <a href=\"https://youtu.be/vid1\">https://youtu.be/vid1</a>."));
  // Emitted by hand in place of a mouse click on the link. The first entry in opened is the
  // consent page, so this one is the second.
  Q_EMIT part<QLabel>(dialog, "uploadStatus")->linkActivated(QStringLiteral("https://youtu.be/vid1"));
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1], QUrl(QStringLiteral("https://youtu.be/vid1")));
  // What is already uploaded can no longer be edited here.
  EXPECT_FALSE(part<QWidget>(dialog, "uploadEditor")->isEnabled());
}

TEST_F(PublishWindow, UploadsGoOnWithoutTheWindowAndClosingTheEditorAsksFirst) {
  // A stored refresh token counts as a connected channel, so this test needs no browser.
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  makeWindow();
  holdTransfers = true;
  UploadDialog* dialog = openUploadWindow();
  ASSERT_NE(dialog, nullptr);
  dialog->addVideos({test::videoClip(QStringLiteral("held.mp4"), 64, 36, 1)});
  part<QPushButton>(dialog, "uploadStart")->click();
  // Waits until the service has the transfer, so that the dialog is closed in the middle of an
  // upload.
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/s/1").empty(); }, 10000));
  part<QPushButton>(dialog, "uploadClose")->click();
  // The dialog is deleted through the event loop. The queue belongs to the window and keeps its
  // current item.
  ASSERT_TRUE(waitFor([&] { return window->findChildren<UploadDialog*>().isEmpty(); }, 5000));
  EXPECT_EQ(window->youTubeQueue()->currentIndex(), 0);

  UploadDialog* again = openUploadWindow();
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(part<QListWidget>(again, "uploadList")->count(), 1);
  // The new dialog takes its rows and its button from the queue, so it joins the upload that is
  // under way.
  EXPECT_TRUE(rowStatus(again, 0).startsWith(QStringLiteral("Uploading: ")));
  EXPECT_EQ(part<QPushButton>(again, "uploadStart")->text(), QStringLiteral("Stop"));

  {
    // Must exist before close(), which asks in a modal box and returns only after the answer.
    // Keeping the upload makes close() return false and leaves window and queue as they were.
    test::BoxAnswerer keep(QStringLiteral("Keep Uploading"));
    EXPECT_FALSE(window->close());
    EXPECT_EQ(keep.seen().headline, QStringLiteral("Videos are still uploading"));
    EXPECT_EQ(keep.seen().detail, QStringLiteral("A video is on its way to YouTube. Quit and stop the upload? What is "
                                                 "not up yet has to be uploaded again."));
  }
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->youTubeQueue()->currentIndex(), 0);
  {
    test::BoxAnswerer stop(QStringLiteral("Quit and Stop"));
    EXPECT_TRUE(window->close());
    // One box only: no question about saving comes on top of this one.
    EXPECT_EQ(stop.seen().count, 1);
  }
  EXPECT_EQ(window->youTubeQueue()->currentIndex(), -1);
  // A stopped video goes back to Waiting and does not count as failed.
  EXPECT_EQ(window->youTubeQueue()->items()[0].state, YouTubeQueueItem::Waiting);
}

TEST_F(PublishWindow, FailuresStopsRulesAndSignInsAreReported) {
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  makeWindow();
  refuseSession = 2;
  UploadDialog* dialog = openUploadWindow();
  ASSERT_NE(dialog, nullptr);
  const QString clip = test::videoClip(QStringLiteral("small.mp4"), 64, 36, 1);
  // The same file may be queued more than once; each entry is a video of its own.
  dialog->addVideos({clip, clip, clip});
  auto* start = part<QPushButton>(dialog, "uploadStart");
  EXPECT_EQ(start->text(), QStringLiteral("Upload 3 Videos"));
  start->click();
  // The refused second session does not end the run: the third video still goes up, which gives
  // the two in the summary below.
  ASSERT_TRUE(waitFor([&] { return window->youTubeQueue()->currentIndex() < 0; }, 20000));
  EXPECT_EQ(text(dialog, "uploadStatus"),
            QStringLiteral("1 video did not go up: select it to see why. Upload tries it again."));
  EXPECT_EQ(part<QLabel>(dialog, "uploadStatus")->property("role").toString(), QStringLiteral("error"));
  EXPECT_EQ(rowStatus(dialog, 1), QStringLiteral("Not uploaded"));
  EXPECT_EQ(text(dialog, "uploadSummary"), QStringLiteral("1 video to upload  \u00b7  2 on YouTube"));

  // Stop: the video waits again with nothing sent.
  holdTransfers = true;
  start->click();
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/s/3").empty(); }, 10000));
  EXPECT_EQ(start->text(), QStringLiteral("Stop"));
  // The same button starts and stops. Stopping takes effect within the click, so the row is
  // checked without a wait.
  start->click();
  EXPECT_EQ(rowStatus(dialog, 1), QStringLiteral("Waiting, published at once"));
  EXPECT_EQ(part<QListWidget>(dialog, "uploadList")->item(1)->data(Qt::UserRole + 4).toInt(), 0);
  EXPECT_EQ(window->youTubeQueue()->items()[1].sent, 0);
  EXPECT_EQ(start->text(), QStringLiteral("Upload 1 Video"));

  // A broken rule at start starts nothing.
  auto* list = part<QListWidget>(dialog, "uploadList");
  list->setCurrentRow(1);
  part<QLineEdit>(dialog, "uploadTitle")->setText(QStringLiteral("a <b>"));
  // setText() does not emit textEdited, which only typing does, so the signal is sent by hand.
  Q_EMIT part<QLineEdit>(dialog, "uploadTitle")->textEdited(QStringLiteral("a <b>"));
  const size_t before = fake.requests().size();
  start->click();
  // The label shows rich text, so the two characters have to appear in it as entities.
  EXPECT_EQ(text(dialog, "uploadStatus"),
            QStringLiteral("small.mp4: YouTube does not take the characters &lt; and &gt; in a title or description."));
  // The rules are checked before the first request, so not even a token was asked for.
  EXPECT_EQ(fake.requests().size(), before);

  // A failed sign-in shows its text as an error.
  part<QPushButton>(dialog, "uploadConnect")->click();  // disconnects
  EXPECT_FALSE(start->isEnabled());
  // Set only now, because the uploads above needed a working token. The consent page still agrees;
  // the exchange of its code is what fails.
  tokenError = R"({"error":"x"})";
  part<QPushButton>(dialog, "uploadConnect")->click();
  ASSERT_FALSE(opened.empty());
  // The last address is the consent page of this attempt.
  browse(opened.back());
  ASSERT_TRUE(waitFor([&] { return text(dialog, "uploadStatus") == QStringLiteral("Google refused the sign-in (x)."); }, 10000));
  EXPECT_EQ(part<QLabel>(dialog, "uploadStatus")->property("role").toString(), QStringLiteral("error"));
  EXPECT_TRUE(text(dialog, "uploadChannel").startsWith(QStringLiteral("First connect your YouTube channel.")));
}

TEST_F(PublishWindow, TheExportResultPageUploadsTheExportedFile) {
  makeWindow();
  Project project = window->document()->project();
  TextStyle style;
  style.text = QStringLiteral("Exported");
  QString error;
  ASSERT_FALSE(ops::addTextClip(project.sequence, 0, 0, 15, style, &error).isEmpty()) << error.toStdString();
  window->document()->replaceProject(project, QString());
  const QString output = test::scratchDir() + QStringLiteral("/exported-for-upload.mp4");
  // A file left by an earlier run must not pass for the new export.
  QFile::remove(output);

  bool uploadClicked = false;
  QTimer poll;
  // The export dialogs are modal and block the trigger below, so this timer works them from inside
  // their event loops. First it fills in and starts the ExportDialog; on later ticks it looks for
  // the run dialog and clicks its upload button once the export has finished.
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    if (auto* dialog = qobject_cast<ExportDialog*>(QApplication::activeModalWidget())) {
      dialog->findChild<QSpinBox*>(QStringLiteral("exportWidth"))->setValue(128);
      dialog->findChild<QSpinBox*>(QStringLiteral("exportHeight"))->setValue(72);
      auto* path = dialog->findChild<QLineEdit*>(QStringLiteral("exportPath"));
      path->setText(output);
      // setText() does not emit editingFinished, so it is sent by hand to make the dialog take the
      // path.
      Q_EMIT path->editingFinished();
      dialog->findChild<QPushButton*>(QStringLiteral("exportStart"))->click();
      return;
    }
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* run = qobject_cast<ExportRunDialog*>(top);
      if (!run || !run->isVisible() || !run->isFinished() || uploadClicked) continue;
      auto* upload = run->findChild<QPushButton*>(QStringLiteral("exportRunUpload"));
      if (!upload || !upload->isVisible()) continue;
      // Set before the click: if the click runs an event loop, the timer can fire again inside it
      // and must not click twice.
      uploadClicked = true;
      upload->click();
    }
  });
  poll.start(5);
  fileMenuEntry(*window, "file.export")->trigger();
  ASSERT_TRUE(waitFor([&] { return uploadClicked; }, 120000));
  poll.stop();
  UploadDialog* dialog = nullptr;
  // The upload window may open a little after the click, so it is looked for until one is visible.
  ASSERT_TRUE(waitFor([&] {
    for (UploadDialog* open : window->findChildren<UploadDialog*>())
      if (open->isVisible()) dialog = open;
    return dialog != nullptr;
  }, 10000));
  ASSERT_EQ(window->youTubeQueue()->items().size(), 1u);
  EXPECT_EQ(QFileInfo(window->youTubeQueue()->items()[0].filePath).fileName(), QStringLiteral("exported-for-upload.mp4"));
  EXPECT_EQ(part<QListWidget>(dialog, "uploadList")->count(), 1);
  // The result page may still be open; closed here, it does not stay on screen into the next test.
  for (QWidget* top : QApplication::topLevelWidgets())
    if (qobject_cast<ExportRunDialog*>(top) && top->isVisible()) top->close();
}

}  // namespace
}  // namespace kd
