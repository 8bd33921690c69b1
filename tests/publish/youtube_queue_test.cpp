/*
 * Runs an upload queue against a fake Google service that answers every request from one callback.
 * The fixture adds three files and numbers the upload sessions, so a test chooses the session to
 * refuse or leave unanswered before it calls start. Results come back through the queue's signals
 * and its item list. The session count goes on across runs, so a second run in the same test gets
 * new numbers and new addresses.
 */
#include <QFile>
#include <QSignalSpy>

#include "publish/publish_fixture.h"
#include "publish/youtube_account.h"
#include "publish/youtube_queue.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

QString fileOf(const QString& name, int size) { return test::scratchFile(name, QByteArray(size, 'v')); }

class Queue : public test::PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
    // Every session gets its own address; the n-th session POST can be refused.
    fake.respond = [this](const FakeRequest& request) -> FakeAnswer {
      if (request.path == "/token") return FakeGoogle::token();
      if (request.path == "/upload/youtube/v3/videos") {
        // Counting comes before the comparison, so sessions are numbered from 1 and the default
        // refuseSession of 0 refuses none.
        ++sessions;
        if (refuseSession == sessions)
          return FakeGoogle::json(403, R"({"error":{"errors":[{"reason":"quotaExceeded"}],"message":"q"}})");
        return fake.session("/s/" + QByteArray::number(sessions));
      }
      // While heldSession is empty it equals no request path, so every transfer is answered.
      if (request.path == heldSession) return {0, {}, {}};
      // Dropping the three characters of "/s/" turns session "/s/2" into the id "v2", which ties a
      // video id to its session.
      return FakeGoogle::json(201, "{\"id\":\"v" + request.path.mid(3) + "\"}");
    };
    // The files have 100, 101 and 102 bytes, so a size in a check also tells which clip it belongs
    // to.
    for (int i = 0; i < 3; ++i) queue.add(fileOf(QStringLiteral("clip%1.mp4").arg(i), 100 + i));
  }
  // Starts a run and waits for its finished signal; returns its two counts.
  QList<QVariant> runToEnd() {
    // The spy must exist before start, because a queue with nothing to upload emits finished
    // inside that call.
    QSignalSpy finished(&queue, &YouTubeQueue::finished);
    queue.start();
    EXPECT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 20000));
    // After a timeout the empty list makes the caller's comparison fail, where front() on an empty
    // spy would be undefined.
    return finished.isEmpty() ? QList<QVariant>() : finished.front();
  }

  int sessions = 0;
  int refuseSession = 0;
  QByteArray heldSession;  // the session whose transfer gets no answer
  YouTubeAccount account;
  // Declared after the account it points to, so it is destroyed first.
  YouTubeQueue queue{&account};
};

TEST_F(Queue, AFailureDoesNotStopTheRunAndTheNextRunTriesItAgain) {
  refuseSession = 2;
  EXPECT_EQ(runToEnd(), QList<QVariant>({2, 1}));
  const auto& items = queue.items();
  EXPECT_EQ(items[0].state, YouTubeQueueItem::Uploaded);
  EXPECT_EQ(items[0].videoId, QStringLiteral("v1"));
  EXPECT_EQ(items[1].state, YouTubeQueueItem::Failed);
  EXPECT_EQ(items[1].error, QStringLiteral("YouTube lets all Kadrelino users together upload only so many videos a "
                                           "day, and today's are used up. Try again tomorrow."));
  EXPECT_EQ(items[2].state, YouTubeQueueItem::Uploaded);
  EXPECT_EQ(items[2].sent, 102);
  EXPECT_EQ(queue.currentIndex(), -1);
  EXPECT_EQ(queue.pendingCount(), 1);
  // An uploaded video is not checked again, whatever its title became.
  YouTubeVideo emptied = items[0].video;
  emptied.title.clear();
  queue.setVideo(0, emptied);
  EXPECT_TRUE(queue.firstProblem().isEmpty());

  const size_t before = fake.requestsTo("/upload/youtube/v3/videos").size();
  // The retry opens session 4, which refuseSession = 2 no longer matches. The counts cover the
  // whole list, so they read 3 and 0 although this run uploaded one file.
  EXPECT_EQ(runToEnd(), QList<QVariant>({3, 0}));
  EXPECT_EQ(fake.requestsTo("/upload/youtube/v3/videos").size(), before + 1);
  EXPECT_EQ(queue.items()[1].state, YouTubeQueueItem::Uploaded);
  EXPECT_TRUE(queue.items()[1].error.isEmpty());
}

