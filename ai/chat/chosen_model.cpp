/*
 * Passes each request to one of three clients, chosen from the settings at that moment, and
 * forwards their signals as its own. send stores the request in pending_ and calls pickModel,
 * which answers at once or after a probe; both ways end in onProbeFinished, and dispatch then
 * configures the client and sends. pending_ holds at most one request, and pickCount_ tells the
 * newest pick from older ones.
 */
#include "ai/chat/chosen_model.h"

#include <QNetworkAccessManager>

#include "ai/chat/anthropic_model.h"
#include "ai/chat/ollama_model.h"
#include "ai/chat/openai_model.h"
#include "ai/chat/providers.h"
#include "app/core/translation.h"

namespace kd {

ChosenModel::ChosenModel(QObject* parent)
    : ai::Model(parent),
      anthropic_(new AnthropicModel(this)),
      openAi_(new OpenAiModel(this)),
      ollama_(new OllamaModel(this)),
      probeNetwork_(new QNetworkAccessManager(this)) {
  for (ai::Model* client : {static_cast<ai::Model*>(anthropic_), static_cast<ai::Model*>(openAi_),
                            static_cast<ai::Model*>(ollama_)}) {
    // Signal to signal, so receivers connect once and need not know which client answers.
    connect(client, &ai::Model::replied, this, &ai::Model::replied);
    connect(client, &ai::Model::wrote, this, &ai::Model::wrote);
  }
}

// An empty key means that no probe is needed. The line break keeps address and model apart, so the
// same address with another model is probed again.
QString ChosenModel::serviceKey() const {
  if (ai::currentProvider() != QLatin1String("other")) return {};
  const QString other = QStringLiteral("other");
  return ai::providerAddress(other) + QLatin1Char('\n') + ai::providerModel(other);
}

void ChosenModel::send(const QString& systemPrompt, const std::vector<ai::ToolSpec>& tools,
                       const QJsonArray& messages) {
  cancel();
  pending_ = Request{systemPrompt, tools, messages};
  pickModel();
}

// Stops all three clients, since the provider may have changed after the last request went out.
// pickCount_ stays: a running probe still finishes, stores what it learned and finds nothing
// waiting.
void ChosenModel::cancel() {
  pending_.reset();
  anthropic_->cancel();
  openAi_->cancel();
  ollama_->cancel();
}

void ChosenModel::pickModel() {
  const quint64 pick = ++pickCount_;
  const QString key = serviceKey();
  if (key.isEmpty()) {
    // Runs at once, without the network: the empty probe has no error, so dispatch goes by the
    // provider alone. learned is then emitted before pickModel returns.
    onProbeFinished(key, pick, ServiceProbe(), false);
    return;
  }
  const auto known = knownServices_.constFind(key);
  if (known != knownServices_.constEnd()) {
    onProbeFinished(key, pick, known.value(), false);
    return;
  }
  const QString provider = ai::currentProvider();
  probeOllama(probeNetwork_, ai::providerAddress(provider), ai::providerModel(provider), this,
              [this, key, pick](int kind, const QStringList& capabilities, const QString& error) {
                ServiceProbe probe{kind == 2, capabilities, error};
                // Only a settled result is kept: not an Ollama server (1), or one that listed
                // capabilities. An unreachable address, or a model without a list, is asked again
                // at the next pick.
                onProbeFinished(key, pick, probe, kind == 1 || !capabilities.isEmpty());
              });
}

// False until a probe for the current address and model has been stored.
bool ChosenModel::canThink() const {
  const auto known = knownServices_.constFind(serviceKey());
  return known != knownServices_.constEnd() && known->isOllama &&
         known->capabilities.contains(QLatin1String("thinking"));
}

void ChosenModel::onProbeFinished(const QString& key, quint64 pick, const ServiceProbe& probe, bool store) {
  // Stored before the pick is compared, because an outdated probe is still right for its own key.
  if (store) knownServices_.insert(key, probe);
  if (pick != pickCount_) return;
  Q_EMIT learned();
  if (!pending_) return;
  if (probe.error.isEmpty()) {
    dispatch(probe);
    return;
  }
  // Emptied before replied is emitted, so a request sent by the receiver is not wiped out.
  pending_.reset();
  ai::ModelReply reply;
  reply.error = kd::tr("The AI service could not be reached: %1. Check the address under File > Settings > AI.")
                    .arg(probe.error);
  Q_EMIT replied(reply);
}

void ChosenModel::dispatch(const ServiceProbe& probe) {
  // Taken out first, so pending_ is free again before a client starts.
  const Request request = std::move(*pending_);
  pending_.reset();
  const QString provider = ai::currentProvider();
  if (provider == QLatin1String("anthropic")) {
    anthropic_->setApiKey(ai::apiKey(provider));
    anthropic_->setModel(ai::providerModel(provider));
    anthropic_->send(request.systemPrompt, request.tools, request.messages);
  } else if (probe.isOllama) {
    ollama_->setAddress(ai::providerAddress(provider));
    ollama_->setModel(ai::providerModel(provider));
    ollama_->setCapabilities(probe.capabilities);
    ollama_->mayThink = mayThink;
    ollama_->send(request.systemPrompt, request.tools, request.messages);
  } else {
    // Takes every provider not handled above, including an "other" address that turned out not to
    // be Ollama.
    openAi_->setAddress(ai::providerAddress(provider));
    openAi_->setApiKey(ai::apiKey(provider));
    openAi_->setModel(ai::providerModel(provider));
    openAi_->setIncludeUsage(provider == QLatin1String("openai"));
    openAi_->send(request.systemPrompt, request.tools, request.messages);
  }
}

}  // namespace kd

#include "moc_chosen_model.cpp"
