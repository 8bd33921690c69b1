/*
 * Treats caption text as a numbered list of words and changes it one word at a time.
 * collectUnsureWords turns the marks into ids and indices, findUnsureWordItem leads back from
 * these to the item, and the item is then changed by clearing the mark or replacing the word.
 * Replacing everywhere goes through the same single-word replacement, so text, word times and
 * marks are adjusted in one place. Indices count words in the current text, so one taken before an
 * edit may name another word after it.
 */
#include "captions/unsure_words.h"

#include <QRegularExpression>

#include <algorithm>

namespace kd {

namespace {

struct Span {
  qsizetype start = 0;
  qsizetype length = 0;
};

const QRegularExpression& whitespaceRuns() {
  static const QRegularExpression pattern(QStringLiteral("\\s+"));
  return pattern;
}

// Must cut the text at the same places as subtitleWords, since an index into one is used in the
// other. Runs of non-whitespace are exactly what a split at whitespace runs leaves.
std::vector<Span> wordSpans(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("\\S+"));
  std::vector<Span> spans;
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    spans.push_back({m.capturedStart(), m.capturedLength()});
  }
  return spans;
}

bool sameWord(const QString& core, const QString& target) {
  return core.compare(target, Qt::CaseInsensitive) == 0;
}

// One body for the const and the changing lookup; the caller's types decide whether the item may
// be changed.
template <typename Seq, typename Item>
Item* findItem(Seq& sequence, const UnsureWord& word) {
  for (auto& track : sequence.subtitleTracks) {
    if (track.id != word.trackId) continue;
    for (auto& item : track.items)
      if (item.id == word.itemId) return &item;
  }
  return nullptr;
}

}  // namespace

QStringList subtitleWords(const SubtitleItem& item) {
  return item.text.split(whitespaceRuns(), Qt::SkipEmptyParts);
}

// Works inwards from both ends, so punctuation inside the word stays: "(don't!)" gives "don't".
// For "..." the first loop reaches the end and the result is empty.
QString stripPunctuation(const QString& word) {
  qsizetype from = 0;
  qsizetype to = word.size();
  while (from < to && word[from].isPunct()) ++from;
  while (to > from && word[to - 1].isPunct()) --to;
  return word.mid(from, to - from);
}

std::vector<UnsureWord> collectUnsureWords(const Sequence& sequence) {
  struct Record {
    // Kept beside the word for sorting, because UnsureWord carries no time.
    qint64 start;
    UnsureWord word;
  };
  std::vector<Record> records;
  for (const SubtitleTrack& track : sequence.subtitleTracks) {
    for (const SubtitleItem& item : track.items) {
      if (item.unsure.empty()) continue;
      const auto count = subtitleWords(item).size();
      for (const int index : item.unsure) {
        // Marks left behind by an edit that removed words never reach the user.
        if (index >= 0 && index < count) records.push_back({item.start, {track.id, item.id, index}});
      }
    }
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const Record& a, const Record& b) { return a.start < b.start; });
  std::vector<UnsureWord> words;
  words.reserve(records.size());
  for (Record& r : records) words.push_back(std::move(r.word));
  return words;
}

SubtitleItem* findUnsureWordItem(Sequence& sequence, const UnsureWord& word) {
  return findItem<Sequence, SubtitleItem>(sequence, word);
}

const SubtitleItem* findUnsureWordItem(const Sequence& sequence, const UnsureWord& word) {
  return findItem<const Sequence, const SubtitleItem>(sequence, word);
}

void clearUnsureWord(SubtitleItem& item, int wordIndex) {
  std::erase(item.unsure, wordIndex);
}

void replaceSubtitleWord(SubtitleItem& item, int wordIndex, const QString& replacement) {
  // Taken before the text changes; the offsets below refer to the old text.
  const std::vector<Span> spans = wordSpans(item.text);
  if (wordIndex < 0 || size_t(wordIndex) >= spans.size()) return;
  const auto i = size_t(wordIndex);
  const QString r = replacement.simplified();
  // Change in the number of words: -1 for a blank replacement, 0 for one word, +1 for "New York".
  const int delta = r.isEmpty() ? -1 : int(r.split(u' ', Qt::SkipEmptyParts).size()) - 1;
  const bool timesValid = item.words.size() == spans.size();

  if (!r.isEmpty()) {
    item.text.replace(spans[i].start, spans[i].length, r);
  } else if (i + 1 < spans.size()) {
    // Takes the gap after the word along: in "a b c", removing b cuts from 2 to 4 and leaves "a
    // c".
    item.text.remove(spans[i].start, spans[i + 1].start - spans[i].start);
  } else if (i > 0) {
    // The last word takes the gap before it instead, so "a b" becomes "a" with no trailing space.
    const qsizetype from = spans[i - 1].start + spans[i - 1].length;
    item.text.remove(from, spans[i].start + spans[i].length - from);
  } else {
    item.text.remove(spans[i].start, spans[i].length);
  }

  if (timesValid) {
    if (delta < 0) {
      item.words.erase(item.words.begin() + qsizetype(i));
    } else if (delta > 0) {
      // Every word of a multi-word replacement starts when the replaced word did.
      item.words.insert(item.words.begin() + qsizetype(i) + 1, size_t(delta), item.words[i]);
    }
  }
  // Must come before the shift. When word 1 is deleted, a mark on word 2 moves to 1 and would be
  // erased too if the order were reversed.
  std::erase(item.unsure, wordIndex);
  for (int& u : item.unsure)
    if (u > wordIndex) u += delta;
}

int countWordEverywhere(const Sequence& sequence, const QString& word) {
  const QString target = stripPunctuation(word);
  if (target.isEmpty()) return 0;
  int count = 0;
  for (const SubtitleTrack& track : sequence.subtitleTracks)
    for (const SubtitleItem& item : track.items)
      for (const QString& w : subtitleWords(item))
        if (sameWord(stripPunctuation(w), target)) ++count;
  return count;
}

int replaceWordEverywhere(Sequence& sequence, const QString& word, const QString& replacement) {
  // A punctuation-only word has no core; matching it would put the replacement in front of every
  // punctuation-only word of every caption.
  const QString target = stripPunctuation(word);
  if (target.isEmpty()) return 0;
  // May be empty; then a bare word is deleted, while "cat," leaves its comma behind as a word.
  const QString newCore = stripPunctuation(replacement.simplified());
  int count = 0;
  for (SubtitleTrack& track : sequence.subtitleTracks) {
    for (SubtitleItem& item : track.items) {
      const QStringList words = subtitleWords(item);
      // Backwards, so that the indices of the words not yet visited stay valid.
      for (qsizetype k = words.size() - 1; k >= 0; --k) {
        const QString core = stripPunctuation(words[k]);
        if (!sameWord(core, target)) continue;
        QString changed = words[k];
        // The core starts at the first character that is not punctuation, so its first occurrence
        // is the right one: "(cat)," becomes "(dog),".
        changed.replace(changed.indexOf(core), core.size(), newCore);
        replaceSubtitleWord(item, int(k), changed);
        ++count;
      }
    }
  }
  return count;
}

}  // namespace kd
