// The OpenAI-compatible client: its request, the history conversion, the model list, the streamed
// and whole answers and the failure texts by status.

#include <QJsonDocument>

#include "ai/chat/model_listing.h"
#include "ai/chat/openai_model.h"
#include "chat_test_support.h"

namespace kd {
namespace {

using test::FakeModelServer;
using test::FakeRoute;

// Makes a text block as the history holds it. The chat format uses the same shape for a part of a
// user message, so the expected lists below use it too.
QJsonObject text(const QString& value) { return {{"type", "text"}, {"text", value}}; }
// The media type is fixed to JPEG, which is why the expected picture addresses all begin with
// data:image/jpeg;base64, followed by the data unchanged.
QJsonObject picture(const QString& data) {
  return {{"type", "image"}, {"source", QJsonObject{{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", data}}}};
}
// The id given here has to come back as tool_call_id of the tool message that the conversion makes
// from this block.
QJsonObject result(const QString& id, const QJsonArray& content) {
  return {{"type", "tool_result"}, {"tool_use_id", id}, {"content", content}};
}
// Makes a closing chunk: its delta is empty, so it adds neither text nor call fragments and
// carries only the reason for the end.
QJsonObject finish(const char* reason) {
  return {{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{}}, {"finish_reason", reason}}}}};
}

// Gives each test its own server and client. The client is declared after the server and so is
// destroyed first, while the server it talks to still exists.
class OpenAiModelTest : public test::ChatTest {
 protected:
  void SetUp() override {
    test::ChatTest::SetUp();
    server_ = std::make_unique<FakeModelServer>();
    model_ = std::make_unique<OpenAiModel>();
    // The spaces around the address and the two slashes at its end are deliberate: the client has
    // to strip both, or the request would miss the route /v1/chat/completions that answerWith()
    // sets up.
    model_->setAddress(" " + server_->base() + "/v1// ");
    model_->setModel("m");
  }
  // A test may call this again before its next send; the table of failures counts on the newer
  // route taking the place of the older one.
  void answerWith(const FakeRoute& route) { server_->route("POST", "/v1/chat/completions", route); }
  void send() { model_->send("sys", {}, {test::userText("hi")}); }
  // The catcher exists before the request goes out, so that no signal is missed. If no reply
  // arrives, value(0) gives a default reply, and the test goes on to its own checks instead of
  // reading past the list.
  ai::ModelReply sendAndWait() {
    test::Catcher catcher(model_.get());
    send();
    EXPECT_TRUE(catcher.wait());
    return catcher.replies.value(0);
  }

  std::unique_ptr<FakeModelServer> server_;
  std::unique_ptr<OpenAiModel> model_;
};

// Sends twice through one client: first with the settings it starts with, then with a key, usage
// and tools switched on, so that each optional part of the request is seen both absent and
// present.
TEST_F(OpenAiModelTest, RequestPathKeyUsageAndTools) {
  answerWith(FakeModelServer::openAiStream(FakeModelServer::openAiText({"ok"})));
  ASSERT_EQ(sendAndWait().error, "");
  test::RecordedRequest request = server_->requests().last();
  EXPECT_EQ(request.path, "/v1/chat/completions");
  // Without a key the header is left out altogether, not sent with an empty value.
  EXPECT_FALSE(request.headers.contains("authorization"));
  QJsonObject body = request.json();
  EXPECT_FALSE(body.contains("stream_options"));
  // toArray() turns a missing value into an empty array, so this holds for a body without tools as
  // well as for one with an empty list.
  EXPECT_EQ(body.value("tools").toArray(), QJsonArray());
  EXPECT_TRUE(body.value("stream").toBool());
  EXPECT_EQ(body.value("model").toString(), "m");
  EXPECT_EQ(body.value("messages").toArray().first().toObject(), (QJsonObject{{"role", "system"}, {"content", "sys"}}));

  model_->setApiKey("k");
  model_->setIncludeUsage(true);
  // Needs at least two tools in the catalogue. Looking at the second one below shows that the list
  // keeps its order and does not stop after the first entry.
  const std::vector<ai::ToolSpec> tools(ai::toolCatalogue().begin(), ai::toolCatalogue().begin() + 2);
  test::Catcher catcher(model_.get());
  model_->send("", tools, {});
  ASSERT_TRUE(catcher.wait());
  request = server_->requests().last();
  EXPECT_EQ(request.headers.value("authorization"), "Bearer k");
  body = request.json();
  EXPECT_EQ(body.value("stream_options").toObject(), (QJsonObject{{"include_usage", true}}));
  const QJsonObject function = body.value("tools").toArray().at(1).toObject().value("function").toObject();
  EXPECT_EQ(function.value("name").toString(), tools[1].name);
  EXPECT_EQ(function.value("parameters").toObject(), tools[1].inputSchema);
  // An empty prompt still gives a system message, with empty content, and an empty history adds
  // nothing after it.
  EXPECT_EQ(body.value("messages").toArray(), (QJsonArray{QJsonObject{{"role", "system"}, {"content", ""}}}));
}

// Runs toChatMessages() over small histories. A message of the history can turn into several chat
// messages, as tool results become messages of their own, or into none.
TEST(ChatMessagesTest, HistoryBecomesChatMessages) {
  // Has to match the client's sentence letter for letter. It opens the user message that carries
  // the pictures taken out of the tool results, since the tool messages keep only text.
  const QString picturesNote = "(The picture, or pictures, the tool above answered with.)";
  struct Case {
    const char* name;
    QJsonArray history;
    QJsonArray expected;  // without the system message
  };
  // The rows fix the joining and the order. Texts of an assistant message are joined by a blank
  // line, texts inside one result by a single line break. Tool messages come before the user's own
  // text even where the text stood first, and pictures follow after all results. A result with
  // only a picture still gets its tool message, with empty content. Where content is no list, a
  // user message disappears, while an assistant message stays with empty content.
  const Case cases[] = {
      {"texts and a call",
       {QJsonObject{{"role", "assistant"},
                    {"content", QJsonArray{text("t1"), text("t2"),
                                           QJsonObject{{"type", "tool_use"}, {"id", "c"}, {"name", "n"},
                                                       {"input", QJsonObject{}}, {"extra_content", QJsonObject{{"k", 1}}}}}}}},
       {QJsonObject{{"role", "assistant"},
                    {"content", "t1\n\nt2"},
                    {"tool_calls", QJsonArray{QJsonObject{{"id", "c"}, {"type", "function"},
                                                          {"function", QJsonObject{{"name", "n"}, {"arguments", "{}"}}},
                                                          {"extra_content", QJsonObject{{"k", 1}}}}}}}}},
      {"two results, the second with a picture",
       {QJsonObject{{"role", "user"},
                    {"content", QJsonArray{result("a", {text("one")}), result("b", {text("two"), picture("QUJD")})}}}},
       {QJsonObject{{"role", "tool"}, {"tool_call_id", "a"}, {"content", "one"}},
        QJsonObject{{"role", "tool"}, {"tool_call_id", "b"}, {"content", "two"}},
        QJsonObject{{"role", "user"},
                    {"content", QJsonArray{text(picturesNote),
                                           QJsonObject{{"type", "image_url"},
                                                       {"image_url", QJsonObject{{"url", "data:image/jpeg;base64,QUJD"}}}}}}}}},
      {"text and a result",
       {QJsonObject{{"role", "user"}, {"content", QJsonArray{text("note"), result("a", {text("x")})}}}},
       {QJsonObject{{"role", "tool"}, {"tool_call_id", "a"}, {"content", "x"}},
        QJsonObject{{"role", "user"}, {"content", QJsonArray{text("note")}}}}},
      {"two texts in a result, and a picture alone",
       {QJsonObject{{"role", "user"}, {"content", QJsonArray{result("a", {text("x"), text("y")}), result("b", {picture("Zg==")})}}}},
       {QJsonObject{{"role", "tool"}, {"tool_call_id", "a"}, {"content", "x\ny"}},
        QJsonObject{{"role", "tool"}, {"tool_call_id", "b"}, {"content", ""}},
        QJsonObject{{"role", "user"},
                    {"content", QJsonArray{text(picturesNote),
                                           QJsonObject{{"type", "image_url"},
                                                       {"image_url", QJsonObject{{"url", "data:image/jpeg;base64,Zg=="}}}}}}}}},
      {"content that is not a list",
       {QJsonObject{{"role", "user"}, {"content", "plain"}}, QJsonObject{{"role", "assistant"}, {"content", 3}}},
       {QJsonObject{{"role", "assistant"}, {"content", ""}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonArray expected = c.expected;
    // The system message leads every converted history, so it is added here once and not repeated
    // in each row.
    expected.prepend(QJsonObject{{"role", "system"}, {"content", "S"}});
    // QJsonObject keeps its keys sorted, so the order in which the rows write them does not affect
    // the compared text.
    EXPECT_EQ(test::compactJson(toChatMessages("S", c.history)), test::compactJson(expected));
  }
}

// Of five ids two are left: the speech and picture models and the empty id drop out, the prefix
// "models/" is cut off, and "gemini" sorts before "gpt" although it came later.
TEST(ChatMessagesTest, ModelListKeepsChatModelsSorted) {
  const QJsonObject list{{"data", QJsonArray{QJsonObject{{"id", "gpt-4o"}}, QJsonObject{{"id", "whisper-1"}},
                                             QJsonObject{{"id", "models/gemini-3.8-flash"}},
                                             QJsonObject{{"id", "dall-e-3"}}, QJsonObject{{"id", ""}}}}};
  EXPECT_EQ(chatModelNames(QJsonDocument(list).toJson()), (QStringList{"gemini-3.8-flash", "gpt-4o"}));
  // The same answer wrapped in a list has to give the same names.
  EXPECT_EQ(chatModelNames(QJsonDocument(QJsonArray{list}).toJson()), (QStringList{"gemini-3.8-flash", "gpt-4o"}));
}

// The arguments of call 0 arrive as {"sec and onds":2} and only parse once joined. The second
// fragment has an empty id and name, which must not wipe out those of the first. Call 1 has empty
// arguments and becomes a call with an empty input object.
TEST_F(OpenAiModelTest, FragmentsBecomeToolCallsInIndexOrder) {
  answerWith(FakeModelServer::openAiStream({FakeModelServer::openAiToolCall(0, "id0", "split_clip", R"({"sec)"),
                                             FakeModelServer::openAiToolCall(0, "", "", R"(onds":2})"),
                                             FakeModelServer::openAiToolCall(1, "id1", "get_project", ""),
                                             finish("tool_calls")}));
  const auto [wrote, reply] = test::sameInEverySlicing(*server_, model_.get(), [this] { send(); });
  // Fragments of calls are not text, so nothing may be reported as a written piece.
  EXPECT_TRUE(wrote.isEmpty());
  EXPECT_EQ(test::compactJson(reply.content),
            R"([{"id":"id0","input":{"seconds":2},"name":"split_clip","type":"tool_use"},)"
            R"({"id":"id1","input":{},"name":"get_project","type":"tool_use"}])");
}

// Feeds chunks straight into applyChatDelta() without a server, and reads the gathered message
// back through toContentBlocks().
TEST(ChatDeltaTest, IndexesFillIdsAndStayInBounds) {
  QJsonObject message;
  // A first fragment with index 2 makes the list three long. The two gaps become calls with empty
  // names, and their made-up ids carry their positions, call_0 and call_1.
  applyChatDelta(FakeModelServer::openAiToolCall(2, "z", "n", "{}"), message);
  EXPECT_EQ(test::compactJson(toContentBlocks(message)),
            R"([{"id":"call_0","input":{},"name":"","type":"tool_use"},{"id":"call_1","input":{},"name":"","type":"tool_use"},)"
            R"({"id":"z","input":{},"name":"n","type":"tool_use"}])");

  // A made-up id counts the blocks, not the calls: the text is block 0, so the call with index 0
  // becomes call_1. Blank text makes no block, and the same call is then call_0.
  QJsonObject afterText{{"content", "hi"}};
  QJsonObject fragment = FakeModelServer::openAiToolCall(0, "", "n", "");
  applyChatDelta(fragment, afterText);
  EXPECT_EQ(toContentBlocks(afterText).at(1).toObject().value("id").toString(), "call_1");
  QJsonObject blankText{{"content", "  \n"}};
  applyChatDelta(fragment, blankText);
  EXPECT_EQ(toContentBlocks(blankText).at(0).toObject().value("id").toString(), "call_0");
  EXPECT_EQ(toContentBlocks(QJsonObject{{"content", " \t "}}), QJsonArray());

  // Hostile indexes are dropped, the list never grows past 128 calls.
  QJsonObject hostile;
  // Valid indexes run from 0 to 127, so 128 is the first one too high. 2147483648 is one more than
  // a 32-bit int holds and 1e300 fits no integer type, so the range has to be checked before the
  // number is converted.
  for (const double index : {-1.0, 128.0, 2147483648.0, 1e300}) {
    QJsonObject chunk = FakeModelServer::openAiToolCall(0, "h", "n", "");
    QJsonObject delta{{"tool_calls", QJsonArray{QJsonObject{{"index", index}, {"id", "h"}}}}};
    chunk = QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", delta}}}}};
    applyChatDelta(chunk, hostile);
  }
  // A dropped fragment does not even create an empty list.
  EXPECT_FALSE(hostile.contains("tool_calls"));
  QJsonObject many;
  // A fragment without an index opens a new call each time. 200 of them would give 200 calls, but
  // the list stops at 128.
  const QJsonObject noIndex{
      {"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"tool_calls", QJsonArray{QJsonObject{{"id", "x"}}}}}}}}}};
  for (int i = 0; i < 200; ++i) applyChatDelta(noIndex, many);
  EXPECT_EQ(many.value("tool_calls").toArray().size(), 128);

  // extra_content travels onto the block.
  QJsonObject extra;
  QJsonObject withExtra{{"index", 0}, {"id", "e"}, {"extra_content", QJsonObject{{"sig", "s"}}}, {"function", QJsonObject{{"name", "n"}}}};
  applyChatDelta(QJsonObject{{"choices", QJsonArray{QJsonObject{{"delta", QJsonObject{{"tool_calls", QJsonArray{withExtra}}}}}}}}, extra);
  EXPECT_EQ(toContentBlocks(extra).first().toObject().value("extra_content").toObject(), (QJsonObject{{"sig", "s"}}));
}

// The empty piece between "Hel" and "lo" is not reported. The usage comes after the finish reason,
// in a chunk with no choices, and must still be read. A finish for length keeps the text here,
// unlike the one after call fragments in the failure table.
TEST_F(OpenAiModelTest, StreamedTextUsageAndLength) {
  QList<QJsonObject> chunks = FakeModelServer::openAiText({"Hel", "", "lo"});
  chunks.append(finish("length"));
  chunks.append(QJsonObject{{"choices", QJsonArray{}}, {"usage", QJsonObject{{"prompt_tokens", 11}, {"completion_tokens", 4}}}});
  answerWith(FakeModelServer::openAiStream(chunks));
  const auto [wrote, reply] = test::sameInEverySlicing(*server_, model_.get(), [this] { send(); });
  EXPECT_EQ(wrote, (QStringList{"Hel", "lo"}));
  EXPECT_EQ(test::compactJson(reply.content), R"([{"text":"Hello","type":"text"}])");
  EXPECT_EQ(reply.inputTokens, 11);
  EXPECT_EQ(reply.outputTokens, 4);
}

// All rows go through one client, so each also shows that a failure leaves it able to send the
// next request.
TEST_F(OpenAiModelTest, FailuresOfStreamsAndStatuses) {
  const QString cutMiddle = "The answer was cut off in the middle. Try again, or ask for less at once.";
  const QString unknown = "The AI service does not know this model or address. Check both under File > Settings > AI.";
  const QString badKey = "The AI service did not accept the key. Check it under File > Settings > AI.";
  const QJsonObject withMessage{{"error", QJsonObject{{"message", "M"}}}};
  QList<QJsonObject> errorAfterText = FakeModelServer::openAiText({"so far"});
  errorAfterText.append(withMessage);
  // Of these rows only the 503 may be retried, not the 429. A 404 adds the service's message to
  // its own text, while 401 drops it. An answer with status 200 but no choices is reported as
  // error 500.
  const struct Case {
    const char* name;
    FakeRoute route;
    QString text;
    bool retryable;
  } cases[] = {
      {"error chunk after text", FakeModelServer::openAiStream(errorAfterText), "The AI service answered with an error: M", false},
      {"length after fragments",
       FakeModelServer::openAiStream({FakeModelServer::openAiToolCall(0, "a", "wait", "{"), finish("length")}), cutMiddle, false},
      {"404 with message", FakeModelServer::json(404, withMessage), unknown + " The service says: M", false},
      {"404 without", FakeModelServer::page(404, "<html></html>"), unknown, false},
      {"401", FakeModelServer::json(401, withMessage), badKey, false},
      {"403", FakeModelServer::json(403, {}), badKey, false},
      {"503", FakeModelServer::json(503, withMessage), "The AI service answered with an error: M", true},
      {"429", FakeModelServer::json(429, {}),
       "The AI service is not taking more requests from this key right now (rate limit, or no credit left). Try again in a moment.",
       false},
      {"400 string error", FakeModelServer::json(400, {{"error", "M"}}), "The AI service answered with an error: M", false},
      {"200 without choices", FakeModelServer::json(200, {{"object", "x"}}), "The AI service answered with an error (500).", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answerWith(c.route);
    const ai::ModelReply reply = sendAndWait();
    EXPECT_EQ(reply.error, c.text);
    EXPECT_EQ(reply.retryable, c.retryable);
    // Holds even where text or a fragment had already arrived: a failed reply hands on no partial
    // content.
    EXPECT_TRUE(reply.content.isEmpty());
  }
}

// The service may answer a streaming request with one whole JSON body. The blocks then come out as
// from a stream, text before calls and arguments parsed, but no pieces are reported.
TEST_F(OpenAiModelTest, WholeAnswerGivesBlocksWithoutPieces) {
  const QJsonObject message{{"role", "assistant"},
                            {"content", "Sure"},
                            {"tool_calls", QJsonArray{QJsonObject{{"id", "c1"}, {"type", "function"},
                                                                  {"function", QJsonObject{{"name", "split_clip"}, {"arguments", R"({"seconds":2})"}}}}}}};
  answerWith(FakeModelServer::json(200, {{"choices", QJsonArray{QJsonObject{{"message", message}}}},
                                         {"usage", QJsonObject{{"prompt_tokens", 5}, {"completion_tokens", 6}}}}));
  test::Catcher catcher(model_.get());
  send();
  ASSERT_TRUE(catcher.wait());
  EXPECT_TRUE(catcher.wrote.isEmpty());
  EXPECT_EQ(test::compactJson(catcher.reply().content),
            R"([{"text":"Sure","type":"text"},{"id":"c1","input":{"seconds":2},"name":"split_clip","type":"tool_use"}])");
  EXPECT_EQ(catcher.reply().inputTokens, 5);
}

TEST_F(OpenAiModelTest, CancelAndCaps) {
  FakeRoute slow = FakeModelServer::openAiStream(FakeModelServer::openAiText({"a", "b", "c"}));
  // Slows the answer down, so that the cancel below can fall between its first piece and its end.
  slow.delayMs = 40;
  answerWith(slow);
  test::Catcher catcher(model_.get());
  send();
  ASSERT_TRUE(test::waitFor([&] { return !catcher.wrote.isEmpty(); }, 5000));
  model_->cancel();
  const QStringList seen = catcher.wrote;
  // The condition is never true, so this lets events run for the full 400 ms, ten times the delay
  // above. A piece or reply that slipped past the cancel would show up in the catcher.
  test::waitFor([] { return false; }, 400);
  EXPECT_EQ(catcher.wrote, seen);
  EXPECT_TRUE(catcher.replies.isEmpty());

  FakeRoute longLine = FakeModelServer::openAiStream({});
  // One line without a line break, longer than kMaxStreamLine. With Hang as its ending the stream
  // is not meant to finish by itself, so the error has to come from the limit.
  longLine.chunks = {"data: " + QByteArray(ai::kMaxStreamLine + 1, 'x')};
  longLine.ending = FakeRoute::Ending::Hang;
  answerWith(longLine);
  EXPECT_EQ(sendAndWait().error, "The answer was cut off in the middle. Try again, or ask for less at once.");
}

}  // namespace
}  // namespace kd
