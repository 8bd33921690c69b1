/*
 * Talks to a chat-completions service: it turns the block-form history into chat messages, posts
 * them, and turns the answer back into content blocks. send() starts a request, readyRead feeds
 * the arriving lines through readChunks() into a ChatAssembly, and onFinished() builds the final
 * ai::ModelReply from it. A service that answers with one JSON body instead of an event stream is
 * handled in onFinished() alone. The handlers compare their reply with runningReply_ first, and
 * again after signals that let a receiver cancel, so a replaced request cannot write into the
 * state of the next one.
 */
#include "ai/chat/openai_model.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

#include "ai/chat/model_listing.h"
#include "app/core/translation.h"

namespace kd {
namespace {

// A limit on silence, not on the whole answer: Qt restarts the transfer timeout whenever bytes
// move, so a long stream may run past these 180 seconds.
constexpr int kChatTimeoutMs = 180000;
// Exclusive bound for call indexes, so 127 is the last one kept; load() applies the same number as
// a count.
constexpr int kMaxToolCalls = 128;

// Stands before pictures that are sent in a user message, so the model does not take them for
// something the user supplied.
const QString kPictureNote = QStringLiteral("(The picture, or pictures, the tool above answered with.)");

// Matches a part of the header because parameters may follow, as in "text/event-stream;
// charset=utf-8". Without the header the answer counts as a whole body.
bool replyIsEventStream(QNetworkReply* reply) {
  return reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("event-stream"));
}

// Accepts both {"error": {"message": "x"}} and {"error": "x"}; for anything else the result is
// empty, which callers take as "no message".
QString serviceMessage(const QJsonObject& body) {
  const QJsonValue error = body.value(QLatin1String("error"));
  if (error.isObject()) return error.toObject().value(QLatin1String("message")).toString();
  return error.toString();
}

// Adds exactly one message per assistant turn, even for an empty block list. Blocks other than
// text and tool_use are left out.
void convertAssistant(const QJsonArray& blocks, QJsonArray& out) {
  QStringList texts;
  QJsonArray calls;
  for (const QJsonValue& value : blocks) {
    const QJsonObject block = value.toObject();
    const QString type = block.value(QLatin1String("type")).toString();
    if (type == QLatin1String("text")) {
      texts.append(block.value(QLatin1String("text")).toString());
    } else if (type == QLatin1String("tool_use")) {
      // Chat completions carries the arguments as a string holding JSON, not as a nested object;
      // toContentBlocks() parses that string again.
      const QByteArray arguments =
          QJsonDocument(block.value(QLatin1String("input")).toObject()).toJson(QJsonDocument::Compact);
      QJsonObject call{{QLatin1String("id"), block.value(QLatin1String("id"))},
                       {QLatin1String("type"), QLatin1String("function")},
                       {QLatin1String("function"),
                        QJsonObject{{QLatin1String("name"), block.value(QLatin1String("name"))},
                                    {QLatin1String("arguments"), QString::fromUtf8(arguments)}}}};
      // Goes back to the service just as it came, and only if it came, so services that never send
      // the field never see it.
      if (block.contains(QLatin1String("extra_content")))
        call.insert(QLatin1String("extra_content"), block.value(QLatin1String("extra_content")));
      calls.append(call);
    }
  }
  QJsonObject message{{QLatin1String("role"), QLatin1String("assistant")},
                      {QLatin1String("content"), texts.join(QLatin1String("\n\n"))}};
  if (!calls.isEmpty()) message.insert(QLatin1String("tool_calls"), calls);
  out.append(message);
}

// One user turn can become several messages, in a fixed order: the tool results, then their
// pictures, then the user's text. The tool messages must come first because the protocol wants
// them directly after the assistant message with the calls. For example, a text block and a
// tool_result with one picture become a tool message, a user message with note and picture, and a
// user message with the text.
void convertUser(const QJsonArray& blocks, QJsonArray& out) {
  QJsonArray parts;
  QJsonArray pictures;
  for (const QJsonValue& value : blocks) {
    const QJsonObject block = value.toObject();
    const QString type = block.value(QLatin1String("type")).toString();
    if (type == QLatin1String("text")) {
      // A text block already has the shape of a chat content part, so it is passed on unchanged.
      parts.append(block);
    } else if (type == QLatin1String("tool_result")) {
      QStringList texts;
      for (const QJsonValue& innerValue : block.value(QLatin1String("content")).toArray()) {
        const QJsonObject inner = innerValue.toObject();
        const QString innerType = inner.value(QLatin1String("type")).toString();
        if (innerType == QLatin1String("text")) {
          texts.append(inner.value(QLatin1String("text")).toString());
        } else if (innerType == QLatin1String("image")) {
          const QString data =
              inner.value(QLatin1String("source")).toObject().value(QLatin1String("data")).toString();
          // The URL names JPEG without looking at the block, so pictures in the history have to be
          // JPEG data in base64.
          pictures.append(QJsonObject{
              {QLatin1String("type"), QLatin1String("image_url")},
              {QLatin1String("image_url"),
               QJsonObject{{QLatin1String("url"), QString(QLatin1String("data:image/jpeg;base64,") + data)}}}});
        }
      }
      // Sent even when the result had no text, since each call of the assistant message needs an
      // answer with its id.
      out.append(QJsonObject{{QLatin1String("role"), QLatin1String("tool")},
                             {QLatin1String("tool_call_id"), block.value(QLatin1String("tool_use_id"))},
                             {QLatin1String("content"), texts.join(QLatin1Char('\n'))}});
    }
  }
  if (!pictures.isEmpty()) {
    // One note covers the pictures of all tool results in this turn.
    pictures.prepend(QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), kPictureNote}});
    out.append(QJsonObject{{QLatin1String("role"), QLatin1String("user")}, {QLatin1String("content"), pictures}});
  }
  if (!parts.isEmpty())
    out.append(QJsonObject{{QLatin1String("role"), QLatin1String("user")}, {QLatin1String("content"), parts}});
}

}  // namespace

