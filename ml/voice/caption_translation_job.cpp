/*
 * Feeds one track's captions through a single loaded translator and builds the edit that stores
 * the result. The job loads the models, then hands translateSubtitleItems a callback that
 * translates one text at a time, checks for a cancel and raises the progress. The edit is made
 * apart from the job and takes the finished items by value.
 */
#include "ml/voice/caption_translation_job.h"

#include <algorithm>
#include <exception>
#include <new>

#include "app/core/translation.h"
#include "ml/voice/caption_translator.h"
#include "model/new_id.h"

namespace kd {

int translationTextWeight(const QString& text) {
  // Spaces stand in for words: 5 spaces weigh 1, 6 weigh 2 and 12 weigh 4.
  const int spaces = int(text.count(QLatin1Char(' ')));
  return spaces <= 5 ? 1 : spaces / 3;
}

bool runCaptionTranslation(CaptionTranslationRun& run) {
  try {
    CaptionTranslator translator;
    if (!translator.load(run.direction, &run.error)) return false;
    const double total = double(run.track.items.size());
    quint64 counted = 0;
    const GroupTranslator translate = [&](const QString& source, QString* translation) {
      if (run.cancel.load()) return false;
      *translation = translator.translate(source, &run.error);
      counted += quint64(translationTextWeight(source));
      // With 40 items a text of weight 4 moves the bar by 0.1; weights can sum past the item
      // count, hence the cap.
      run.progress.exchange(std::min(1.0, total > 1 ? double(counted) / total : double(counted)));
      // An empty translation is valid for blank text, so failure is told by the error text alone.
      return run.error.isEmpty();
    };
    return translateSubtitleItems(run.track, run.rate, translate, &run.items, run.direction, &run.report);
  } catch (const std::bad_alloc&) {
    run.error = kd::tr("There is not enough memory for this. Try a shorter clip or close other programs.");
  } catch (const std::exception& e) {
    run.error = QString::fromLocal8Bit(e.what());
  }
  return false;
}

std::function<bool(Sequence&)> addTranslatedTrack(const QString& trackId, const QString& languageName,
                                                  const TranslationDirection& direction,
                                                  const std::vector<SubtitleItem>& items) {
  return [trackId, languageName, direction, items](Sequence& sequence) {
    auto& tracks = sequence.subtitleTracks;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const SubtitleTrack& t) { return t.id == trackId; });
    if (found == tracks.end()) return false;
    SubtitleTrack copy = *found;
    copy.id = newId();
    copy.name = kd::tr("%1 (%2)").arg(found->name, languageName);
    copy.language = direction.to;
    copy.hidden = false;
    copy.items = items;
    for (SubtitleItem& item : copy.items) item.madeBy = QStringLiteral("translation");
    // Done before the insertion, which can invalidate found.
    found->hidden = true;
    tracks.insert(found + 1, std::move(copy));
    return true;
  };
}

}  // namespace kd
