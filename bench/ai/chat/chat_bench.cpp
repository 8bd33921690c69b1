// The model clients' own costs: decoding a streamed answer read in 1-byte slices against the same
// answer in 64 KiB slices (the line splitter must stay linear), and building each client's request
// body for long histories with pictures against writing the same history as JSON.

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <cstdio>

#include "ai/chat/anthropic_model.h"
#include "ai/chat/model_listing.h"
#include "ai/chat/ollama_model.h"
#include "ai/chat/openai_model.h"
#include "ai/chat/receive_buffer.h"
#include "bench/support/bench_timing.h"

namespace {

using namespace kd;

// Each piece is one event: a "data: " line and an empty line after it. The closing [DONE] event
// carries no JSON, so decode has to step over it.
QByteArray sseAnswer(int pieces) {
  QByteArray stream;
  for (int i = 0; i < pieces; ++i) {
    const QJsonObject chunk{{"choices", QJsonArray{QJsonObject{{"index", 0}, {"delta", QJsonObject{{"content", "word "}}}}}}};
    stream += "data: " + QJsonDocument(chunk).toJson(QJsonDocument::Compact) + "\n\n";
  }
  return stream + "data: [DONE]\n\n";
}

// One JSON object per line with no prefix and no blank lines between. Every line says done is
// false; the answer simply ends.
QByteArray ndjsonAnswer(int pieces) {
  QByteArray stream;
  for (int i = 0; i < pieces; ++i)
    stream += QJsonDocument(QJsonObject{{"message", QJsonObject{{"content", "word "}}}, {"done", false}})
                  .toJson(QJsonDocument::Compact) +
              "\n";
  return stream;
}

// The receiving step of the clients without the network: slices into the buffer, lines parsed.
int decode(const QByteArray& stream, qsizetype slice, bool sse) {
  ai::ReceiveBuffer buffer;
  ChatAssembly message;
  QString content;
  QJsonArray calls;
  int pieces = 0;
  // slice must be above 0, or the loop would never advance. The last slice is cut to what remains.
  for (qsizetype at = 0; at < stream.size(); at += slice) {
    buffer.append(QByteArrayView(stream).sliced(at, std::min(slice, stream.size() - at)));
    // Lines are asked for after every slice, so 1-byte slices mean one append and one takeLines
    // per byte of the stream. That overhead is what the small-slice figure shows.
    for (const QByteArray& line : buffer.takeLines()) {
      if (sse) {
        // Skips the empty lines between events.
        if (!line.startsWith("data:")) continue;
        // Drops the five characters of "data:", then the space after it and any trailing white
        // space.
        const QByteArray data = line.mid(5).trimmed();
        if (data == "[DONE]") continue;
        // Counts the chunks that apply reports as taken; message carries the state from one chunk
        // to the next.
        if (message.apply(parseJsonBody(data))) ++pieces;
      } else if (!line.isEmpty()) {
        if (!applyOllamaChunk(QJsonDocument::fromJson(line).object(), content, calls).isEmpty()) ++pieces;
      }
    }
  }
  return pieces;
}

// Drawing text needs a QGuiApplication, so this may run only after main has created one. The
// gradient covers the whole image, which matters because a new QImage starts with undefined
// pixels. The result is the JPEG as base64 text, the form in which history embeds it.
QString pictureData() {
  QImage image(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1920, 1080);
  gradient.setColorAt(0, Qt::darkBlue);
  gradient.setColorAt(1, Qt::yellow);
  painter.fillRect(image.rect(), gradient);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("frame"));
  painter.end();
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  image.save(&out, "JPG", 82);
  return QString::fromLatin1(jpeg.toBase64());
}