QJsonArray chatTools(const std::vector<ai::ToolSpec>& tools) {
  // Every turn sends the same catalogue; building its nested objects costs more than the rest of a
  // short request, so the last conversion is kept (GUI thread only).
  static std::vector<ai::ToolSpec> lastTools;
  static QJsonArray lastArray;
  // The form of std::equal with both end iterators also compares the lengths, so a catalogue that
  // only grew or shrank is converted anew. An empty catalogue matches the initial empty state and
  // yields an empty array.
  const bool same = std::equal(tools.begin(), tools.end(), lastTools.begin(), lastTools.end(),
                               [](const ai::ToolSpec& a, const ai::ToolSpec& b) {
                                 return a.name == b.name && a.description == b.description &&
                                        a.inputSchema == b.inputSchema;
                               });
  if (same) return lastArray;
  QJsonArray out;
  for (const ai::ToolSpec& tool : tools)
    out.append(QJsonObject{{QLatin1String("type"), QLatin1String("function")},
                           {QLatin1String("function"), QJsonObject{{QLatin1String("name"), tool.name},
                                                                   {QLatin1String("description"), tool.description},
                                                                   {QLatin1String("parameters"), tool.inputSchema}}}});
  // Both must change together: lastArray is valid only for the tools held in lastTools.
  lastTools = tools;
  lastArray = out;
  return out;
}

// Every role other than "assistant" is converted as a user turn. A user turn without text or tool
// results adds no message.
QJsonArray toChatMessages(const QString& systemPrompt, const QJsonArray& messages) {
  QJsonArray out;
  out.append(QJsonObject{{QLatin1String("role"), QLatin1String("system")}, {QLatin1String("content"), systemPrompt}});
  for (const QJsonValue& value : messages) {
    const QJsonObject message = value.toObject();
    const QJsonArray blocks = message.value(QLatin1String("content")).toArray();
    if (message.value(QLatin1String("role")).toString() == QLatin1String("assistant"))
      convertAssistant(blocks, out);
    else
      convertUser(blocks, out);
  }
  return out;
}

