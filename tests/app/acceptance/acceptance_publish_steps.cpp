// Step 12 of the acceptance run: the exported short uploaded to a fake of the video site on this
// computer, signed in through the loopback redirect, its transfer cut halfway and resumed, with the
// chapters of the project's markers in its description.

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include "acceptance_steps.h"
#include "ai/chat/secret_table.h"
#include "model/document/project_document.h"
#include "publish/fake_google.h"
#include "publish/ui/upload_dialog.h"
#include "publish/youtube_queue.h"
#include "publish/youtube_service.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/prompt_seam.h"
#include "ui/main_window.h"
#include "ui/timeline/timeline_view.h"

namespace kd::test::acceptance {
namespace {

using A = Acceptance;

// The browser: the consent page asked for, its redirect followed to the editor's loopback page.
void browse(const QUrl& consent) {
  QNetworkAccessManager browser;
  QNetworkReply* reply = browser.get(QNetworkRequest(consent));
  EXPECT_TRUE(waitFor([reply] { return reply->isFinished(); }, 10000));
  delete reply;
}

// The site: sign-in, token, an upload session, and its transfers; a status question after the cut
// is answered with the first half of the file as arrived.
struct FakeSite {
  FakeGoogle google;
  qint64 size = 0;
  FakeAnswer answer(const FakeRequest& request) const {
    if (request.path == "/token") return FakeGoogle::json(200, R"({"access_token":"A","expires_in":3600,"refresh_token":"R"})");
    if (request.path == "/o/oauth2/v2/auth") {
      const QUrlQuery query(QString::fromLatin1(request.query));
      return {302,
              {{"Location", query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).toLatin1() +
                                "/?state=" +
                                QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)) +
                                "&code=abc"}},
              {}};
    }
    if (request.path == "/upload/youtube/v3/videos") return google.session("/s/1");
    if (request.header("Content-Range") == "bytes */" + QByteArray::number(size))
      return {308, {{"Range", "bytes=0-" + QByteArray::number(size / 2 - 1)}}, {}};
    return FakeGoogle::json(201, R"({"id":"short1"})");
  }
};

}  // namespace

void publishTheShort() {
  MainWindow& window = A::window();
  ASSERT_FALSE(A::shortFile_.isEmpty()) << "the short of step 9 was not exported";
  QFile file(A::shortFile_);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  FakeSite site;
  site.size = bytes.size();
  site.google.respond = [&site](const FakeRequest& request) { return site.answer(request); };
  // The transfer from the start is cut when half of the file is in. The network layer sends a cut
  // request again by itself a few times, from the start each time, so those are cut too; then the
  // uploader asks how much arrived and sends the rest from there.
  int cuts = 0;
  site.google.dropMidBody = [&cuts](const FakeRequest& request) {
    if (request.path != "/s/1" || !request.header("Content-Range").isEmpty()) return false;
    ++cuts;
    return true;
  };
  ASSERT_TRUE(setYouTubeEndpointsForTesting(site.google.endpoints()));
  setYouTubeRetryBaseForTesting(20);
  std::vector<QUrl> opened;
  setDesktopRecorder([&opened](const QUrl& url) { opened.push_back(url); });

  // Two markers by the key M: the chapters after the intro.
  TimelineView* view = window.timelineView();
  for (const double seconds : {7.0, 14.0}) {
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(view->xForFrame(qint64(seconds * 30)), 8));
    QTest::keyClick(view, Qt::Key_M);
  }
  ASSERT_EQ(A::sequence().markers.size(), 2u);

  ASSERT_TRUE(choose(window, QStringLiteral("file.upload")));
  UploadDialog* dialog = nullptr;
  ASSERT_TRUE(waitFor([&] {
    for (UploadDialog* shown : window.findChildren<UploadDialog*>())
      if (shown->isVisible()) dialog = shown;
    return dialog != nullptr;
  }, 5000));
  // Connect: the browser says yes, the channel is connected.
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("uploadConnect")), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  browse(opened[0]);
  auto* channel = dialog->findChild<QLabel*>(QStringLiteral("uploadChannel"));
  ASSERT_TRUE(waitFor([&] { return channel->text() == QStringLiteral("A YouTube channel is connected."); }, 10000))
      << channel->text().toStdString();
  {
    ScriptedPrompts prompts;
    prompts.answerPaths({A::shortFile_});
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("uploadAdd")), Qt::LeftButton);
  }
  auto* list = dialog->findChild<QListWidget*>(QStringLiteral("uploadList"));
  ASSERT_EQ(list->count(), 1);
  list->setCurrentRow(0);
  auto* chapters = dialog->findChild<QPushButton*>(QStringLiteral("uploadChapters"));
  ASSERT_TRUE(chapters->isEnabled());
  QTest::mouseClick(chapters, Qt::LeftButton);
  const QString description = dialog->findChild<QPlainTextEdit*>(QStringLiteral("uploadDescription"))->toPlainText();
  EXPECT_TRUE(description.contains(QStringLiteral("0:00 Intro"))) << description.toStdString();
  EXPECT_TRUE(description.contains(QStringLiteral("0:07 "))) << description.toStdString();
  EXPECT_TRUE(description.contains(QStringLiteral("0:14 "))) << description.toStdString();
  keepWidgetPicture(dialog, QStringLiteral("12a_upload_ready"));

  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("uploadStart")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return window.youTubeQueue()->currentIndex() < 0; }, 60000));
  EXPECT_GE(cuts, 1);
  EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("uploadStatus"))->text(),
            QStringLiteral("1 video is on YouTube. A planned one stays private until its time."));
  // The transfers: the cut ones, the question of how much arrived, the rest from there.
  const std::vector<FakeRequest> transfers = site.google.requestsTo("/s/1");
  std::string seen;
  for (const FakeRequest& transfer : transfers)
    seen += QByteArray(transfer.method + " " + transfer.header("Content-Range") + " " +
                       QByteArray::number(transfer.bodyBytes) + "; ")
                .toStdString();
  ASSERT_EQ(transfers.size(), size_t(cuts) + 2) << seen;
  EXPECT_EQ(transfers[size_t(cuts)].header("Content-Range"), "bytes */" + QByteArray::number(site.size)) << seen;
  EXPECT_EQ(transfers.back().header("Content-Range"),
            "bytes " + QByteArray::number(site.size / 2) + "-" + QByteArray::number(site.size - 1) + "/" +
                QByteArray::number(site.size))
      << seen;
  EXPECT_TRUE(transfers.back().body == bytes.mid(site.size / 2));
  // The video's description carries the chapters.
  const std::vector<FakeRequest> sessions = site.google.requestsTo("/upload/youtube/v3/videos");
  ASSERT_EQ(sessions.size(), 1u);
  const QJsonObject snippet =
      QJsonDocument::fromJson(sessions[0].body).object().value(QStringLiteral("snippet")).toObject();
  EXPECT_EQ(snippet.value(QStringLiteral("description")).toString(), description);
  keepWidgetPicture(dialog, QStringLiteral("12b_uploaded"));
  QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("uploadClose")), Qt::LeftButton);

  setDesktopRecorder({});
  setYouTubeEndpointsForTesting({});
  setYouTubeRetryBaseForTesting(2000);
  setSecretValue(QStringLiteral("youtube/refreshToken"), QString());
}

}  // namespace kd::test::acceptance
