/*
 * Finds the displayed words of a caption, when they are spoken and which of them deserve colour.
 * captionWords fixes the word order, and start frames, flags and stored times are all matched to
 * it by index, so a change to its splitting affects them together. spokenWordAt and
 * spokenWordProgress read the times from wordStartFrames and rely on them not decreasing.
 * chooseKeyWords stores a normalized word in `key`, which keyWordFlags later finds again by
 * normalizing the displayed words in the same way.
 */
#include "captions/caption_word_timing.h"

#include <QSet>

#include <algorithm>
#include <cmath>

#include "model/int_math.h"

namespace kd {

namespace {

using detail::Int128;

bool isWordChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return QChar::isLetterOrNumber(c);
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return QChar::isLetter(c);
}

// Narrower than isWordChar: a character such as "½" survives the trimming in normalizedWord but
// does not make the word a number.
bool isDigit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return QChar::category(c) == QChar::Number_DecimalDigit;
}

bool isUpperLetter(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return QChar::category(c) == QChar::Letter_Uppercase;
}

// An item that ends at or before its start counts as one frame, so the last allowed offset,
// duration - 1, is never negative.
qint64 durationOf(const SubtitleItem& item) {
  return std::max<qint64>(1, detail::saturate(Int128(item.end) - item.start));
}

// Score of a displayed word as a key word; below 2 it is never chosen.
int keyWordScore(const QString& word, const QString& normalized, bool sentenceStart, const QSet<QString>& userWords) {
  // Comes before the user's words, so a common word scores 0 even when the user listed it.
  if (normalized.isEmpty() || isCommonWord(normalized)) return 0;
  const int bang = word.endsWith(u'!') ? 1 : 0;
  const QList<uint> points = normalized.toUcs4();
  if (std::any_of(points.begin(), points.end(), [](uint c) { return isDigit(c); })) return 3 + bang;
  if (userWords.contains(normalized)) return 3 + bang;
  const auto letters = std::count_if(points.begin(), points.end(), [](uint c) { return isLetter(c); });
  // Numbers and user words have returned by now, so short ones among them can still be chosen.
  if (letters <= 3) return 0;
  const char32_t first = word.isEmpty() ? 0 : word.toUcs4().value(0);
  // A capital counts inside a sentence only. There "Berlin!" scores 2 for the capital and 1 for
  // the mark, 3 in all, while "tomorrow" with its eight letters gets 1 and stays below the
  // threshold.
  const int capital = !sentenceStart && isUpperLetter(first) ? 2 : 0;
  const int length = letters > 9 ? 2 : letters >= 8 ? 1 : 0;
  return capital + length + bang;
}

}  // namespace

QStringList captionWords(const QString& text) {
  QString spaced = text;
  // The line feed set by balanceCaptionLines acts as a space here, so breaking a caption into
  // lines does not shift word indices.
  spaced.replace(u'\n', u' ');
  return spaced.split(u' ', Qt::SkipEmptyParts);
}

QString normalizedWord(const QString& word) {
  // Walk by code points, so that a letter outside the basic plane is not cut in half.
  qsizetype from = 0;
  qsizetype to = word.size();
  const auto pointAt = [&](qsizetype i, qsizetype* width) -> char32_t {
    if (word[i].isHighSurrogate() && i + 1 < word.size() && word[i + 1].isLowSurrogate()) {
      *width = 2;
      return QChar::surrogateToUcs4(word[i], word[i + 1]);
    }
    *width = 1;
    return word[i].unicode();
  };
  // Trimming stops at the first letter or digit from either end, so characters inside stay and
  // "don't" keeps its apostrophe. Without any, from meets to and the result is empty.
  while (from < to) {
    qsizetype width = 1;
    if (isWordChar(pointAt(from, &width))) break;
    from += width;
  }
  while (to > from) {
    qsizetype start = to - 1;
    if (word[start].isLowSurrogate() && start > from && word[start - 1].isHighSurrogate()) --start;
    qsizetype width = 1;
    if (isWordChar(pointAt(start, &width))) break;
    to = start;
  }
  return word.mid(from, to - from).toLower();
}

std::vector<qint64> wordStartFrames(const SubtitleItem& item) {
  const QStringList words = captionWords(item.text);
  std::vector<qint64> frames;
  if (words.isEmpty()) return frames;
  const qint64 d = durationOf(item);
  frames.reserve(size_t(words.size()));
  if (item.words.size() == size_t(words.size())) {
    qint64 c = 0;
    for (const qint64 v : item.words) {
      // A time that runs backwards repeats the one before, and a late one is held to the last
      // frame: 0, 4, 3, 12 in an item of 10 frames become 0, 4, 4, 9.
      if (v >= c) c = std::min(v, d - 1);
      frames.push_back(c);
    }
    return frames;
  }
  // No stored times, or the text no longer fits them: spread the words by their characters.
  qint64 total = 0;
  // The extra 1 stands for the space after the word. "a long word" weighs 2, 5 and 5, so over 24
  // frames its words start at 0, 4 and 14.
  for (const QString& w : words) total += w.size() + 1;
  total = std::max<qint64>(total, 1);
  qint64 cum = 0;
  for (const QString& w : words) {
    frames.push_back(qint64(Int128(cum) * d / total));
    cum += w.size() + 1;
  }
  return frames;
}

