/*
 * Checks a resumable upload from outside, by the requests it sends to a fake service and the
 * signal it ends with. An upload gets an access token, POSTs the video's details to open a session
 * and PUTs the file to the address that came back. After an interruption it asks that address how
 * much arrived and sends the rest. A test scripts the answers with serve before it starts the
 * uploader, then reads the spies and the recorded requests. The last two tests check the rules for
 * video details and for service addresses without an upload.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

#include "publish/publish_fixture.h"
#include "publish/youtube_account.h"
#include "publish/youtube_upload.h"
#include "support/test_support.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

const QByteArray kUploadPath = "/upload/youtube/v3/videos";

// A 1,000-byte "video" with a recognisable pattern.
QString thousandBytes() {
  QByteArray bytes(1000, '\0');
  // The pattern repeats only after 251 bytes, so a resume from a slightly wrong offset shows in
  // the comparison: byte 0 is 0, while byte 100 is 700 % 251 = 198.
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7 % 251);
  return test::scratchFile(QStringLiteral("upload-1000.mp4"), bytes);
}

class Upload : public test::PublishTest {
 protected:
  void SetUp() override {
    PublishTest::SetUp();
    setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
    path = thousandBytes();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    bytes = file.readAll();
  }

  // The token endpoint always hands out a token; every other request goes to `service`.
  void serve(std::function<FakeAnswer(const FakeRequest&)> service) {
    // This replaces the earlier script. Tests pass lambdas that hold their locals by reference, so
    // an upload has to end or be cancelled before those locals go out of scope.
    fake.respond = [service = std::move(service)](const FakeRequest& request) {
      if (request.path == "/token") return FakeGoogle::token();
      return service(request);
    };
  }
  FakeAnswer sessionCreated() const {
    // Every session gets the same address, so puts() collects the transfers of all runs until the
    // recorded requests are forgotten.
    return fake.session("/s/1");
  }
  std::vector<FakeRequest> puts() const { return fake.requestsTo("/s/1"); }

  // Runs the upload to its end; the signal spies stay for the checks.
  void run(const YouTubeVideo& video = videoNamed(QStringLiteral("t"))) {
    uploader->start(path, video);
    // A failed ASSERT leaves only this helper, not the test that called it; the checks after run()
    // still execute.
    ASSERT_TRUE(waitFor([this] { return finished->size() + failed->size() > 0; }, 20000));
    // A short wait after the first signal lets a wrong second signal or a stray request appear
    // before the test counts them.
    waitFor([] { return false; }, 50);
  }
  static YouTubeVideo videoNamed(const QString& title) {
    YouTubeVideo video;
    video.title = title;
    return video;
  }
  // The text is the first argument of the first failure; an empty string means that the upload has
  // not failed.
  QString failure() const { return failed->isEmpty() ? QString() : failed->front().front().toString(); }

  QString path;
  QByteArray bytes;
  YouTubeAccount account;
  // The order of these members matters. The uploader needs the account, the spies need the
  // uploader, and destruction runs the other way round.
  std::unique_ptr<YouTubeUpload> uploader = std::make_unique<YouTubeUpload>(&account);
  std::unique_ptr<QSignalSpy> finished = std::make_unique<QSignalSpy>(uploader.get(), &YouTubeUpload::finished);
  std::unique_ptr<QSignalSpy> failed = std::make_unique<QSignalSpy>(uploader.get(), &YouTubeUpload::failed);
  std::unique_ptr<QSignalSpy> progress = std::make_unique<QSignalSpy>(uploader.get(), &YouTubeUpload::progress);
};

TEST_F(Upload, ResumesFromWhatArrivedAfterAnInterruption) {
  // The first transfer ends either with a 503 or with the connection cut halfway through.
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "503");
    fake.dropMidBody = [dropped, this](const FakeRequest& request) {
      return dropped && request.path == "/s/1" && puts().empty();
    };
    int transfers = 0;
    serve([&](const FakeRequest& request) -> FakeAnswer {
      if (request.path == kUploadPath) return sessionCreated();
      // The range is inclusive: bytes 0 to 99 are 100 bytes, so the upload must go on at byte 100
      // with the remaining 900. This line stands before the counter, so status queries do not
      // count as transfers.
      if (request.header("Content-Range") == "bytes */1000") return {308, {{"Range", "bytes=0-99"}}, {}};
      if (++transfers == 1) return {503, {}, {}};
      return FakeGoogle::json(201, R"({"id":"vid1"})");
    });
    finished->clear();
    failed->clear();
    progress->clear();
    // The fake keeps the requests of the earlier pass, so the checks look only at those recorded
    // from here on.
    const size_t before = fake.requests().size();
    run();
    const std::vector<FakeRequest> all(fake.requests().begin() + qsizetype(before), fake.requests().end());
    std::vector<FakeRequest> session, transfer;
    for (const FakeRequest& request : all) {
      if (request.path == kUploadPath) session.push_back(request);
      if (request.path == "/s/1") transfer.push_back(request);
    }
    ASSERT_EQ(session.size(), 1u);
    EXPECT_EQ(session[0].method, "POST");
    EXPECT_EQ(session[0].query, "uploadType=resumable&part=snippet,status");
    EXPECT_EQ(session[0].header("X-Upload-Content-Length"), "1000");
    EXPECT_EQ(session[0].header("X-Upload-Content-Type"), "video/*");
    EXPECT_EQ(session[0].header("Authorization"), "Bearer tok");
    // Three PUTs are expected: the whole file without a Content-Range, an empty query for what
    // arrived, and the missing part.
    ASSERT_EQ(transfer.size(), 3u);
    EXPECT_EQ(transfer[0].method, "PUT");
    EXPECT_TRUE(transfer[0].header("Content-Range").isEmpty());
    EXPECT_EQ(transfer[1].header("Content-Range"), "bytes */1000");
    EXPECT_EQ(transfer[1].bodyBytes, 0);
    EXPECT_EQ(transfer[2].header("Content-Range"), "bytes 100-999/1000");
    EXPECT_EQ(transfer[2].header("Content-Length"), "900");
    EXPECT_EQ(transfer[2].body, bytes.mid(100));
    ASSERT_EQ(finished->size(), 1);
    EXPECT_EQ(finished->front().front().toString(), QStringLiteral("vid1"));
    EXPECT_TRUE(failed->isEmpty());
    ASSERT_FALSE(progress->isEmpty());
    // Progress counts from the start of the file, so it ends at 1000 of 1000 even though the last
    // transfer carried 900 bytes.
    EXPECT_EQ(progress->back(), QList<QVariant>({qint64(1000), qint64(1000)}));
    fake.dropMidBody = {};
  }
}

