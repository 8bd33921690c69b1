// The chat panel's cost of a long streamed answer: 16 KB in 4,000 pieces, one piece per pass of the
// event loop as a service's stream delivers them. Prints the GUI time, the longest stall of the event
// loop, and the cost of the last quarter of the pieces beside the first (a label laid out again in
// full for every piece would make the last quarter many times dearer). All in processor time of the
// GUI thread, so that other work on the machine does not count.

#include <QApplication>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "ai/chat/model.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "bench/support/bench_timing.h"
#include "model/document/project_document.h"

namespace {

constexpr int kPieces = 4000;

// The processor time of this (the GUI) thread: other programs on a busy machine do not count.
struct ThreadClock {
  void start() {}
  qint64 nsecsElapsed() const {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
};

// Streams kPieces pieces of four characters, one per event-loop pass, then the whole text.
class StreamingModel : public kd::ai::Model {
 public:
  void send(const QString&, const std::vector<kd::ai::ToolSpec>&, const QJsonArray&) override {
    sent = 0;
    text.clear();
    step();
  }
  void cancel() override {}

  std::vector<qint64> pieceNs;  // when each piece was handed over
  ThreadClock clock;

 private:
  void step() {
    if (sent == kPieces) {
      kd::ai::ModelReply reply;
      reply.content = {QJsonObject{{"type", "text"}, {"text", text}}};
      Q_EMIT replied(reply);
      return;
    }
    const QString piece = (sent % 12 == 11) ? QStringLiteral("ab.\n") : QStringLiteral("abc ");
    text += piece;
    pieceNs.push_back(clock.nsecsElapsed());
    ++sent;
    Q_EMIT wrote(piece);
    QTimer::singleShot(0, this, [this] { step(); });
  }
  int sent = 0;
  QString text;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  kd::ProjectDocument document;
  StreamingModel model;
  kd::AiChatPanel panel(&document, &model);
  panel.setServiceStatus(true, QStringLiteral("bench"));
  panel.resize(420, 800);
  panel.show();

  // The heartbeat's longest gap is the longest time the event loop was held.
  qint64 longestNs = 0;
  qint64 lastBeat = 0;
  QTimer heartbeat;
  heartbeat.setInterval(0);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const qint64 now = model.clock.nsecsElapsed();
    if (lastBeat > 0) longestNs = std::max(longestNs, now - lastBeat);
    lastBeat = now;
  });

  bool done = false;
  QObject::connect(panel.agent(), &kd::ai::Agent::finished, [&] { done = true; });
  model.clock.start();
  heartbeat.start();
  const qint64 startNs = model.clock.nsecsElapsed();
  // As the user sends it: the request row and the conversation page come first.
  panel.findChild<QPlainTextEdit*>(QStringLiteral("aiInput"))->setPlainText(QStringLiteral("Write a long answer."));
  panel.findChild<QPushButton*>(QStringLiteral("aiSend"))->click();
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const double totalMs = (model.clock.nsecsElapsed() - startNs) / 1e6;
  heartbeat.stop();

  const auto quarterMs = [&](int quarter) {
    const size_t from = size_t(quarter) * kPieces / 4;
    const size_t to = std::min(size_t(quarter + 1) * kPieces / 4, model.pieceNs.size() - 1);
    return (model.pieceNs[to] - model.pieceNs[from]) / 1e6;
  };
  const double first = quarterMs(0);
  const double last = quarterMs(3);
  using kd::bench::Figure;
  kd::bench::printFigure(Figure{QStringLiteral("Chat panel: 16 KB answer in 4000 pieces, GUI time"), totalMs,
                                QStringLiteral("ms"), QString(), 0, QStringLiteral("-"), true});
  kd::bench::printFigure(Figure{QStringLiteral("Chat panel: longest stall of the event loop"), longestNs / 1e6,
                                QStringLiteral("ms"), QString(), 0, QStringLiteral("<= 16 ms"), longestNs <= 16'000'000});
  kd::bench::printFigure(Figure{QStringLiteral("Chat panel: last quarter of the pieces"), last, QStringLiteral("ms"),
                                QStringLiteral("first quarter"), first, QStringLiteral("<= 1.5x"), last <= 1.5 * first});
  return 0;
}
