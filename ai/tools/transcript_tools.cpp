// get_transcript, shorten_pauses and remove_filler_words: the words of the transcribed files placed on
// the timeline through their clips, read as sentences or cut through.

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "ai/tools/engine_tools.h"
#include "ai/tools/tool_args.h"
#include "app/core/translation.h"
#include "ml/speech/filler_words.h"
#include "ml/speech/transcript_cuts.h"
#include "ml/speech/transcript_placement.h"
#include "model/project.h"

namespace kd::ai {
namespace {

// Longest sentence in words: getTranscript starts a new one after this many even when the speaker
// never pauses.
constexpr int kSentenceWords = 28;
// Seconds of silence that end a sentence. The comparison is strict, so a gap of exactly 0.7 s
// already splits.
constexpr double kSentencePause = 0.7;

QString noTranscriptText() {
  return QStringLiteral(
      "Nothing on the timeline has a transcript yet. The user makes one in Kadrelino: the Transcript tab beside "
      "the library, then \"Transcribe\".");
}

// A word at its place on the timeline: start and end are frames of the sequence, not times in the
// recording.
struct PlacedWord {
  qint64 start = 0;
  qint64 end = 0;
  QString text;
};

// Adds each media item once, with the first track it is met on. The caller passes the same seen
// set for every track list, which is what prevents duplicates between them. The stored pointers
// lead into the project and hold only as long as it does.
void collectTranscribed(const Project& project, const std::vector<Track>& tracks, QSet<QString>& seen,
                        std::vector<TranscribedMedia>& found) {
  for (const Track& track : tracks) {
    for (const Clip& clip : track.clips) {
      if (clip.kind != ClipKind::Media || seen.contains(clip.mediaId)) continue;
      const MediaItem* media = project.findMedia(clip.mediaId);
      if (!media || media->words.empty()) continue;
      seen.insert(clip.mediaId);
      found.push_back({track.id, media});
    }
  }
}

}  // namespace

std::vector<TranscribedMedia> transcribedMediaOnTimeline(const Project& project) {
  std::vector<TranscribedMedia> found;
  QSet<QString> seen;
  // Video tracks go first, so a recording whose picture and sound both lie on the timeline is
  // listed under its video track, and its words are not counted twice.
  collectTranscribed(project, project.sequence.videoTracks, seen, found);
  collectTranscribed(project, project.sequence.audioTracks, seen, found);
  return found;
}

ToolResult getTranscript(const ToolContext& context, const QJsonObject& arguments) {
  const Project& project = *context.project;
  const Sequence& sequence = project.sequence;
  const FrameRate rate = sequence.frameRate;
  bool valid = true;
  const double from = numberArg(arguments, "from_seconds", &valid, 0.0);
  // Without to_seconds the range runs to the end of the timeline: 1500 frames at 25 frames per
  // second give 60 s.
  const double to = numberArg(arguments, "to_seconds", &valid, double(sequence.duration()) / framesPerSecond(rate));
  if (!valid) return ToolResult::error(QStringLiteral("from_seconds and to_seconds must be numbers (seconds on the timeline)."));
  const std::vector<TranscribedMedia> transcribed = transcribedMediaOnTimeline(project);
  if (transcribed.empty()) return ToolResult::error(noTranscriptText());

  std::vector<PlacedWord> placed;
  for (const TranscribedMedia& entry : transcribed) {
    const std::vector<WordPlacement> places =
        wordRangesToTimeline(sequence, entry.trackId, entry.media->id, entry.media->words);
    // places runs parallel to the words, so one index serves both. Words that no clip shows have
    // no placement and are left out.
    for (size_t i = 0; i < places.size() && i < entry.media->words.size(); ++i)
      if (places[i].placed()) placed.push_back({places[i].startFrame, places[i].endFrame, entry.media->words[i].text});
  }
  // The words were gathered file by file; sorting by start interleaves the files in the order they
  // are heard. Words starting on the same frame keep their gathered order.
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedWord& a, const PlacedWord& b) { return a.start < b.start; });
  std::vector<PlacedWord> kept;
  // A word counts when any part of it lies inside the range. With from at 5, a word from 4.8 to
  // 5.2 s is kept, while one ending exactly at 5 s is not.
  for (PlacedWord& word : placed)
    if (frameSeconds(word.end, rate) > from && frameSeconds(word.start, rate) < to) kept.push_back(std::move(word));

  QJsonArray list;
  // Only the JSON value true selects single words; the string "true" or the number 1 still gives
  // sentences.
  if (arguments.value(QStringLiteral("words")) == QJsonValue(true)) {
    for (const PlacedWord& word : kept)
      list.append(QJsonObject{{QStringLiteral("from"), frameSeconds(word.start, rate)},
                              {QStringLiteral("to"), frameSeconds(word.end, rate)},
                              {QStringLiteral("word"), word.text}});
    return ToolResult::fromJson(QJsonObject{{QStringLiteral("words"), list}});
  }
  size_t i = 0;
  while (i < kept.size()) {
    QStringList says{kept[i].text};
    const double start = frameSeconds(kept[i].start, rate);
    size_t last = i;
    // The gap runs from the end of one word to the start of the next. Words at 0 to 0.4, 0.5 to
    // 0.9 and 1.8 to 2.1 s have gaps of 0.1 and 0.9 s, so the first two form a sentence and the
    // third opens another. Overlapping words give a negative gap and stay together.
    while (last + 1 < kept.size() && says.size() < kSentenceWords &&
           frameSeconds(kept[last + 1].start, rate) - frameSeconds(kept[last].end, rate) < kSentencePause) {
      ++last;
      says.append(kept[last].text);
    }
    list.append(QJsonObject{{QStringLiteral("from"), start},
                            {QStringLiteral("says"), says.join(QLatin1Char(' '))},
                            {QStringLiteral("to"), frameSeconds(kept[last].end, rate)}});
    i = last + 1;
  }
  return ToolResult::fromJson(QJsonObject{{QStringLiteral("sentences"), list}});
}

