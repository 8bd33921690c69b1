/*
 * Cleans recognised words in steps that each take a list and return a new one, leaving the input
 * untouched. The time step measures loudness per frame, finds the pauses, moves word starts in two
 * passes and derives the ends from the moved starts. It counts in frames of 10 ms throughout and
 * converts to microseconds only on the way in and out. The other two steps look at the text alone,
 * to join pieces or to skip runs of words.
 */
#include "ml/speech/word_cleanup.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace kd {
namespace {

constexpr size_t kFrame = 160;           // 10 ms at 16 kHz
constexpr qint64 kFrameUs = 10000;
constexpr qint64 kShortestPause = 15;     // frames
constexpr qint64 kOnsetBefore = 60;       // an onset up to 600 ms before the recognised start
constexpr qint64 kOnsetAfter = 10;        // ... or 100 ms after it
constexpr qint64 kLongestLead = 60;
constexpr qint64 kLongestWord = 120;      // 1.2 s
// Quieter frames count as digital silence and stay out of the loudness statistics.
constexpr double kFloorDb = -100.0;
constexpr double kLeastSpreadDb = 15.0;
constexpr int kCreditWindow = 8;

// Both lists ascend and the pauses do not overlap, which the binary searches in refineWordTimes()
// rely on. With 100 frames, quiet in 0-19 and from 70 on, starts is {0, 70}, ends is {20} and
// endOf(1) gives 100.
struct Pauses {
  std::vector<qint64> starts;
  std::vector<qint64> ends;  // one fewer than starts when the last pause lasts to the end
  qint64 frames = 0;

  qint64 endOf(size_t k) const { return k < ends.size() ? ends[k] : frames; }
};

// The caller must pass no more frames than the samples fill; a rest shorter than a frame is left
// out.
Pauses findPauses(const std::vector<float>& samples, qint64 frames) {
  std::vector<double> loudness(static_cast<size_t>(frames), 0.0);
  for (qint64 i = 0; i < frames; ++i) {
    double sum = 0;
    for (size_t s = size_t(i) * kFrame; s < size_t(i + 1) * kFrame; ++s) sum += double(samples[s]) * double(samples[s]);
    // The tiny addend keeps the logarithm finite: an all-zero frame gives -120 dB, below kFloorDb.
    loudness[size_t(i)] = 10.0 * std::log10(1e-12 + sum / double(kFrame));
  }
  std::vector<double> sorted;
  sorted.reserve(loudness.size());
  for (double value : loudness)
    if (value >= kFloorDb) sorted.push_back(value);
  std::sort(sorted.begin(), sorted.end());
  // The threshold lies 30 % of the way from the 5th to the 90th percentile: -60 and -20 dB give
  // -48 dB. If the two are less than 15 dB apart, loudness does not separate speech from
  // background, and only digital silence counts as quiet.
  double threshold = kFloorDb;
  if (!sorted.empty()) {
    const double low = sorted[sorted.size() / 20];
    const double high = sorted[sorted.size() * 9 / 10];
    if (high - low >= kLeastSpreadDb) threshold = low + 0.3 * (high - low);
  }
  std::vector<bool> quiet(static_cast<size_t>(frames), false);
  for (qint64 i = 0; i < frames; ++i) quiet[size_t(i)] = loudness[size_t(i)] < threshold;

  Pauses pauses;
  pauses.frames = frames;
  for (qint64 i = 0; i < frames;) {
    if (!quiet[size_t(i)]) {
      ++i;
      continue;
    }
    qint64 j = i;
    while (j < frames && quiet[size_t(j)]) ++j;
    if (j - i >= kShortestPause) {
      pauses.starts.push_back(i);
      // A pause that runs to the last frame gets no end, because no word can begin there.
      if (j < frames) pauses.ends.push_back(j);
    }
    i = j;
  }
  return pauses;
}

// Only punctuation at the end goes, so "ZDF," matches "zdf" while the dot inside "Amara.org"
// stays.
QString normalForm(const QString& text) {
  QString form = text.trimmed().toLower();
  while (!form.isEmpty() && form.back().isPunct()) form.chop(1);
  return form;
}

bool isYear(const QString& form) {
  if (form.size() != 4) return false;
  bool ok = false;
  const int value = form.toInt(&ok);
  return ok && value > 1899;
}

}  // namespace

bool isPunctuationOnly(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPunct(); });
}

std::vector<TranscriptWord> piecesToWords(const std::vector<TranscriptWord>& pieces) {
  std::vector<TranscriptWord> words;
  words.reserve(pieces.size());
  for (const TranscriptWord& piece : pieces) {
    const QString text = piece.text.trimmed();
    // An empty text would count as punctuation and could stretch the previous word's end.
    if (text.isEmpty()) continue;
    // Comes before the punctuation test, or a lone "(" would be glued to the previous word.
    if (text.startsWith(QLatin1Char('[')) || text.startsWith(QLatin1Char('('))) continue;
    // Punctuation with no word before it is kept as an entry of its own.
    if (isPunctuationOnly(text) && !words.empty()) {
      words.back().text += text;
      words.back().endUs = std::max(words.back().endUs, piece.endUs);
      continue;
    }
    words.push_back({text, piece.startUs, std::max(piece.startUs, piece.endUs), piece.certainty});
  }
  return words;
}

