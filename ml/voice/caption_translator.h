#pragma once

// Translating short texts on this computer with the translation models of a direction's route (one
// model, or two through English): each model encodes the text once and decodes greedily, the whole
// sequence at every step, until it ends the sentence or reaches 3 x n + 16 tokens (at most 512).
//
// Ownership: owns its models (tokenizer and two ONNX Runtime sessions each); not copied. Thread: one
// thread at a time (the job's worker). Failures are messages, never exceptions from the runtime.

#include <QString>
#include <memory>

#include "ml/voice/translation_models.h"

namespace kd {

class CaptionTranslator {
 public:
  CaptionTranslator();
  ~CaptionTranslator();
  CaptionTranslator(const CaptionTranslator&) = delete;
  CaptionTranslator& operator=(const CaptionTranslator&) = delete;

  // Loads every model of the route; on false none is held and *error says why.
  bool load(const TranslationDirection& direction, QString* error = nullptr);
  // The translation; empty for a blank text (no error) or on failure (*error written, never cleared).
  QString translate(const QString& text, QString* error = nullptr);
  // Models held now.
  int modelCount() const;
  // The decoder runs of the last translate call, over all models.
  int lastDecoderRuns() const;

  // Whether this copy has translation (translationAvailable()).
  static bool isAvailable();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kd
