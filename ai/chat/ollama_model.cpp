/*
 * Speaks Ollama's own chat interface and finds out whether an address belongs to an Ollama server.
 * A request goes through toChatMessages and is then reshaped by toOllamaMessages; the answer comes
 * back as one JSON object per line, which readLines gathers in content_ and toolCalls_. onFinished
 * turns these into the same text and tool_use blocks the other side of the program works with, or
 * into one error. As runningReply_ marks the current request, signals of an older reply are
 * ignored.
 */
#include "ai/chat/ollama_model.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "ai/chat/model_listing.h"
#include "ai/chat/openai_model.h"
#include "app/core/translation.h"

namespace kd {
namespace {

constexpr int kOllamaChatTimeoutMs = 180000;
// Applies to each of the two probe requests, not to both together.
constexpr int kProbeTimeoutMs = 3000;
constexpr qint64 kProbeBodyLimit = qint64(1) << 20;
constexpr int kMaxOllamaCalls = 128;

const QString kCannotSeeNote = QStringLiteral(
    "(A picture was here. This model cannot see pictures: tell the user so if they asked about what is shown.)");

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

}  // namespace

QString ollamaBaseAddress(const QString& address) {
  QString base = address.trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  if (base.endsWith(QLatin1String("/v1"))) base.chop(3);
  return base;
}

QNetworkRequest ollamaRequest(const QString& base, const char* path, int timeoutMs) {
  QNetworkRequest request(QUrl(base + QLatin1String(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  request.setTransferTimeout(ai::networkTimeoutMs(timeoutMs));
  return request;
}

// Starts from the OpenAI-style messages and changes two things: the form of tool calls and of
// contents made of several parts. Other messages pass unchanged.
QJsonArray toOllamaMessages(const QString& systemPrompt, const QJsonArray& messages, bool canSee) {
  QJsonArray out;
  for (const QJsonValue& value : toChatMessages(systemPrompt, messages)) {
    QJsonObject message = value.toObject();
    if (message.contains(QLatin1String("tool_calls"))) {
      QJsonArray calls;
      for (const QJsonValue& callValue : message.value(QLatin1String("tool_calls")).toArray()) {
        const QJsonObject function = callValue.toObject().value(QLatin1String("function")).toObject();
        // The OpenAI style holds the arguments as a string of JSON, Ollama wants the object
        // itself: the string {"row":3} becomes an object with row 3. Text that does not parse
        // gives an empty object. The call's id is not passed on.
        const QJsonObject arguments =
            QJsonDocument::fromJson(function.value(QLatin1String("arguments")).toString().toUtf8()).object();
        calls.append(QJsonObject{{QLatin1String("function"),
                                  QJsonObject{{QLatin1String("name"), function.value(QLatin1String("name"))},
                                              {QLatin1String("arguments"), arguments}}}});
      }
      message.insert(QLatin1String("tool_calls"), calls);
    }
    const QJsonValue content = message.value(QLatin1String("content"));
    // Ollama takes content as one string, with pictures in a separate "images" list, so a content
    // of several parts is split here. Text parts are joined with line breaks.
    if (content.isArray()) {
      QStringList texts;
      QJsonArray images;
      for (const QJsonValue& partValue : content.toArray()) {
        const QJsonObject part = partValue.toObject();
        if (part.value(QLatin1String("type")).toString() == QLatin1String("text")) {
          texts.append(part.value(QLatin1String("text")).toString());
        } else if (canSee) {
          // Ollama wants the bare base64 data: "data:image/png;base64,AAAA" is cut after the comma
          // to "AAAA". Without a comma indexOf gives -1, so mid starts at 0 and keeps the whole
          // string.
          const QString url = part.value(QLatin1String("image_url")).toObject().value(QLatin1String("url")).toString();
          images.append(url.mid(url.indexOf(QLatin1Char(',')) + 1));
        } else {
          // The note takes the picture's place among the texts, so the model knows that something
          // was there.
          texts.append(kCannotSeeNote);
        }
      }
      message.insert(QLatin1String("content"), texts.join(QLatin1Char('\n')));
      if (!images.isEmpty()) message.insert(QLatin1String("images"), images);
    }
    out.append(message);
  }
  return out;
}

// Adds one line of the stream to what was gathered before and returns just the new text, for
// showing at once. Calls beyond kMaxOllamaCalls are dropped, while text is still added.
QString applyOllamaChunk(const QJsonObject& line, QString& content, QJsonArray& toolCalls) {
  const QJsonObject part = line.value(QLatin1String("message")).toObject();
  const QString piece = part.value(QLatin1String("content")).toString();
  content += piece;
  for (const QJsonValue& call : part.value(QLatin1String("tool_calls")).toArray())
    if (toolCalls.size() < kMaxOllamaCalls) toolCalls.append(call);
  return piece;
}

// The same for a message kept as one object: its fields are read, extended by the function above
// and written back. A field that is still empty is not created.
QString applyOllamaChunk(const QJsonObject& line, QJsonObject& message) {
  QString content = message.value(QLatin1String("content")).toString();
  QJsonArray calls = message.value(QLatin1String("tool_calls")).toArray();
  const QString piece = applyOllamaChunk(line, content, calls);
  if (!content.isEmpty()) message.insert(QLatin1String("content"), content);
  if (!calls.isEmpty()) message.insert(QLatin1String("tool_calls"), calls);
  return piece;
}

// Status 0 and 404 have texts of their own and ignore the body. In the 404 text one arg call fills
// both places of %1 with the model's name.
QString ollamaErrorText(int status, const QByteArray& body, const QString& networkError, const QString& model) {
  if (status == 0)
    return kd::tr(
               "Ollama on this PC could not be reached: %1. Check that it runs, and the address under File > "
               "Settings > AI.")
        .arg(networkError);
  if (status == 404)
    return kd::tr(
               "Ollama does not have the model %1. Fetch it with \"ollama pull %1\", or choose another under File > "
               "Settings > AI.")
        .arg(model);
  const QString message = QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toString();
  if (!message.isEmpty()) return kd::tr("Ollama answered with an error: %1").arg(message);
  return kd::tr("Ollama answered with an error (%1).").arg(status);
}

// Calls back with 0 and the network error when nothing answered, 1 when the address is some other
// service, and 2 with the model's capabilities for Ollama. The second request starts in the
// handler of the first, so network must live until then; if context is destroyed, no callback
// comes.
void probeOllama(QNetworkAccessManager* network, const QString& address, const QString& model, QObject* context,
                 OllamaProbeCallback callback) {
  if (!network || !context || !callback) return;
  const QString base = ollamaBaseAddress(address);
  QNetworkReply* version = network->get(ollamaRequest(base, "/api/version", kProbeTimeoutMs));
  QObject::connect(version, &QNetworkReply::finished, context, [network, base, model, context, callback, version] {
    version->deleteLater();
    // Any HTTP status counts as an answer, even a 404: whether it is Ollama is decided by the
    // "version" field below.
    if (statusOf(version) == 0) {
      callback(0, {}, version->errorString());
      return;
    }
    if (!QJsonDocument::fromJson(version->read(kProbeBodyLimit)).object().contains(QLatin1String("version"))) {
      callback(1, {}, {});
      return;
    }
    const QByteArray body = QJsonDocument(QJsonObject{{QLatin1String("model"), model}}).toJson(QJsonDocument::Compact);
    QNetworkReply* show = network->post(ollamaRequest(base, "/api/show", kProbeTimeoutMs), body);
    QObject::connect(show, &QNetworkReply::finished, context, [callback, show] {
      show->deleteLater();
      QStringList capabilities;
      const QJsonArray list =
          QJsonDocument::fromJson(show->read(kProbeBodyLimit)).object().value(QLatin1String("capabilities")).toArray();
      // A failed or unreadable answer leaves the list empty but still reports 2, because the first
      // request has already shown that this is Ollama.
      for (const QJsonValue& name : list) capabilities.append(name.toString());
      callback(2, capabilities, {});
    });
  });
}

OllamaModel::OllamaModel(QObject* parent) : ai::Model(parent), network_(new QNetworkAccessManager(this)) {}

void OllamaModel::setAddress(const QString& address) { address_ = ollamaBaseAddress(address); }

// Depends on the address's probe through capabilities_: they decide whether pictures are passed on
// and whether "think" is sent. keep_alive asks the server to keep the model loaded for 30 minutes
// between requests, and num_ctx sets a context window of 32768 tokens, shared by prompt and
// answer.
QByteArray OllamaModel::requestBody(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                                    const QJsonArray& messages) const {
  QJsonObject body{
      {QLatin1String("model"), model_},
      {QLatin1String("messages"),
       toOllamaMessages(systemPrompt, messages, capabilities_.contains(QLatin1String("vision")))},
      {QLatin1String("tools"), chatTools(tools)},
      {QLatin1String("stream"), true},
      {QLatin1String("keep_alive"), QLatin1String("30m")},
      {QLatin1String("options"), QJsonObject{{QLatin1String("num_ctx"), 32768}}},
  };
  // Left out entirely for a model that does not list "thinking"; for one that does, false is sent
  // too, to turn it off.
  if (capabilities_.contains(QLatin1String("thinking"))) body.insert(QLatin1String("think"), mayThink);
  return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

void OllamaModel::send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                       const QJsonArray& messages) {
  cancel();
  QNetworkReply* reply = network_->post(ollamaRequest(address_, "/api/chat", kOllamaChatTimeoutMs),
                                        requestBody(systemPrompt, tools, messages));
  // From here on the new reply is the current one, and all that the last answer gathered is
  // cleared before its first line can arrive.
  runningReply_ = reply;
  buffer_.reset();
  content_.clear();
  toolCalls_ = QJsonArray();
  inputTokens_ = outputTokens_ = 0;
  streamError_.clear();
  cutOff_ = false;
  connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void OllamaModel::cancel() {
  ai::abandonReply(runningReply_);
}

// The reply is given up before the signal, so a receiver can send again from inside replied.
void OllamaModel::failNow(const QString& error) {
  ai::abandonReply(runningReply_);
  ai::ModelReply result;
  result.error = error;
  Q_EMIT replied(result);
}

void OllamaModel::onReadyRead(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  // The status decides here, not the content type: only a 200 carries the lines of an answer. Any
  // other body is left for onFinished to read as an error.
  const bool streamed = statusOf(reply) == 200;
  if (!buffer_.read(reply, streamed)) {
    failNow(ai::cutOffText());
    return;
  }
  if (streamed) readLines(reply);
}

void OllamaModel::readLines(QNetworkReply* reply) {
  // A local list, so a new send from a receiver of wrote, which resets buffer_, does not touch the
  // lines being walked.
  const QList<QByteArray> lines = buffer_.takeLines();
  for (const QByteArray& line : lines) {
    if (line.isEmpty()) continue;
    const QJsonObject object = QJsonDocument::fromJson(line).object();
    // Kept for onFinished instead of being reported here, so the request ends with a single
    // replied. A later error line replaces an earlier one.
    if (object.contains(QLatin1String("error"))) {
      streamError_ = kd::tr("Ollama answered with an error: %1").arg(object.value(QLatin1String("error")).toString());
      continue;
    }
    // The last line brings the token counts and the reason for stopping. It does not end the loop
    // body, since it may hold text or tool calls as well.
    if (object.value(QLatin1String("done")).toBool()) {
      inputTokens_ = ai::tokenCount(object.value(QLatin1String("prompt_eval_count")).toDouble());
      outputTokens_ = ai::tokenCount(object.value(QLatin1String("eval_count")).toDouble());
      cutOff_ = object.value(QLatin1String("done_reason")).toString() == QLatin1String("length");
    }
    const QString piece = applyOllamaChunk(object, content_, toolCalls_);
    if (!piece.isEmpty()) {
      Q_EMIT wrote(piece);
      if (reply != runningReply_) return;  // a receiver cancelled
    }
  }
}

void OllamaModel::onFinished(QNetworkReply* reply) {
  if (reply != runningReply_) return;
  const int status = statusOf(reply);
  ai::ModelReply result;
  if (status == 200) {
    // The first pass takes complete lines, the second what endLastLine adds for a stream without a
    // final line break. After each one a receiver may have cancelled, and then nothing more is
    // emitted.
    readLines(reply);
    if (reply != runningReply_) return;
    buffer_.endLastLine();
    readLines(reply);
    if (reply != runningReply_) return;
  }
  runningReply_ = nullptr;
  reply->deleteLater();
  if (status == 200) {
    // The order matters: the server's own message says more than a network error, and both come
    // before the length limit. Content and token counts are filled only when none of the three
    // applies.
    if (!streamError_.isEmpty()) {
      result.error = streamError_;
    } else if (reply->error() != QNetworkReply::NoError) {
      // Passes 0 although the status was 200, because the connection broke after the answer began
      // and the text for an unreachable server fits.
      result.error = ollamaErrorText(0, {}, reply->errorString(), model_);
    } else if (cutOff_) {
      // An answer stopped by the length limit fails as a whole, even if it is plain text;
      // AnthropicModel keeps such text and refuses only tool calls.
      result.error = ai::cutOffText();
    } else {
      // Whitespace alone makes no text block, but a text that is kept is not trimmed.
      if (!content_.trimmed().isEmpty())
        result.content.append(QJsonObject{{QLatin1String("type"), QLatin1String("text")}, {QLatin1String("text"), content_}});
      for (const QJsonValue& value : std::as_const(toolCalls_)) {
        const QJsonObject call = value.toObject();
        QString id = call.value(QLatin1String("id")).toString();
        // A result must name the call it answers, so a call without an id gets one from its
        // position: after a text block the first call becomes "call_1", the next "call_2". The
        // size grows with each append, so made-up ids differ within one reply, but they can repeat
        // in the next.
        if (id.isEmpty()) id = QStringLiteral("call_%1").arg(result.content.size());
        const QJsonObject function = call.value(QLatin1String("function")).toObject();
        result.content.append(QJsonObject{{QLatin1String("type"), QLatin1String("tool_use")},
                                          {QLatin1String("id"), id},
                                          {QLatin1String("name"), function.value(QLatin1String("name"))},
                                          {QLatin1String("input"), function.value(QLatin1String("arguments")).toObject()}});
      }
      result.inputTokens = inputTokens_;
      result.outputTokens = outputTokens_;
    }
  } else {
    // The whole body is still in the reply or was kept out of the line parser; at most
    // kMaxAnswerBytes of it are read for the server's message.
    result.error = ollamaErrorText(status, reply->read(ai::kMaxAnswerBytes), reply->errorString(), model_);
  }
  Q_EMIT replied(result);
}

}  // namespace kd

#include "moc_ollama_model.cpp"