// A chunk without choices, such as one with only the token usage, ends in an empty delta here and
// changes nothing, because first() of an empty QJsonArray is an undefined value.
bool ChatAssembly::apply(const QJsonObject& chunk, QString* text) {
  const QJsonObject delta = chunk.value(QLatin1String("choices"))
                                .toArray()
                                .first()
                                .toObject()
                                .value(QLatin1String("delta"))
                                .toObject();
  const QString piece = delta.value(QLatin1String("content")).toString();
  if (!piece.isEmpty()) {
    content_ += piece;
    if (text) *text = piece;
  }
  for (const QJsonValue& fragmentValue : delta.value(QLatin1String("tool_calls")).toArray()) {
    const QJsonObject fragment = fragmentValue.toObject();
    // A fragment without an index counts as a new call: with two calls held it gets index 2. With
    // 128 held it gets 128 and is dropped below.
    double index = double(calls_.size());
    if (fragment.contains(QLatin1String("index"))) index = fragment.value(QLatin1String("index")).toDouble(0);
    // Services number calls from 0; anything outside the cap is not a call we can keep.
    if (!(index >= 0 && index < kMaxToolCalls)) continue;
    // The range is checked on the double first, since converting a negative or too large value to
    // size_t is undefined.
    const size_t at = size_t(index);
    // Indexes may arrive with gaps: if 2 comes first, the list grows to three and entries 0 and 1
    // stay empty until their fragments come. The reference below is taken after the resize, which
    // may move the elements.
    if (calls_.size() <= at) calls_.resize(at + 1);
    Call& call = calls_[at];
    const QString id = fragment.value(QLatin1String("id")).toString();
    // The id is replaced, not appended, and a fragment without one keeps the id set earlier.
    if (!id.isEmpty()) call.id = id;
    if (fragment.contains(QLatin1String("extra_content")))
      call.extraContent = fragment.value(QLatin1String("extra_content"));
    const QJsonObject function = fragment.value(QLatin1String("function")).toObject();
    // Name and arguments are joined in order of arrival: {"a" followed by :1} gives {"a":1}. The
    // arguments need not be valid JSON before the stream ends.
    call.name += function.value(QLatin1String("name")).toString();
    call.arguments += function.value(QLatin1String("arguments")).toString();
  }
  return !piece.isEmpty();
}

QJsonObject ChatAssembly::message() const {
  QJsonObject message{{QLatin1String("content"), content_}};
  if (calls_.empty()) return message;
  QJsonArray calls;
  for (const Call& call : calls_) {
    QJsonObject object{{QLatin1String("type"), QLatin1String("function")},
                       {QLatin1String("function"), QJsonObject{{QLatin1String("name"), call.name},
                                                               {QLatin1String("arguments"), call.arguments}}}};
    // A missing id is left out, not written as an empty string; toContentBlocks() makes one up in
    // that case.
    if (!call.id.isEmpty()) object.insert(QLatin1String("id"), call.id);
    if (!call.extraContent.isUndefined()) object.insert(QLatin1String("extra_content"), call.extraContent);
    calls.append(object);
  }
  message.insert(QLatin1String("tool_calls"), calls);
  return message;
}

void ChatAssembly::clear() {
  content_.clear();
  calls_.clear();
}

// Calls take their position in the array as index, so a later fragment with index 1 continues the
// second call loaded here.
void ChatAssembly::load(const QJsonObject& message) {
  clear();
  content_ = message.value(QLatin1String("content")).toString();
  for (const QJsonValue& value : message.value(QLatin1String("tool_calls")).toArray()) {
    if (calls_.size() >= size_t(kMaxToolCalls)) break;
    const QJsonObject object = value.toObject();
    const QJsonObject function = object.value(QLatin1String("function")).toObject();
    calls_.push_back({object.value(QLatin1String("id")).toString(), function.value(QLatin1String("name")).toString(),
                      function.value(QLatin1String("arguments")).toString(),
                      object.contains(QLatin1String("extra_content")) ? object.value(QLatin1String("extra_content"))
                                                                      : QJsonValue(QJsonValue::Undefined)});
  }
}

// Unpacks and rebuilds the whole message for each chunk, so its cost grows with the text so far.
// When the chunk has no text, *text is left as it was.
bool applyChatDelta(const QJsonObject& chunk, QJsonObject& message, QString* text) {
  ChatAssembly assembly;
  assembly.load(message);
  const bool wroteText = assembly.apply(chunk, text);
  message = assembly.message();
  return wroteText;
}

