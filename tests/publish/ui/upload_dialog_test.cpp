/*
 * Tests UploadDialog together with a real YouTubeAccount and YouTubeQueue, with the fake service
 * behind them. Actions go in through the widgets, addVideos() or events sent by hand; results are
 * read from the widgets, from the list items' data and from the queue, which holds what would be
 * uploaded. Thumbnails are made in the background, so the tests wait for those jobs before they
 * read a row's facts or end. A stored refresh token stands for a connected channel, and the clock
 * can be set where planned times matter.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "model/document/project_document.h"
#include "publish/publish_fixture.h"
#include "publish/ui/publish_ui_fixtures.h"
#include "publish/ui/upload_dialog.h"
#include "publish/youtube_account.h"
#include "publish/youtube_queue.h"
#include "support/test_support.h"
#include "ui/kit/desktop_services.h"
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

// The dialog is a member built with the fixture, before SetUp() sets the endpoints and the
// markers. It therefore has to pick up later changes by itself or through refresh().
class Dialog : public test::PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    QSettings().clear();
    test::setUpChapterProject(document, test::threeMarkers());
  }
  void TearDown() override {
    // The dialog goes first, while the recorder and the fake endpoints are still in place and the
    // account, queue and document it points to still exist.
    dialog.reset();
    setDesktopRecorder({});
    PublishTest::TearDown();
  }
  template <typename T>
  T* part(const char* name) {
    // A missing name is reported here with the name itself, before the caller uses the null
    // pointer.
    T* found = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QString text(const char* name) { return part<QLabel>(name)->text(); }
  QListWidget* list() { return part<QListWidget>("uploadList"); }
  QString rowStatus(int row) { return list()->item(row)->data(Qt::UserRole + 2).toString(); }
  // Gives up after 30 s. Called at the end of a test as well, so that no job is still running when
  // the dialog is destroyed.
  void waitForThumbs() { ASSERT_TRUE(waitFor([this] { return dialog->runningThumbJobs() == 0; }, 30000)); }
  // The cards are named after the stored value, as in uploadVisibility_private; uploadVisibility
  // without a suffix is the combo box.
  QToolButton* visibilityCard(const char* value) {
    const QByteArray name = QByteArray("uploadVisibility_") + value;
    return part<QToolButton>(name.constData());
  }
  // Reads the queue's entry and not the widgets, which can show something else, as they do for a
  // planned video. The row must exist.
  const YouTubeVideo& stored(int row = 0) { return queue.items().at(size_t(row)).video; }
  QString plainClip() {
    const QString clip = test::videoClip(QStringLiteral("plain-1280.mp4"), 1280, 720, 4);
    EXPECT_FALSE(clip.isEmpty());
    return clip;
  }

  ProjectDocument document;
  YouTubeAccount account;
  // The order of these members matters: the queue needs the account and the dialog needs all
  // three, and they are destroyed in reverse.
  YouTubeQueue queue{&account};
  std::unique_ptr<UploadDialog> dialog = std::make_unique<UploadDialog>(&account, &queue, &document, nullptr);
};

TEST_F(Dialog, AVideoGetsARowWithItsFactsAndWaitsForAChannel) {
  EXPECT_EQ(text("uploadSummary"), QStringLiteral("Add the videos you want to upload."));
  const QString clip = plainClip();
  dialog->addVideos({clip});
  ASSERT_EQ(list()->count(), 1);
  waitForThumbs();
  // The encoder decides the file's size, so the expected text is formatted from the real file with
  // one decimal.
  const QString size = QLocale().formattedDataSize(QFileInfo(clip).size(), 1, QLocale::DataSizeTraditionalFormat);
  EXPECT_EQ(list()->item(0)->data(Qt::UserRole + 6).toString(),
            QStringLiteral("0:04  \u00b7  1280 \u00d7 720  \u00b7  ") + size);
  // The pixmap comes from the background job, which is why the wait stands above.
  EXPECT_FALSE(list()->item(0)->data(Qt::UserRole + 5).value<QPixmap>().isNull());
  EXPECT_EQ(rowStatus(0), QStringLiteral("Waiting, published at once"));
  auto* start = part<QPushButton>("uploadStart");
  EXPECT_EQ(start->text(), QStringLiteral("Upload 1 Video"));
  // A video is waiting, but SetUp stored no refresh token, so there is no channel to upload to.
  EXPECT_FALSE(start->isEnabled());
  EXPECT_EQ(text("uploadSummary"), QStringLiteral("1 video to upload"));
  EXPECT_TRUE(text("uploadChannel").startsWith(QStringLiteral("First connect your YouTube channel.")));
  EXPECT_EQ(part<QLineEdit>("uploadTitle")->text(), QStringLiteral("plain-1280"));
  // The row's "published at once" speaks of the time only; a new video starts out private.
  EXPECT_EQ(text("uploadWhenLine"), QStringLiteral("Only you can see it, until you change that on YouTube."));
}

TEST_F(Dialog, CountersFollowTheTextAndAnEmptySelectionLocksTheEditor) {
  EXPECT_EQ(text("uploadTitleCounter"), QStringLiteral("0 / 100"));
  EXPECT_EQ(text("uploadDescriptionCounter"), QStringLiteral("0 / 5000"));
  EXPECT_FALSE(part<QWidget>("uploadEditor")->isEnabled());
  EXPECT_TRUE(text("uploadWhenLine").isEmpty());

  dialog->addVideos({plainClip()});
  auto* title = part<QLineEdit>("uploadTitle");
  title->clear();
  // Typed key by key, so that the field's limit applies as it does for a person: of 101 characters
  // the last is dropped.
  QTest::keyClicks(title, QString(101, 'x'));
  EXPECT_EQ(title->text().size(), 100);
  EXPECT_EQ(stored().title, QString(100, 'x'));
  EXPECT_EQ(text("uploadTitleCounter"), QStringLiteral("100 / 100"));
  // The description is counted in UTF-8 bytes: 4999 letters of one byte and an é of two make 5001,
  // although the text has 5000 characters. Unlike the title it is not cut off, but the counter
  // turns to an error.
  part<QPlainTextEdit>("uploadDescription")->setPlainText(QString(4999, 'a') + QChar(0xe9));
  EXPECT_EQ(text("uploadDescriptionCounter"), QStringLiteral("5001 / 5000"));
  EXPECT_EQ(part<QLabel>("uploadDescriptionCounter")->property("role").toString(), QStringLiteral("error"));
  waitForThumbs();
}

TEST_F(Dialog, ChaptersGoAfterTheDescriptionFromTheCountedRange) {
  dialog->addVideos({plainClip()});
  auto* description = part<QPlainTextEdit>("uploadDescription");
  auto* chapters = part<QPushButton>("uploadChapters");
  ASSERT_TRUE(chapters->isEnabled());
  const QString list = QStringLiteral("0:00 Intro\n0:30 A\n0:45 B\n1:15 C");
  struct Case {
    QString before;
    QString after;
  };
  // The separator depends on how the text ends: nothing before the list in an empty description, a
  // blank line after a word, and no further break after a text that already ends with one.
  for (const Case& c : {Case{"", list}, Case{"word", "word\n\n" + list}, Case{"line\n", "line\n" + list}}) {
    description->setPlainText(c.before);
    dialog->insertChapters();
    EXPECT_EQ(description->toPlainText(), c.after);
    EXPECT_EQ(stored().description, c.after);
  }
  // Counted from In, as the export counts: a marker at In + n frames is at n.
  test::setUpChapterProject(document, {{300, "In"}, {390, "n"}, {200, "before"}}, 300, true);
  // In is at 300, so the marker at 300 gives 0:00 and the one at 390 gives 90 / 30 = 3 s. The one
  // at 200 lies before In and is left out, and no Intro is needed. The dialog was not refreshed:
  // insertChapters() reads the document when called.
  description->clear();
  dialog->insertChapters();
  EXPECT_EQ(description->toPlainText(), QStringLiteral("0:00 In\n0:03 n"));
  // Without markers the button says how to make them.
  test::setUpChapterProject(document, {});
  // The button's state is not read from the document on each look, so the dialog has to be told
  // that the markers are gone.
  dialog->refresh();
  EXPECT_FALSE(chapters->isEnabled());
  EXPECT_TRUE(chapters->toolTip().contains(QStringLiteral("press M")));
  waitForThumbs();
}

TEST_F(Dialog, APlannedVideoShowsPublicButKeepsWhatTheUserChose) {
  const QDateTime now = QDateTime(QDate::currentDate(), QTime(12, 0));
  // A fixed noon keeps the suggested time in the future, whatever the hour at which the test runs.
  setYouTubeClockForTesting([now] { return now.toUTC(); });
  dialog->addVideos({plainClip()});
  visibilityCard("private")->click();
  EXPECT_EQ(stored().privacy, QStringLiteral("private"));
  part<QToolButton>("uploadPlanned")->click();
  // Planning changes only what is shown: the combo box and the card say public and are locked,
  // while the stored choice stays private for a return to "At once".
  EXPECT_EQ(stored().privacy, QStringLiteral("private"));
  EXPECT_TRUE(stored().publishAt.isValid());
  EXPECT_EQ(part<QComboBox>("uploadVisibility")->currentData().toString(), QStringLiteral("public"));
  EXPECT_TRUE(visibilityCard("public")->isChecked());
  EXPECT_FALSE(visibilityCard("public")->isEnabled());
  EXPECT_EQ(rowStatus(0), QStringLiteral("Waiting, planned for %1")
                              .arg(QLocale().toString(stored().publishAt.toLocalTime(), QLocale::ShortFormat)));
  // A keystroke in the title while planned keeps "private"; back to "At once" it stays private.
  QTest::keyClicks(part<QLineEdit>("uploadTitle"), QStringLiteral("!"));
  // An edit writes the editor's fields back to the queue; the public on display must not be
  // written along with them.
  EXPECT_EQ(stored().privacy, QStringLiteral("private"));
  part<QToolButton>("uploadNow")->click();
  EXPECT_EQ(stored().privacy, QStringLiteral("private"));
  // An invalid publishAt is how the queue marks a video that is not planned.
  EXPECT_FALSE(stored().publishAt.isValid());
  EXPECT_TRUE(visibilityCard("private")->isChecked());
  EXPECT_TRUE(visibilityCard("public")->isEnabled());

  const struct {
    const char* value;
    const char* line;
  } atOnce[] = {{"public", "Anyone can see it as soon as it is uploaded."},
                {"unlisted", "Whoever has the link can see it as soon as it is uploaded."},
                {"private", "Only you can see it, until you change that on YouTube."}};
  for (const auto& c : atOnce) {
    visibilityCard(c.value)->click();
    EXPECT_EQ(stored().privacy, QString::fromLatin1(c.value));
    EXPECT_EQ(text("uploadWhenLine"), QString::fromLatin1(c.line));
  }
  waitForThumbs();
}

TEST_F(Dialog, TheWhenLineNamesTheDayAndRefusesPassedTimes) {
  QDateTime now = QDateTime(QDate::currentDate(), QTime(12, 0));
  // Captures now by reference, so assigning to it further down moves the dialog's clock.
  setYouTubeClockForTesting([&now] { return now.toUTC(); });
  dialog->addVideos({plainClip()});
  part<QToolButton>("uploadPlanned")->click();
  EXPECT_FALSE(part<QDateTimeEdit>("uploadWhen")->isHidden());
  // Finds a shortcut button by its label; null when no button has that text.
  const auto chip = [this](const QString& label) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
      if (button->text() == label) return button;
    return static_cast<QPushButton*>(nullptr);
  };
  chip(QStringLiteral("Tomorrow 18:00"))->click();
  const QDate tomorrow = now.date().addDays(1);
  EXPECT_EQ(stored().publishAt.toLocalTime(), QDateTime(tomorrow, QTime(18, 0)));
  EXPECT_EQ(text("uploadWhenLine"), QStringLiteral("Private until then. Public on tomorrow at %1, %2.")
                                        .arg(QLocale().toString(QTime(18, 0), QLocale::ShortFormat),
                                             QLocale().toString(tomorrow, QLocale::LongFormat)));
  // Three calendar days ahead, though 09:30 is earlier in the day than noon: the line counts dates
  // and not full 24-hour spans.
  part<QDateTimeEdit>("uploadWhen")->setDateTime(QDateTime(now.date().addDays(3), QTime(9, 30)));
  EXPECT_TRUE(text("uploadWhenLine").startsWith(QStringLiteral("Private until then. Public on in 3 days at ")));
  // Moves the clock to 19:00, so that today at 18:00 is an hour ago. The button still sets that
  // time; the line below it reports the problem.
  now = QDateTime(QDate::currentDate(), QTime(19, 0));
  chip(QStringLiteral("Today 18:00"))->click();
  EXPECT_EQ(text("uploadWhenLine"), QStringLiteral("This time has already passed: choose a later one."));
  // The run refuses it and starts nothing.
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  // The token was stored behind the dialog's back; without a refresh the start button would stay
  // disabled and the click would do nothing.
  dialog->refresh();
  part<QPushButton>("uploadStart")->click();
  EXPECT_EQ(text("uploadStatus"),
            QStringLiteral("plain-1280.mp4: The planned time has passed. Choose a time in the future, or publish at once."));
  EXPECT_EQ(part<QLabel>("uploadStatus")->property("role").toString(), QStringLiteral("error"));
  EXPECT_EQ(queue.currentIndex(), -1);
  // The planned time is checked before any request, the token's included.
  EXPECT_TRUE(fake.requests().empty());
  waitForThumbs();
}

TEST_F(Dialog, FilesArriveByPickerAndByDropOnlyAsLocalVideos) {
  const QString clip = plainClip();
  dialog->addVideos({clip, clip});
  EXPECT_EQ(list()->count(), 2);
  // Two rows of the same file share one job, and its result reaches both of them.
  EXPECT_EQ(dialog->runningThumbJobs(), 1);
  waitForThumbs();
  EXPECT_EQ(list()->item(1)->data(Qt::UserRole + 6), list()->item(0)->data(Qt::UserRole + 6));

  struct Drop {
    const char* name;
    QList<QUrl> urls;
    bool accepted;
    int added;
  };
  const QString folder = QFileInfo(clip).absolutePath();
  // The test makes none of these files: a drop is judged by its suffix, in either case, and by
  // being a local address. In a mixed drop one video is enough for acceptance, and the other files
  // are left out.
  const Drop drops[] = {
      {"upper-case suffix", {QUrl::fromLocalFile(folder + "/clip.MP4")}, true, 1},
      {"sound", {QUrl::fromLocalFile(folder + "/clip.mp3")}, false, 0},
      {"not a local file", {QUrl("https://example.com/a.mp4")}, false, 0},
      {"mixed", {QUrl::fromLocalFile(folder + "/a.txt"), QUrl::fromLocalFile(folder + "/b.webm")}, true, 1},
  };
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.name);
    QMimeData data;
    data.setUrls(drop.urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &enter);
    EXPECT_EQ(enter.isAccepted(), drop.accepted);
    // A drag that was refused is not followed by a drop, so there is nothing more to send.
    if (!drop.accepted) continue;
    const int before = list()->count();
    QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &dropped);
    EXPECT_EQ(list()->count(), before + drop.added);
  }
  EXPECT_TRUE(queue.items().back().filePath.endsWith(QStringLiteral("/b.webm")));

  // The picker: cancelled changes nothing; chosen files are added, the last one selected.
  ScriptedPrompts prompts;
  // An empty list of paths stands for a cancelled picker.
  prompts.answerPaths({});
  const int before = list()->count();
  part<QPushButton>("uploadAdd")->click();
  EXPECT_EQ(list()->count(), before);
  // The files added and dropped so far have not set the folder either; only a choice in the picker
  // does.
  EXPECT_FALSE(QSettings().contains(QStringLiteral("lastUploadDir")));
  const QString other = test::videoClip(QStringLiteral("other/second.mp4"), 64, 36, 1);
  // The first file lies in another folder than the rest, which shows that the folder remembered is
  // that of the first one.
  prompts.answerPaths({other, clip, clip});
  part<QPushButton>("uploadAdd")->click();
  EXPECT_EQ(prompts.prompts().back().headline, QStringLiteral("Videos to Upload"));
  EXPECT_EQ(prompts.prompts().back().buttons, QStringList({"Videos (*.mp4 *.mov *.webm *.mkv *.avi)"}));
  EXPECT_EQ(QSettings().value(QStringLiteral("lastUploadDir")).toString(), QFileInfo(other).absolutePath());
  EXPECT_EQ(list()->count(), before + 3);
  // Rows count from 0: with three more rows the last one is before + 2.
  EXPECT_EQ(list()->currentRow(), before + 2);
  waitForThumbs();
}

TEST_F(Dialog, ServiceTextsAreShownAsTextAndOnlyARealIdMakesALink) {
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  fake.respond = [](const FakeRequest& request) -> FakeAnswer {
    if (request.path == "/token") return FakeGoogle::token();
    // Refuses whatever is not a token request, with markup in the message, to see how the dialog
    // shows a text it did not write.
    return FakeGoogle::json(400, R"({"error":{"message":"<a href='file:///etc'>x</a>"}})");
  };
  std::vector<QUrl> opened;
  setDesktopRecorder([&opened](const QUrl& url) { opened.push_back(url); });
  dialog->addVideos({plainClip()});
  part<QPushButton>("uploadStart")->click();
  ASSERT_TRUE(waitFor([this] { return queue.items()[0].state == YouTubeQueueItem::Failed; }, 10000));
  auto* status = part<QLabel>("uploadStatus");
  // The selected row failed: its text replaces the end message, escaped.
  EXPECT_EQ(status->text(), QStringLiteral("YouTube refused the upload: &lt;a href='file:///etc'&gt;x&lt;/a&gt;"));
  EXPECT_EQ(status->property("role").toString(), QStringLiteral("error"));
  EXPECT_EQ(rowStatus(0), QStringLiteral("Not uploaded"));
  // Leaves the row and selects it again, because the text is then built anew from the stored error
  // and must be escaped there too.
  list()->setCurrentRow(-1);
  list()->setCurrentRow(0);
  EXPECT_TRUE(status->text().contains(QStringLiteral("&lt;a href=")));
  EXPECT_FALSE(status->text().contains(QStringLiteral("<a")));
  // Emitted by hand, since the label holds no such link. The handler itself has to turn down a
  // local file and a foreign host, and to let a video's short address through.
  Q_EMIT status->linkActivated(QStringLiteral("file:///etc"));
  Q_EMIT status->linkActivated(QStringLiteral("https://evil.example/x"));
  EXPECT_TRUE(opened.empty());
  Q_EMIT status->linkActivated(QStringLiteral("https://youtu.be/abc"));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://youtu.be/abc")));
  waitForThumbs();
}

TEST_F(Dialog, UploadedVideosSayWhereTheyAreOnlyWithAPlausibleId) {
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  // An id made of markup. The upload still counts as done; only what the dialog shows of the id is
  // in question.
  QByteArray id = "<b>x</b>";
  fake.respond = [this, &id](const FakeRequest& request) -> FakeAnswer {
    if (request.path == "/token") return FakeGoogle::token();
    if (request.path == "/upload/youtube/v3/videos")
      return fake.session("/s/1");
    return FakeGoogle::json(201, "{\"id\":\"" + id + "\"}");
  };
  const QDateTime now = QDateTime::currentDateTime();
  dialog->addVideos({plainClip()});
  part<QToolButton>("uploadPlanned")->click();
  part<QDateTimeEdit>("uploadWhen")->setDateTime(now.addDays(2));
  // Taken from the queue, so that the expected text follows the time as the dialog stored it.
  const QDateTime planned = stored().publishAt;
  part<QPushButton>("uploadStart")->click();
  ASSERT_TRUE(waitFor([this] { return queue.items()[0].state == YouTubeQueueItem::Uploaded; }, 10000));
  EXPECT_EQ(rowStatus(0), QStringLiteral("On YouTube, private until %1")
                              .arg(QLocale().toString(planned.toLocalTime(), QLocale::ShortFormat)));
  // Selecting the row anew replaces the message from the end of the run with the one about this
  // video.
  list()->setCurrentRow(-1);
  list()->setCurrentRow(0);
  // The id is not one the service gives: no link, and its text is not shown either.
  EXPECT_FALSE(part<QLabel>("uploadStatus")->text().contains(QStringLiteral("<a")));
  EXPECT_FALSE(part<QLabel>("uploadStatus")->text().contains(QStringLiteral("<b>")));
  waitForThumbs();
}

}  // namespace
}  // namespace kd
