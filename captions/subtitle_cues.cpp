// Parsing the cues of SubRip and WebVTT text (declared in subtitle_file.h).

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/core/translation.h"
#include "captions/subtitle_file.h"
#include "model/new_id.h"
#include "model/time_base.h"

namespace kd {

namespace {

// Notes are listed one by one up to this many; a damaged file of millions of tiny blocks must not
// turn into millions of lines.
constexpr int kMaxNotes = 1000;

class Notes {
 public:
  explicit Notes(QStringList& out) : out_(out) {}
  bool full() const { return out_.size() >= kMaxNotes; }
  void add(QString note) {
    if (full()) {
      ++left_;
      return;
    }
    out_.push_back(std::move(note));
  }
  void countOne() { ++left_; }
  // Notes about the whole file stand even past the cap.
  void addAlways(QString note) { out_.push_back(std::move(note)); }
  void finish() {
    if (left_ > 0)
      out_.push_back(tr("%1 further blocks were skipped, joined, cut or overlapped; only the first %2 notes are "
                        "listed.")
                         .arg(left_)
                         .arg(kMaxNotes));
  }

 private:
  QStringList& out_;
  qint64 left_ = 0;
};

bool isAsciiSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

bool isTimeChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'0' && u <= u'9') || u == u':' || u == u'.' || u == u',';
}

// The timing pattern ^\s*([0-9:.,]+)\s*-->\s*([0-9:.,]+), by hand: it is tried on nearly every line.
bool matchTimingLine(QStringView line, QStringView* startText, QStringView* endText) {
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && isAsciiSpace(line[i])) ++i;
  const qsizetype a = i;
  while (i < n && isTimeChar(line[i])) ++i;
  if (i == a) return false;
  const qsizetype aEnd = i;
  while (i < n && isAsciiSpace(line[i])) ++i;
  if (n - i < 3 || line[i] != u'-' || line[i + 1] != u'-' || line[i + 2] != u'>') return false;
  i += 3;
  while (i < n && isAsciiSpace(line[i])) ++i;
  const qsizetype b = i;
  while (i < n && isTimeChar(line[i])) ++i;
  if (i == b) return false;
  if (startText) *startText = line.mid(a, aEnd - a);
  if (endText) *endText = line.mid(b, i - b);
  return true;
}

// A line that only separates blocks: empty, or spaces and tabs alone.
bool isBlankLine(QStringView line) {
  for (QChar c : line)
    if (c != u' ' && c != u'\t') return false;
  return true;
}

