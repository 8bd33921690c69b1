#pragma once

// What the model-client tests share: a clean settings folder and secret table for each test, no
// network proxy, and a catcher of a model's signals.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSettings>
#include <QStringList>
#include <iterator>
#include <utility>

#include "ai/chat/model.h"
#include "ai/chat/providers.h"
#include "support/fake_model_server.h"
#include "support/wait_for.h"

namespace kd::test {

class ChatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QSettings().clear();
    for (const char* id : {"anthropic", "openai", "google", "other"}) {
      ai::setApiKey(QLatin1String(id), {});
      ai::setProviderAddressForTesting(QLatin1String(id), {});
    }
    ai::setNetworkTimeoutDivisorForTesting(1);
  }
  void TearDown() override { SetUp(); }
};

// Collects what a model emits while it lives.
struct Catcher : QObject {
  explicit Catcher(ai::Model* model) {
    QObject::connect(model, &ai::Model::wrote, this, [this](const QString& words) { wrote.append(words); });
    QObject::connect(model, &ai::Model::replied, this, [this](const ai::ModelReply& reply) { replies.append(reply); });
  }
  bool wait(int timeoutMs = 5000) { return waitFor([this] { return !replies.isEmpty(); }, timeoutMs); }
  const ai::ModelReply& reply() const { return replies.first(); }
  QStringList wrote;
  QList<ai::ModelReply> replies;
};

// A reply as one comparable text.
inline QString describe(const ai::ModelReply& reply) {
  return QString::fromUtf8(QJsonDocument(reply.content).toJson(QJsonDocument::Compact)) + QLatin1Char('|') +
         reply.error + QLatin1Char('|') + QString::number(reply.retryable) + QLatin1Char('|') +
         QString::number(reply.inputTokens) + QLatin1Char('/') + QString::number(reply.outputTokens);
}

// Runs one stream fixture as given, in 1-byte pieces and in one piece: send() starts the request on
// the model; every slicing must give the same pieces of text and the same reply.
template <typename Send>
std::pair<QStringList, ai::ModelReply> sameInEverySlicing(FakeModelServer& server, ai::Model* model, Send send) {
  std::pair<QStringList, ai::ModelReply> first;
  const FakeModelServer::Slicing slicings[] = {FakeModelServer::Slicing::AsGiven, FakeModelServer::Slicing::OneByte,
                                               FakeModelServer::Slicing::Whole};
  for (size_t i = 0; i < std::size(slicings); ++i) {
    server.setSlicing(slicings[i]);
    Catcher catcher(model);
    send();
    EXPECT_TRUE(catcher.wait()) << "slicing " << i;
    if (catcher.replies.isEmpty()) break;
    if (i == 0) {
      first = {catcher.wrote, catcher.reply()};
    } else {
      EXPECT_EQ(catcher.wrote, first.first) << "slicing " << i;
      EXPECT_EQ(describe(catcher.reply()), describe(first.second)) << "slicing " << i;
    }
  }
  server.setSlicing(FakeModelServer::Slicing::AsGiven);
  return first;
}

inline QByteArray compactJson(const QJsonArray& array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); }

inline QJsonObject userText(const QString& text) {
  return QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", text}}}}};
}

}  // namespace kd::test
