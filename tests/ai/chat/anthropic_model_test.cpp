// The Anthropic client against the fake service: the request it sends, the stream it reads and every
// way the service can fail.

#include <QJsonDocument>

#include "ai/chat/anthropic_model.h"
#include "chat_test_support.h"

namespace kd {
namespace {

using test::FakeModelServer;
using test::FakeRoute;

// Runs the Anthropic client against a local fake service and checks both what it sends and what it
// makes of the answer. Small builders form the stream events, and the fixture points the provider
// address at the fake server and gives the client a key. A test sets a route first, then sends,
// while a Catcher collects the pieces of text and the final reply the model emits. The cases go
// from a good answer, streamed or whole, to error statuses, cut streams, cancelling, redirects,
// size limits and silence.
QJsonObject event(const char* type, QJsonObject members = {}) {
  members.insert("type", QLatin1String(type));
  return members;
}

// The input starts as an empty object, and the real arguments follow as jsonDelta pieces with the
// same index. A tool that gets no piece keeps the empty object.
QJsonObject toolStart(int index, const QString& id, const QString& name) {
  return event("content_block_start",
               {{"index", index},
                {"content_block", QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", QJsonObject{}}}}});
}

// The piece is raw JSON text and need not parse alone; only the pieces of one index joined
// together do.
QJsonObject jsonDelta(int index, const QString& piece) {
  return event("content_block_delta",
               {{"index", index}, {"delta", QJsonObject{{"type", "input_json_delta"}, {"partial_json", piece}}}});
}

QJsonObject stop(int index) { return event("content_block_stop", {{"index", index}}); }

// The count is fixed at 7 output tokens, the number ToolInputsAreJoinedAndParsed expects back.
QJsonObject messageDelta(const char* reason) {
  return event("message_delta", {{"delta", QJsonObject{{"stop_reason", reason}}}, {"usage", QJsonObject{{"output_tokens", 7}}}});
}

class AnthropicModelTest : public test::ChatTest {
 protected:
  // The base SetUp has to run first, since it clears every provider address and would wipe the one
  // set here. The base TearDown calls the virtual SetUp, so this also runs after each test and
  // must stand being run twice on one fixture.
  void SetUp() override {
    test::ChatTest::SetUp();
    server_ = std::make_unique<FakeModelServer>();
    ai::setProviderAddressForTesting("anthropic", server_->base() + "/v1/messages");
    model_ = std::make_unique<AnthropicModel>();
    model_->setApiKey("k");
  }
  // Tests call this again to change the answer between two sends on the same server.
  void answerWith(const FakeRoute& route) { server_->route("POST", "/v1/messages", route); }
  void send(const QJsonArray& messages = {test::userText("hi")}) { model_->send("system", {}, messages); }
  // The Catcher is connected before the request starts, so no signal is missed. The wait uses
  // EXPECT because ASSERT cannot be used in a function that returns a value, and value(0) gives a
  // default reply instead of reading past the end when none came.
  ai::ModelReply sendAndWait() {
    test::Catcher catcher(model_.get());
    send();
    EXPECT_TRUE(catcher.wait());
    return catcher.replies.value(0);
  }

  std::unique_ptr<FakeModelServer> server_;
  std::unique_ptr<AnthropicModel> model_;
};

TEST_F(AnthropicModelTest, RequestCarriesKeyVersionAndTheSixMembers) {
  answerWith(FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"ok"})));
  // Three tools are enough to tell the last one, which gets the cache mark, from those before it.
  const std::vector<ai::ToolSpec> tools(ai::toolCatalogue().begin(), ai::toolCatalogue().begin() + 3);
  // The history holds what the client has to clean up: empty text blocks beside other content, an
  // "extra_content" member on a tool call, and a tool result (t2) whose only block is an empty
  // text.
  const QJsonArray history{
      test::userText("cut"),
      QJsonObject{{"role", "assistant"},
                  {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", ""}},
                                         QJsonObject{{"type", "tool_use"}, {"id", "t1"}, {"name", "get_project"},
                                                     {"input", QJsonObject{}}, {"extra_content", "opaque"}}}}},
      QJsonObject{{"role", "user"},
                  {"content",
                   QJsonArray{QJsonObject{{"type", "tool_result"}, {"tool_use_id", "t1"},
                                          {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", ""}},
                                                                 QJsonObject{{"type", "image"}, {"source", QJsonObject{{"data", "AA"}}}}}}},
                              QJsonObject{{"type", "tool_result"}, {"tool_use_id", "t2"},
                                          {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", ""}}}}}}}}};
  test::Catcher catcher(model_.get());
  model_->send("system", tools, history);
  ASSERT_TRUE(catcher.wait());
  ASSERT_EQ(server_->requests().size(), 1);
  const test::RecordedRequest request = server_->requests().first();
  EXPECT_EQ(request.headers.value("x-api-key"), "k");
  EXPECT_EQ(request.headers.value("anthropic-version"), "2023-06-01");
  EXPECT_EQ(request.headers.value("content-type"), "application/json");
  const QJsonObject body = request.json();
  // QJsonObject gives its keys in sorted order, so the list is alphabetical. The comparison is
  // exact: a new member in the request fails here until it is added.
  EXPECT_EQ(body.keys(), (QStringList{"max_tokens", "messages", "model", "stream", "system", "tools"}));
  EXPECT_EQ(body.value("max_tokens").toInt(), 4096);
  EXPECT_TRUE(body.value("stream").toBool());
  EXPECT_EQ(body.value("model").toString(), "claude-sonnet-5-5");
  const QJsonObject ephemeral{{"type", "ephemeral"}};
  // The system prompt goes out as an array of blocks rather than a plain string, as the cache mark
  // has to sit on a block.
  EXPECT_EQ(body.value("system").toArray().first().toObject().value("cache_control").toObject(), ephemeral);
  const QJsonArray sentTools = body.value("tools").toArray();
  ASSERT_EQ(sentTools.size(), 3);
  EXPECT_FALSE(sentTools.at(0).toObject().contains("cache_control"));
  EXPECT_FALSE(sentTools.at(1).toObject().contains("cache_control"));
  EXPECT_EQ(sentTools.at(2).toObject().value("cache_control").toObject(), ephemeral);
  EXPECT_EQ(sentTools.at(0).toObject().value("input_schema").toObject(), tools[0].inputSchema);

  const QJsonArray messages = body.value("messages").toArray();
  // The empty text block is left out, "extra_content" is stripped, the rest goes as it was.
  const QJsonArray assistant = messages.at(1).toObject().value("content").toArray();
  ASSERT_EQ(assistant.size(), 1);
  EXPECT_EQ(assistant.first().toObject(), (QJsonObject{{"type", "tool_use"}, {"id", "t1"}, {"name", "get_project"}, {"input", QJsonObject{}}}));
  const QJsonArray results = messages.at(2).toObject().value("content").toArray();
  // The first result had two blocks and keeps only the picture. The second had nothing but the
  // empty text, so its "content" member goes altogether instead of staying as an empty array.
  EXPECT_EQ(results.at(0).toObject().value("content").toArray().size(), 1);
  EXPECT_FALSE(results.at(1).toObject().contains("content"));
  // The history itself is unchanged.
  EXPECT_EQ(history.at(1).toObject().value("content").toArray().size(), 2);

  // The catcher already holds the first reply, so its wait would return at once; the count of
  // requests tells when the second one has arrived.
  model_->send("system", {}, history);
  ASSERT_TRUE(test::waitFor([&] { return server_->requests().size() == 2; }, 5000));
  EXPECT_EQ(server_->requests().last().json().value("tools").toArray(), QJsonArray());
}

TEST_F(AnthropicModelTest, TextStreamsInPiecesWithCachedTokensCounted) {
  QList<QJsonObject> events = FakeModelServer::anthropicText({"Hel", "lo"});
  // The first event is replaced to carry all three input counts. The reply adds them up: 10 + 20 +
  // 30 = 60.
  events[0] = event("message_start", {{"message", QJsonObject{{"usage", QJsonObject{{"input_tokens", 10},
                                                                                      {"cache_creation_input_tokens", 20},
                                                                                      {"cache_read_input_tokens", 30}}}}}});
  answerWith(FakeModelServer::anthropicStream(events));
  // The request is sent three times, with the answer sliced as given, byte by byte and in one
  // piece. What comes back is the result of the first run, which the other two had to match.
  const auto [wrote, reply] = test::sameInEverySlicing(*server_, model_.get(), [this] { send(); });
  EXPECT_EQ(wrote, (QStringList{"Hel", "lo"}));
  // The two pieces are emitted separately but end up in one text block of the reply.
  EXPECT_EQ(test::compactJson(reply.content), R"([{"text":"Hello","type":"text"}])");
  EXPECT_EQ(reply.inputTokens, 60);
  EXPECT_EQ(reply.outputTokens, 0);
  EXPECT_TRUE(reply.error.isEmpty());
}

TEST_F(AnthropicModelTest, ToolInputsAreJoinedAndParsed) {
  // The pieces {"sec and onds":2} join to {"seconds":2}. The second tool stops without a piece, so
  // its input must be an empty object and not a parse error.
  answerWith(FakeModelServer::anthropicStream(
      {event("message_start"), toolStart(0, "a", "wait"), jsonDelta(0, R"({"sec)"), jsonDelta(0, R"(onds":2})"),
       stop(0), toolStart(1, "b", "get_project"), stop(1), messageDelta("tool_use"), event("message_stop")}));
  const auto [wrote, reply] = test::sameInEverySlicing(*server_, model_.get(), [this] { send(); });
  // Pieces of tool input are not text for the user, so none is emitted.
  EXPECT_TRUE(wrote.isEmpty());
  ASSERT_EQ(reply.content.size(), 2);
  EXPECT_EQ(reply.content.at(0).toObject().value("input").toObject(), (QJsonObject{{"seconds", 2}}));
  EXPECT_EQ(reply.content.at(1).toObject().value("input").toObject(), QJsonObject());
  EXPECT_EQ(reply.content.at(1).toObject().value("id").toString(), "b");
  EXPECT_EQ(reply.outputTokens, 7);
}

TEST_F(AnthropicModelTest, LinesSplitAcrossChunksAndALastLineWithoutFeed) {
  FakeRoute route = FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"A"}));
  // Joining the chunks first lets the cut fall inside a line, wherever the fixture put its own
  // borders.
  const QByteArray all = route.chunks.join();
  // Four bytes into "text_delta" the first chunk ends with "text" and the second starts with
  // "_delta", so the client must hold the half line until the rest arrives.
  const qsizetype middle = all.indexOf("text_delta") + 4;
  // One data line split in two, and the final line sent without its line feed.
  route.chunks = {all.left(middle), all.mid(middle, all.size() - middle - 2)};
  answerWith(route);
  test::Catcher catcher(model_.get());
  send();
  ASSERT_TRUE(catcher.wait());
  EXPECT_EQ(catcher.wrote, QStringList{"A"});
  EXPECT_EQ(test::compactJson(catcher.reply().content), R"([{"text":"A","type":"text"}])");
}

TEST_F(AnthropicModelTest, EveryFailureHasItsText) {
  const QJsonObject withMessage{{"error", QJsonObject{{"type", "invalid_request_error"}, {"message", "M"}}}};
  const QString cutMiddle = "The answer was cut off in the middle. Try again, or ask for less at once.";
  // Some text arrives before the connection closes, so this case also shows that a partial answer
  // is dropped from the reply.
  FakeRoute closed = FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"par"}));
  closed.chunks.removeLast();
  closed.chunks.removeLast();
  closed.ending = FakeRoute::Ending::Close;
  // The same cut, but the body ends in good order: nothing from the network says it was cut.
  FakeRoute unfinished = FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"par"}));
  unfinished.chunks.removeLast();
  // The text is compared as a prefix because the "could not be reached" message goes on with a
  // reason that the table leaves open. Only overload (529 or the overloaded_error event) and the
  // 500 and 503 statuses are retryable; 429 is not, although its text says to try again. A
  // max_tokens stop has two texts: one when nothing had come yet, and another when a tool call was
  // under way, even if its input parses.
  const struct Case {
    const char* name;
    FakeRoute route;
    QString text;  // a prefix
    bool retryable;
  } cases[] = {
      {"529", FakeModelServer::json(529, {}), "Anthropic is overloaded at the moment. Try again in a moment.", true},
      {"overloaded event",
       FakeModelServer::anthropicStream({event("error", {{"error", QJsonObject{{"type", "overloaded_error"}, {"message", "x"}}}})}),
       "Anthropic is overloaded at the moment. Try again in a moment.", true},
      {"429", FakeModelServer::json(429, withMessage),
       "Anthropic is not taking more requests from this key right now (rate limit, or no credit left). Try again in a moment.",
       false},
      {"400", FakeModelServer::json(400, withMessage), "Anthropic answered with an error: M", false},
      {"other event", FakeModelServer::anthropicStream({event("error", withMessage)}), "Anthropic answered with an error: M", false},
      {"500", FakeModelServer::json(500, {}), "Anthropic answered with an error (500).", true},
      {"503", FakeModelServer::page(503, "busy"), "Anthropic answered with an error (503).", true},
      {"401", FakeModelServer::json(401, withMessage), "Anthropic did not accept the API key. Check it under File > Settings > AI.", false},
      {"403", FakeModelServer::json(403, withMessage),
       "This API key may not use the chosen model. Choose another model under File > Settings > AI.", false},
      {"404", FakeModelServer::json(404, withMessage),
       "Anthropic does not know the chosen model. Choose another one under File > Settings > AI.", false},
      {"max_tokens first", FakeModelServer::anthropicStream({event("message_start"), messageDelta("max_tokens")}),
       "The answer was cut off before it began. Try again.", false},
      {"ends in tool_use", FakeModelServer::anthropicStream({event("message_start"), toolStart(0, "a", "wait"), jsonDelta(0, "{")}),
       cutMiddle, false},
      {"max_tokens in tool_use",
       FakeModelServer::anthropicStream({event("message_start"), toolStart(0, "a", "wait"), jsonDelta(0, R"({"sec)"), stop(0),
                                         messageDelta("max_tokens")}),
       cutMiddle, false},
      {"whole max_tokens in tool_use",
       FakeModelServer::json(200, {{"content", QJsonArray{QJsonObject{{"type", "tool_use"}, {"id", "a"}, {"name", "wait"}, {"input", QJsonObject{}}}}},
                                   {"stop_reason", "max_tokens"}}),
       cutMiddle, false},
      {"whole max_tokens empty", FakeModelServer::json(200, {{"content", QJsonArray{}}, {"stop_reason", "max_tokens"}}),
       "The answer was cut off before it began. Try again.", false},
      {"closed mid-stream", closed, "Anthropic could not be reached: ", false},
      {"ended without message_stop", unfinished, "Anthropic could not be reached: ", false},
  };
  // One client goes through all cases in turn, so each failure must also leave it able to send
  // again. The trace names the case in a failed check.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerWith(c.route);
    const ai::ModelReply reply = sendAndWait();
    EXPECT_TRUE(reply.error.startsWith(c.text)) << reply.error.toStdString();
    EXPECT_EQ(reply.retryable, c.retryable);
    // A failed reply carries no content, even where text or part of a tool call had already come
    // in.
    EXPECT_TRUE(reply.content.isEmpty());
  }
}

