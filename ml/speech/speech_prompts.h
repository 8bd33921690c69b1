#pragma once

// The initial prompt of speech recognition: a line of filler words in the spoken language (so the
// recogniser writes "umm" and restarts down instead of smoothing them away, which transcript edits
// need), then the names and terms the user wants spelt right.
//
// Thread: any; the builder belongs to one recognition.

#include <QByteArray>
#include <QString>

namespace kd {

// The filler prompt of that exact language code ("de", "en", "fr", "es", "it", "pt", "pl", "nl");
// empty for any other.
QString fillerPrompts(const QString& language);

class SpeechPromptBuilder {
 public:
  // initialPrompt: the decoding parameters' prompt pointer, pointed at this builder's bytes (or null)
  // by every build.
  SpeechPromptBuilder(bool keepFillers, QString words, const char** initialPrompt);
  SpeechPromptBuilder(const SpeechPromptBuilder&) = delete;
  SpeechPromptBuilder& operator=(const SpeechPromptBuilder&) = delete;

  // The parts (the filler prompt when kept and known, the words followed by ".") joined by blanks
  // and followed by one; without parts the prompt is null.
  void build(const QString& language);
  const QByteArray& bytes() const { return bytes_; }

 private:
  bool keepFillers_;
  QString words_;
  QByteArray bytes_;
  const char** initialPrompt_;
};

}  // namespace kd
