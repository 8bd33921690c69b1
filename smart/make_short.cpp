/*
 * Turns chosen timeline clips into the parts of a short: it picks and measures the clips, strips a
 * sequence down to them, and derives spans, captions, markers, texts and file names. The functions
 * share no state and work on the sequence or values handed in. madeShortsFromClips reads clip
 * positions as they are at the call, so it belongs after edits that move clips, such as
 * keepOnlyForShort. Captions, markers and review rows then read those spans. Word times must lie
 * on the same timeline as the spans, because the two are compared in microseconds.
 */
#include "smart/make_short.h"

#include <QDir>

#include <algorithm>
#include <cmath>

#include "app/core/translation.h"
#include "captions/caption_grouping.h"
#include "captions/caption_looks.h"
#include "captions/caption_word_timing.h"
#include "model/new_id.h"
#include "model/ops/ripple_delete_all_tracks.h"
#include "model/time_base.h"

namespace kd {
namespace {

constexpr int kFirstWordsShown = 6;
const QString kShortMarkerColour = QStringLiteral("#e0a33a");

// A denominator of 0 or less gives 0.0, which clipsSeconds and shortReviewRowText test for before
// they divide. 30000/1001 gives about 29.97.
double shortFramesPerSecond(const FrameRate& rate) { return rate.den > 0 ? double(rate.num) / rate.den : 0.0; }

}  // namespace

std::vector<const Clip*> collectVideoClips(const Sequence& sequence, const QSet<QString>& selection,
                                           bool onlySelected) {
  std::vector<const Clip*> clips;
  for (const Track& track : sequence.videoTracks) {
    for (const Clip& clip : track.clips) {
      // Written as !(speed > 0.0) so that a NaN speed is refused too; speed <= 0.0 would let it
      // through.
      if (clip.kind != ClipKind::Media || !clip.enabled || !(clip.speed > 0.0)) continue;
      if (onlySelected && !selection.contains(clip.id)) continue;
      clips.push_back(&clip);
    }
  }
  return clips;
}

// Adds up timeline durations, so clips that overlap on different tracks count separately.
// Durations of 90 and 60 frames at 30 frames per second give 5.0 s.
double clipsSeconds(const Sequence& sequence, const std::vector<const Clip*>& clips) {
  qint64 frames = 0;
  for (const Clip* clip : clips) frames += clip->duration;
  const double fps = shortFramesPerSecond(sequence.frameRate);
  return fps > 0.0 ? double(frames) / fps : 0.0;
}

QString makeShortSummary(int clipCount, bool fromSelection, double seconds) {
  const QString length = QString::number(seconds, 'f', 0);
  // The texts for one clip have a single place, the length. The others number the count %1 and the
  // length %2, so the order of the two arg calls below matters. A count of 0 takes the plural
  // texts.
  if (clipCount == 1) {
    return (fromSelection ? kd::tr("From the selected clip, %1 s long.") : kd::tr("From the clip on the timeline, %1 s long."))
        .arg(length);
  }
  return (fromSelection ? kd::tr("From the %1 selected clips, %2 s long.")
                        : kd::tr("From the %1 clips on the timeline, %2 s long."))
      .arg(clipCount)
      .arg(length);
}

QRectF defaultCamRegion() { return QRectF(0.02, 0.02, 0.25, 0.25); }

QRectF usableCamRegion(const QVariant& stored) {
  if (!stored.isValid() || !stored.canConvert<QRectF>()) return defaultCamRegion();
  const QRectF box = stored.toRectF();
  // This has to come before the clamping: an infinite width would be clamped to an edge at 1.0 and
  // then pass as a real box.
  const double values[] = {box.x(), box.y(), box.width(), box.height()};
  for (const double v : values)
    if (!std::isfinite(v)) return defaultCamRegion();
  // Clamps the edges, not the position and size, so the part inside the picture survives: x -0.1
  // with width 0.3 becomes left 0.0 and right 0.2, a width of 0.2.
  const double left = std::clamp(box.left(), 0.0, 1.0);
  const double top = std::clamp(box.top(), 0.0, 1.0);
  const double right = std::clamp(box.right(), 0.0, 1.0);
  const double bottom = std::clamp(box.bottom(), 0.0, 1.0);
  // A box wholly outside collapses here: edges 1.2 and 1.5 both clamp to 1.0 and leave no width. A
  // negative width or height ends here as well.
  if (!(right - left > 0.0) || !(bottom - top > 0.0)) return defaultCamRegion();
  return QRectF(left, top, right - left, bottom - top);
}

// Works in two passes: collect the link ids of the given clips, then keep each clip carrying one
// of them. Given ids that match no clip still stay in the result.
QSet<QString> withLinkedClips(const Sequence& sequence, const QStringList& ids) {
  QSet<QString> keep(ids.begin(), ids.end());
  QSet<QString> links;
  for (const QString& id : ids) {
    const Track* track = nullptr;
    // Empty link ids must stay out of the set, because unlinked clips share that value and the
    // second pass would keep every one of them.
    if (const Clip* clip = sequence.findClipAndTrack(id, &track); clip && !clip->linkId.isEmpty()) links.insert(clip->linkId);
  }
  if (links.isEmpty()) return keep;
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      for (const Clip& clip : track.clips)
        if (links.contains(clip.linkId)) keep.insert(clip.id);
  return keep;
}

bool keepOnlyForShort(Sequence& sequence, const QSet<QString>& keep) {
  // The ids are collected first and removed in one call, so no track is changed while it is being
  // walked.
  QSet<QString> others;
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      for (const Clip& clip : track.clips)
        if (!keep.contains(clip.id)) others.insert(clip.id);
  if (!others.isEmpty()) ops::rippleDeleteClipsAllTracks(sequence, others);
  // The duration is only a starting upper bound for the minimum. Looking at the front clip alone
  // relies on each track being sorted by start.
  qint64 earliest = sequence.duration();
  for (const auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
    for (const Track& track : *tracks)
      if (!track.clips.empty()) earliest = std::min(earliest, track.clips.front().start);
  // One common shift for both kinds of track keeps picture and sound in step: first clips at 48
  // and 60 move to 0 and 12.
  if (earliest > 0) {
    for (auto* tracks : {&sequence.videoTracks, &sequence.audioTracks})
      for (Track& track : *tracks)
        for (Clip& clip : track.clips) clip.start -= earliest;
  }
  sequence.subtitleTracks.clear();
  // In and out name frames from before the removal and the shift, so they can't be carried over;
  // -1 clears them.
  sequence.inPoint = -1;
  sequence.outPoint = -1;
  return true;
}

QString firstWordsIn(const std::vector<TranscriptWord>& words, qint64 startUs, qint64 endUs) {
  QStringList texts;
  for (const TranscriptWord& word : words) {
    // A word belongs to the span it starts in, even if it ends later. One starting exactly at
    // endUs is left to the next span, so touching spans don't share it.
    if (word.startUs < startUs || word.startUs >= endUs) continue;
    texts << word.text;
    // Stops at the limit without sorting, so the words must arrive in time order for these to be
    // the first ones.
    if (texts.size() == kFirstWordsShown) break;
  }
  return texts.join(QLatin1Char(' '));
}

std::vector<MadeShort> madeShortsFromClips(const Sequence& sequence, const QStringList& clipIds,
                                           const std::vector<TranscriptWord>& words) {
  std::vector<MadeShort> shorts;
  for (const QString& id : clipIds) {
    const Clip* clip = sequence.findClip(id);
    // A vanished clip is skipped without a placeholder, so positions in the result need not match
    // positions in clipIds.
    if (!clip) continue;
    MadeShort made;
    made.start = clip->start;
    made.end = clip->start + clip->duration;
    made.firstWords = firstWordsIn(words, framesToMicroseconds(sequence.frameRate, made.start),
                                   framesToMicroseconds(sequence.frameRate, made.end));
    shorts.push_back(made);
  }
  return shorts;
}

std::vector<SubtitleItem> shortCaptionItems(const std::vector<TranscriptWord>& words, const FrameRate& rate,
                                            const std::vector<MadeShort>& shorts, bool colourKeyWords,
                                            const QStringList& userWords) {
  const CaptionFormat format = captionFormat(1);
  std::vector<SubtitleItem> items;
  if (shorts.empty()) {
    items = captionItemsFromWords(words, rate, format);
  } else {
    // Captions are grouped separately for each short, so that no item joins words from two of
    // them.
    for (const MadeShort& made : shorts) {
      const qint64 fromUs = framesToMicroseconds(rate, made.start);
      const qint64 toUs = framesToMicroseconds(rate, made.end);
      std::vector<TranscriptWord> inside;
      for (const TranscriptWord& word : words)
        if (word.startUs >= fromUs && word.startUs < toUs) inside.push_back(word);
      for (SubtitleItem& item : captionItemsFromWords(inside, rate, format)) {
        // Grouping may end an item after its short does. With a short ending at frame 900, an item
        // 880 to 915 is cut to 880 to 900; one starting at 900 or later has no length left and is
        // dropped.
        item.end = std::min(item.end, made.end);
        if (item.end > item.start) items.push_back(std::move(item));
      }
    }
  }
  // Runs once on the finished list, after cutting and dropping, so it sees just the items that are
  // returned.
  if (colourKeyWords) chooseKeyWords(items, userWords, shortFramesPerSecond(rate));
  return items;
}

SubtitleTrack shortCaptionTrack(std::vector<SubtitleItem> items, const QString& language, const QString& lookId,
                                int pictureHeight) {
  SubtitleTrack track = SubtitleTrack::makeNew();
  // Only the visible name falls back to "auto"; the language field below keeps the empty string.
  track.name = kd::tr("Captions (%1)").arg(language.isEmpty() ? QStringLiteral("auto") : language);
  track.language = language;
  track.style = captionLookStyle(lookId, pictureHeight, true);
  track.setItems(std::move(items));
  return track;
}

// Appends to the markers already there, so a second call adds another set numbered from 1 again.
// The spans must match the sequence's present positions, since the frames are copied unchanged.
void addShortMarkers(Sequence& sequence, const std::vector<MadeShort>& shorts) {
  for (size_t i = 0; i < shorts.size(); ++i) {
    Marker marker;
    marker.id = newId();
    marker.frame = shorts[i].start;
    marker.name = kd::tr("Short %1").arg(qint64(i) + 1);
    marker.color = kShortMarkerColour;
    sequence.markers.push_back(marker);
  }
}

QString shortReviewRowText(int number, const MadeShort& made, const FrameRate& rate) {
  const double fps = shortFramesPerSecond(rate);
  const double seconds = fps > 0.0 ? double(made.end - made.start) / fps : 0.0;
  const QString words = made.firstWords.isEmpty() ? kd::tr("No speech")
                                                  : QStringLiteral("\"%1\"").arg(kd::tr("%1 ...").arg(made.firstWords));
  // One arg call with three values fills the places in a single pass, so a "%1" inside the spoken
  // words stays as it is. Chained calls would substitute into it.
  return kd::tr("Short %1, %2 s: %3").arg(QString::number(number), QString::number(seconds, 'f', 0), words);
}

QString shortExportFile(const QString& folder, const QString& baseName, int number, const QString& extension) {
  // Not translated: the names of files already made must stay the names the next run counts from.
  return QDir(folder).filePath(QStringLiteral("%1 - Short %2.%3").arg(baseName, QString::number(number), extension));
}

}  // namespace kd