// Text comes first, then the calls in order. Text of white space alone is dropped; other text
// keeps its outer white space.
QJsonArray toContentBlocks(const QJsonObject& message) {
  QJsonArray blocks;
  const QString content = message.value(QLatin1String("content")).toString();
  if (!content.trimmed().isEmpty())
    blocks.append(QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), content}});
  for (const QJsonValue& value : message.value(QLatin1String("tool_calls")).toArray()) {
    const QJsonObject call = value.toObject();
    const QJsonObject function = call.value(QLatin1String("function")).toObject();
    QString id = call.value(QLatin1String("id")).toString();
    // The tool result has to refer to its call by an id. The number is the count of blocks so far,
    // so it is unique within this message: after one text block the first call becomes "call_1".
    if (id.isEmpty()) id = QStringLiteral("call_%1").arg(blocks.size());
    // Arguments that do not parse, or are not an object, become an empty input; the call itself is
    // kept.
    const QJsonObject input =
        QJsonDocument::fromJson(function.value(QLatin1String("arguments")).toString().toUtf8()).object();
    QJsonObject block{{QLatin1String("type"), QLatin1String("tool_use")},
                      {QLatin1String("id"), id},
                      {QLatin1String("name"), function.value(QLatin1String("name"))},
                      {QLatin1String("input"), input}};
    if (call.contains(QLatin1String("extra_content")))
      block.insert(QLatin1String("extra_content"), call.value(QLatin1String("extra_content")));
    blocks.append(block);
  }
  return blocks;
}

// Status 0 stands for a request without an HTTP answer, the only case that uses networkError. The
// key and rate-limit cases have fixed texts; 404 adds the service's own message, and other
// statuses prefer it to the bare number.
QString openAiErrorText(int status, const QJsonObject& body, const QString& networkError) {
  const QString message = serviceMessage(body);
  switch (status) {
    case 0:
      return kd::tr("The AI service could not be reached: %1. Check the address under File > Settings > AI.")
          .arg(networkError);
    case 401:
    case 403: return kd::tr("The AI service did not accept the key. Check it under File > Settings > AI.");
    case 404: {
      QString text =
          kd::tr("The AI service does not know this model or address. Check both under File > Settings > AI.");
      if (!message.isEmpty()) text += QLatin1Char(' ') + kd::tr("The service says: %1").arg(message);
      return text;
    }
    case 429:
      return kd::tr(
          "The AI service is not taking more requests from this key right now (rate limit, or no credit left). Try "
          "again in a moment.");
    default: break;
  }
  if (!message.isEmpty()) return kd::tr("The AI service answered with an error: %1").arg(message);
  return kd::tr("The AI service answered with an error (%1).").arg(status);
}

OpenAiModel::OpenAiModel(QObject* parent) : ai::Model(parent), network_(new QNetworkAccessManager(this)) {}

