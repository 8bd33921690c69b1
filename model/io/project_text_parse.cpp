#include "model/io/project_text_parse.h"

#include <string.h>  // memmem

#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "model/io/io_pool.h"

namespace kd {

namespace {

// In valid JSON a raw line break never lies inside a string, so the first thing on a line is always a
// token: these patterns can only match the structure of the layout we write (four spaces a level).
// The main sequence's track lists are members at depth 2; its track objects open and close at depth 3.
constexpr std::string_view kVideoList = "\n        \"videoTracks\": [\n";
constexpr std::string_view kAudioList = "\n        \"audioTracks\": [\n";
constexpr std::string_view kTrackOpen = "            {";
constexpr std::string_view kTrackClose = "\n            }";
constexpr std::string_view kListEnd = "\n        ]";
static_assert(kVideoList.size() == kAudioList.size());
// Each track is parsed inside as many arrays as it lies deep, so that nesting limits act as in the
// whole file.
constexpr std::string_view kDepthOpen = "[[[";
constexpr std::string_view kDepthClose = "]]]";

struct Span {
  qsizetype begin = 0;
  qsizetype end = 0;
};

std::string_view viewOf(const QByteArray& bytes) {
  return {bytes.constData(), std::size_t(bytes.size())};
}

// Start of every kTrackClose at or after `from`, searched in parallel stretches of the text.
std::vector<qsizetype> closesFrom(std::string_view text, std::size_t from) {
  constexpr std::size_t parts = 8;
  // Looking for the brace and then at what stands before it is much faster than a search for the whole
  // pattern, whose line break and spaces begin nearly every line. A match at m has its brace at m + lead.
  constexpr std::size_t lead = kTrackClose.size() - 1;
  const std::size_t length = text.size() - from;
  std::vector<std::vector<qsizetype>> found(parts);
  runInParallel(parts, [&](std::size_t p) {
    const std::size_t first = from + length * p / parts + lead;
    const std::size_t stop = std::min(text.size(), from + length * (p + 1) / parts + lead);
    for (std::size_t at = first; at < stop;) {
      const void* hit = memchr(text.data() + at, '}', stop - at);
      if (!hit) break;
      const std::size_t brace = std::size_t(static_cast<const char*>(hit) - text.data());
      if (text.compare(brace - lead, kTrackClose.size(), kTrackClose) == 0)
        found[p].push_back(qsizetype(brace - lead));
      at = brace + 1;
    }
  });
  std::vector<qsizetype> all;
  for (const auto& part : found) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The spans of the track objects of the list that starts at `list` (just after its "[\n"), appended
// to spans; false when the text does not follow the layout.
bool trackSpans(std::string_view text, std::size_t list, const std::vector<qsizetype>& closes,
                std::vector<Span>& spans) {
  std::size_t at = list;
  if (text.compare(at - 1, kListEnd.size(), kListEnd) == 0) return true;  // an empty list
  while (true) {
    if (text.compare(at, kTrackOpen.size(), kTrackOpen) != 0) return false;
    const qsizetype begin = qsizetype(at + kTrackOpen.size() - 1);
    const auto close = std::lower_bound(closes.begin(), closes.end(), begin);
    if (close == closes.end()) return false;
    const qsizetype end = *close + qsizetype(kTrackClose.size());
    spans.push_back({begin, end});
    if (text.compare(std::size_t(end), 2, ",\n") == 0) {
      at = std::size_t(end) + 2;
      continue;
    }
    return text.compare(std::size_t(end), kListEnd.size(), kListEnd) == 0;
  }
}

std::optional<QJsonObject> parseTrack(const QByteArray& bytes, const Span& span) {
  QByteArray wrapped;
  wrapped.reserve(span.end - span.begin + qsizetype(kDepthOpen.size() + kDepthClose.size()));
  wrapped.append(kDepthOpen.data(), qsizetype(kDepthOpen.size()));
  wrapped.append(bytes.constData() + span.begin, span.end - span.begin);
  wrapped.append(kDepthClose.data(), qsizetype(kDepthClose.size()));
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
  if (error.error != QJsonParseError::NoError) return std::nullopt;
  const QJsonValue track = document.array().at(0).toArray().at(0).toArray().at(0);
  if (!track.isObject()) return std::nullopt;
  return track.toObject();
}

// The text with track i replaced by the number i.
QByteArray skeletonOf(const QByteArray& bytes, const std::vector<Span>& spans) {
  QByteArray skeleton;
  qsizetype from = 0;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    skeleton.append(bytes.constData() + from, spans[i].begin - from);
    skeleton.append(QByteArray::number(qulonglong(i)));
    from = spans[i].end;
  }
  skeleton.append(bytes.constData() + from, bytes.size() - from);
  return skeleton;
}

// The list holds exactly the numbers first, first + 1, ... (so each track went back where it was cut).
bool holdsPlaceholders(const QJsonValue& list, std::size_t first, std::size_t count) {
  if (!list.isArray() || std::size_t(list.toArray().size()) != count) return false;
  const QJsonArray array = list.toArray();
  for (std::size_t i = 0; i < count; ++i) {
    const QJsonValue v = array.at(qsizetype(i));
    if (!v.isDouble() || v.toDouble() != double(first + i)) return false;
  }
  return true;
}

}  // namespace

namespace detail {

std::optional<QJsonDocument> parseByTracks(const QByteArray& bytes) {
  const std::string_view text = viewOf(bytes);
  const std::size_t video = text.find(kVideoList);
  const std::size_t audio = text.find(kAudioList);
  if (video == std::string_view::npos || audio == std::string_view::npos) return std::nullopt;
  const std::vector<qsizetype> closes = closesFrom(text, std::min(video, audio));
  std::vector<Span> spans;
  // Spans are kept in text order for the skeleton; which list comes first follows the text.
  const bool videoFirst = video < audio;
  std::size_t firstCount = 0;
  if (!trackSpans(text, (videoFirst ? video : audio) + kVideoList.size(), closes, spans)) return std::nullopt;
  firstCount = spans.size();
  if (!trackSpans(text, (videoFirst ? audio : video) + kAudioList.size(), closes, spans)) return std::nullopt;
  if (spans.size() < 2) return std::nullopt;
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].begin < spans[i - 1].end) return std::nullopt;

