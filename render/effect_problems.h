#pragma once

// How an effect callable tells the render that calls it about a problem (a LUT file that cannot be
// read, say) without a return value: the render opens a scope around each call on its own thread,
// and whatever the callable reports on that thread lands in the render's problem list. An export
// stops on such a problem instead of writing frames without the effect.
//
// Threads: the scope and the reports are per thread; a report from a thread without a scope (a
// pool band, a card preview) is dropped. Reports made from inside the callable's own thread are
// the ones that count, so callables report before they start their pixel passes.

#include <QString>
#include <QStringList>

namespace kd {

// While alive, reportEffectProblem on this thread appends to sink (when not null), each text once.
// Scopes nest: the inner one wins until it ends.
class EffectProblemScope {
 public:
  explicit EffectProblemScope(QStringList* sink);
  ~EffectProblemScope();
  EffectProblemScope(const EffectProblemScope&) = delete;
  EffectProblemScope& operator=(const EffectProblemScope&) = delete;

 private:
  QStringList* previous_;
};

// Adds a translated message to the problems of the render running on this thread.
void reportEffectProblem(const QString& message);

}  // namespace kd
