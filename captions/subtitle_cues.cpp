// Parsing the cues of SubRip and WebVTT text (declared in subtitle_file.h).

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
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

struct Cue {
  SubtitleItem item;
  int block = 0;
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
  return text.trimmed();
}

// Cuts text above the per-cue cap, never inside a surrogate pair; true when it cut.
bool capCueText(QString& text) {
  if (text.size() <= kMaxSubtitleCueChars) return false;
  qsizetype keep = kMaxSubtitleCueChars;
  if (text[keep - 1].isHighSurrogate()) --keep;
  text.truncate(keep);
  return true;
}

class CueParser {
 public:
  CueParser(const FrameRate& rate, bool webVtt, SubtitleFileResult& result)
      : rate_(rate), webVtt_(webVtt), result_(result), notes_(result.notes) {}

  // A block: the lines between blank lines. False once the cue cap is reached: the rest is left out.
  bool block(std::vector<QStringView>& lines) {
    auto first = std::find_if(lines.begin(), lines.end(), [](QStringView l) { return !l.trimmed().isEmpty(); });
    if (first == lines.end()) {
      ++blockNumber_;
      return true;
    }
    const std::vector<QStringView> kept(first, lines.end());
    // A timing line inside a block starts a new cue, with the pure number on the line before it: a
    // SubRip file missing the blank line between two cues must not swallow the second one.
    size_t begin = 0;
    int own = -1;
    for (size_t t = 0; t < kept.size(); ++t) {
      if (!matchTimingLine(kept[t], nullptr, nullptr)) continue;
      if (own < 0 && t <= begin + 1) {
        own = int(t);
        continue;
      }
      size_t next = t;
      if (t > begin && int(t - 1) != own && isPureNumber(kept[t - 1])) next = t - 1;
      if (!segment(kept, begin, next, own)) return false;
      begin = next;
      own = int(t);
    }
    return segment(kept, begin, kept.size(), own);
  }

  void finish() {
    std::stable_sort(cues_.begin(), cues_.end(),
                     [](const Cue& a, const Cue& b) { return a.item.start < b.item.start; });
    std::vector<SubtitleItem>& items = result_.items;
    std::vector<int> blocks;
    items.reserve(cues_.size());
    blocks.reserve(cues_.size());
    for (Cue& cue : cues_) {
      if (!items.empty() && items.back().start == cue.item.start) {
        // A track holds one item per start frame: equal starts would lose the earlier cue.
        SubtitleItem& kept = items.back();
        if (kept.text.isEmpty()) {
          kept.text = std::move(cue.item.text);
        } else if (!cue.item.text.isEmpty()) {
          kept.text += u'\n' + cue.item.text;
        }
        kept.end = std::max(kept.end, cue.item.end);
        note([&] {
          return tr("Blocks %1 and %2 start together; their texts were joined.").arg(blocks.back()).arg(cue.block);
        });
        if (capCueText(kept.text))
          note([&] { return tr("Block %1 was longer than %2 characters and was cut.").arg(blocks.back()).arg(kMaxSubtitleCueChars); });
        continue;
      }
      items.push_back(std::move(cue.item));
      blocks.push_back(cue.block);
    }
    cues_.clear();
    for (size_t i = 0; i + 1 < items.size(); ++i) {
      if (items[i].end > items[i + 1].start)
        note([&] { return tr("Block %1 overlaps the next cue and ends where it starts.").arg(blocks[i]); });
    }
    notes_.finish();
    if (items.empty() && blockNumber_ > 0) notes_.addAlways(tr("No subtitle cues were found."));
    result_.ok = true;
  }

 private:
  template <typename MakeNote>
  void note(MakeNote make) {
    if (notes_.full())
      notes_.countOne();
    else
      notes_.add(make());
  }

  // Lines [begin, end) of a block, `own` the index of its timing line (one of its first two lines) or -1.
  bool segment(const std::vector<QStringView>& lines, size_t begin, size_t end, int own) {
    if (begin >= end) return true;
    const int number = ++blockNumber_;
    if (own < 0) {
      if (webVtt_ && isMetadataLine(lines[begin])) return true;
      note([&] { return tr("Skipped block %1: no timing line.").arg(number); });
      return true;
    }
    QStringView startText, endText;
    matchTimingLine(lines[size_t(own)], &startText, &endText);
    const qint64 startUs = parseSubtitleTime(startText.toString());
    const qint64 endUs = parseSubtitleTime(endText.toString());
    if (startUs < 0 || endUs < 0 || startUs >= endUs) {
      note([&] {
        return tr("Skipped block %1: invalid time range \"%2\".").arg(number).arg(lines[size_t(own)].trimmed().toString());
      });
      return true;
    }
    if (int(cues_.size()) >= kMaxSubtitleCues) {
      notes_.addAlways(tr("Only the first %1 cues were read; the cues from block %2 on were left out.")
                     .arg(kMaxSubtitleCues)
                     .arg(number));
      return false;
    }
    QString text;
    for (size_t l = size_t(own) + 1; l < end; ++l) {
      if (l > size_t(own) + 1) text += u'\n';
      text += lines[l];
    }
    Cue cue;
    cue.block = number;
    cue.item.id = newId();
    cue.item.start = microsecondsToFrames(rate_, startUs);
    cue.item.end = std::max(cue.item.start + 1, microsecondsToFrames(rate_, endUs));
    cue.item.text = cleanCueText(std::move(text));
    if (capCueText(cue.item.text))
      note([&] { return tr("Block %1 was longer than %2 characters and was cut.").arg(number).arg(kMaxSubtitleCueChars); });
    cues_.push_back(std::move(cue));
    return true;
  }

  const FrameRate rate_;
  const bool webVtt_;
  SubtitleFileResult& result_;
  Notes notes_;
  std::vector<Cue> cues_;
  int blockNumber_ = 0;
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
  std::vector<QStringView> lines;
  const QStringView all(text);
  bool going = true;
  for (qsizetype from = 0; going && from <= all.size();) {
    qsizetype to = all.indexOf(u'\n', from);
    if (to < 0) to = all.size();
    const QStringView line = all.mid(from, to - from);
    from = to + 1;
    if (isBlankLine(line)) {
      if (!lines.empty()) going = parser.block(lines);
      lines.clear();
    } else {
      lines.push_back(line);
    }
  }
  if (going && !lines.empty()) parser.block(lines);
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

}  // namespace kd
