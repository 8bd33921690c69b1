#pragma once

// The model the chat talks to: at every request it reads the AI settings afresh and hands the
// request to the client of the chosen provider. An address of the user's own ("other") is probed
// once per address and model: an Ollama server goes to the Ollama client with the model's
// capabilities, anything else that answers to the OpenAI-compatible client.
//
// Thread: GUI thread. A pick number, not a lock, keeps an older probe from sending anything.

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "ai/chat/model.h"

class QNetworkAccessManager;

namespace kd {

class AnthropicModel;
class OllamaModel;
class OpenAiModel;

struct ServiceProbe {
  bool isOllama = false;
  QStringList capabilities;
  QString error;  // the network error when the address did not answer
};

class ChosenModel : public ai::Model {
  Q_OBJECT
 public:
  explicit ChosenModel(QObject* parent = nullptr);

  void send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
            const QJsonArray& messages) override;
  void cancel() override;

  // Starts a new pick: learns about the chosen service (probing "other" once) and sends the waiting
  // request, if any, when it ends.
  void pickModel();
  // The chosen service is an Ollama model that lists "thinking".
  bool canThink() const;

 Q_SIGNALS:
  // At the end of every pick that is still the newest, before the waiting request goes out.
  void learned();

 private:
  struct Request {
    QString systemPrompt;
    std::vector<ai::ToolSpec> tools;
    QJsonArray messages;
  };

  QString serviceKey() const;
  void onProbeFinished(const QString& key, quint64 pick, const ServiceProbe& probe, bool store);
  void dispatch(const ServiceProbe& probe);

  AnthropicModel* anthropic_;
  OpenAiModel* openAi_;
  OllamaModel* ollama_;
  QNetworkAccessManager* probeNetwork_;
  QHash<QString, ServiceProbe> knownServices_;
  std::optional<Request> pending_;
  quint64 pickCount_ = 0;
};

}  // namespace kd
