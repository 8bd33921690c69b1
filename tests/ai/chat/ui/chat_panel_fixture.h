/*
 * Lets a test play the user: it scripts the model's turns, types and clicks through the panel,
 * then reads labels, buttons and the document's history. Widgets are found by object name or by
 * their "role" property, so tests depend on these strings. Each end of a run adds an entry to one
 * list, and waiting for a run means waiting for that list to grow.
 */
#pragma once

// The chat panel offscreen over a scripted model and the real tools, on a project with one 10 s clip.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>

#include "../../tools/tool_fixture.h"
#include "ai/chat/ui/ai_chat_panel.h"
#include "model/document/project_document.h"
#include "support/scripted_model.h"
#include "support/wait_for.h"

namespace kd::test {

class ChatPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the options that an earlier test stored, which the panel could otherwise pick up.
    QSettings().clear();
    document_.replaceProject(projectWithClip(), QString());
    panel_ = std::make_unique<AiChatPanel>(&document_, &model_);
    panel_->agent()->retryDelays = {30, 80, 200};
    panel_->resize(420, 700);
    panel_->setServiceStatus(true, QStringLiteral("Claude Sonnet 5.5"));
    QObject::connect(panel_->agent(), &ai::Agent::finished, [this](const QString& problem) { problems_.append(problem); });
  }
  // The panel points to the document and the model, and its agent's signal writes into problems_,
  // which as the last member would be destroyed before the panel. So the panel goes first.
  void TearDown() override { panel_.reset(); }

  template <typename T = QWidget>
  T* find(const char* name) const {
    return panel_->findChild<T*>(QLatin1String(name));
  }
  QList<QLabel*> labelsWithRole(const char* role) const {
    QList<QLabel*> found;
    for (QLabel* label : panel_->findChildren<QLabel*>())
      if (label->property("role").toString() == QLatin1String(role)) found.append(label);
    return found;
  }
  QList<QPushButton*> buttonsWithRole(const char* role) const {
    QList<QPushButton*> found;
    for (QPushButton* button : panel_->findChildren<QPushButton*>())
      if (button->property("role").toString() == QLatin1String(role)) found.append(button);
    return found;
  }
  int currentPage() const { return panel_->findChild<QStackedWidget*>()->currentIndex(); }
  QPlainTextEdit* input() const { return find<QPlainTextEdit>("aiInput"); }
  void type(const QString& text) { input()->setPlainText(text); }
  void send(const QString& text) {
    type(text);
    find<QPushButton>("aiSend")->click();
  }
  // The count covers all runs since SetUp(), not those since the last send: a second request has
  // to wait for 2.
  bool waitFinished(int count = 1) {
    return waitFor([&] { return problems_.size() >= count; }, 8000);
  }
  static QJsonObject splitAt(const QString& id, double seconds) {
    return ScriptedModel::call(id, QStringLiteral("split_clip"), {{"seconds", seconds}});
  }

  ProjectDocument document_;
  ScriptedModel model_;
  std::unique_ptr<AiChatPanel> panel_;
  QStringList problems_;
};

}  // namespace kd::test