bool isPureNumber(QStringView line) {
  const QStringView t = line.trimmed();
  if (t.isEmpty()) return false;
  for (QChar c : t)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// WebVTT's header and metadata blocks: the keyword alone or followed by a space or a tab, so cue ids
// such as "NOTE1" or "STYLE-intro" stay cues.
bool isMetadataLine(QStringView line) {
  const QStringView t = line.trimmed();
  for (const QLatin1StringView keyword : {QLatin1StringView("WEBVTT"), QLatin1StringView("NOTE"),
                                          QLatin1StringView("STYLE"), QLatin1StringView("REGION")}) {
    if (!t.startsWith(keyword)) continue;
    if (t.size() == keyword.size() || t[keyword.size()] == u' ' || t[keyword.size()] == u'\t') return true;
  }
  return false;
}

// &amp; &lt; &gt; &nbsp; in one pass, so that what one reference gives is never decoded again.
QString decodeReferences(const QString& text) {
  struct Reference {
    QLatin1StringView name;
    QChar value;
  };
  static const Reference references[] = {{QLatin1StringView("&amp;"), u'&'},
                                         {QLatin1StringView("&lt;"), u'<'},
                                         {QLatin1StringView("&gt;"), u'>'},
                                         {QLatin1StringView("&nbsp;"), u' '}};
  QString out;
  out.reserve(text.size());
  const QStringView view(text);
  for (qsizetype i = 0; i < view.size();) {
    if (view[i] == u'&') {
      bool matched = false;
      for (const Reference& r : references) {
        if (view.mid(i).startsWith(r.name)) {
          out += r.value;
          i += r.name.size();
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out += view[i++];
  }
  return out;
}

// Tags, override blocks and references out; control characters other than line feed and tab out,
// since entity decoding and damaged files can bring them in and the text is shown and written again.
QString cleanCueText(QString text) {
  static const QRegularExpression tags(QStringLiteral(R"(</?[A-Za-z][^<>\n]*>|<\d+:[\d:.]+>)"));
  static const QRegularExpression overrides(QStringLiteral(R"(\{\\[^}]*\})"));
  if (text.contains(u'<')) text.remove(tags);
  if (text.contains(QLatin1StringView("{\\"))) text.remove(overrides);
  if (text.contains(u'&')) text = decodeReferences(text);
  const auto control = [](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; };
  if (std::any_of(text.cbegin(), text.cend(), control)) text.removeIf(control);
  return std::move(text).trimmed();
}

// Cuts text above the per-cue cap, never inside a surrogate pair; true when it cut.
bool capCueText(QString& text) {
  if (text.size() <= kMaxSubtitleCueChars) return false;
  qsizetype keep = kMaxSubtitleCueChars;
  if (text[keep - 1].isHighSurrogate()) --keep;
  text.truncate(keep);
  return true;
}

// Digits only, at most nine, so that no piece can overflow; -1 otherwise.
qint64 digitsValue(QStringView piece) {
  if (piece.isEmpty() || piece.size() > 9) return -1;
  qint64 v = 0;
  for (QChar c : piece) {
    if (c < u'0' || c > u'9') return -1;
    v = v * 10 + (c.unicode() - u'0');
  }
  return v;
}

// "[H:]M:S[.mmm]" with "," read as "."; -1 when invalid. Allocates nothing: it runs twice per cue.
qint64 parseTime(QStringView text) {
  text = text.trimmed();
  const auto separator = [](QChar c) { return c == u'.' || c == u','; };
  qsizetype colons[2];
  int count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] != u':') continue;
    if (count == 2) return -1;
    colons[count++] = i;
  }
  if (count == 0) return -1;
  const bool withHours = count == 2;
  const qint64 hours = withHours ? digitsValue(text.first(colons[0])) : 0;
  const qsizetype minutesFrom = withHours ? colons[0] + 1 : 0;
  const qint64 minutes = digitsValue(text.mid(minutesFrom, colons[count - 1] - minutesFrom));
  if (hours < 0 || hours > 9999 || minutes < 0 || minutes > 59) return -1;
  const QStringView secondsPiece = text.mid(colons[count - 1] + 1);
  qsizetype dot = 0;
  while (dot < secondsPiece.size() && !separator(secondsPiece[dot])) ++dot;
  const qint64 seconds = digitsValue(secondsPiece.first(dot));
  if (seconds < 0 || seconds > 59) return -1;
  qint64 ms = 0;
  if (dot < secondsPiece.size()) {
    // The first three characters of the part after the separator, padded with zeros; further parts
    // are ignored.
    QStringView fraction = secondsPiece.mid(dot + 1);
    qsizetype end = 0;
    while (end < fraction.size() && !separator(fraction[end])) ++end;
    fraction = fraction.first(std::min<qsizetype>(end, 3));
    if (!fraction.isEmpty()) {
      ms = digitsValue(fraction);
      if (ms < 0) return -1;
      for (qsizetype k = fraction.size(); k < 3; ++k) ms *= 10;
    }
  }
  return ((hours * 3600 + minutes * 60 + seconds) * 1000 + ms) * 1000;
}

class CueParser {
 public:
  CueParser(const FrameRate& rate, bool webVtt, SubtitleFileResult& result)
      : rate_(rate), webVtt_(webVtt), result_(result), notes_(result.notes) {}

  // The lines of a block arrive one at a time, so that a block of millions of short lines costs no
  // more memory than its text. Lines that are only white space before a block's first line do not
  // count. False once the cue cap is reached: the rest is left out.
  bool line(QStringView text) {
    if (!going_) return false;
    ++rawLines_;
    if (count_ == 0 && text.trimmed().isEmpty()) return true;
    const size_t t = count_++;
    if (t == begin_) beginLine_ = text;
    // A timing line inside a block starts a new cue, with the pure number on the line before it: a
    // SubRip file missing the blank line between two cues must not swallow the second one.
    if (matchTimingLine(text, nullptr, nullptr)) {
      if (own_ < 0 && t <= begin_ + 1) {
        own_ = int(t);
        ownLine_ = text;
      } else {
        const bool numberBefore = t > begin_ && int(t - 1) != own_ && isPureNumber(previous_);
        const size_t next = numberBefore ? t - 1 : t;
        going_ = segment(begin_, next, numberBefore ? before_ : previous_);
        begin_ = next;
        beginLine_ = numberBefore ? previous_ : text;
        own_ = int(t);
        ownLine_ = text;
      }
    }
    before_ = previous_;
    previous_ = text;
    return going_;
  }

  // The blank line after a block, or the end of the text.
  bool endBlock() {
    if (!going_) return false;
    if (rawLines_ > 0 && count_ == 0) ++blockNumber_;
    if (count_ > 0) going_ = segment(begin_, count_, previous_);
    rawLines_ = count_ = begin_ = 0;
    own_ = -1;
    return going_;
  }

  void finish() {
    std::vector<SubtitleItem>& items = result_.items;
    if (!std::is_sorted(items.begin(), items.end(), startsBefore)) sortByStart();
    // A track holds one item per start frame: cues of equal start would lose all but the last one, so
    // they are joined here, in file order.
    size_t kept = 0;
    for (size_t r = 0; r < items.size(); ++r) {
      if (kept > 0 && items[kept - 1].start == items[r].start) {
        SubtitleItem& into = items[kept - 1];
        QString& text = items[r].text;
        if (into.text.isEmpty()) {
          into.text = std::move(text);
        } else if (!text.isEmpty()) {
          into.text += u'\n' + text;
        }
        into.end = std::max(into.end, items[r].end);
        note([&] {
          return tr("Blocks %1 and %2 start together; their texts were joined.").arg(blocks_[kept - 1]).arg(blocks_[r]);
        });
        if (capCueText(into.text)) noteCut(blocks_[kept - 1]);
        continue;
      }
      if (kept != r) {
        items[kept] = std::move(items[r]);
        blocks_[kept] = blocks_[r];
      }
      ++kept;
    }
    items.erase(items.begin() + qsizetype(kept), items.end());
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].end > items[i + 1].start)
        note([&] { return tr("Block %1 overlaps the next cue and ends where it starts.").arg(blocks_[i]); });
    }
    notes_.finish();
    if (items.empty() && blockNumber_ > 0) notes_.addAlways(tr("No subtitle cues were found."));
    result_.ok = true;
  }

  void reserve(qsizetype cues) {
    const auto n = size_t(std::clamp<qsizetype>(cues, 0, kMaxSubtitleCues));
    result_.items.reserve(n);
    blocks_.reserve(n);
  }

 private:
  static bool startsBefore(const SubtitleItem& a, const SubtitleItem& b) { return a.start < b.start; }

  // Stable, items and their block numbers together; files are nearly always in order already. The
  // order is applied in place, cycle by cycle: a second list of every item would double the peak.
  void sortByStart() {
    std::vector<SubtitleItem>& items = result_.items;
    std::vector<size_t> order(items.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return items[a].start < items[b].start; });
    // Place j takes the item at order[j].
    for (size_t i = 0; i < order.size(); ++i) {
      if (order[i] == i) continue;
      SubtitleItem held = std::move(items[i]);
      const int heldBlock = blocks_[i];
      for (size_t j = i;;) {
        const size_t from = std::exchange(order[j], j);
        if (from == i) {
          items[j] = std::move(held);
          blocks_[j] = heldBlock;
          break;
        }
        items[j] = std::move(items[from]);
        blocks_[j] = blocks_[from];
        j = from;
      }
    }
  }

  void noteCut(int block) {
    note([&] { return tr("Block %1 was longer than %2 characters and was cut.").arg(block).arg(kMaxSubtitleCueChars); });
  }

  template <typename MakeNote>
  void note(MakeNote make) {
    if (notes_.full())
      notes_.countOne();
    else
      notes_.add(make());
  }

  // Lines [begin, end) of the block being read, `last` the view of line end - 1; own_ is the index of
  // the segment's timing line (one of its first two lines) or -1.
  bool segment(size_t begin, size_t end, QStringView last) {
    if (begin >= end) return true;
    const int number = ++blockNumber_;
    if (own_ < 0) {
      if (webVtt_ && isMetadataLine(beginLine_)) return true;
      note([&] { return tr("Skipped block %1: no timing line.").arg(number); });
      return true;
    }
    QStringView startText, endText;
    matchTimingLine(ownLine_, &startText, &endText);
    const qint64 startUs = parseTime(startText);
    const qint64 endUs = parseTime(endText);
    if (startUs < 0 || endUs < 0 || startUs >= endUs) {
      note([&] { return tr("Skipped block %1: invalid time range \"%2\".").arg(number).arg(ownLine_.trimmed().toString()); });
      return true;
    }
    if (result_.items.size() >= size_t(kMaxSubtitleCues)) {
      notes_.addAlways(tr("Only the first %1 cues were read; the cues from block %2 on were left out.")
                           .arg(kMaxSubtitleCues)
                           .arg(number));
      return false;
    }
    // The lines after the timing line follow one another in the text, a line feed apart.
    QString text;
    if (end > size_t(own_) + 1) {
      const QChar* from = ownLine_.data() + ownLine_.size() + 1;
      text = QStringView(from, last.data() + last.size()).toString();
    }
    SubtitleItem& item = result_.items.emplace_back();
    blocks_.push_back(number);
    item.id = newId();
    item.start = microsecondsToFrames(rate_, startUs);
    item.end = std::max(item.start + 1, microsecondsToFrames(rate_, endUs));
    item.text = cleanCueText(std::move(text));
    if (capCueText(item.text)) noteCut(number);
    return true;
  }

  const FrameRate rate_;
  const bool webVtt_;
  SubtitleFileResult& result_;
  Notes notes_;
  std::vector<int> blocks_;  // the block number of each item
  int blockNumber_ = 0;
  // The block being read: its lines so far (all, and those from its first line on), where its current
  // segment begins, its timing line, and the last two lines.
  size_t rawLines_ = 0;
  size_t count_ = 0;
  size_t begin_ = 0;
  int own_ = -1;
  QStringView beginLine_, ownLine_, previous_, before_;
  bool going_ = true;
};

}  // namespace

