/*
 * Cuts a run of recognised words into caption items in one pass. captionItemsFromWords keeps the
 * open caption as the words from `first` up to `i` and hands them to closeCaption when a sentence
 * ends or the next word would break a limit of the format. closeCaption makes the text, frames and
 * word offsets, and reads the end of the previous item in `out` to avoid overlap, so captions must
 * be closed in order.
 */
#include "captions/caption_grouping.h"

#include <algorithm>

#include "model/int_math.h"
#include "model/new_id.h"
#include "model/time_base.h"

namespace kd {

namespace {

constexpr double kUnsureBelow = 0.4;

bool endsSentence(const QString& trimmed) {
  return trimmed.endsWith(u'.') || trimmed.endsWith(u'!') || trimmed.endsWith(u'?') ||
         trimmed.endsWith(QChar(0x2026));
}

qint64 difference(qint64 a, qint64 b) {
  return detail::saturate(detail::Int128(a) - b);
}

// Makes the caption of words [first, e) and appends it to `out` unless it came out empty.
void closeCaption(const std::vector<TranscriptWord>& words, size_t first, size_t e, const FrameRate& rate,
                  const CaptionFormat& format, std::vector<SubtitleItem>& out) {
  if (first >= e) return;
  SubtitleItem item;
  item.id = newId();
  item.text = balanceCaptionLines(joinWords(words, first, e), format.maxCharsPerLine, format.maxLines);

  const qint64 startUs = words[first].startUs;
  const qint64 lastEnd = words[e - 1].endUs;
  // With a minimum of 700000, a caption from 1000000 whose last word ends at 1300000 would stay
  // until 1700000; a next word at 1500000 pulls the end back to 1500000.
  qint64 endUs = std::max(detail::saturate(detail::Int128(startUs) + format.minDurationUs), lastEnd);
  // The minimum duration never runs into the next word, but a caption lasts until its last word ends.
  if (e < words.size()) endUs = std::min(endUs, std::max(lastEnd, words[e].startUs));

  item.start = microsecondsToFrames(rate, startUs);
  item.end = std::max(item.start + 1, microsecondsToFrames(rate, endUs));
  // A previous item stretched to one frame, or overlapping word times, can reach past this start;
  // the item then moves behind it and keeps at least one frame.
  if (!out.empty() && item.start < out.back().end) {
    item.start = out.back().end;
    item.end = std::max(out.back().end + 1, item.end);
  }

  qint64 last = 0;
  const qint64 limit = std::max<qint64>(0, item.end - item.start - 1);
  for (size_t k = first; k < e; ++k) {
    const QString trimmed = words[k].text.trimmed();
    if (trimmed.isEmpty()) continue;
    // Counted from the start after any shift, so a word spoken earlier gives a negative value and
    // takes the offset of the word before it, 0 at first.
    const qint64 o = difference(microsecondsToFrames(rate, words[k].startUs), item.start);
    if (o >= last) last = std::min(o, limit);
    const bool unsure = words[k].certainty < kUnsureBelow;
    // A word text holding spaces counts as several displayed words: "New York" gives two entries
    // with the same frame, so that wordStartFrames finds one time per word.
    for (const QString& part : trimmed.split(u' ', Qt::SkipEmptyParts)) {
      Q_UNUSED(part);
      if (unsure) item.unsure.push_back(int(item.words.size()));
      item.words.push_back(last);
    }
  }
  item.madeBy = QStringLiteral("speech_recognition");
  if (item.start < item.end && !item.text.isEmpty()) out.push_back(std::move(item));
}

}  // namespace

QString joinWords(const std::vector<TranscriptWord>& words, size_t from, size_t to) {
  QString text;
  for (size_t i = from; i < to && i < words.size(); ++i) {
    const QString trimmed = words[i].text.trimmed();
    if (trimmed.isEmpty()) continue;
    if (!text.isEmpty()) text += u' ';
    text += trimmed;
  }
  return text;
}

QString balanceCaptionLines(const QString& text, int maxCharsPerLine, int maxLines) {
  const QString s = text.simplified();
  if (maxLines <= 1 || s.size() <= maxCharsPerLine) return s;
  const QStringList parts = s.split(u' ');
  if (parts.size() <= 1) return s;
  qsizetype bestBreak = 0;
  qsizetype bestCost = -1;
  qsizetype a = -1;  // length of words 0..k joined by spaces
  for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
    a += parts[k].size() + 1;
    const qsizetype b = s.size() - a - 1;
    const qsizetype cost = std::max(a, b);
    if (bestCost < 0 || cost < bestCost) {
      bestCost = cost;
      bestBreak = a;
    }
  }
  QString lines = s;
  // bestBreak is the length of the first line and so the index of the space after it. "one two
  // three four" with a limit of 10 costs 14, 10 and 13 at its spaces, so index 7 becomes the line
  // feed.
  lines[bestBreak] = u'\n';
  return lines;
}

std::vector<SubtitleItem> captionItemsFromWords(const std::vector<TranscriptWord>& words, const FrameRate& rate,
                                                const CaptionFormat& format) {
  std::vector<SubtitleItem> items;
  const size_t n = words.size();
  if (n == 0 || rate.num <= 0 || rate.den <= 0) return items;
  const bool shortAndBig = format.format == 1;
  const qint64 maxChars = qint64(std::max(format.maxLines, 1)) * format.maxCharsPerLine;
  size_t first = 0;
  for (size_t i = 1;; ++i) {
    // With 32 characters per line a sentence end closes the caption from 16 characters on, so a
    // lone "Yes." stays with the sentence after it.
    const bool longEnough =
        shortAndBig || joinWords(words, first, i).size() >= format.maxCharsPerLine / 2;
    if (longEnough && endsSentence(words[i - 1].text.trimmed())) {
      closeCaption(words, first, i, rate, format, items);
      first = i;
    }
    if (i >= n) break;
    // A limit can close the caption only when it holds a word already, so a single word beyond the
    // limits still gets a caption of its own.
    if (first < i) {
      const bool full = shortAndBig && qint64(i - first) >= format.maxWords;
      const bool tooLong = joinWords(words, first, i + 1).size() > maxChars;
      const bool tooSlow = difference(words[i].endUs, words[first].startUs) > format.maxDurationUs;
      const bool pause = difference(words[i].startUs, words[i - 1].endUs) >= format.pauseSplitUs;
      if (full || tooLong || tooSlow || pause) {
        closeCaption(words, first, i, rate, format, items);
        first = i;
      }
    }
  }
  closeCaption(words, first, n, rate, format, items);
  return items;
}

}  // namespace kd
