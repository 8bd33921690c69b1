// The Ollama client and its probe against the fake server.

#include <QNetworkAccessManager>
#include <QTcpServer>

#include "ai/chat/ollama_model.h"
#include "chat_test_support.h"

namespace kd {
namespace {

using test::FakeModelServer;
using test::FakeRoute;

// Checks the Ollama client, the probe that finds out what kind of server an address leads to, and
// the two helpers that clean an address and convert the message history. The probe tests call
// probeOllama directly and read its answer from this struct. The client tests go through the
// fixture: they set a route for /api/chat, send, and compare the reply or the recorded request.
// Kind 0 means that nothing answered, 1 that something other than Ollama did, and 2 that it is
// Ollama.
struct ProbeResult {
  // No probe result in these tests is -1, so a callback that never came cannot pass for one.
  int kind = -1;
  QStringList capabilities;
  QString error;
};

// Turns the callback into a plain return value. The callback writes to locals by reference, so the
// function waits for it before returning. After 8 s without an answer the check fails and the
// default result goes back.
ProbeResult probe(const QString& address, const QString& model) {
  QNetworkAccessManager network;
  QObject context;
  ProbeResult result;
  bool done = false;
  probeOllama(&network, address, model, &context, [&](int kind, const QStringList& capabilities, const QString& error) {
    result = {kind, capabilities, error};
    done = true;
  });
  EXPECT_TRUE(test::waitFor([&] { return done; }, 8000));
  return result;
}

// Builds one line of the streamed answer; the line with done set closes it. Tests add further
// members, such as token counts, to the returned object.
QJsonObject line(const QString& content, bool done = false) {
  QJsonObject object{{"message", QJsonObject{{"role", "assistant"}, {"content", content}}}, {"done", done}};
  return object;
}

class OllamaModelTest : public test::ChatTest {
 protected:
  void SetUp() override {
    test::ChatTest::SetUp();
    server_ = std::make_unique<FakeModelServer>();
    model_ = std::make_unique<OllamaModel>();
    // The address is given with "/v1/" on purpose: the requests must still arrive at /api/chat,
    // where the route is.
    model_->setAddress(server_->base() + "/v1/");
    model_->setModel("m");
  }
  void answerWith(const FakeRoute& route) { server_->route("POST", "/api/chat", route); }
  // Returns a default reply if none came in time, so the caller's checks fail without reading past
  // the end.
  ai::ModelReply sendAndWait(const QJsonArray& history = {test::userText("hi")}) {
    test::Catcher catcher(model_.get());
    model_->send("sys", {}, history);
    EXPECT_TRUE(catcher.wait());
    return catcher.replies.value(0);
  }

  std::unique_ptr<FakeModelServer> server_;
  std::unique_ptr<OllamaModel> model_;
};

// Spaces around the address and all slashes at its end go, and then a single "/v1". A doubled
// "/v1/v1" therefore keeps one, and "/V1" stays because the comparison minds the case.
TEST(OllamaAddressTest, CleanUp) {
  EXPECT_EQ(ollamaBaseAddress(" http://127.0.0.1:11434/v1/ "), "http://127.0.0.1:11434");
  EXPECT_EQ(ollamaBaseAddress("http://h:1/v1/v1"), "http://h:1/v1");
  EXPECT_EQ(ollamaBaseAddress("http://h:1///"), "http://h:1");
  EXPECT_EQ(ollamaBaseAddress("http://h:1/V1"), "http://h:1/V1");
}

TEST_F(OllamaModelTest, ProbeTellsOllamaFromOthers) {
  // Listening on port 0 lets the system pick a free port. Once closed, that port has no listener,
  // so the probe meets a refused connection.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const quint16 closedPort = closed.serverPort();
  closed.close();
  const ProbeResult none = probe(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), "m");
  EXPECT_EQ(none.kind, 0);
  EXPECT_FALSE(none.error.isEmpty());

  const ProbeResult other = probe(server_->base(), "m");  // the plain 404 page
  EXPECT_EQ(other.kind, 1);

