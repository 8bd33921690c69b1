// add_captions: the words of the transcribed files, placed on the timeline, grouped into caption
// items with one of the caption looks, on an empty or a new subtitle track.

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "captions/caption_grouping.h"
#include "captions/caption_looks.h"
#include "ml/speech/transcript_placement.h"
#include "model/new_id.h"
#include "model/project.h"

namespace kd::ai {
namespace {

// Timeline frames as microseconds, cut toward zero.
qint64 frameMicroseconds(qint64 frame, const FrameRate& rate) {
  // The frame is divided by the rate first and scaled to microseconds after, and the cast drops
  // the fraction: frame 10 at 30 frames per second is 333333.33 and becomes 333333.
  return qint64(double(frame) / framesPerSecond(rate) * 1e6);
}

}  // namespace

// Runs on the live sequence inside the edit that addCaptions applies. It fills the first unlocked
// subtitle track without items, or appends a new track, and hands the track's name back through
// trackName, which must not be null. It returns true on every path, so the edit counts as a
// change.
bool putCaptionsOnTrack(Sequence& sequence, const QString& language, const QString& lookId, int format,
                        const std::vector<SubtitleItem>& items, QString* trackName) {
  SubtitleTrack* target = nullptr;
  for (SubtitleTrack& track : sequence.subtitleTracks) {
    // Both conditions matter: a track with items would lose them to the assignment below, and a
    // locked one must stay as it is.
    if (track.items.empty() && !track.locked) {
      target = &track;
      break;
    }
  }
  if (target) {
    // A reused track keeps its own style unless the caller named a look. A new track has no style
    // to keep, so it falls back to the classic look.
    if (!lookId.isEmpty()) target->style = captionLookStyle(lookId, sequence.height, format == 1);
  } else {
    SubtitleTrack made = SubtitleTrack::makeNew();
    made.id = newId();
    made.name = kd::tr("Captions (%1)").arg(language.isEmpty() ? QStringLiteral("auto") : language);
    made.style = captionLookStyle(lookId.isEmpty() ? QStringLiteral("classic") : lookId, sequence.height, format == 1);
    sequence.subtitleTracks.push_back(std::move(made));
    // The pointer is taken after the push_back, since growing the vector may move its elements.
    target = &sequence.subtitleTracks.back();
  }
  if (!language.isEmpty()) target->language = language;
  target->items = items;
  *trackName = target->name;
  return true;
}

// Checks the arguments against the snapshot, collects the transcribed words as timed entries on
// the timeline, groups them into items, and only then opens the edit. A refusal before that point
// leaves the project untouched.
ToolResult addCaptions(const QJsonObject& arguments, const ToolContext& context) {
  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  const FrameRate rate = sequence.frameRate;
  const QString look = textArg(arguments, "look").toLower();
  if (!look.isEmpty()) {
    QStringList ids;
    for (const CaptionLook& entry : captionLooks()) ids.append(entry.id);
    // The refusal lists the catalogue's own ids, so the caller can pick a valid look on the next
    // try.
    if (!ids.contains(look)) return ToolResult::error(QStringLiteral("look is one of: %1.").arg(ids.join(QStringLiteral(", "))));
  }
  const QString layout = textArg(arguments, "layout").toLower();
  // Without a layout the picture's shape decides: 1080 by 1920 is taller than wide and gives 1,
  // while a square picture gives 0. A given layout overrides this.
  int format = sequence.width < sequence.height ? 1 : 0;
  if (layout == QLatin1String("short")) {
    format = 1;
  } else if (layout == QLatin1String("standard")) {
    format = 0;
  } else if (!layout.isEmpty()) {
    return ToolResult::error(
        QStringLiteral("layout is short (one to three words at a time, for vertical videos) or standard (up to two lines)."));
  }
  bool valid = true;
  const double from = numberArg(arguments, "from_seconds", &valid, 0.0);
  // A missing to_seconds means the end of the timeline. With a 60 second timeline and from_seconds
  // 70, the default of 60 is not after 70 and the call is refused below.
  const double to = numberArg(arguments, "to_seconds", &valid, double(sequence.duration()) / framesPerSecond(rate));
  // Written as a negated comparison so that a NaN is refused too, as it compares false with
  // everything.
  if (!valid || !(to > from)) {
    return ToolResult::error(
        QStringLiteral("from_seconds and to_seconds are times on the timeline, to_seconds after from_seconds."));
  }
  const std::vector<TranscribedMedia> transcribed = transcribedMediaOnTimeline(project);
  if (transcribed.empty()) return ToolResult::error(QStringLiteral("Nothing on the timeline is written down yet: call transcribe first."));

  std::vector<TranscriptWord> words;
  QString language;
  for (const TranscribedMedia& entry : transcribed) {
    const std::vector<TranscriptWord>& source = entry.media->words;
    const std::vector<WordPlacement> places = wordRangesToTimeline(sequence, entry.trackId, entry.media->id, source);
    // Entry i of the placements belongs to word i of the source, so the loop stops at the shorter
    // of the two lists.
    for (size_t i = 0; i < places.size() && i < source.size(); ++i) {
      const WordPlacement& place = places[i];
      // A word must lie wholly inside the range. With from at 10 s and 25 frames per second, a
      // word on frames 245 to 260 begins at 9.8 s and is left out.
      if (!place.placed() || frameSeconds(place.startFrame, rate) < from || frameSeconds(place.endFrame, rate) > to)
        continue;
      words.push_back({source[i].text, frameMicroseconds(place.startFrame, rate), frameMicroseconds(place.endFrame, rate), 1.0});
    }
    // The first transcript with a known language names it for the whole track, even when later
    // files differ.
    if (language.isEmpty()) language = entry.media->language;
  }
  if (words.empty()) {
    return ToolResult::error(QStringLiteral("Nothing is said between %1 s and %2 s.")
                                 .arg(QString::asprintf("%g", from), QString::asprintf("%g", to)));
  }
  // Words were collected file by file, so they need sorting by time before grouping. The stable
  // sort keeps words with equal starts in the order they were collected.
  std::stable_sort(words.begin(), words.end(),
                   [](const TranscriptWord& a, const TranscriptWord& b) { return a.startUs < b.startUs; });
  const std::vector<SubtitleItem> items = captionItemsFromWords(words, rate, captionFormat(format));
  // This check also protects the front and back calls in the answer, which need at least one item.
  if (items.empty()) return ToolResult::error(QStringLiteral("The captions could not be added."));
  QString trackName;
  const bool changed = context.applyEdit(undoName(kd::tr("Auto Captions")), [&](Sequence& edited) {
    return putCaptionsOnTrack(edited, language, look, format, items, &trackName);
  });
  if (!changed) return ToolResult::error(QStringLiteral("The captions could not be added."));
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), QStringLiteral("Added %1 captions on the subtitle track \"%2\".").arg(items.size()).arg(trackName)},
      {QStringLiteral("first_at"), frameSeconds(items.front().start, rate)},
      {QStringLiteral("last_until"), frameSeconds(items.back().end, rate)}});
}

}  // namespace kd::ai
