// The AI connection of the window: one server for outside AI programs, switched on only when
// KADRELINO_AI is set and the user turned "ai/connection" on, shown in the status bar.

#include <QLabel>
#include <QStatusBar>

#include "ai/connection/ai_bridge.h"
#include "app/core/shared_settings.h"
#include "app/core/translation.h"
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

}  // namespace kd