TEST_F(AnthropicModelTest, LengthStopAfterTextKeepsTheTextAndAWholeAnswerIsRead) {
  QList<QJsonObject> events = FakeModelServer::anthropicText({"part"});
  // The event before the last one is the message_delta, so only the stop reason changes and the
  // stream still ends properly. Text cut by max_tokens is kept, unlike a tool call cut the same
  // way.
  events[events.size() - 2] = messageDelta("max_tokens");
  answerWith(FakeModelServer::anthropicStream(events));
  EXPECT_EQ(test::compactJson(sendAndWait().content), R"([{"text":"part","type":"text"}])");

  // The service may answer with one JSON object instead of a stream. The input count is then 1 + 2
  // = 3, with the absent cache_creation count taken as nothing.
  answerWith(FakeModelServer::json(
      200, {{"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "whole"}}}},
            {"usage", QJsonObject{{"input_tokens", 1}, {"cache_read_input_tokens", 2}, {"output_tokens", 3}}}}));
  test::Catcher catcher(model_.get());
  send();
  ASSERT_TRUE(catcher.wait());
  // A whole answer emits no pieces; its text is found only in the reply.
  EXPECT_TRUE(catcher.wrote.isEmpty());
  EXPECT_EQ(catcher.reply().inputTokens, 3);
  EXPECT_EQ(catcher.reply().outputTokens, 3);
}

TEST_F(AnthropicModelTest, NoKeyRepliesLaterAndCancelSilences) {
  model_->setApiKey("");
  test::Catcher catcher(model_.get());
  send();
  EXPECT_TRUE(catcher.replies.isEmpty());  // never from inside send
  ASSERT_TRUE(catcher.wait());
  EXPECT_EQ(catcher.reply().error, "No API key yet. Enter one under File > Settings > AI.");
  // The missing key is noticed before anything goes out on the network.
  EXPECT_TRUE(server_->requests().isEmpty());

  // The key is still empty, so this send has a reply pending when cancel comes, and cancel must
  // drop it.
  send();
  model_->cancel();
  // The condition never holds, so this just waits the full 100 ms to give a late reply time to
  // show up. The count of 1 is the reply from before.
  test::waitFor([] { return false; }, 100);
  EXPECT_EQ(catcher.replies.size(), 1);

  // Cancelled mid-stream: nothing more comes.
  model_->setApiKey("k");
  FakeRoute slow = FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"a", "b", "c"}));
  // The delay stretches the answer so that it is still under way when cancel is called.
  slow.delayMs = 40;
  answerWith(slow);
  test::Catcher streaming(model_.get());
  send();
  // Waiting for the first piece makes sure the cancel falls inside the stream and not before it.
  ASSERT_TRUE(test::waitFor([&] { return !streaming.wrote.isEmpty(); }, 5000));
  model_->cancel();
  // The snapshot is taken after cancel; any piece that arrives during the next 400 ms would make
  // the lists differ.
  const QStringList seen = streaming.wrote;
  test::waitFor([] { return false; }, 400);
  EXPECT_EQ(streaming.wrote, seen);
  EXPECT_TRUE(streaming.replies.isEmpty());
}