std::vector<TranscriptWord> refineWordTimes(const std::vector<TranscriptWord>& words, const std::vector<float>& samples) {
  const qint64 frames = qint64(samples.size() / kFrame);
  if (frames == 0 || words.empty()) return words;
  const Pauses pauses = findPauses(samples, frames);
  const size_t count = words.size();
  std::vector<qint64> recognised(count);
  for (size_t i = 0; i < count; ++i) recognised[i] = words[i].startUs / kFrameUs;

  // Starts that lie near the end of a pause move onto it: that is where the word's sound begins.
  std::vector<qint64> starts(recognised);
  std::vector<bool> snapped(count, false);
  std::vector<qint64> leads;
  for (size_t i = 0; i < count; ++i) {
    const qint64 q = recognised[i];
    // A pause end at or before the previous word's recognised start is not taken for this word.
    const qint64 lowest = i == 0 ? 0 : recognised[i - 1] + 1;
    // Finds the latest pause end up to 10 frames after the recognised start. With a start at 200,
    // an end at 170 is taken with a lead of 30, and one at 205 with a lead of -5.
    const auto after = std::upper_bound(pauses.ends.begin(), pauses.ends.end(), q + kOnsetAfter);
    if (after == pauses.ends.begin()) continue;
    const qint64 e = *(after - 1);
    if (e >= std::max(q - kOnsetBefore, lowest)) {
      starts[i] = e;
      snapped[i] = true;
      leads.push_back(q - e);
    }
  }
  // The median keeps single outliers from shifting the rest: leads of -5, 20 and 30 give 20. With
  // nothing snapped the lead stays 0.
  qint64 lead = 0;
  if (!leads.empty()) {
    std::sort(leads.begin(), leads.end());
    lead = std::clamp<qint64>(leads[leads.size() / 2], 0, kLongestLead);
  }

  // The other starts move by the typical lead, out of any pause they then fall into.
  for (size_t i = 0; i < count; ++i) {
    // This pass must run in order, since each shifted start depends on the final start of the word
    // before.
    if (snapped[i]) continue;
    const qint64 s = recognised[i];
    const qint64 previous = i == 0 ? 0 : starts[i - 1];
    const qint64 lowest = i == 0 ? 0 : starts[i - 1] + 1;
    qint64 v = std::max(s - lead, lowest);
    const auto after = std::upper_bound(pauses.starts.begin(), pauses.starts.end(), v);
    if (after != pauses.starts.begin()) {
      const size_t k = size_t(after - pauses.starts.begin()) - 1;
      const qint64 p = pauses.starts[k];
      const qint64 e = pauses.endOf(k);
      // The shifted start lies in a pause. If the recognised start is past it, the word begins at
      // its end; if the shifted start is over 60 frames deep, the recognised one stands. Otherwise
      // the word shares the sound before the pause with its predecessor: previous start 100, pause
      // 130-200, recognised 150 and lead 10 give 140, which becomes (130 + 100) / 2 = 115.
      if (v < e) {
        if (s >= e)
          v = e;
        else if (v - p > kOnsetBefore)
          v = s;
        else
          v = std::max((p + previous) / 2, lowest);
      }
    }
    starts[i] = v;
  }

  std::vector<TranscriptWord> refined(words);
  for (size_t i = 0; i < count; ++i) {
    const qint64 s = starts[i];
    const qint64 next = i + 1 < count ? starts[i + 1] : words[i].endUs / kFrameUs;
    // A word lasts 1 to 120 frames, and less if a pause begins first. From 100 with the next start
    // at 180 and a pause at 150 it ends at 150; with the next start at 400 and no pause, at 220.
    const qint64 r = std::clamp(next, s + 1, s + kLongestWord);
    qint64 end = r;
    const auto pause = std::upper_bound(pauses.starts.begin(), pauses.starts.end(), s);
    if (pause != pauses.starts.end()) end = std::max(std::min(*pause, r), s + 1);
    refined[i].startUs = s * kFrameUs;
    refined[i].endUs = end * kFrameUs;
  }
  return refined;
}

std::vector<TranscriptWord> dropCreditLines(const std::vector<TranscriptWord>& words) {
  // German broadcasters and the volunteer subtitling community whose credits the recogniser learnt.
  static const QSet<QString> names{QStringLiteral("zdf"), QStringLiteral("funk"), QStringLiteral("swr"),
                                   QStringLiteral("ard"), QStringLiteral("amara.org")};
  std::vector<TranscriptWord> kept;
  kept.reserve(words.size());
  const int count = int(words.size());
  for (int i = 0; i < count; ++i) {
    int last = -1;
    // A prefix test, so longer forms such as "Untertitelung" match too.
    if (normalForm(words[size_t(i)].text).startsWith(QLatin1String("untertitel"))) {
      for (int j = i + 1; j < count && j <= i + kCreditWindow; ++j) {
        const QString form = normalForm(words[size_t(j)].text);
        // A year counts only after a name, and the furthest match wins. In "Untertitel im Auftrag
        // des ZDF, 2017 Hallo" the name sets last to 4 and the year to 5, so only "Hallo" stays.
        // With no name in the window the word is ordinary speech and is kept.
        if (names.contains(form) || (last >= 0 && isYear(form))) last = j;
      }
    }
    if (last >= 0) {
      i = last;
      continue;
    }
    kept.push_back(words[size_t(i)]);
  }
  return kept;
}

}  // namespace kd