// Serves both cutting tools: the name picks the pause branch, and any other name cuts filler
// words. The words come from the snapshot, while the cuts go into the sequence handed to the edit
// callback.
ToolResult cutByTranscript(const QString& name, const QJsonObject& arguments, const ToolContext& context) {
  const bool pauses = name == QLatin1String("shorten_pauses");
  const Project& project = *context.project;
  const std::vector<TranscribedMedia> transcribed = transcribedMediaOnTimeline(project);
  if (transcribed.empty()) return ToolResult::error(noTranscriptText());
  bool valid = true;
  const double longer = numberArg(arguments, "longer_than_seconds", &valid, 0.6);
  const double keep = numberArg(arguments, "keep_seconds", &valid, 0.25);
  // Written as negated comparisons so that a value that is not a number is refused too. Equal
  // values are refused as well, because a pause must end up shorter than it was.
  if (!valid || !(longer > 0) || !(keep >= 0) || longer <= keep)
    return ToolResult::error(
        QStringLiteral("longer_than_seconds must be above 0 and keep_seconds below it (and not below 0)."));

  const FrameRate rate = project.sequence.frameRate;
  const qint64 before = project.sequence.duration();
  int count = 0;
  qint64 now = before;
  const QString label = pauses ? kd::tr("Shorten Pauses") : kd::tr("Remove Filler Words");
  (void)context.applyEdit(undoName(label), [&](Sequence& sequence) {
    // Starts from zero within the callback, so the count describes the sequence being edited now.
    count = 0;
    // Each file is cut from the sequence as the files before it left it, so the sequence is passed
    // anew and no positions are carried over.
    for (const TranscribedMedia& entry : transcribed) {
      const std::vector<TranscriptWord>& words = entry.media->words;
      if (pauses) {
        count += shortenPauses(sequence, entry.trackId, entry.media->id, words,
                               secondsToFrames(longer, sequence.frameRate), secondsToFrames(keep, sequence.frameRate));
      } else {
        // Which words count as filler depends on the language stored with the transcript.
        count += cutWords(sequence, entry.trackId, entry.media->id, words, findFillerWords(words, entry.media->language));
      }
    }
    // The new length must be read here: the snapshot outside still has the old one.
    now = sequence.duration();
    return count > 0;
  });
  if (count == 0) {
    return ToolResult::error(
        pauses ? QStringLiteral("There is no pause longer than %1 s in what is said: nothing was changed.").arg(numberText(longer))
               : QStringLiteral("No filler words (um, uh, äh ...) were found in the transcript: nothing was changed."));
  }
  // At 25 frames per second, a timeline cut from 1500 to 1380 frames is reported as 60 and 55.2 s.
  return ToolResult::fromJson(QJsonObject{
      {QStringLiteral("done"), pauses ? QStringLiteral("Shortened %1 pause(s) to %2 s.").arg(count).arg(numberText(keep))
                                      : QStringLiteral("Cut out filler words in %1 place(s).").arg(count)},
      {QStringLiteral("timeline_length_before"), frameSeconds(before, rate)},
      {QStringLiteral("timeline_length_now"), frameSeconds(now, rate)}});
}

}  // namespace kd::ai