SubtitleFileResult parseSubtitleCues(const QString& input, const FrameRate& rate, bool webVtt) {
  SubtitleFileResult result;
  if (rate.num <= 0 || rate.den <= 0) {
    result.error = tr("Subtitles cannot be timed at a frame rate of %1/%2.").arg(rate.num).arg(rate.den);
    return result;
  }
  QString text = input;
  if (text.contains(u'\r')) {
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
  }
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

  CueParser parser(rate, webVtt, result);
  // Every cue has a timing line: reserving for them spares the growing copies of a large file.
  parser.reserve(text.count(QLatin1StringView("-->")));
  const QStringView all(text);
  bool going = true;
  for (qsizetype from = 0; going && from <= all.size();) {
    qsizetype to = all.indexOf(u'\n', from);
    if (to < 0) to = all.size();
    const QStringView line = all.mid(from, to - from);
    from = to + 1;
    going = isBlankLine(line) ? parser.endBlock() : parser.line(line);
  }
  if (going) parser.endBlock();
  parser.finish();
  return result;
}

SubtitleFileResult parseWebVtt(const QString& text, const FrameRate& rate) {
  QStringView view(text);
  if (view.startsWith(QChar(0xFEFF))) view = view.mid(1);
  if (!view.trimmed().startsWith(QLatin1StringView("WEBVTT"))) {
    SubtitleFileResult result;
    result.error = tr("This is not a WebVTT file: it must start with \"WEBVTT\".");
    return result;
  }
  return parseSubtitleCues(text, rate, true);
}

SubtitleFileResult parseSubRip(const QString& text, const FrameRate& rate) {
  return parseSubtitleCues(text, rate, false);
}

qint64 parseSubtitleTime(const QString& text) {
  return parseTime(text);
}

}  // namespace kd
