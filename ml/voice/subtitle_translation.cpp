/*
 * One pass takes a run of items from first to last, joins their text, has the callback translate
 * it, and hands out the resulting words by cumulative share. Then first moves past the group, so
 * each item belongs to exactly one group. Output grows group by group, in track order.
 */
#include "ml/voice/subtitle_translation.h"

#include <QRegularExpression>

#include <cmath>

#include "model/new_id.h"

namespace kd {
namespace {

// For unspaced languages each non-space character stands for a word, so the sharing below works
// the same way for both kinds.
QStringList wordsOf(const QString& text, bool unspaced) {
  if (!unspaced) return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  QStringList characters;
  for (const QChar c : text)
    if (!c.isSpace()) characters.append(QString(c));
  return characters;
}

qsizetype nonSpaceCount(const QString& text) {
  qsizetype count = 0;
  for (const QChar c : text)
    if (!c.isSpace()) ++count;
  return count;
}

const QRegularExpression& sentenceEnd() {
  static const QRegularExpression pattern(QStringLiteral("[.!?\u2026\u3002\uFF01\uFF1F]\"?$"));
  return pattern;
}

}  // namespace

bool translateSubtitleItems(const SubtitleTrack& track, const FrameRate& rate, const GroupTranslator& translate,
                            std::vector<SubtitleItem>* output, const TranslationDirection& direction,
                            SubtitleTranslationReport* report) {
  output->clear();
  const bool sourceUnspaced = isUnspacedLanguage(direction.from);
  const bool targetUnspaced = isUnspacedLanguage(direction.to);
  // Item times are compared in frames: at 25 fps, 18.75 rounds to 19. The max keeps a zero
  // denominator out of the division.
  const qint64 longestPause =
      std::llround(double(rate.num) / std::max(1, rate.den) * 0.75);
  const std::vector<SubtitleItem>& items = track.items;
  size_t first = 0;
  while (first < items.size()) {
    size_t last = first;
    qsizetype words = 0;
    for (size_t i = first; i < items.size(); ++i) {
      last = i;
      // Two characters count as one word in unspaced text, rounded down per item.
      words += sourceUnspaced ? nonSpaceCount(items[i].text) / 2 : wordsOf(items[i].text, false).size();
      if (i + 1 == items.size()) break;
      if (sentenceEnd().match(items[i].text.trimmed()).hasMatch()) break;
      // Tested after the item was added, so a single item of 40 words still forms a group.
      if (items[i + 1].start - items[i].end > longestPause || words > 29) break;
    }

    QString source;
    std::vector<qsizetype> weights;
    qsizetype total = 0;
    for (size_t i = first; i <= last; ++i) {
      const QString simplified = items[i].text.simplified();
      if (i > first && !sourceUnspaced) source += QLatin1Char(' ');
      source += simplified;
      // At least 1 even for a blank item, so total cannot be 0 when it divides below.
      const qsizetype weight =
          std::max<qsizetype>(1, sourceUnspaced ? nonSpaceCount(items[i].text) : wordsOf(items[i].text, false).size());
      weights.push_back(weight);
      total += weight;
    }
    QString translation;
    if (!translate(source, &translation)) return false;
    const QStringList target = wordsOf(translation, targetUnspaced);
    const qsizetype m = target.size();
    // Groups whose source is blank are not counted.
    if (m == 0 && !source.trimmed().isEmpty() && report) ++report->emptyGroups;

    qsizetype running = 0;
    qsizetype given = 0;
    bool madeOne = false;
    // An index, since push_back may move the items.
    size_t lastMadeIndex = 0;
    for (size_t i = first; i <= last; ++i) {
      running += weights[i - first];
      // Rounding the running sum keeps shares contiguous, and the last item takes whatever
      // remains. Weights 3, 1, 4 with 5 words end at 2, 3 and 5. Weights 1, 1, 1 with 2 words end
      // at 1, 1 and 2: the middle item gets no words, so the caption before it is extended over
      // its time.
      const qsizetype shareEnd = i == last ? m : qsizetype(std::llround(double(running) / double(total) * double(m)));
      if (shareEnd > given) {
        SubtitleItem made = items[i];
        made.id = newId();
        made.text = target.mid(given, shareEnd - given).join(targetUnspaced ? QString() : QStringLiteral(" "));
        // These describe the source wording and would not match the translated text.
        made.words.clear();
        made.unsure.clear();
        made.key.clear();
        output->push_back(std::move(made));
        lastMadeIndex = output->size() - 1;
        madeOne = true;
        given = shareEnd;
      } else if (madeOne) {
        (*output)[lastMadeIndex].end = items[i].end;
      }
    }
    first = last + 1;
  }
  return true;
}

}  // namespace kd
