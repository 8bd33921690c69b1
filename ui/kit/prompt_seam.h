#pragma once

// The one place where the program asks the user something modally (message boxes and file dialogs).
// Production code never installs a responder, so the real box or dialog is shown. A test installs
// one (ScriptedPrompts below): every prompt is then recorded and answered from a script, and no
// window opens.
//
// Thread: GUI thread only.

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

namespace kd {

enum class PromptType { Message, OpenFile, OpenFiles, SaveFile, ExistingDirectory, Text };

// What was asked.
struct Prompt {
  PromptType type = PromptType::Message;
  int kind = 0;         // the MessageKind value of a message box
  QString headline;     // a message's headline (plain), a file dialog's or a text question's caption
  QString detail;       // a message's detail (plain), a file dialog's start folder or file, or the text
                        // a text question proposes
  QStringList buttons;  // a message's button texts without "&", in the box's order; a file dialog's
                        // filters (the filter text split at ";;")
  QString objectName;   // the box's object name, when the caller gave one
};

// The scripted answer.
struct PromptAnswer {
  QString button;     // text of the button to click (with or without "&"); empty: dismiss (Escape)
  QStringList paths;  // the chosen files or folder of a file dialog, or a text question's typed text
                      // as the one entry; empty: cancelled
};

using PromptResponder = std::function<PromptAnswer(const Prompt&)>;

// Installs the responder (an empty function restores the real dialogs); returns the previous one.
PromptResponder setPromptResponder(PromptResponder responder);
bool hasPromptResponder();
// Asks the installed responder; only valid while hasPromptResponder().
PromptAnswer answerPrompt(const Prompt& prompt);

// A test responder: records every prompt and answers them in turn from the script. A prompt that
// finds the script empty is dismissed (and counted in unscripted). Installed for its lifetime.
class ScriptedPrompts {
 public:
  ScriptedPrompts();
  ~ScriptedPrompts();
  ScriptedPrompts(const ScriptedPrompts&) = delete;
  ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

  // Queues the next answer: a button text, or the paths a file dialog returns.
  void answer(const QString& buttonText);
  void answerPaths(const QStringList& paths);
  void answerDismiss();

  const QList<Prompt>& prompts() const { return prompts_; }
  int unscripted() const { return unscripted_; }
  // The script still holds answers nobody asked for.
  int pending() const { return static_cast<int>(script_.size()); }

 private:
  PromptAnswer respond(const Prompt& prompt);

  QList<Prompt> prompts_;
  std::deque<PromptAnswer> script_;
  int unscripted_ = 0;
  PromptResponder previous_;
};

}  // namespace kd
