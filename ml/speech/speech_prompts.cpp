/*
 * Composes the text that primes a recognition run and publishes it as a C string through a pointer
 * owned by the caller. The builder holds the bytes behind that pointer, so it has to outlive each
 * run that reads the prompt. It can be built again when the language becomes known.
 */
#include "ml/speech/speech_prompts.h"

#include <QHash>
#include <QStringList>

namespace kd {

QString fillerPrompts(const QString& language) {
  // Spoken as people hesitate and restart in each language; never shown, so never translated.
  static const QHash<QString, QString> prompts{
      {QStringLiteral("de"), QStringLiteral("Ähm, also, äh, ich, ich wollte, ich wollte sagen, hm, Entschuldigung, also noch mal.")},
      {QStringLiteral("en"), QStringLiteral("Umm, so, uh, I, I wanted, I wanted to say, hmm, sorry, so once again.")},
      {QStringLiteral("fr"), QStringLiteral("Euh, alors, hum, je, je voulais, je voulais dire, euh, pardon, donc encore une fois.")},
      {QStringLiteral("es"), QStringLiteral("Eh, bueno, em, yo, yo quería, yo quería decir, mmm, perdón, o sea, otra vez.")},
      {QStringLiteral("it"), QStringLiteral("Ehm, allora, eh, io, io volevo, io volevo dire, mmm, scusate, quindi ancora una volta.")},
      {QStringLiteral("pt"), QStringLiteral("Hum, então, é, eu, eu queria, eu queria dizer, hmm, desculpa, então mais uma vez.")},
      {QStringLiteral("pl"), QStringLiteral("Yyy, więc, eee, ja, ja chcę, ja chcę powiedzieć, hmm, przepraszam, czyli jeszcze raz.")},
      {QStringLiteral("nl"), QStringLiteral("Eh, dus, uhm, ik, ik wilde, ik wilde zeggen, hmm, sorry, dus nog een keer.")},
  };
  // An unknown code, "auto" included, yields an empty string, which build and recognizeSpeechWith
  // take as having no filler line.
  return prompts.value(language);
}

SpeechPromptBuilder::SpeechPromptBuilder(bool keepFillers, QString words, const char** initialPrompt)
    : keepFillers_(keepFillers), words_(std::move(words)), initialPrompt_(initialPrompt) {}

void SpeechPromptBuilder::build(const QString& language) {
  QStringList parts;
  if (keepFillers_) {
    const QString fillers = fillerPrompts(language);
    if (!fillers.isEmpty()) parts.append(fillers);
  }
  if (!words_.isEmpty()) parts.append(words_ + QLatin1Char('.'));
  // The words "gimbal, bokeh" without fillers become "gimbal, bokeh. ", with the closing blank.
  bytes_ = parts.isEmpty() ? QByteArray() : (parts.join(QLatin1Char(' ')) + QLatin1Char(' ')).toUtf8();
  // Assigning bytes_ can free the old buffer, so the caller's pointer is set anew after every
  // build and any earlier copy of it is stale.
  if (initialPrompt_) *initialPrompt_ = bytes_.isEmpty() ? nullptr : bytes_.constData();
}

}  // namespace kd
