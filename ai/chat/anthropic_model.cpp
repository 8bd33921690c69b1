/*
 * Sends a conversation as one streaming POST and folds the server-sent events that come back into
 * a single ai::ModelReply. send resets the state of the last request and connects the new reply;
 * onReadyRead then fills buffer_, readEvents cuts it into lines, and handleEvent adds them to
 * blocks_, blockTexts_ and toolInputs_, which share one index. onFinished drains what is left,
 * lets streamedResult join the pieces, checks that the answer is complete and emits replied. A
 * receiver of wrote may cancel or send again, so handlers compare their reply with runningReply_
 * before they go on.
 */
#include "ai/chat/anthropic_model.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "ai/chat/model_listing.h"
#include "ai/chat/providers.h"
#include "app/core/translation.h"

namespace kd {
namespace {

// Used as a transfer time-out, which Qt restarts when bytes move: it limits the silence on the
// connection, not the length of a whole answer.
constexpr int kAnthropicTimeoutMs = 120000;
constexpr int kMaxBlocks = 128;  // block indexes from the stream beyond this are dropped

// A substring test, because the header may carry parameters, as in "text/event-stream;
// charset=utf-8". A plain JSON answer gives false and takes the whole-body branch of onFinished.
bool isEventStream(QNetworkReply* reply) {
  return reply->header(QNetworkRequest::ContentTypeHeader).toString().contains(QLatin1String("event-stream"));
}

// Gives 0 when no HTTP answer came: the attribute is then an invalid QVariant. anthropicErrorText
// counts on that 0.
int httpStatus(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// A text of spaces or line breaks counts as blank too, and so does a text block without a "text"
// value.
bool isBlankText(const QJsonObject& block) {
  return block.value(QLatin1String("type")).toString() == QLatin1String("text") &&
         block.value(QLatin1String("text")).toString().trimmed().isEmpty();
}

// The service refuses empty text blocks, and a refused history could never go on; they carry nothing,
// so they are left out of the request (the history itself keeps them).
QJsonArray requestBlocks(const QJsonArray& blocks) {
  QJsonArray out;
  for (const QJsonValue& value : blocks) {
    QJsonObject block = value.toObject();
    if (isBlankText(block)) continue;
    // block is a copy, so the key disappears from the request while the caller's history keeps it.
    block.remove(QLatin1String("extra_content"));
    // A tool_result is kept even when nothing is left inside it, because the service expects a
    // result for each tool_use. Only its "content" goes: an array holding one blank text block, or
    // an empty string, leaves a tool_result without that key.
    if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_result")) {
      const QJsonValue inner = block.value(QLatin1String("content"));
      if (inner.isArray()) {
        QJsonArray kept;
        for (const QJsonValue& part : inner.toArray())
          if (!isBlankText(part.toObject())) kept.append(part);
        if (kept.isEmpty())
          block.remove(QLatin1String("content"));
        else
          block.insert(QLatin1String("content"), kept);
      } else if (inner.isString() && inner.toString().isEmpty()) {
        block.remove(QLatin1String("content"));
      }
    }
    out.append(block);
  }
  return out;
}

// The service reports cached prompt tokens apart from input_tokens, so the size of the prompt is
// the sum: 20 new, 1000 written to the cache and 3000 read from it give 4020. A missing field adds
// 0.
int usageTokens(const QJsonObject& usage) {
  return ai::tokenCount(usage.value(QLatin1String("input_tokens")).toDouble() +
                        usage.value(QLatin1String("cache_creation_input_tokens")).toDouble() +
                        usage.value(QLatin1String("cache_read_input_tokens")).toDouble());
}

bool hasToolUse(const QJsonArray& content) {
  for (const QJsonValue& block : content)
    if (block.toObject().value(QLatin1String("type")).toString() == QLatin1String("tool_use")) return true;
  return false;
}

QString beganCutOffText() { return kd::tr("The answer was cut off before it began. Try again."); }

}  // namespace

// Works on its own copy and returns it; a "cache_control" already there is replaced.
QJsonObject withCacheControl(QJsonObject object) {
  object.insert(QLatin1String("cache_control"), QJsonObject{{QLatin1String("type"), QLatin1String("ephemeral")}});
  return object;
}

// The statuses with a text of their own ignore the body. handleEvent also comes here for an error
// inside a stream whose HTTP status was 200: it passes 529 or 500 itself, and the event serves as
// the body because it has the same "error" object.
QString anthropicErrorText(int status, const QJsonObject& body, const QString& networkError) {
  switch (status) {
    case 0: return kd::tr("Anthropic could not be reached: %1").arg(networkError);
    case 401: return kd::tr("Anthropic did not accept the API key. Check it under File > Settings > AI.");
    case 403:
      return kd::tr("This API key may not use the chosen model. Choose another model under File > Settings > AI.");
    case 404:
      return kd::tr("Anthropic does not know the chosen model. Choose another one under File > Settings > AI.");
    case 429:
      return kd::tr(
          "Anthropic is not taking more requests from this key right now (rate limit, or no credit left). Try again "
          "in a moment.");
    case 529: return kd::tr("Anthropic is overloaded at the moment. Try again in a moment.");
    default: break;
  }
  const QString message =
      body.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
  if (!message.isEmpty()) return kd::tr("Anthropic answered with an error: %1").arg(message);
  return kd::tr("Anthropic answered with an error (%1).").arg(status);
}

// Starts with the first entry of ai::anthropicModels(), so that list must not be empty; setModel
// replaces the choice. The address stays the one looked up here, since the class has no setter for
// it.
AnthropicModel::AnthropicModel(QObject* parent)
    : ai::Model(parent),
      network_(new QNetworkAccessManager(this)),
      model_(ai::anthropicModels().first().id),
      address_(ai::findProvider(QStringLiteral("anthropic")).address) {}

QByteArray AnthropicModel::requestBody(const QString& model, const QString& systemPrompt,
                                       const std::vector<ai::ToolSpec>& tools, const QJsonArray& messages) {
  QJsonArray toolArray;
  for (const ai::ToolSpec& tool : tools)
    toolArray.append(QJsonObject{{QLatin1String("name"), tool.name},
                                 {QLatin1String("description"), tool.description},
                                 {QLatin1String("input_schema"), tool.inputSchema}});
  // The service caches the prompt up to a marked block, so one mark on the last tool covers the
  // whole list: with three tools only index 2 is marked. Without the check, an empty list would
  // have no last element to replace.
  if (!toolArray.isEmpty()) toolArray.replace(toolArray.size() - 1, withCacheControl(toolArray.last().toObject()));
  QJsonArray messageArray;
  for (const QJsonValue& value : messages) {
    QJsonObject message = value.toObject();
    // Each message must bring its content as an array of blocks; toArray would turn a plain string
    // into an empty array.
    message.insert(QLatin1String("content"), requestBlocks(message.value(QLatin1String("content")).toArray()));
    messageArray.append(message);
  }
  const QJsonObject system{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), systemPrompt}};
  // An answer that reaches max_tokens ends with the stop reason "max_tokens", which handleEvent
  // and onFinished treat specially.
  const QJsonObject body{{QLatin1String("model"), model},
                         {QLatin1String("max_tokens"), 4096},
                         {QLatin1String("system"), QJsonArray{withCacheControl(system)}},
                         {QLatin1String("tools"), toolArray},
                         {QLatin1String("messages"), messageArray},
                         {QLatin1String("stream"), true}};
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void AnthropicModel::send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                          const QJsonArray& messages) {
  cancel();
  // Copied after cancel has raised serial_, so this is the number of the new request, and any
  // later send or cancel makes it stale.
  const quint64 serial = serial_;
  if (apiKey_.isEmpty()) {
    ai::ModelReply reply;
    reply.error = kd::tr("No API key yet. Enter one under File > Settings > AI.");
    // Queued, so that replied does not fire while the caller is still inside send. If send copies
    // serial 1 and a cancel raises it to 2 before the event loop runs, the numbers differ and
    // nothing is emitted.
    QMetaObject::invokeMethod(
        this,
        [this, serial, reply] {
          if (serial == serial_) Q_EMIT replied(reply);
        },
        Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(address_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  if (aiKeyAllowed(address_)) request.setRawHeader("x-api-key", apiKey_.toUtf8());
  request.setRawHeader("anthropic-version", "2023-06-01");
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setTransferTimeout(ai::networkTimeoutMs(kAnthropicTimeoutMs));
  QNetworkReply* reply = network_->post(request, requestBody(model_, systemPrompt, tools, messages));
  runningReply_ = reply;
  // Clears what the previous stream left behind. This may follow the post because the network
  // manager works asynchronously: the reply's signals arrive after control is back in the event
  // loop.
  buffer_.reset();
  streamedReply_ = ai::ModelReply();
  blocks_.clear();
  blockTexts_.clear();
  toolInputs_.clear();
  stoppedForLength_ = false;
  sawMessageStop_ = false;
  // The lambdas carry their own reply, so a late signal of an earlier request can be told from one
  // of the current request.
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

// Covers both ways an answer can be under way: the new serial_ voids a queued missing-key reply,
// and abandonReply deals with a request on the network. It emits no replied itself, so a caller
// must not wait for one.
void AnthropicModel::cancel() {
  ++serial_;
  ai::abandonReply(runningReply_);
}

// Gives up the network reply before it emits, so a receiver may start the next send from inside
// replied.
void AnthropicModel::failNow(const QString& error) {
  ai::abandonReply(runningReply_);
  ai::ModelReply result;
  result.error = error;
  Q_EMIT replied(result);
}

void AnthropicModel::onReadyRead(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  // A failed read ends the request here with an error instead of waiting for finished.
  if (!buffer_.read(reply, isEventStream(reply))) {
    failNow(ai::cutOffText());
    return;
  }
  if (isEventStream(reply)) readEvents(reply);
}

void AnthropicModel::readEvents(QNetworkReply* reply) {
  // The lines are a local list, so a receiver of wrote that starts a new send, and with it resets
  // buffer_, does not disturb this loop.
  const QList<QByteArray> lines = buffer_.takeLines();
  for (const QByteArray& line : lines) {
    // The event's type is also inside its JSON, so the "event:" lines and the blank separators can
    // be skipped. The prefix has 5 characters; trimmed removes the space that may follow it.
    // Unreadable JSON becomes an empty object, which handleEvent ignores.
    if (!line.startsWith("data:")) continue;
    const QJsonObject event = QJsonDocument::fromJson(line.mid(5).trimmed()).object();
    const QString piece = handleEvent(event);
    if (!piece.isEmpty()) Q_EMIT wrote(piece);
    if (reply != runningReply_) return;  // a receiver cancelled
  }
}

// Returns only text that should be shown at once. Everything else changes the state and returns an
// empty string, so tool arguments are never emitted as text.
QString AnthropicModel::handleEvent(const QJsonObject& event) {
  const QString type = event.value(QLatin1String("type")).toString();
  const double rawIndex = event.value(QLatin1String("index")).toDouble(0);
  // The range is checked on the double, because converting a double that does not fit into an int
  // is undefined. 127 passes, 128 and -1 do not, and a missing index counts as 0.
  const bool indexValid = rawIndex >= 0 && rawIndex < kMaxBlocks;
  const int index = indexValid ? int(rawIndex) : -1;
  const bool known = index >= 0 && index < int(blocks_.size());
  if (type == QLatin1String("message_start")) {
    streamedReply_.inputTokens =
        usageTokens(event.value(QLatin1String("message")).toObject().value(QLatin1String("usage")).toObject());
  } else if (type == QLatin1String("content_block_start")) {
    if (!indexValid) return {};
    // Grows the three lists in step, so an index valid for one is valid for all. If index 2
    // arrives first, entries 0 and 1 are created empty, and streamedResult leaves them out unless
    // they are filled later.
    while (index >= int(blocks_.size())) {
      blocks_.emplace_back();
      blockTexts_.append(QString());
      toolInputs_.append(QString());
    }
    QJsonObject block = event.value(QLatin1String("content_block")).toObject();
    // The start event carries just a placeholder input. Without it, the presence of "input" shows
    // that the block's stop event arrived, which onFinished checks.
    block.remove(QLatin1String("input"));
    blockTexts_[index] = block.value(QLatin1String("text")).toString();
    blocks_[size_t(index)] = block;
  } else if (type == QLatin1String("content_block_delta")) {
    if (!known) return {};
    const QJsonObject delta = event.value(QLatin1String("delta")).toObject();
    const QString deltaType = delta.value(QLatin1String("type")).toString();
    // A fragment such as {"ro is not valid JSON by itself, so the pieces are only joined here and
    // parsed when the block stops. Delta types other than these two are ignored.
    if (deltaType == QLatin1String("input_json_delta")) {
      toolInputs_[index] += delta.value(QLatin1String("partial_json")).toString();
    } else if (deltaType == QLatin1String("text_delta")) {
      const QString piece = delta.value(QLatin1String("text")).toString();
      blockTexts_[index] += piece;
      return piece;
    }
  } else if (type == QLatin1String("content_block_stop")) {
    if (!known) return {};
    QJsonObject& block = blocks_[size_t(index)];
    // A tool called without arguments may send no fragments; parsing the empty string then gives
    // an empty object, so "input" is still present and the call counts as complete.
    if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_use"))
      block.insert(QLatin1String("input"), QJsonDocument::fromJson(toolInputs_[index].toUtf8()).object());
  } else if (type == QLatin1String("message_delta")) {
    // Assigned, not added: the service reports a running total here.
    streamedReply_.outputTokens = ai::tokenCount(
        event.value(QLatin1String("usage")).toObject().value(QLatin1String("output_tokens")).toDouble());
    const QString reason = event.value(QLatin1String("delta")).toObject().value(QLatin1String("stop_reason")).toString();
    // With no block at all the answer is an error right away. With blocks, onFinished decides:
    // text may stay, a tool call may not.
    if (reason == QLatin1String("max_tokens")) {
      stoppedForLength_ = true;
      if (blocks_.empty()) streamedReply_.error = beganCutOffText();
    }
  } else if (type == QLatin1String("message_stop")) {
    sawMessageStop_ = true;
  } else if (type == QLatin1String("error")) {
    // The error is only stored; it is reported once, by onFinished. An overload is marked
    // retryable and uses the 529 text, any other error shows the service's own message.
    const bool overloaded = event.value(QLatin1String("error")).toObject().value(QLatin1String("type")).toString() ==
                            QLatin1String("overloaded_error");
    streamedReply_.retryable = overloaded;
    streamedReply_.error = overloaded ? anthropicErrorText(529, {}, {}) : anthropicErrorText(500, event, {});
  }
  return {};
}

// Builds the content in index order, whatever order the blocks arrived in, and takes over the
// token counts and error gathered so far. The members stay as they are.
ai::ModelReply AnthropicModel::streamedResult() const {
  ai::ModelReply result = streamedReply_;
  for (size_t i = 0; i < blocks_.size(); ++i) {
    QJsonObject block = blocks_[i];
    if (block.isEmpty()) continue;  // an index the stream skipped
    if (block.value(QLatin1String("type")).toString() == QLatin1String("text"))
      block.insert(QLatin1String("text"), blockTexts_[int(i)]);
    result.content.append(block);
  }
  return result;
}

void AnthropicModel::onFinished(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  const int status = httpStatus(reply);
  if (status == 200 && isEventStream(reply)) {
    // Two passes: the first takes the lines already complete, the second what endLastLine adds
    // when the stream ended without a line break. Both can emit wrote, so both are followed by the
    // check for a cancel.
    readEvents(reply);
    if (reply != runningReply_) return;
    buffer_.endLastLine();
    readEvents(reply);
    if (reply != runningReply_) return;
    // Cleared before replied goes out, so a receiver can send again at once. deleteLater is needed
    // because this code runs inside a signal of the reply itself.
    runningReply_ = nullptr;
    reply->deleteLater();
    ai::ModelReply result = streamedResult();
    // An error the stream itself reported wins over the network error. Status 200 only proves that
    // the answer began; the connection may still have failed afterwards.
    if (result.error.isEmpty() && reply->error() != QNetworkReply::NoError)
      result.error = anthropicErrorText(0, {}, reply->errorString());
    if (result.error.isEmpty()) {
      // A tool_use without "input" never got its content_block_stop, so its arguments may be
      // incomplete and the whole answer fails.
      for (const QJsonValue& value : std::as_const(result.content)) {
        const QJsonObject block = value.toObject();
        if (block.value(QLatin1String("type")).toString() == QLatin1String("tool_use") &&
            !block.contains(QLatin1String("input")))
          result.error = ai::cutOffText();
      }
    }
    // A tool call cut off by the length limit has half its arguments at best: it must not run.
    if (result.error.isEmpty() && stoppedForLength_ && hasToolUse(result.content)) result.error = ai::cutOffText();
    // Every stream ends with message_stop. A connection that closes before it can reach us as a body
    // that simply ended, without a network error: what came so far is then only part of the answer.
    if (result.error.isEmpty() && !sawMessageStop_)
      result.error = anthropicErrorText(0, {}, kd::tr("the connection closed before the answer was complete"));
    // A failed reply carries no content and no token counts, even if part of the text has already
    // gone out through wrote.
    if (!result.error.isEmpty()) {
      result.content = QJsonArray();
      result.inputTokens = result.outputTokens = 0;
    }
    Q_EMIT replied(result);
    return;
  }
  runningReply_ = nullptr;
  reply->deleteLater();
  // Reached for failures and for a 200 that is not an event stream. The read is bounded; a body
  // cut at the limit no longer parses and gives an empty object.
  const QJsonObject body = QJsonDocument::fromJson(reply->read(ai::kMaxAnswerBytes)).object();
  ai::ModelReply result;
  if (status == 200) {
    // This text was not sent through wrote; the receiver gets it in replied alone.
    result.content = body.value(QLatin1String("content")).toArray();
    const QJsonObject usage = body.value(QLatin1String("usage")).toObject();
    result.inputTokens = usageTokens(usage);
    result.outputTokens = ai::tokenCount(usage.value(QLatin1String("output_tokens")).toDouble());
    if (body.value(QLatin1String("stop_reason")).toString() == QLatin1String("max_tokens")) {
      if (result.content.isEmpty())
        result.error = beganCutOffText();
      else if (hasToolUse(result.content))
        result.error = ai::cutOffText();
    }
  } else {
    result.error = anthropicErrorText(status, body, reply->errorString());
    // Marks server-side failures and overload as worth another try. A 429 is not among them, since
    // its cause may be missing credit, nor is status 0.
    result.retryable = status == 500 || status == 502 || status == 503 || status == 504 || status == 529;
  }
  if (!result.error.isEmpty()) {
    result.content = QJsonArray();
    result.inputTokens = result.outputTokens = 0;
  }
  Q_EMIT replied(result);
}

}  // namespace kd

#include "moc_anthropic_model.cpp"