TEST_F(Queue, AnEmptyQueueFinishesAtOnce) {
  YouTubeQueue empty(&account);
  QSignalSpy changed(&empty, &YouTubeQueue::changed);
  QSignalSpy finished(&empty, &YouTubeQueue::finished);
  // Nothing waits between start and the checks: both signals have to come from within the call.
  empty.start();
  EXPECT_EQ(changed.size(), 1);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.front(), QList<QVariant>({0, 0}));
}

TEST_F(Queue, RemovingAndCancellingKeepTheUploadingItemInPlace) {
  queue.add(fileOf(QStringLiteral("clip3.mp4"), 103));
  YouTubeVideo broken;
  queue.setVideo(0, broken);  // no title: the check names it
  EXPECT_EQ(queue.firstProblem(), QStringLiteral("clip0.mp4: Give the video a title."));
  // With clip0 gone, clip1 gets session 1 and clip2 gets session 2, the one held below.
  queue.remove(0);
  QSignalSpy finished(&queue, &YouTubeQueue::finished);
  // The second upload is held in its transfer: the first one finishes, then the list is edited.
  heldSession = "/s/2";
  queue.start();
  ASSERT_TRUE(waitFor([&] { return queue.items()[0].state == YouTubeQueueItem::Uploaded; }, 10000));
  // The item must have reached its PUT; a session that is merely being opened would not test
  // removal during a transfer.
  ASSERT_TRUE(waitFor([&] { return fake.requestsTo("/s/2").size() == 1; }, 10000));
  EXPECT_EQ(queue.currentIndex(), 1);
  queue.remove(1);  // the uploading item stays
  EXPECT_EQ(queue.items().size(), 3u);
  queue.remove(0);  // an item before it: the index follows the item
  EXPECT_EQ(queue.currentIndex(), 0);
  EXPECT_TRUE(queue.items()[0].filePath.endsWith(QStringLiteral("clip2.mp4")));
  EXPECT_EQ(queue.items()[0].state, YouTubeQueueItem::Uploading);

  queue.cancel();
  EXPECT_EQ(queue.currentIndex(), -1);
  EXPECT_EQ(queue.items()[0].state, YouTubeQueueItem::Waiting);
  EXPECT_EQ(queue.items()[0].sent, 0);
  // Cancelling resets what was sent but keeps the file's size, ready for another run.
  EXPECT_EQ(queue.items()[0].total, 102);
  // The condition never holds, so this only gives a late finished signal time to show up.
  waitFor([] { return false; }, 200);
  EXPECT_TRUE(finished.isEmpty());
}

TEST(QueueTitles, NewItemsAreNamedAfterTheFileWithoutItsLastExtension) {
  YouTubeAccount account;
  YouTubeQueue queue(&account);
  queue.add(fileOf(QStringLiteral("Holiday.final.mp4"), 5));
  queue.add(fileOf(QString(120, 'n') + QStringLiteral(".mp4"), 5));
  // Adding the same file again makes a third item; duplicates are kept.
  queue.add(queue.items()[0].filePath);
  ASSERT_EQ(queue.items().size(), 3u);
  const YouTubeQueueItem& first = queue.items()[0];
  EXPECT_EQ(first.video.title, QStringLiteral("Holiday.final"));
  EXPECT_EQ(first.video.privacy, QStringLiteral("private"));
  EXPECT_FALSE(first.video.publishAt.isValid());
  EXPECT_EQ(first.total, 5);
  EXPECT_EQ(first.state, YouTubeQueueItem::Waiting);
  // The 120-character name is cut to 100 characters, the longest title the video check accepts.
  EXPECT_EQ(queue.items()[1].video.title, QString(100, 'n'));
  EXPECT_EQ(queue.pendingCount(), 3);
}

}  // namespace
}  // namespace kd
