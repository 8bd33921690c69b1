#include "render/effect_problems.h"

namespace kd {

namespace {

thread_local QStringList* tProblemSink = nullptr;

}  // namespace

EffectProblemScope::EffectProblemScope(QStringList* sink) : previous_(tProblemSink) {
  tProblemSink = sink;
}

EffectProblemScope::~EffectProblemScope() {
  tProblemSink = previous_;
}

void reportEffectProblem(const QString& message) {
  // The same instance may run twice for one frame (the alpha rebuild), and a stack may name one
  // missing file twice: one line each is enough.
  if (tProblemSink && !message.isEmpty() && !tProblemSink->contains(message)) tProblemSink->push_back(message);
}

}  // namespace kd
