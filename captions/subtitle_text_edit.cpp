#include "captions/subtitle_text_edit.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

#include "captions/unsure_words.h"
#include "model/int_math.h"

namespace kd {

namespace {

using detail::Int128;

// One number per distinct word, so that the table compares integers: equal numbers are words whose
// cores are equal ignoring case.
std::vector<int> wordKeys(const QStringList& words, QHash<QString, int>& numbers) {
  std::vector<int> keys;
  keys.reserve(size_t(words.size()));
  for (const QString& w : words) {
    const QString folded = stripPunctuation(w).toCaseFolded();
    const auto it = numbers.constFind(folded);
    if (it != numbers.constEnd()) {
      keys.push_back(it.value());
    } else {
      const int n = int(numbers.size());
      numbers.insert(folded, n);
      keys.push_back(n);
    }
  }
  return keys;
}

// Pairs the words old[p, p + a) and new[p, p + b) along a longest common subsequence, dropping the
// old word first on a tie.
void pairMiddle(const std::vector<int>& oldKeys, const std::vector<int>& newKeys, size_t p, size_t a, size_t b,
                std::vector<std::pair<qint64, qint64>>& pairs) {
  if (a == 0 || b == 0) return;
  const size_t columns = b + 1;
  std::vector<qint32> table((a + 1) * columns, 0);
  const auto at = [&](size_t i, size_t j) -> qint32& { return table[i * columns + j]; };
  for (size_t i = a; i-- > 0;) {
    for (size_t j = b; j-- > 0;) {
      at(i, j) = oldKeys[p + i] == newKeys[p + j] ? at(i + 1, j + 1) + 1 : std::max(at(i, j + 1), at(i + 1, j));
    }
  }
  size_t i = 0;
  size_t j = 0;
  while (i < a && j < b) {
    if (oldKeys[p + i] == newKeys[p + j]) {
      pairs.emplace_back(qint64(p + i), qint64(p + j));
      ++i;
      ++j;
    } else if (at(i + 1, j) < at(i, j + 1)) {
      ++j;
    } else {
      ++i;
    }
  }
}

qint64 spread(qint64 from, qint64 to, qint64 s, qint64 parts) {
  return detail::saturate(Int128(from) + (Int128(to) - from) * s / parts);
}

}  // namespace

void setSubtitleItemText(SubtitleItem& item, const QString& text) {
  const QStringList oldWords = subtitleWords(item);
  const auto nOld = size_t(oldWords.size());
  const bool keepTimes = !item.words.empty() && item.words.size() == nOld;
  item.text = text;
  const QStringList newWords = subtitleWords(item);
  const auto nNew = size_t(newWords.size());

  QHash<QString, int> numbers;
  const std::vector<int> oldKeys = wordKeys(oldWords, numbers);
  const std::vector<int> newKeys = wordKeys(newWords, numbers);

  // The common start and end pair directly: an edit of one letter in a long caption then costs no
  // table, and a long paste cannot ask for gigabytes.
  size_t p = 0;
  while (p < nOld && p < nNew && oldKeys[p] == newKeys[p]) ++p;
  size_t s = 0;
  while (s < nOld - p && s < nNew - p && oldKeys[nOld - 1 - s] == newKeys[nNew - 1 - s]) ++s;
  const size_t a = nOld - p - s;
  const size_t b = nNew - p - s;

  std::vector<std::pair<qint64, qint64>> pairs;
  pairs.reserve(std::min(nOld, nNew) + 1);
  for (size_t k = 0; k < p; ++k) pairs.emplace_back(qint64(k), qint64(k));
  const bool paired = Int128(a + 1) * Int128(b + 1) <= kMaxWordPairingCells;
  if (paired) pairMiddle(oldKeys, newKeys, p, a, b, pairs);
  for (size_t k = 0; k < s; ++k) pairs.emplace_back(qint64(nOld - s + k), qint64(nNew - s + k));

  std::vector<bool> wasUnsure(nOld, false);
  for (const int u : item.unsure)
    if (u >= 0 && size_t(u) < nOld) wasUnsure[size_t(u)] = true;
  std::vector<int> unsure;
  for (const auto& [i, j] : pairs)
    if (wasUnsure[size_t(i)]) unsure.push_back(int(j));
  item.unsure = std::move(unsure);

  if (!keepTimes || !paired) {
    item.words.clear();
    return;
  }
  const qint64 d = std::max<qint64>(1, detail::saturate(Int128(item.end) - item.start));
  const std::vector<qint64>& old = item.words;
  std::vector<qint64> times(nNew, 0);
  pairs.emplace_back(qint64(nOld), qint64(nNew));
  qint64 nextOld = 0;
  qint64 nextNew = 0;
  for (const auto& [i, j] : pairs) {
    const qint64 t = i < qint64(nOld) ? old[size_t(i)] : d;
    const qint64 gap = j - nextNew;
    if (i > nextOld && gap > 0) {
      // The new words stand where unpaired old words stood: spread from the first of those.
      const qint64 from = old[size_t(nextOld)];
      for (qint64 k = 0; k < gap; ++k) times[size_t(nextNew + k)] = spread(from, t, k, gap);
    } else if (gap > 0) {
      // Inserted words fall evenly between the previous word and the next kept one.
      const qint64 base = nextNew > 0 ? times[size_t(nextNew - 1)] : 0;
      for (qint64 k = 1; k <= gap; ++k) times[size_t(nextNew + k - 1)] = spread(base, t, k, gap + 1);
    }
    if (i < qint64(nOld)) times[size_t(j)] = old[size_t(i)];
    nextOld = i + 1;
    nextNew = j + 1;
  }
  item.words = std::move(times);
}

}  // namespace kd
