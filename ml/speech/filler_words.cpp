/*
 * Reduces transcript words to bare lower-case forms, then finds hesitation sounds by table lookup
 * and restarts by comparing runs of those forms. Two normalisations feed the two searches: the
 * filler search drops digits, the retake search keeps them. The retake search also uses the filler
 * test, because a hesitation between two attempts is evidence of a restart. Results are positions
 * in the caller's word list, and the words themselves are not changed.
 */
#include "ml/speech/filler_words.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>

namespace kd {

namespace {

const QSet<QString>& fillerTable() {
  static const QSet<QString> table{
      QStringLiteral("um"),  QStringLiteral("umm"),  QStringLiteral("uh"),  QStringLiteral("uhm"),
      QStringLiteral("uhh"), QStringLiteral("er"),   QStringLiteral("erm"), QStringLiteral("hmm"),
      QStringLiteral("hm"),  QStringLiteral("mhm"),  QStringLiteral("mm"),  QStringLiteral("ah"),
      QStringLiteral("äh"),  QStringLiteral("ähm"),  QStringLiteral("öh"),  QStringLiteral("öhm"),
      QStringLiteral("eh"),  QStringLiteral("ehm"),  QStringLiteral("euh"), QStringLiteral("eto"),
      QStringLiteral("yy"),  QStringLiteral("yyy"),  QStringLiteral("ee"),  QStringLiteral("eee")};
  return table;
}

// Languages in which a filler sound is an ordinary word ("um" is Portuguese "a", German "around").
const QHash<QString, QStringList>& fillerExceptions() {
  static const QHash<QString, QStringList> table{
      {QStringLiteral("um"), {QStringLiteral("de"), QStringLiteral("pt")}},
      {QStringLiteral("er"), {QStringLiteral("de")}}};
  return table;
}

const QSet<QString>& retakeCues() {
  static const QSet<QString> table{QStringLiteral("sorry"),          QStringLiteral("again"),
                                   QStringLiteral("wait"),           QStringLiteral("nochmal"),
                                   QStringLiteral("entschuldigung"), QStringLiteral("warte"),
                                   QStringLiteral("quatsch")};
  return table;
}

bool isAsciiLetter(QChar c) {
  return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

template <typename KeepWide>
QString normalForm(const QString& text, bool digits, KeepWide keepWide) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    // ASCII characters are decided here alone, so apostrophes, commas and dots go whatever the
    // caller wants; keepWide is asked only about characters from 128 up.
    const bool keep = c.unicode() < 128
                          ? isAsciiLetter(c) || (digits && c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                          : keepWide(c);
    if (keep) out.append(c.toLower());
  }
  return out;
}

bool endsSentence(const QString& text) {
  return text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('!')) || text.endsWith(QLatin1Char('?'));
}

}  // namespace

QString fillerForm(const QString& text) {
  return normalForm(text, false, [](QChar c) { return c.isLetter(); });
}

// Digits count here because they tell two phrases apart: "take 2" and "take 3" must not match as a
// repetition, while fillerForm would reduce "2" and "3" to nothing.
QString retakeForm(const QString& text) {
  return normalForm(text, true, [](QChar c) { return c.isLetterOrNumber(); });
}

bool isFillerWord(const QString& normalised, const QString& language) {
  if (!fillerTable().contains(normalised)) return false;
  const auto exception = fillerExceptions().constFind(normalised);
  // The end test must come first, since an end iterator may not be dereferenced. "um" with "de"
  // gives false and with "en" true; a code such as "de-DE" is not in the list, so there "um"
  // counts as a filler.
  return exception == fillerExceptions().cend() || !exception->contains(language);
}

QList<int> findFillerWords(const std::vector<TranscriptWord>& words, const QString& language) {
  QList<int> found;
  for (int i = 0; i < static_cast<int>(words.size()); ++i) {
    if (isFillerWord(fillerForm(words[static_cast<std::size_t>(i)].text), language)) found.append(i);
  }
  return found;
}

// The cue words hold in every language, unlike the fillers, which keep their per-language
// exceptions.
bool isRetakeCue(const QString& normalised, const QString& language) {
  return isFillerWord(normalised, language) || retakeCues().contains(normalised);
}

std::vector<Retake> findRetakes(const std::vector<TranscriptWord>& words, const QList<int>& order,
                                const QString& language) {
  std::vector<Retake> retakes;
  const int n = static_cast<int>(order.size());
  if (n < 2) return retakes;
  QStringList forms;
  forms.reserve(n);
  // From here on a, r and k are positions in order, not word indices; order[k] leads back to the
  // word.
  for (const int index : order) forms.append(retakeForm(words[static_cast<std::size_t>(index)].text));

  constexpr int kFarthestRestart = 40;
  constexpr int kMostUnrepeated = 8;
  constexpr int kFewestRepeated = 3;
  int a = 0;
  while (a + 1 < n) {
    int restart = -1;
    int matched = 0;
    for (int r = a + 1; r <= std::min(n - 1, a + kFarthestRestart); ++r) {
      const int length = r - a;
      // Counts how many words from r repeat those from a. The match stops at r, so an attempt is
      // never compared with itself, and an empty form (bare punctuation) ends it.
      int i = 0;
      while (r + i < n && i < length && !forms[a + i].isEmpty() && forms[a + i] == forms[r + i]) ++i;
      const bool whole = i == length;
      if (whole ? length < kFewestRepeated : (i < kFewestRepeated || length - i > kMostUnrepeated)) continue;

      bool accepted = whole;
      // A partial match could be two similar sentences, so it needs a sign of breaking off, first
      // of all a cue among the unmatched words ("sorry" above).
      for (int k = a + i; !accepted && k < r; ++k) accepted = isRetakeCue(forms[k], language);
      if (!accepted) {
        const QString& before = words[static_cast<std::size_t>(order[r - 1])].text;
        // The raw text is used because the forms have lost their punctuation. Ellipses are tested
        // before endsSentence, which would take "..." for a finished sentence.
        accepted = before.endsWith(QStringLiteral("...")) || before.endsWith(QChar(0x2026)) || !endsSentence(before);
      }
      if (accepted) {
        restart = r;
        matched = i;
        break;
      }
    }
    if (restart < 0) {
      ++a;
      continue;
    }
    Retake retake;
    for (int k = a; k < restart; ++k) retake.words.append(order[k]);
    retake.restartWord = order[restart];
    retake.repeatedWords = matched;
    retakes.push_back(std::move(retake));
    // The restart becomes the next attempt to examine, so a sentence said three times gives two
    // retakes and keeps the third.
    a = restart;
  }
  return retakes;
}

}  // namespace kd
