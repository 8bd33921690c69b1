// The AI of the window: the connection server for outside AI programs, switched on only when
// KADRELINO_AI is set and the user turned "ai/connection" on, shown in the status bar; and with
// KADRELINO_AI the AI chat dock with the chosen model it talks to, and the chat's requests.

#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <cmath>

#include "ai/chat/chosen_model.h"
#include "ai/chat/model.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "ai/connection/ai_bridge.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
#include "model/document/project_document.h"
#include "playback/playback_controller.h"
#include "ui/main_window.h"

namespace kd {

void MainWindow::createAiConnection() {
  aiBridge_ = new AiBridge(document_, this);
  aiBridge_->setHostTool([this](const QString& name, const QJsonObject& arguments) { return runAiTool(name, arguments); });
  connect(aiBridge_, &AiBridge::connectionsChanged, this, [this](int) { applyAiConnection(); });
  applyAiConnection();
}

void MainWindow::applyAiConnection() {
  if (!aiBridge_) return;
  QString error;
  if (!aiBridge_->setListening(aiEnvSet() && aiConnectionSetting(), &error)) {
    statusBar()->showMessage(error, 8000);
  }
  if (!aiBridge_->isListening()) {
    aiStatusLabel_->hide();
    return;
  }
  aiStatusLabel_->setText(aiBridge_->connectionCount() > 0 ? kd::tr("AI connected") : kd::tr("AI connection on"));
  aiStatusLabel_->show();
}

QWidget* MainWindow::createAiChat() {
  chosenModel_ = new ChosenModel(this);
  aiChat_ = new AiChatPanel(document_, chosenModel_, this);
  aiChat_->setServiceStatus(ai::serviceReady(), ai::serviceLabel());
  connect(chosenModel_, &ChosenModel::learned, aiChat_, [this] { aiChat_->setThinkingVisible(chosenModel_->canThink()); });
  chosenModel_->pickModel();
  aiChat_->setHostTool([this](const QString& name, const QJsonObject& arguments) { return runAiTool(name, arguments); });
  connect(aiChat_, &AiChatPanel::placeRequested, this, &MainWindow::goToAiPlace);
  connect(aiChat_, &AiChatPanel::settingsRequested, this, [this] { openSettingsPage(5); });
  return aiChat_;
}

void MainWindow::refreshAiChat() {
  if (!aiChat_) return;
  aiChat_->setServiceStatus(ai::serviceReady(), ai::serviceLabel());
  chosenModel_->pickModel();
}

void MainWindow::goToAiPlace(double seconds) {
  const Sequence& sequence = document_->sequence();
  const FrameRate rate = sequence.frameRate;
  const double end = double(sequence.duration()) * rate.den / std::max(rate.num, 1);
  const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, end) : 0.0;
  playback_->seek(FrameIndex(std::floor(clamped * rate.num / std::max(rate.den, 1) + 0.000001)));
}

}  // namespace kd
