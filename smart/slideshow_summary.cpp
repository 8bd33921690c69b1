/*
 * Turns the dialog's numbers into one line of text and converts seconds to frames. The summary
 * works in seconds throughout and adds its remarks about song and transitions only where they
 * apply.
 */
#include "smart/slideshow_summary.h"

#include <QLocale>

#include <cmath>

#include "app/core/translation.h"

namespace kd {

QString minutesAndSeconds(double seconds) {
  // Rounded before the split, so 59.6 seconds become 1:00 and not 0:60.
  const qint64 whole = std::llround(seconds);
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

qint64 slideshowFrames(double seconds, const FrameRate& rate) {
  return std::max<qint64>(1, std::llround(seconds * rate.num / std::max(1, rate.den)));
}

QString slideshowSummary(const SlideshowSummaryInput& in) {
  if (in.photos <= 0) return {};
  const int n = in.photos;
  // Left unrounded for the total: 7 photos over a 60 second song show 8.6 s each, yet 1:00 in all.
  const double each = in.fitting ? in.songSeconds / n : in.photoSeconds;
  if (in.fitting && each < 0.5)
    return tr("The song is too short for %1 photos: each would show for less than half a second.").arg(n);
  QString text = tr("%1 photos, %2 s each: %3 in all.")
                     .arg(n)
                     .arg(QLocale().toString(each, 'f', 1), minutesAndSeconds(n * each));
  if (in.hasSong && !in.fitting && in.songSeconds > 0 && n * each > in.songSeconds)
    text += QLatin1Char(' ') + tr("The song (%1) ends before the photos do.").arg(minutesAndSeconds(in.songSeconds));
  if (in.mode != 0) {
    if (in.chosen == 0) {
      // With one kind chosen, neither branch adds a sentence, as nothing takes turns.
      text += QLatin1Char(' ') + tr("No transition is chosen: the photos follow each other with plain cuts.");
    } else if (in.mode == 2 && in.chosen > 1) {
      text += QLatin1Char(' ') + (in.photosPerTransition == 1
                                      ? tr("%1 transitions take turns, a new one at every photo.").arg(in.chosen)
                                      : tr("%1 transitions take turns, a new one every %2 photos.")
                                            .arg(in.chosen)
                                            .arg(in.photosPerTransition));
    }
  }
  return text;
}

}  // namespace kd