TEST_F(AnthropicModelTest, KeyNeverFollowsARedirectToAnotherPort) {
  // A second server listens on its own port and would give a good answer, so a followed redirect
  // would show up both as a reply without error and as a recorded request.
  FakeModelServer elsewhere;
  elsewhere.route("POST", "/v1/messages", FakeModelServer::anthropicStream(FakeModelServer::anthropicText({"stolen"})));
  // A 307 keeps the method and body, so a client that followed it would send the same POST to the
  // route above.
  FakeRoute redirect = FakeModelServer::page(307, "");
  redirect.headers.append({"Location", (elsewhere.base() + "/v1/messages").toUtf8()});
  answerWith(redirect);
  const ai::ModelReply reply = sendAndWait();
  EXPECT_FALSE(reply.error.isEmpty());
  EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(AnthropicModelTest, OversizedLinesAndAnswersAreCutOff) {
  const QString cutMiddle = "The answer was cut off in the middle. Try again, or ask for less at once.";
  FakeRoute longLine = FakeModelServer::anthropicStream({event("message_start")});
  // The line is longer than the limit and has no line feed, so the client must give up on it
  // without seeing its end.
  longLine.chunks.append("data: " + QByteArray(ai::kMaxStreamLine + 10, 'x'));
  // The connection stays open, so the error can only come from the client's own limit and not from
  // the end of the body.
  longLine.ending = FakeRoute::Ending::Hang;
  answerWith(longLine);
  EXPECT_EQ(sendAndWait().error, cutMiddle);

  FakeRoute huge = FakeModelServer::anthropicStream({event("message_start")});
  // A line that starts with a colon is a comment in an event stream. Each one here is complete, so
  // what grows is the whole answer: 130 lines of 65,539 bytes make 8,520,070 bytes without any
  // content.
  const QByteArray comment = ": " + QByteArray(64 * 1024, 'p') + "\n";
  for (int i = 0; i < 130; ++i) huge.chunks.append(comment);
  huge.ending = FakeRoute::Ending::Hang;
  answerWith(huge);
  EXPECT_EQ(sendAndWait().error, cutMiddle);
}

TEST_F(AnthropicModelTest, ASilentServiceTimesOut) {
  ai::setNetworkTimeoutDivisorForTesting(400);  // 120 s become 300 ms
  // The fixture's model was made before the divisor changed, so a new one is made under it and
  // needs its key again.
  model_ = std::make_unique<AnthropicModel>();
  model_->setApiKey("k");
  FakeRoute silent = FakeModelServer::anthropicStream({event("message_start")});
  // The stream starts and then falls silent with the connection open, so the client has to end the
  // wait by itself.
  silent.ending = FakeRoute::Ending::Hang;
  answerWith(silent);
  EXPECT_TRUE(sendAndWait().error.startsWith("Anthropic could not be reached: "));
}

}  // namespace
}  // namespace kd