std::pair<int, qint64> spokenWordAt(const SubtitleItem& item, qint64 frameOffset) {
  const std::vector<qint64> starts = wordStartFrames(item);
  // Finds the first later start, so among words sharing a frame the last is the spoken one: with
  // starts 0, 5, 5, 9, offset 6 gives index 2 and 1 frame elapsed.
  const auto after = std::upper_bound(starts.begin(), starts.end(), frameOffset);
  if (after == starts.begin()) return {0, 0};
  const auto index = int(after - starts.begin()) - 1;
  return {index, frameOffset - starts[size_t(index)]};
}

double spokenWordProgress(const SubtitleItem& item, qint64 frameOffset) {
  const std::vector<qint64> starts = wordStartFrames(item);
  if (starts.empty()) return 1.0;
  const auto [index, elapsed] = spokenWordAt(item, frameOffset);
  const auto b = size_t(index);
  const qint64 next = b + 1 < starts.size() ? starts[b + 1] : durationOf(item);
  const double span = double(std::max<qint64>(1, next - starts[b]));
  // A word from frame 4 with the next at 14 is half done at offset 9. The clamp covers offsets
  // before the first word and past the item's end.
  return std::clamp(double(elapsed) / span, 0.0, 1.0);
}

std::vector<bool> keyWordFlags(const SubtitleItem& item) {
  QSet<QString> keys;
  for (const QString& k : item.key) keys.insert(normalizedWord(k));
  const QStringList words = captionWords(item.text);
  std::vector<bool> flags;
  flags.reserve(size_t(words.size()));
  // Matches by word, not by position, so a key word that occurs twice in the caption is flagged
  // both times.
  for (const QString& w : words) flags.push_back(keys.contains(normalizedWord(w)));
  return flags;
}

bool isCommonWord(const QString& normalized) {
  static const QSet<QString> common = [] {
    QSet<QString> set;
    for (const char* w :
         {"dass", "aber", "oder", "wenn", "weil", "dann", "auch", "noch", "schon", "doch", "eben", "halt",
          "jetzt", "hier", "dort", "diese", "dieser", "dieses", "einen", "einem", "einer", "eines", "nicht",
          "sind", "habe", "haben", "hatte", "wird", "werden", "wurde", "kann", "können", "muss", "müssen",
          "soll", "will", "wollen", "immer", "eigentlich", "irgendwie", "vielleicht", "wirklich", "genau",
          "einfach", "nämlich", "sozusagen", "überhaupt", "ihnen", "ihre", "ihrem", "ihren", "ihrer", "euch",
          "unser", "unsere", "etwas", "alles",
          "that", "this", "with", "have", "there", "their", "what", "when", "where", "which", "would",
          "could", "should", "about", "because", "really", "actually", "basically", "literally", "just",
          "like", "they", "them", "then", "than", "been", "were", "your", "from", "into", "some", "very",
          "going", "gonna", "something", "everything", "anything", "yeah", "okay"})
      set.insert(QString::fromUtf8(w));
    return set;
  }();
  return common.contains(normalized);
}

void chooseKeyWords(std::vector<SubtitleItem>& items, const QStringList& userWords, double framesPerSecond) {
  QSet<QString> user;
  for (const QString& w : userWords) {
    const QString n = normalizedWord(w);
    if (!n.isEmpty()) user.insert(n);
  }
  // Two seconds in whole frames: 50 at 25 frames per second, 59 at 29.97. A rate of 1 or less, or
  // one that is not finite, gives 2.
  const qint64 minGap =
      framesPerSecond > 1 && std::isfinite(framesPerSecond) ? qint64(std::floor(2 * framesPerSecond)) : 2;
  // Carried from item to item, since a sentence can run on into the next caption.
  bool sentenceStart = true;
  bool haveLast = false;
  qint64 lastKeyFrame = 0;
  for (SubtitleItem& item : items) {
    item.key.clear();
    const QStringList words = captionWords(item.text);
    if (words.isEmpty()) continue;
    const std::vector<qint64> starts = wordStartFrames(item);
    qsizetype best = -1;
    QString bestNormalized;
    // Starting at 1 means a word needs a score of at least 2.
    int bestScore = 1;
    for (qsizetype l = 0; l < words.size(); ++l) {
      const QString& w = words[l];
      const QString n = normalizedWord(w);
      const int score = keyWordScore(w, n, sentenceStart, user);
      // Set for the next word, so it has to follow the scoring of this one and come before the
      // `continue`. A colon starts a new sentence here, unlike in the caption grouping.
      sentenceStart = w.endsWith(u'.') || w.endsWith(u'?') || w.endsWith(u'!') || w.endsWith(u':');
      // On equal scores the longer normalized word wins, and on equal length the earlier one
      // stays.
      const bool candidate =
          score > bestScore || (best >= 0 && score == bestScore && n.size() > bestNormalized.size());
      if (!candidate) continue;
      const qint64 at = detail::saturate(Int128(item.start) + starts[size_t(l)]);
      // Measured from the key word of an earlier item. With a gap of 50 and that word at 100, a
      // candidate at 140 is passed over whatever its score, and a weaker one at 150 can still be
      // taken.
      if (!haveLast || detail::saturate(Int128(at) - lastKeyFrame) >= minGap) {
        best = l;
        bestNormalized = n;
        bestScore = score;
      }
    }
    if (best >= 0) {
      item.key = QStringList{bestNormalized};
      lastKeyFrame = detail::saturate(Int128(item.start) + starts[size_t(best)]);
      haveLast = true;
    }
  }
}

}  // namespace kd