  server_->route("GET", "/api/version", FakeModelServer::json(200, {{"version", "0.9"}}));
  server_->route("POST", "/api/show", FakeModelServer::json(200, {{"capabilities", QJsonArray{"tools", "vision", "thinking"}}}));
  // The probe takes an address with "/v1" too and still finds the routes at the root.
  const ProbeResult ollama = probe(server_->base() + "/v1", "m");
  EXPECT_EQ(ollama.kind, 2);
  EXPECT_EQ(ollama.capabilities, (QStringList{"tools", "vision", "thinking"}));
  EXPECT_EQ(server_->requestsTo("/api/show").last().json(), (QJsonObject{{"model", "m"}}));

  // The version route still answers, so the server counts as Ollama; a model it does not have only
  // leaves the list of capabilities empty.
  server_->route("POST", "/api/show", FakeModelServer::json(404, {{"error", "model 'x' not found"}}));
  const ProbeResult missing = probe(server_->base(), "x");
  EXPECT_EQ(missing.kind, 2);
  EXPECT_TRUE(missing.capabilities.isEmpty());
}

TEST_F(OllamaModelTest, BodyAsksToKeepTheModelAndThinksOnlyWhenItCan) {
  answerWith(FakeModelServer::ollamaStream({line("ok", true)}));
  ASSERT_EQ(sendAndWait().error, "");
  QJsonObject body = server_->requests().last().json();
  EXPECT_EQ(server_->requests().last().path, "/api/chat");
  EXPECT_FALSE(server_->requests().last().headers.contains("authorization"));
  EXPECT_EQ(body.value("keep_alive").toString(), "30m");
  EXPECT_EQ(body.value("options").toObject(), (QJsonObject{{"num_ctx", 32768}}));
  EXPECT_EQ(body.value("tools").toArray(), QJsonArray());
  EXPECT_TRUE(body.value("stream").toBool());
  // Without the thinking capability the member is left out altogether, not sent as false.
  EXPECT_FALSE(body.contains("think"));

  model_->setCapabilities({"thinking"});
  // Once the model can think, both choices are sent in so many words, so false has to appear in
  // the body as well.
  for (const bool may : {true, false}) {
    model_->mayThink = may;
    sendAndWait();
    body = server_->requests().last().json();
    // A missing member reads as false through toBool, so without this check the second round would
    // pass even if nothing was sent.
    ASSERT_TRUE(body.contains("think"));
    EXPECT_EQ(body.value("think").toBool(), may);
  }
}

TEST_F(OllamaModelTest, PicturesGoToImagesOrBecomeANote) {
  // A tool call followed by its result, which holds only a picture.
  const QJsonArray history{
      QJsonObject{{"role", "assistant"},
                  {"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "c"}, {"name", "get_frame"},
                                                     {"input", QJsonObject{{"clip", "x"}}}, {"extra_content", 1}}}}},
      QJsonObject{{"role", "user"},
                  {"content", QJsonArray{QJsonObject{{"type", "tool_result"}, {"tool_use_id", "c"},
                                                     {"content", QJsonArray{QJsonObject{{"type", "image"}, {"source", QJsonObject{{"data", "QUJD"}}}}}}}}}}};
  const QString note = "(The picture, or pictures, the tool above answered with.)";
  const QJsonArray seeing = toOllamaMessages("s", history, true);
  // The call keeps its name and arguments; the id and "extra_content" do not go along.
  EXPECT_EQ(seeing.at(1).toObject().value("tool_calls").toArray(),
            (QJsonArray{QJsonObject{{"function", QJsonObject{{"name", "get_frame"}, {"arguments", QJsonObject{{"clip", "x"}}}}}}}));
  // The picture leaves the tool result and comes after it as a user message of its own, with the
  // note as text and the bare data in "images".
  EXPECT_EQ(seeing.at(3).toObject(), (QJsonObject{{"role", "user"}, {"content", note}, {"images", QJsonArray{"QUJD"}}}));
  // For a model that cannot see, the same message stays in place, but a second line of text stands
  // in for the picture.
  const QJsonObject blind = toOllamaMessages("s", history, false).at(3).toObject();
  EXPECT_FALSE(blind.contains("images"));
  EXPECT_EQ(blind.value("content").toString(),
            note + "\n(A picture was here. This model cannot see pictures: tell the user so if they asked about what is shown.)");

  // The same choice through the client: the vision capability is what makes it send the picture.
  model_->setCapabilities({"vision"});
  answerWith(FakeModelServer::ollamaStream({line("ok", true)}));
  sendAndWait(history);
  EXPECT_EQ(server_->requests().last().json().value("messages").toArray().at(3).toObject().value("images").toArray(),
            QJsonArray{"QUJD"});
}

