// The look of the upload window on a real X server (one video uploading, one planned, one waiting)
// and of the chapters dialog with a warning, kept as pictures beside the test binary for a person to
// look at.

#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

#include "model/document/project_document.h"
#include "publish/publish_fixture.h"
#include "publish/ui/chapters_dialog.h"
#include "publish/ui/publish_ui_fixtures.h"
#include "publish/ui/upload_dialog.h"
#include "publish/youtube_account.h"
#include "publish/youtube_queue.h"
#include "ui/kit/theme.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

class UploadLook : public test::PublishTest {};

TEST_F(UploadLook, UploadingAndPlannedRowsOnTheScreen) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  fake.respond = [this](const FakeRequest& request) -> FakeAnswer {
    if (request.path == "/token") return FakeGoogle::token();
    if (request.path == "/upload/youtube/v3/videos")
      return fake.session("/s/1");
    return {0, {}, {}};  // the transfer is held: the row keeps uploading
  };
  fake.countBodiesOnly = true;
  ProjectDocument document;
  test::setUpChapterProject(document, test::threeMarkers());
  YouTubeAccount account;
  YouTubeQueue queue(&account);
  UploadDialog dialog(&account, &queue, &document, nullptr);
  dialog.show();
  dialog.addVideos({test::videoClip(QStringLiteral("Holiday in the mountains.mp4"), 1280, 720, 12),
                    test::videoClip(QStringLiteral("Interview, second take.mp4"), 640, 360, 40),
                    test::videoClip(QStringLiteral("Behind the scenes.mp4"), 640, 480, 6)});
  ASSERT_TRUE(waitFor([&] { return dialog.runningThumbJobs() == 0; }, 30000));
  // The second one is planned for tomorrow evening, the first goes up now.
  auto* list = dialog.findChild<QListWidget*>(QStringLiteral("uploadList"));
  list->setCurrentRow(1);
  dialog.findChild<QToolButton*>(QStringLiteral("uploadPlanned"))->click();
  for (QPushButton* chip : dialog.findChildren<QPushButton*>())
    if (chip->text() == QStringLiteral("Tomorrow 18:00")) chip->click();
  dialog.findChild<QPushButton*>(QStringLiteral("uploadStart"))->click();
  ASSERT_TRUE(waitFor([&] { return !fake.requestsTo("/s/1").empty() || queue.items()[0].sent > 0; }, 10000));
  waitFor([] { return false; }, 300);
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  ASSERT_TRUE(dialog.grab().save(folder + QStringLiteral("/upload_window.png")));
  queue.cancel();
}

TEST_F(UploadLook, ChaptersDialogWithAWarning) {
  if (QGuiApplication::platformName() == QLatin1String("offscreen")) GTEST_SKIP() << "needs an X server";
  applyTheme(qApp);
  ProjectDocument document;
  test::setUpChapterProject(document, {{900, "Arrival"}, {1350, "The long walk up"}, {2730, "Summit"}}, 300);
  ChaptersDialog dialog(&document, nullptr);
  dialog.show();
  waitFor([] { return false; }, 200);
  const QString folder = qEnvironmentVariable("KD_TEST_BINARY_DIR", QDir::tempPath());
  ASSERT_TRUE(dialog.grab().save(folder + QStringLiteral("/chapters_dialog.png")));
}

}  // namespace
}  // namespace kd