// A request, then steps of one tool call and its result each; the four last results carry pictures.
QJsonArray history(int steps, const QString& picture) {
  QJsonArray messages{QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Cut at 0:02"}}}}}};
  for (int i = 0; i < steps; ++i) {
    // The same id goes into the call and into its result, which is how the two are paired.
    const QString id = QStringLiteral("call_%1").arg(i);
    messages.append(QJsonObject{
        {"role", "assistant"},
        {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "Looking."}},
                               QJsonObject{{"type", "tool_use"}, {"id", id}, {"name", "get_frame"},
                                           {"input", QJsonObject{{"seconds", i}}}}}}});
    QJsonArray content{QJsonObject{{"type", "text"}, {"text", R"({"frame":12,"width":1920})"}}};
    // With 10 steps the pictures are in results 6 to 9; with 0 steps the loop doesn't run and
    // there are none.
    if (i >= steps - 4)
      content.append(QJsonObject{{"type", "image"},
                                 {"source", QJsonObject{{"type", "base64"}, {"media_type", "image/jpeg"}, {"data", picture}}}});
    // The result goes back under the user role, so the roles keep alternating.
    messages.append(QJsonObject{
        {"role", "user"},
        {"content", QJsonArray{QJsonObject{{"type", "tool_result"}, {"tool_use_id", id}, {"content", content}, {"is_error", false}}}}});
  }
  return messages;
}

}  // namespace

// Runs two comparisons, decoding by slice size and then request building by history length, and
// prints a figure with its limit for each. The exit code is 0 whatever the figures say, so the
// verdict is in the output alone.
int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  using kd::bench::Figure;

  for (const bool sse : {true, false}) {
    const QByteArray stream = sse ? sseAnswer(4000) : ndjsonAnswer(4000);
    // Both sizes decode the same bytes, so the ratio shows the cost of slicing alone: if the large
    // slices take 10 ms, the small ones may take up to 30.
    const double small = kd::bench::medianMs(5, [&] { decode(stream, 1, sse); }, kd::bench::Clock::ProcessCpu);
    const double large = kd::bench::medianMs(5, [&] { decode(stream, 64 * 1024, sse); }, kd::bench::Clock::ProcessCpu);
    kd::bench::printFigure(Figure{sse ? QStringLiteral("SSE answer of 4000 pieces, 1-byte slices")
                                      : QStringLiteral("NDJSON answer of 4000 lines, 1-byte slices"),
                                  small, QStringLiteral("ms"), QStringLiteral("64 KiB slices"), large,
                                  QStringLiteral("<= 3x"), small <= 3 * large});
  }

  // Made once, ahead of the timed parts, so that drawing and JPEG encoding don't count.
  const QString picture = pictureData();
  const std::vector<kd::ai::ToolSpec>& tools = kd::ai::toolCatalogue();
  kd::OllamaModel ollama;
  ollama.setModel(QStringLiteral("m"));
  ollama.setCapabilities({QStringLiteral("vision")});
  // A history has 1 + 2 * steps messages, here 1, 21 and 81.
  for (const int steps : {0, 10, 40}) {
    const QJsonArray messages = history(steps, picture);
    // The same content written once as it stands: the history and the catalogue's schemas.
    QJsonArray schemas;
    for (const kd::ai::ToolSpec& tool : tools)
      schemas.append(QJsonObject{{"name", tool.name}, {"description", tool.description}, {"schema", tool.inputSchema}});
    const QJsonObject same{{"tools", schemas}, {"messages", messages}};
    // The yardstick for this history length, measured anew for each, so the limit grows with the
    // content.
    const double json = kd::bench::medianMs(7, [&] { (void)QJsonDocument(same).toJson(QJsonDocument::Compact); });
    // The lambdas hold references to messages, which is rebuilt on every pass, so the table has to
    // be made inside the loop.
    const struct {
      const char* name;
      std::function<QByteArray()> build;
    } clients[] = {
        {"Anthropic", [&] { return kd::AnthropicModel::requestBody("m", "system", tools, messages); }},
        {"OpenAI-compatible", [&] { return kd::OpenAiModel::requestBody("m", "system", tools, messages, true); }},
        {"Ollama", [&] { return ollama.requestBody("system", tools, messages); }},
    };
    for (const auto& client : clients) {
      const double ours = kd::bench::medianMs(7, [&] { (void)client.build(); });
      // A client passes when its body takes at most twice the plain writing: with 4 ms for the
      // JSON, up to 8 ms.
      kd::bench::printFigure(Figure{QStringLiteral("%1 request body, %2 tool steps, 4 pictures 1920x1080")
                                        .arg(QLatin1String(client.name))
                                        .arg(steps),
                                    ours, QStringLiteral("ms"), QStringLiteral("QJsonDocument::toJson of history and tools"),
                                    json, QStringLiteral("<= 2x"), ours <= 2 * json});
    }
  }
  return 0;
}