TEST_F(OllamaModelTest, StreamedLinesGiveTextTokensAndCalls) {
  // The token counts sit on the closing line, which has no text and so must not add an empty
  // piece.
  QJsonObject last = line("", true);
  last.insert("prompt_eval_count", 120);
  last.insert("eval_count", 30);
  answerWith(FakeModelServer::ollamaStream({line("Do"), line("n"), line("e"), last}));
  const auto [wrote, reply] = test::sameInEverySlicing(*server_, model_.get(), [this] { model_->send("s", {}, {}); });
  EXPECT_EQ(wrote, (QStringList{"Do", "n", "e"}));
  EXPECT_EQ(test::compactJson(reply.content), R"([{"text":"Done","type":"text"}])");
  EXPECT_EQ(reply.inputTokens, 120);
  EXPECT_EQ(reply.outputTokens, 30);

  // The call comes without an id, so the client makes one up, "call_1", for the tool result to
  // refer to.
  const QJsonObject call{{"function", QJsonObject{{"name", "split_clip"}, {"arguments", QJsonObject{{"seconds", 2}}}}}};
  QJsonObject withCall = line("Cut");
  // Inserting "message" replaces the one line() made, so this line carries text and a call
  // together. The text block comes first in the reply.
  withCall.insert("message", QJsonObject{{"content", "Cut"}, {"tool_calls", QJsonArray{call}}});
  answerWith(FakeModelServer::ollamaStream({withCall, line("", true)}));
  EXPECT_EQ(test::compactJson(sendAndWait().content),
            R"([{"text":"Cut","type":"text"},{"id":"call_1","input":{"seconds":2},"name":"split_clip","type":"tool_use"}])");
}

TEST_F(OllamaModelTest, Failures) {
  // A closing line that says the answer stopped at the length limit. Here that is an error even
  // after plain text, and the text is dropped, whereas the Anthropic client keeps it.
  QJsonObject cut = line("", true);
  cut.insert("done_reason", "length");
  const QString missing =
      "Ollama does not have the model m. Fetch it with \"ollama pull m\", or choose another under File > Settings > AI.";
  // The texts are compared whole, not as prefixes. In the "error line" case a normal closing line
  // follows the error, and the error must still win over it and over the text before it.
  const struct Case {
    const char* name;
    FakeRoute route;
    QString text;
  } cases[] = {
      {"length after text", FakeModelServer::ollamaStream({line("some"), cut}),
       "The answer was cut off in the middle. Try again, or ask for less at once."},
      {"error line", FakeModelServer::ollamaStream({line("a"), QJsonObject{{"error", "E"}}, line("", true)}),
       "Ollama answered with an error: E"},
      {"404", FakeModelServer::json(404, {{"error", "not found"}}), missing},
      {"500 with message", FakeModelServer::json(500, {{"error", "E"}}), "Ollama answered with an error: E"},
      {"502 without", FakeModelServer::page(502, "bad"), "Ollama answered with an error (502)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerWith(c.route);
    const ai::ModelReply reply = sendAndWait();
    EXPECT_EQ(reply.error, c.text);
    // None of these failures is retryable, the 500 and 502 statuses included.
    EXPECT_FALSE(reply.retryable);
    EXPECT_TRUE(reply.content.isEmpty());
    EXPECT_EQ(reply.inputTokens, 0);
  }
}

}  // namespace
}  // namespace kd
