#pragma once

// The AI dock: the user writes what should be done to the video, the chosen model's answer streams
// in, each tool step shows as one plain sentence (a button when it names a place), an approval card
// holds each change when the user asked to be asked first, and a button under an answer takes back
// that answer's changes.
//
// Thread: GUI thread.

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "ai/agent/agent.h"
#include "ai/tools/tool_context.h"

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;

namespace kd {

class ProjectDocument;

class AiChatPanel : public QWidget {
  Q_OBJECT
 public:
  // model: the main window's chosen model (tests: a scripted one); not owned.
  AiChatPanel(ProjectDocument* document, ai::Model* model, QWidget* parent = nullptr);
  ~AiChatPanel() override;

  // Whether the chosen service can be used, and its label for the header.
  void setServiceStatus(bool ready, const QString& label);
  // Shows the "Answer Fast" option (for a model that can think).
  void setThinkingVisible(bool visible);
  // The tools that need the main window (import, save, export).
  void setHostTool(ai::HostToolFunction function) { toolHost_.runHostTool = std::move(function); }

  ai::Agent* agent() const { return agent_; }

 Q_SIGNALS:
  // A step row that names a place was clicked.
  void placeRequested(double seconds);
  // "Enter a Key..." was clicked.
  void settingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ai::ToolContext toolContext() const;
  void buildLayout();
  // The status, the tokens used and New Conversation.
  QHBoxLayout* buildHeaderRow();
  // Ask Before Changes and Answer Fast, each kept in the settings.
  QHBoxLayout* buildOptionsRow();
  // What to send, and Send (Stop while the AI works).
  QHBoxLayout* buildInputRow();
  QWidget* buildIntroPage();
  QWidget* buildExamplesPage();
  void refreshHeader();
  void submit();
  void addRequest(const QString& text);
  QLabel* addTextRow(const QString& text, const char* role);
  void insertRow(QWidget* row);
  QWidget* markerRow(const QColor& color, QWidget* content);
  void scrollToEnd();
  bool conversationEmpty() const;
  void closeParagraph();
  // Closes the open paragraph with the text it streamed, without the writing cursor.
  void endParagraph();
  void showStreamedText();

  void onWriting(const QString& words);
  void onWritingDropped();
  void onSaid(const QString& text);
  void onStepStarted(const QString& tool, const QJsonObject& arguments);
  void onStepFinished(const QString& tool, const QJsonObject& arguments, const ai::ToolResult& answer);
  void onFinished(const QString& problem);
  void newConversation();

  // The approval card and the undo of an answer's changes (ai_chat_approval.cpp).
  void onApprovalNeeded(const QString& tool, const QJsonObject& arguments);
  void decide(int decision);
  void addUndoButton(const std::vector<quint64>& serials);
  void undoAiChanges(const std::vector<quint64>& serials, int n, QPushButton* button);

  ProjectDocument* document_;
  ai::ToolHost toolHost_;
  QPointer<ai::Model> model_;
  ai::Agent* agent_;
  QString serviceText_;
  bool ready_ = false;
  QStackedWidget* pages_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  QVBoxLayout* conversation_ = nullptr;
  QWidget* waitingRow_ = nullptr;
  QLabel* waitingLabel_ = nullptr;
  QLabel* answerLabel_ = nullptr;
  QString answerText_;
  std::vector<QLabel*> answerParts_;  // earlier labels of the open paragraph, when it grew long
  qsizetype partStart_ = 0;            // where answerLabel_'s part of answerText_ begins
  QTimer* streamTimer_ = nullptr;  // shows the streamed text at most once a frame (16 ms)
  QFrame* approvalCard_ = nullptr;
  QCheckBox* askFirstBox_ = nullptr;
  QCheckBox* fastBox_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QLabel* tokensLabel_ = nullptr;
  QPlainTextEdit* input_ = nullptr;
  QPushButton* sendButton_ = nullptr;
  QPushButton* newButton_ = nullptr;
};

}  // namespace kd