  std::vector<std::optional<QJsonObject>> tracks(spans.size());
  runInParallel(spans.size(), [&](std::size_t i) { tracks[i] = parseTrack(bytes, spans[i]); });
  if (std::any_of(tracks.begin(), tracks.end(), [](const auto& t) { return !t.has_value(); }))
    return std::nullopt;

  QJsonParseError error;
  const QJsonDocument skeleton = QJsonDocument::fromJson(skeletonOf(bytes, spans), &error);
  if (error.error != QJsonParseError::NoError || !skeleton.isObject()) return std::nullopt;
  QJsonObject root = skeleton.object();
  QJsonObject sequence = root.value(QLatin1String("sequence")).toObject();
  const QLatin1String firstKey(videoFirst ? "videoTracks" : "audioTracks");
  const QLatin1String secondKey(videoFirst ? "audioTracks" : "videoTracks");
  if (!holdsPlaceholders(sequence.value(firstKey), 0, firstCount) ||
      !holdsPlaceholders(sequence.value(secondKey), firstCount, spans.size() - firstCount))
    return std::nullopt;
  QJsonArray first;
  QJsonArray second;
  for (std::size_t i = 0; i < spans.size(); ++i) (i < firstCount ? first : second).append(*tracks[i]);
  sequence.insert(firstKey, first);
  sequence.insert(secondKey, second);
  root.insert(QLatin1String("sequence"), sequence);
  return QJsonDocument(root);
}

}  // namespace detail

QJsonDocument parseProjectText(const QByteArray& bytes, QJsonParseError* error, qsizetype minBytes) {
  if (bytes.size() >= minBytes) {
    if (std::optional<QJsonDocument> cut = detail::parseByTracks(bytes)) {
      if (error) error->error = QJsonParseError::NoError;
      return *std::move(cut);
    }
  }
  return QJsonDocument::fromJson(bytes, error);
}

}  // namespace kd