TEST_F(Upload, SessionBodyCarriesTheTrimmedTitleAndAPlannedTimeAsPrivate) {
  serve([this](const FakeRequest& request) -> FakeAnswer {
    if (request.path == kUploadPath) return sessionCreated();
    return FakeGoogle::json(200, R"({"id":"v"})");
  });
  YouTubeVideo video;
  video.title = QStringLiteral(" t ");
  video.description = QStringLiteral("d");
  video.privacy = QStringLiteral("public");
  // The time is handed over as local time, while the body must state it in UTC with a Z.
  video.publishAt = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC).toLocalTime();
  run(video);
  ASSERT_EQ(fake.requestsTo(kUploadPath).size(), 1u);
  // The body is compared byte for byte, which works because QJsonObject writes its keys in sorted
  // order. A planned time overrides the privacy asked for: "public" goes out as "private" together
  // with publishAt.
  EXPECT_EQ(fake.requestsTo(kUploadPath).front().body,
            R"({"snippet":{"description":"d","title":"t"},"status":{"privacyStatus":"private","publishAt":"2030-01-02T03:04:05Z","selfDeclaredMadeForKids":false}})");
  EXPECT_EQ(fake.requestsTo("/s/1").front().body, bytes);
}

TEST_F(Upload, AnswersOfTheServiceEndTheUploadOrRetryIt) {
  struct Case {
    const char* name;
    FakeAnswer firstTransfer;  // the answer to the first PUT; later ones succeed
    QString failure;           // empty: the upload succeeds
    QByteArray secondRange;    // the Content-Range of the PUT after it, when there is one
  };
  // A 308 without a Range means that nothing arrived, so the next PUT carries the whole file and
  // no Content-Range. After the 503 and the 401 the upload first asks for the state, hears 0-99
  // and goes on at byte 100. The other rows are final answers.
  const Case cases[] = {
      {"308 without Range restarts from 0", {308, {}, {}}, {}, ""},
      {"503 is retried", {503, {}, {}}, {}, "bytes 100-999/1000"},
      {"401 gets a fresh token", {401, {}, {}}, {}, "bytes 100-999/1000"},
      {"501 is not retried", {501, {}, {}}, "YouTube refused the upload (error 501).", {}},
      {"a body that is not JSON", {400, {}, "<html>no</html>"}, "YouTube refused the upload (error 400).", {}},
      {"a refusal with a message", FakeGoogle::json(403, R"({"error":{"message":"m"}})"), "YouTube refused the upload: m", {}},
      {"the channel's limit", FakeGoogle::json(400, R"({"error":{"errors":[{"reason":"uploadLimitExceeded"}]}})"),
       "Your channel has reached YouTube's limit of uploads for now. Try again later.", {}},
      {"success without an id", FakeGoogle::json(201, "{}"), "YouTube refused the upload (error 201).", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.forgetRequests();
    // Each case therefore starts by fetching a token. The 401 case must fetch a second one, which
    // gives the two /token requests checked at the end of the loop.
    account.expireAccessToken();
    int transfers = 0;
    serve([&](const FakeRequest& request) -> FakeAnswer {
      if (request.path == kUploadPath) return sessionCreated();
      if (request.header("Content-Range") == "bytes */1000") return {308, {{"Range", "bytes=0-99"}}, {}};
      if (++transfers == 1) return c.firstTransfer;
      return FakeGoogle::json(201, R"({"id":"vid1"})");
    });
    finished->clear();
    failed->clear();
    run();
    EXPECT_EQ(failure(), c.failure);
    EXPECT_EQ(finished->size(), c.failure.isEmpty() ? 1 : 0);
    const std::vector<FakeRequest> transfer = puts();
    // Holds the PUTs that carry file data: data[0] is the first attempt and data[1] the one after
    // it.
    std::vector<FakeRequest> data;
    for (const FakeRequest& request : transfer)
      if (request.header("Content-Range") != "bytes */1000") data.push_back(request);
    if (!c.failure.isEmpty()) {
      // A final refusal leaves a single PUT, with neither a status query nor a retry after it.
      EXPECT_EQ(transfer.size(), 1u);
    } else {
      ASSERT_EQ(data.size(), 2u);
      EXPECT_EQ(data[1].header("Content-Range"), c.secondRange);
      EXPECT_EQ(data[1].body, c.secondRange.isEmpty() ? bytes : bytes.mid(100));
    }
    if (QByteArray(c.name).startsWith("401")) {
      EXPECT_EQ(fake.requestsTo("/token").size(), 2u);
    }
  }
}

TEST_F(Upload, SixInterruptionsInARowEndTheUploadAfterGrowingPauses) {
  std::vector<qint64> times;
  QElapsedTimer clock;
  clock.start();
  serve([&](const FakeRequest&) -> FakeAnswer {
    // Token requests never reach this handler, so the times are those of the session POSTs alone.
    times.push_back(clock.elapsed());
    return {503, {}, {}};
  });
  run();
  EXPECT_EQ(failure(),
            QStringLiteral("The upload was interrupted too often. Check your internet connection and try again."));
  ASSERT_EQ(times.size(), 6u);
  // Six attempts have five pauses between them, each twice as long as the one before: 20, 40, 80,
  // 160 and 320 ms. With the tenth allowed for early timers the lower bounds are 18, 36, 72, 144
  // and 288 ms.
  for (size_t i = 1; i < times.size(); ++i)
    // Coarse timers may fire 5 % early.
    EXPECT_GE(times[i] - times[i - 1], (20 << (i - 1)) * 9 / 10) << "pause " << i;
}

TEST_F(Upload, ASessionThatNeverMovesOnEndsAsInterrupted) {
  serve([this](const FakeRequest& request) -> FakeAnswer {
    if (request.path == kUploadPath) return sessionCreated();
    // Queries and data get the same answer, so the service never reports more than 100 bytes.
    // Standing still has to count as an interruption, or the upload would go on for ever.
    return {308, {{"Range", "bytes=0-99"}}, {}};
  });
  run();
  EXPECT_EQ(failure(),
            QStringLiteral("The upload was interrupted too often. Check your internet connection and try again."));
  // The exact number of PUTs is left open; the limit only shows that the attempts come to an end.
  EXPECT_LT(puts().size(), 20u);
}

TEST_F(Upload, TokensGoOnlyToTheUploadEndpointsOrigin) {
  // The host is the fake's own and only the port differs, so a comparison of host names alone
  // would accept this address.
  serve([](const FakeRequest&) -> FakeAnswer { return {200, {{"Location", "http://127.0.0.1:1/s/1"}}, {}}; });
  run();
  EXPECT_EQ(failure(), QStringLiteral("YouTube answered with an upload address Kadrelino does not trust."));
  for (const FakeRequest& request : fake.requests()) EXPECT_NE(request.method, "PUT");
  // A redirect is not followed either.
  fake.forgetRequests();
  failed->clear();
  serve([this](const FakeRequest& request) -> FakeAnswer {
    // The target is on the fake's own port, so a redirect that was followed would be recorded
    // under /elsewhere.
    if (request.path == kUploadPath) return {307, {{"Location", "http://127.0.0.1:" + QByteArray::number(fake.port()) + "/elsewhere"}}, {}};
    return {404, {}, {}};
  });
  run();
  EXPECT_EQ(failure(), QStringLiteral("YouTube refused the upload (error 307)."));
  EXPECT_TRUE(fake.requestsTo("/elsewhere").empty());
}

TEST_F(Upload, UnreadableFilesAndTokenErrorsFailBeforeAnyUpload) {
  const QString missing = test::scratchDir() + QStringLiteral("/missing.mp4");
  uploader->start(missing, videoNamed(QStringLiteral("t")));
  // There is no wait here: a file that cannot be opened is reported from within start.
  ASSERT_EQ(failed->size(), 1);
  EXPECT_TRUE(failure().startsWith(QStringLiteral("Kadrelino could not read %1: ").arg(missing)));
  EXPECT_TRUE(fake.requests().empty());
  failed->clear();
  // An empty secret counts as no connected channel, and the upload fails before it even asks for a
  // token.
  setSecretValue(QStringLiteral("youtube/refreshToken"), QString());
  run();
  EXPECT_EQ(failure(), QStringLiteral("No YouTube channel is connected."));
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(Upload, CancelSilencesTheOldUploadAndAFreshStartRunsAlone) {
  int sessions = 0;
  serve([&](const FakeRequest& request) -> FakeAnswer {
    if (request.path == kUploadPath) return ++sessions == 1 ? FakeAnswer{503, {}, {}} : sessionCreated();
    return FakeGoogle::json(201, R"({"id":"vid2"})");
  });
  // The pause has to be long enough for the cancel below to fall inside it.
  setYouTubeRetryBaseForTesting(300);
  uploader->start(path, videoNamed(QStringLiteral("t")));
  ASSERT_TRUE(waitFor([&] { return sessions == 1; }, 5000));
  // Gives the 503 time to reach the uploader, so that cancel meets a waiting retry and not an open
  // request.
  waitFor([] { return false; }, 50);
  uploader->cancel();
  EXPECT_FALSE(uploader->running());
  uploader->start(path, videoNamed(QStringLiteral("t")));
  // Past the old retry's pause: it must not have sent a session of its own.
  ASSERT_TRUE(waitFor([this] { return finished->size() > 0; }, 5000));
  waitFor([] { return false; }, 600);
  // One session was refused and one belongs to the fresh start; a third would come from the
  // cancelled retry.
  EXPECT_EQ(sessions, 2);
  EXPECT_EQ(finished->size(), 1);
  EXPECT_TRUE(failed->isEmpty());
  // A cancel during the transfer emits nothing, whatever answers later.
  finished->clear();
  serve([this](const FakeRequest& request) -> FakeAnswer {
    if (request.path == kUploadPath) return sessionCreated();
    return FakeGoogle::json(201, R"({"id":"late"})");
  });
  uploader->start(path, videoNamed(QStringLiteral("t")));
  uploader->cancel();
  waitFor([] { return false; }, 300);
  EXPECT_TRUE(finished->isEmpty());
  EXPECT_TRUE(failed->isEmpty());
}

TEST(YouTubeVideoRules, FirstBrokenRuleIsNamed) {
  const QDateTime now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
  // With the clock fixed, the exact present counts as passed and a time 60 seconds later is
  // accepted.
  setYouTubeClockForTesting([now] { return now; });
  struct Case {
    QString title;
    QString description;
    QDateTime publishAt;
    QString problem;
  };
  // The limits are tested on both sides. Titles are counted in characters, so 100 pass and 101 do
  // not. Descriptions are counted in UTF-8 bytes: 4999 letters and one two-byte character make
  // 5001, although there are only 5000 characters. A title of spaces counts as missing.
  const Case cases[] = {
      {"   ", "", {}, "Give the video a title."},
      {QString(100, 'x'), "", {}, ""},
      {QString(101, 'x'), "", {}, "The title is 101 characters long; YouTube takes at most 100."},
      {"t", QString(5000, 'a'), {}, ""},
      {"t", QString(4999, 'a') + QChar(0xe9), {},
       "The description is too long for YouTube: 5001 of at most 5000 bytes (umlauts and emoji count more than once)."},
      {"a <b>", "", {}, "YouTube does not take the characters < and > in a title or description."},
      {"t", "x > y", {}, "YouTube does not take the characters < and > in a title or description."},
      {"t", "", now, "The planned time has passed. Choose a time in the future, or publish at once."},
      {"t", "", now.addSecs(60), ""},
  };
  for (const Case& c : cases) {
    YouTubeVideo video;
    video.title = c.title;
    video.description = c.description;
    video.publishAt = c.publishAt;
    EXPECT_EQ(checkYouTubeVideo(video), c.problem) << c.title.left(20).toStdString();
  }
  // Without this, later tests in the same process would keep the fixed time.
  setYouTubeClockForTesting({});
}

TEST(YouTubeEndpoints, OnlySecureOrLoopbackAddressesReplaceTheService) {
  const YouTubeEndpoints service = youTubeEndpoints();
  EXPECT_EQ(service.token.scheme(), QStringLiteral("https"));
  // One plain http address outside the loopback range is enough to reject the whole set.
  EXPECT_FALSE(setYouTubeEndpointsForTesting({QUrl("http://example.com/a"), QUrl("http://127.0.0.1:1/t"),
                                              QUrl("http://127.0.0.1:1/u")}));
  // The token address offered was acceptable by itself, yet it was not taken over: the set is
  // replaced as a whole or not at all.
  EXPECT_EQ(youTubeEndpoints().token, service.token);
}

}  // namespace
}  // namespace kd