QByteArray OpenAiModel::requestBody(const QString& model, const QString& systemPrompt,
                                    const std::vector<ai::ToolSpec>& tools, const QJsonArray& messages,
                                    bool includeUsage) {
  QJsonObject body{{QLatin1String("model"), model},
                   {QLatin1String("messages"), toChatMessages(systemPrompt, messages)},
                   {QLatin1String("tools"), chatTools(tools)},
                   {QLatin1String("stream"), true}};
  if (includeUsage)
    body.insert(QLatin1String("stream_options"), QJsonObject{{QLatin1String("include_usage"), true}});
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void OpenAiModel::send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                       const QJsonArray& messages) {
  cancel();
  QNetworkRequest request = openAiRequest(address_, "/chat/completions", apiKey_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  // Redirects are followed only to the same scheme, host and port, so the conversation is not
  // carried to another server.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(ai::networkTimeoutMs(kChatTimeoutMs));
  QNetworkReply* reply =
      network_->post(request, requestBody(model_, systemPrompt, tools, messages, includeUsage_));
  runningReply_ = reply;
  // Everything gathered from the previous answer is reset before the new reply's signals are
  // connected.
  buffer_.reset();
  message_.clear();
  usage_ = QJsonObject();
  streamError_.clear();
  cutOff_ = false;
  // The handlers get the reply they belong to, so they can tell a late signal of an old request
  // from one of the running request.
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void OpenAiModel::cancel() {
  ai::abandonReply(runningReply_);
}

// Gives up the request before emitting, so a receiver of replied may call send() at once without
// its new request being abandoned here.
void OpenAiModel::failNow(const QString& error) {
  ai::abandonReply(runningReply_);
  ai::ModelReply result;
  result.error = error;
  Q_EMIT replied(result);
}

void OpenAiModel::onReadyRead(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  const bool streamed = replyIsEventStream(reply);
  if (!buffer_.read(reply, streamed)) {
    failNow(ai::cutOffText());
    return;
  }
  if (streamed) readChunks(reply);
}

void OpenAiModel::readChunks(QNetworkReply* reply) {
  // The lines are moved into a local list because a receiver of wrote may cancel or send again,
  // and send() resets buffer_.
  const QList<QByteArray> lines = buffer_.takeLines();
  for (const QByteArray& line : lines) {
    // Event streams also contain blank lines, comments and other fields; only data lines carry
    // chunks.
    if (!line.startsWith("data:")) continue;
    const QByteArray data = line.mid(5).trimmed();
    // The end marker is not JSON. The answer is completed by the finished signal, not by this
    // line.
    if (data == "[DONE]") continue;
    const QJsonObject chunk = parseJsonBody(data);
    if (chunk.contains(QLatin1String("error"))) {
      // Only noted here; onFinished() reports it in place of the content. The 500 selects the
      // general text with the service's message.
      streamError_ = openAiErrorText(500, chunk, {});
      continue;
    }
    const QJsonObject usage = chunk.value(QLatin1String("usage")).toObject();
    // Chunks without usage, or with null, must not wipe out figures that came earlier.
    if (!usage.isEmpty()) usage_ = usage;
    // "length" means the token limit ended the answer, so the arguments of a tool call may be
    // incomplete.
    if (chunk.value(QLatin1String("choices")).toArray().first().toObject().value(QLatin1String("finish_reason")) ==
        QLatin1String("length"))
      cutOff_ = true;
    QString piece;
    if (message_.apply(chunk, &piece)) {
      Q_EMIT wrote(piece);
      if (reply != runningReply_) return;  // a receiver cancelled
    }
  }
}

void OpenAiModel::onFinished(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  // Without an HTTP answer the attribute is unset and toInt() gives 0, the value openAiErrorText()
  // expects for that case.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  ai::ModelReply result;
  if (status == 200 && replyIsEventStream(reply)) {
    readChunks(reply);
    if (reply != runningReply_) return;
    // The last line may lack its newline, so it is ended here and picked up by a second pass. Each
    // pass can emit wrote, hence the check after both.
    buffer_.endLastLine();
    readChunks(reply);
    if (reply != runningReply_) return;
    // Cleared before replied is emitted, so a receiver can start the next request. deleteLater()
    // is needed because this runs inside the reply's own signal, and the reply is still read
    // below.
    runningReply_ = nullptr;
    reply->deleteLater();
    // The order decides which cause is shown: the service's own error, then a broken connection,
    // then a cut-off tool call. An answer cut off without tool calls is still delivered as text.
    if (!streamError_.isEmpty()) {
      result.error = streamError_;
    } else if (reply->error() != QNetworkReply::NoError) {
      // Status 0 is passed although a 200 had arrived, to select the text that includes the
      // network error.
      result.error = openAiErrorText(0, {}, reply->errorString());
    } else if (cutOff_ && message_.hasToolCalls()) {
      result.error = ai::cutOffText();
    } else {
      result.content = toContentBlocks(message_.message());
      result.inputTokens = ai::tokenCount(usage_.value(QLatin1String("prompt_tokens")).toDouble());
      result.outputTokens = ai::tokenCount(usage_.value(QLatin1String("completion_tokens")).toDouble());
    }
    Q_EMIT replied(result);
    return;
  }
  runningReply_ = nullptr;
  reply->deleteLater();
  const QJsonObject body = parseJsonBody(reply->read(ai::kMaxAnswerBytes));
  const QJsonArray choices = body.value(QLatin1String("choices")).toArray();
  if (status == 200 && !choices.isEmpty()) {
    result.content = toContentBlocks(choices.first().toObject().value(QLatin1String("message")).toObject());
    const QJsonObject usage = body.value(QLatin1String("usage")).toObject();
    result.inputTokens = ai::tokenCount(usage.value(QLatin1String("prompt_tokens")).toDouble());
    result.outputTokens = ai::tokenCount(usage.value(QLatin1String("completion_tokens")).toDouble());
  } else {
    // A 200 without choices is worded like a 500, but retryable looks at the real status, so such
    // an answer is not marked for another try.
    result.error = openAiErrorText(status == 200 ? 500 : status, body, reply->errorString());
    result.retryable = status == 500 || status == 502 || status == 503 || status == 504;
  }
  Q_EMIT replied(result);
}

}  // namespace kd

#include "moc_openai_model.cpp"
