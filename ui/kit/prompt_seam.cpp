/*
 * Keeps the one responder that stands in for modal questions and provides a scripted one for
 * tests. A ScriptedPrompts object installs itself when built, then records each prompt and takes
 * answers from the front of its queue.
 */
#include "ui/kit/prompt_seam.h"

namespace kd {
namespace {

PromptResponder& responderSlot() {
  static PromptResponder responder;
  return responder;
}

}  // namespace

PromptResponder setPromptResponder(PromptResponder responder) {
  PromptResponder previous = std::move(responderSlot());
  responderSlot() = std::move(responder);
  return previous;
}

bool hasPromptResponder() { return static_cast<bool>(responderSlot()); }

PromptAnswer answerPrompt(const Prompt& prompt) {
  const PromptResponder& responder = responderSlot();
  return responder ? responder(prompt) : PromptAnswer{};
}

ScriptedPrompts::ScriptedPrompts() {
  // The responder captures this, so the object must stay in place while installed.
  previous_ = setPromptResponder([this](const Prompt& prompt) { return respond(prompt); });
}

// Puts back the responder found at construction, so nested instances must end in reverse order.
ScriptedPrompts::~ScriptedPrompts() { setPromptResponder(std::move(previous_)); }

void ScriptedPrompts::answer(const QString& buttonText) { script_.push_back(PromptAnswer{buttonText, {}}); }

void ScriptedPrompts::answerPaths(const QStringList& paths) { script_.push_back(PromptAnswer{{}, paths}); }

void ScriptedPrompts::answerDismiss() { script_.push_back(PromptAnswer{}); }

PromptAnswer ScriptedPrompts::respond(const Prompt& prompt) {
  prompts_.append(prompt);
  if (script_.empty()) {
    ++unscripted_;
    return PromptAnswer{};
  }
  PromptAnswer next = std::move(script_.front());
  script_.pop_front();
  return next;
}

}  // namespace kd
