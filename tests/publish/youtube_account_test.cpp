/*
 * Runs YouTubeAccount through Google's OAuth sign-in and its token refreshes against the fixture's
 * fake server. beginSignIn() opens a loopback port and returns the consent address; the redirect
 * to that port brings a state and a code, and the code is exchanged at /token for an access token
 * and a refresh token. The refresh token goes into the secret store, from which withAccessToken()
 * later gets new access tokens. Tests script the server through fake.respond before the first
 * request and afterwards read the requests it recorded. The client id, the secret store, the clock
 * and the sign-in timeout are set outside the account object, mostly before the call that depends
 * on them.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <QSignalSpy>

#include "publish/publish_fixture.h"
#include "publish/youtube_account.h"

namespace kd {
namespace {

using test::FakeAnswer;
using test::FakeGoogle;
using test::FakeRequest;
using test::waitFor;

// The loopback server's answer is compared with this byte for byte, and its Content-Length with
// this size, so a change to the page's text has to be made here too.
const QByteArray kPage =
    "<html><body style=\"font-family: sans-serif\"><p>You can close this page and go back to Kadrelino.</p></body></html>";

// Adds the scripted server answers and a blocking way to ask for a token to the publish fixture.
class Account : public test::PublishTest {
 protected:
  // Answers every token request with the body given.
  void tokenAnswers(const QByteArray& body) {
    // The body is captured by value because the handler runs long after this call has returned. A
    // body containing "error" in quotes goes out with status 400, any other with 200.
    fake.respond = [this, body](const FakeRequest& request) {
      if (request.path == "/token") return FakeGoogle::json(body.contains("\"error\"") ? 400 : 200, body);
      // Whatever is not a token request is taken for the consent page, so one handler serves the
      // whole browser flow.
      return defaultRedirect(request);
    };
  }
  FakeAnswer defaultRedirect(const FakeRequest& request) {
    const QUrlQuery query(QString::fromLatin1(request.query));
    // The state is decoded and then encoded again, so reserved characters in it cannot break up
    // the new query.
    const QByteArray location = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded).toLatin1() +
                                "/?state=" +
                                QUrl::toPercentEncoding(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)) +
                                "&code=abc";
    return {302, {{"Location", location}}, {}};
  }
  // The token callback's two values once it came.
  std::pair<QString, QString> token(YouTubeAccount& account) {
    // The flag, not the values, tells that the callback came, since either string may be empty. It
    // works the same whether the callback runs inside the call or later from the event loop.
    bool called = false;
    std::pair<QString, QString> result;
    account.withAccessToken([&](const QString& value, const QString& error) {
      called = true;
      result = {value, error};
    });
    EXPECT_TRUE(waitFor([&] { return called; }, 10000));
    return result;
  }
  // Counts from the start of the test, across every account the test creates.
  size_t tokenRequests() const { return fake.requestsTo("/token").size(); }
};

TEST_F(Account, PkceChallengeIsTheS256OfTheVerifier) {
  // The pair is the worked example of RFC 7636, so the expected value does not come from the code
  // being tested.
  EXPECT_EQ(pkceChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
}

TEST_F(Account, ConsentAddressAsksForUploadOnlyWithAFreshStateAndChallenge) {
  YouTubeAccount account;
  const QUrl consent = account.beginSignIn();
  ASSERT_FALSE(consent.isEmpty());
  EXPECT_EQ(consent.host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(consent.path(), QStringLiteral("/o/oauth2/v2/auth"));
  const QList<std::pair<QString, QString>> items = QUrlQuery(consent).queryItems(QUrl::FullyDecoded);
  QStringList keys;
  for (const auto& item : items) keys.append(item.first);
  // queryItems() keeps the order of the address, so this checks the order as well and fails on any
  // additional parameter.
  EXPECT_EQ(keys, QStringList({"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                               "code_challenge_method", "state"}));
  EXPECT_EQ(query(consent, "client_id"), QStringLiteral("test-client"));
  EXPECT_EQ(query(consent, "redirect_uri"), QStringLiteral("http://127.0.0.1:%1").arg(account.signInPort()));
  EXPECT_EQ(query(consent, "response_type"), QStringLiteral("code"));
  EXPECT_EQ(query(consent, "scope"), QStringLiteral("https://www.googleapis.com/auth/youtube.upload"));
  // A SHA-256 digest has 32 bytes, or 256 bits; at 6 bits a character, base64url without padding
  // needs 43 characters.
  EXPECT_EQ(query(consent, "code_challenge").size(), 43);
  EXPECT_EQ(query(consent, "code_challenge_method"), QStringLiteral("S256"));
  const QString state = query(consent, "state");
  EXPECT_EQ(state.size(), 24);
  // These characters need no percent-encoding in a query, so the state comes back from the consent
  // page as it was sent.
  static const QRegularExpression alphabet(QStringLiteral("^[A-Za-z0-9._~-]+$"));
  EXPECT_TRUE(alphabet.match(state).hasMatch()) << state.toStdString();
  // Each sign-in draws its own.
  const QUrl again = account.beginSignIn();
  EXPECT_NE(query(again, "state"), state);
  EXPECT_NE(query(again, "code_challenge"), query(consent, "code_challenge"));
}

TEST_F(Account, SignInExchangesTheCodeWithTheVerifierAndKeepsTheRefreshTokenInMemory) {
  tokenAnswers(R"({"access_token":"A","expires_in":3600,"refresh_token":"R"})");
  YouTubeAccount account;
  // Both spies exist before the sign-in starts, so no signal can be missed.
  QSignalSpy signedIn(&account, &YouTubeAccount::signedIn);
  QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
  const QUrl consent = account.beginSignIn();
  const quint16 port = account.signInPort();
  const QString state = query(consent, "state");
  // The browser's icon request gets the page and changes nothing.
  const QByteArray icon = rawRequest(port, {"GET /favicon.ico HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"});
  EXPECT_TRUE(icon.endsWith(kPage));
  EXPECT_EQ(tokenRequests(), 0u);
  // The redirect's head in three pieces is answered once, when it is complete.
  const QByteArray line = "GET /?state=" + QUrl::toPercentEncoding(state) + "&code=abc HTTP/1.1\r\n";
  // The pieces are the first 10 bytes, the rest of the request line with a Host header, and the
  // empty line that ends the head. Answering before that last piece would act on an incomplete
  // request.
  const QByteArray answer = rawRequest(port, {line.left(10), line.mid(10) + "Host: 127.0.0.1\r\n", "\r\n"});
  EXPECT_EQ(answer.count("HTTP/1.1 200 OK"), 1);
  EXPECT_TRUE(answer.contains(QByteArray("Content-Length: " + QByteArray::number(kPage.size()) + "\r\n")));
  EXPECT_TRUE(answer.endsWith(QByteArray("\r\n\r\n" + kPage)));
  // Waits for either signal, so a failed sign-in shows up at once instead of after the full ten
  // seconds.
  ASSERT_TRUE(waitFor([&] { return signedIn.size() + failed.size() > 0; }, 10000));
  EXPECT_EQ(signedIn.size(), 1);
  EXPECT_EQ(failed.size(), 0);
  EXPECT_TRUE(account.isConnected());
  EXPECT_EQ(secretValue(QStringLiteral("youtube/refreshToken")), QStringLiteral("R"));
  ASSERT_EQ(tokenRequests(), 1u);
  const FakeRequest exchange = fake.requestsTo("/token").front();
  const QByteArray verifier = QUrlQuery(QString::fromUtf8(exchange.body)).queryItemValue("code_verifier").toLatin1();
  EXPECT_EQ(verifier.size(), 64);
  // The whole body is compared, which fixes the order and the encoding of the fields. The
  // redirect_uri has to carry the same port as the consent address, since OAuth ties the code to
  // it.
  EXPECT_EQ(exchange.body, "grant_type=authorization_code&code=abc&code_verifier=" + verifier +
                               "&redirect_uri=http%3A%2F%2F127.0.0.1%3A" + QByteArray::number(port) +
                               "&client_id=test-client");
  EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
  // Hashing the verifier of the exchange has to give the challenge sent earlier; this link is what
  // PKCE relies on.
  EXPECT_TRUE(QByteArray(pkceChallenge(QString::fromLatin1(verifier)).toLatin1()) == query(consent, "code_challenge").toLatin1());
  // The server is gone once the answer came.
  EXPECT_EQ(account.signInPort(), 0);
  EXPECT_EQ(rawRequest(port, {"GET / HTTP/1.1\r\n\r\n"}), "(no connection)");
}

TEST_F(Account, BrowserFlowThroughTheConsentPageAndASecretSentLast) {
  // The space shows the encoding: the secret must arrive as s3%20cret, not with a plus sign.
  qputenv("KADRELINO_YOUTUBE_CLIENT_SECRET", "s3 cret");
  YouTubeAccount account;
  tokenAnswers(R"({"access_token":"A","expires_in":3600,"refresh_token":"R"})");
  QSignalSpy signedIn(&account, &YouTubeAccount::signedIn);
  // browse() follows the redirect to the loopback port, so what it returns is the account's own
  // page.
  EXPECT_EQ(browse(account.beginSignIn()), kPage);
  ASSERT_TRUE(waitFor([&] { return signedIn.size() == 1; }, 10000));
  EXPECT_TRUE(fake.verifierMatched());
  EXPECT_TRUE(fake.requestsTo("/token").front().body.endsWith("&client_id=test-client&client_secret=s3%20cret"));
}

TEST_F(Account, TokensAreReusedWhileMoreThanAMinuteRemainsThenRefreshed) {
  QDateTime now = QDateTime(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);
  // The clock reads now by reference, so moving the variable moves the account's time without
  // waiting.
  setYouTubeClockForTesting([&now] { return now; });
  setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
  int served = 0;
  // The first answer gives A for an hour; later ones give B without a lifetime, which the checks
  // further down depend on.
  fake.respond = [&served](const FakeRequest&) {
    ++served;
    return served == 1 ? FakeGoogle::json(200, R"({"access_token":"A","expires_in":3600})")
                       : FakeGoogle::json(200, R"({"access_token":"B"})");
  };
  YouTubeAccount account;
  EXPECT_EQ(token(account).first, QStringLiteral("A"));
  EXPECT_EQ(fake.requestsTo("/token").front().body, "grant_type=refresh_token&refresh_token=R&client_id=test-client");
  // A runs out 3600 s after the start. At 3539 s there are 61 s left and A is reused; one second
  // later exactly 60 are left, which is no longer more than a minute, and B is fetched.
  now = now.addSecs(3600 - 61);
  EXPECT_EQ(token(account).first, QStringLiteral("A"));
  EXPECT_EQ(tokenRequests(), 1u);
  now = now.addSecs(1);
  EXPECT_EQ(token(account).first, QStringLiteral("B"));
  EXPECT_EQ(tokenRequests(), 2u);
  // An answer without a refresh token keeps the old one; one without a lifetime expires at once.
  EXPECT_EQ(secretValue(QStringLiteral("youtube/refreshToken")), QStringLiteral("R"));
  EXPECT_EQ(token(account).first, QStringLiteral("B"));
  EXPECT_EQ(tokenRequests(), 3u);
  // A 401 of the service expires the token at once.
  fake.respond = [](const FakeRequest&) { return FakeGoogle::json(200, R"({"access_token":"C","expires_in":3600})"); };
  // This is request 4, because B had no lifetime. C would last an hour, so request 5 can only come
  // from expireAccessToken().
  EXPECT_EQ(token(account).first, QStringLiteral("C"));
  account.expireAccessToken();
  EXPECT_EQ(token(account).first, QStringLiteral("C"));
  EXPECT_EQ(tokenRequests(), 5u);
}

TEST_F(Account, TokenFailuresGiveTheirTexts) {
  struct Case {
    const char* name;
    QByteArray body;  // empty: the connection drops
    QString text;
    bool connectedAfter;
  };
  // Texts are compared by their beginning, because the reason after "could not be reached: "
  // varies. The padded body has 2 << 20 = 2097152 filler bytes, twice the cap of 1 MiB. Of these
  // failures only invalid_grant ends the connection; the others leave it for another try.
  const Case cases[] = {
      {"invalid grant", R"({"error":"invalid_grant"})",
       "YouTube no longer accepts the connection to your channel. Connect it again.", false},
      {"dropped", {}, "Google could not be reached: ", true},
      {"other error", R"({"error":"x"})", "Google refused the sign-in (x).", true},
      {"an answer past its cap", R"({"access_token":"A","pad":")" + QByteArray(2 << 20, 'p') + R"("})",
       "Google could not be reached: its answer was larger than 1 MiB", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored again in each round, because the invalid_grant case leaves the account disconnected.
    setSecretValue(QStringLiteral("youtube/refreshToken"), QStringLiteral("R"));
    tokenAnswers(c.body);
    fake.dropMidBody = [&c](const FakeRequest&) { return c.body.isEmpty(); };
    YouTubeAccount account;
    const auto [value, error] = token(account);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_TRUE(error.startsWith(c.text)) << error.toStdString();
    EXPECT_EQ(account.isConnected(), c.connectedAfter);
  }
  // The handler refers to a case of the loop above, so it is removed before the last part.
  fake.dropMidBody = {};
  setSecretValue(QStringLiteral("youtube/refreshToken"), QString());
  YouTubeAccount account;
  const size_t before = tokenRequests();
  EXPECT_EQ(token(account).second, QStringLiteral("No YouTube channel is connected."));
  // Without a stored refresh token the callback gets its text and nothing is sent to the server.
  EXPECT_EQ(tokenRequests(), before);
}

TEST_F(Account, RedirectsThatDoNotConnectSayWhyAndEndTheSignIn) {
  struct Case {
    const char* name;
    QByteArray query;  // "%S" is replaced by the right state
    QString text;
  };
  const QByteArray printable(150, 'e');
  // The long error starts with an encoded control character followed by 150 letters. The text
  // shown has neither the control character nor more than 100 letters, so what a redirect can put
  // into the message is limited.
  const Case cases[] = {
      {"denied", "state=%S&error=access_denied",
       "You did not allow Kadrelino to upload to your channel, so nothing was connected."},
      {"other", "state=%S&error=foo", "Google did not allow the connection (foo)."},
      {"long error", "state=%S&error=%01" + printable, "Google did not allow the connection (" + QString(100, 'e') + ")."},
      {"wrong state", "state=nope&code=abc", "The answer did not belong to this sign-in. Start it again from Kadrelino."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    YouTubeAccount account;
    QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
    QSignalSpy signedIn(&account, &YouTubeAccount::signedIn);
    const QUrl consent = account.beginSignIn();
    const quint16 port = account.signInPort();
    QByteArray target = c.query;
    // The state is new in each sign-in, so it can be filled in only after beginSignIn().
    target.replace("%S", QUrl::toPercentEncoding(query(consent, "state")));
    rawRequest(port, {"GET /?" + target + " HTTP/1.1\r\n\r\n"});
    ASSERT_TRUE(waitFor([&] { return failed.size() > 0; }, 5000));
    // Gives a second signal another 100 ms to appear; without the pause the count of one would
    // prove little.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front().front().toString(), c.text);
    EXPECT_EQ(signedIn.size(), 0);
    // The fake server is shared by all rounds, so this also shows that none of the earlier ones
    // sent a code to it.
    EXPECT_EQ(tokenRequests(), 0u);
    // The one redirect with a state was served; the server is closed.
    EXPECT_EQ(rawRequest(port, {"GET /?state=x&code=abc HTTP/1.1\r\n\r\n"}), "(no connection)");
  }
}

TEST_F(Account, ExchangeWithoutARefreshTokenDoesNotCountAsConnected) {
  tokenAnswers(R"({"access_token":"A","expires_in":3600})");
  YouTubeAccount account;
  QSignalSpy signedIn(&account, &YouTubeAccount::signedIn);
  QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
  browse(account.beginSignIn());
  ASSERT_TRUE(waitFor([&] { return failed.size() > 0; }, 10000));
  // The access token alone would work for an hour, but without a refresh token nothing could renew
  // it, so the sign-in is reported as failed.
  EXPECT_EQ(failed.front().front().toString(),
            QStringLiteral("Google did not give Kadrelino lasting access to your channel. Connect it again."));
  EXPECT_EQ(signedIn.size(), 0);
  EXPECT_FALSE(account.isConnected());
}

TEST_F(Account, ASecondSignInClosesTheFirstPort) {
  tokenAnswers(R"({"access_token":"A","expires_in":3600,"refresh_token":"R"})");
  YouTubeAccount account;
  QSignalSpy signedIn(&account, &YouTubeAccount::signedIn);
  const QUrl first = account.beginSignIn();
  const quint16 firstPort = account.signInPort();
  // Starting again replaces the pending sign-in: the old port stops answering, and only the second
  // consent address can still lead to a connection.
  const QUrl second = account.beginSignIn();
  EXPECT_NE(account.signInPort(), firstPort);
  EXPECT_EQ(rawRequest(firstPort, {"GET /?state=x HTTP/1.1\r\n\r\n"}), "(no connection)");
  browse(second);
  ASSERT_TRUE(waitFor([&] { return signedIn.size() == 1; }, 10000));
  EXPECT_EQ(tokenRequests(), 1u);
}

TEST_F(Account, LoopbackServerCutsOffAnOversizedHeadAndGivesUpAfterItsTime) {
  // Set before beginSignIn(), so that the sign-in runs out after 300 ms.
  setYouTubeSignInTimeoutForTesting(300);
  YouTubeAccount account;
  QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
  account.beginSignIn();
  const quint16 port = account.signInPort();
  // More than 9000 bytes without the empty line that ends a head. The server drops this connection
  // without an answer.
  const QByteArray huge = "GET /?state=x HTTP/1.1\r\nX-Filler: " + QByteArray(9000, 'a');
  EXPECT_TRUE(rawRequest(port, {huge}).isEmpty());
  // Only the connection was cut off, not the sign-in: the server still listens on the same port
  // until the timeout closes it.
  EXPECT_EQ(account.signInPort(), port);
  ASSERT_TRUE(waitFor([&] { return failed.size() > 0; }, 5000));
  EXPECT_EQ(failed.front().front().toString(),
            QStringLiteral("The sign-in took too long. Start it again from Kadrelino."));
  EXPECT_EQ(account.signInPort(), 0);
}

TEST_F(Account, SignInCannotBeginWithoutAClientIdOrAPort) {
  {
    qunsetenv("KADRELINO_YOUTUBE_CLIENT_ID");
    YouTubeAccount account;
    QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
    EXPECT_TRUE(account.beginSignIn().isEmpty());
    // The signal is already there when beginSignIn() returns, so no waiting is needed.
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.front().front().toString(),
              QStringLiteral("This copy of Kadrelino is not set up for YouTube (KADRELINO_YOUTUBE_CLIENT_ID is not set)."));
    // Put back because the second half needs a client id to get as far as opening the port.
    qputenv("KADRELINO_YOUTUBE_CLIENT_ID", "test-client");
  }
  YouTubeAccount account;
  QSignalSpy failed(&account, &YouTubeAccount::signInFailed);
  // No descriptor left for the listening socket.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The lowest free descriptor: every one below it is taken, so the limit leaves none.
  const int lowestFree = dup(0);
  ASSERT_GE(lowestFree, 0);
  // dup() returns the lowest free number; closing it frees that number again for the limit below.
  close(lowestFree);
  rlimit lowered = saved;
  // RLIMIT_NOFILE is one more than the highest descriptor allowed. If 0 to 11 are taken, dup()
  // gives 12, and a limit of 12 allows nothing above 11, so the listening socket cannot be opened.
  lowered.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const QUrl consent = account.beginSignIn();
  // The limit holds for the whole process, so it is restored before any check that could end the
  // test or need a descriptor itself.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_TRUE(consent.isEmpty());
  ASSERT_EQ(failed.size(), 1);
  // Only the beginning is compared, because the system's own reason follows the colon.
  EXPECT_TRUE(failed.front().front().toString().startsWith(
      QStringLiteral("Kadrelino could not listen for Google's answer on this computer: ")));
}

}  // namespace
}  // namespace kd
