// Scoring the highlight measurements and choosing moments from the score curves.

#include <algorithm>
#include <cmath>

#include "smart/highlights.h"

namespace kd {
namespace {

// A stretch of speech in microseconds, on the same time scale as the transcript words.
struct Sentence {
  qint64 startUs;
  qint64 endUs;
};

// Words extend the open sentence until one ends in a full stop, question mark or exclamation mark,
// or until at least 0.6 s of silence follows. A word ending at 2.0 s thus closes its sentence when
// the next starts at 2.6 s, even without punctuation. The last sentence ends with the last word.
std::vector<Sentence> sentencesOf(const std::vector<TranscriptWord>& words) {
  std::vector<Sentence> sentences;
  bool open = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const TranscriptWord& word = words[i];
    if (!open) {
      sentences.push_back({word.startUs, word.endUs});
      open = true;
    }
    sentences.back().endUs = word.endUs;
    const QString text = word.text.trimmed();
    const bool punctuated = text.endsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('?')) ||
                            text.endsWith(QLatin1Char('!'));
    const bool pause = i + 1 < words.size() && words[i + 1].startUs - word.endUs >= 600'000;
    if (punctuated || pause) open = false;
  }
  return sentences;
}

// The start of the quietest step whose start lies within 1 s of t (earliest on ties); t when none.
qint64 quietestNear(const HighlightSignals& s, qint64 t) {
  qint64 best = t;
  double lowest = 1e300;
  for (size_t k = 0; k < s.levelDb.size(); ++k) {
    const qint64 at = s.startUs + qint64(k) * s.stepUs;
    if (std::llabs(at - t) > 1'000'000) continue;
    // The strict comparison keeps the earliest of equally quiet steps.
    if (s.levelDb[k] < lowest) {
      lowest = s.levelDb[k];
      best = at;
    }
  }
  return best;
}

bool byClipAndStart(const Moment& a, const Moment& b) {
  return a.clipIndex != b.clipIndex ? a.clipIndex < b.clipIndex : a.startUs < b.startUs;
}

// The best average score over a window of lengthUs (one step at least, the whole clip at most) that
// overlaps no chosen moment; clipIndex -1 when there is none.
Moment bestFreeWindow(const std::vector<HighlightSignals>& signals, const std::vector<std::vector<double>>& curves,
                      const std::vector<Moment>& chosen, qint64 lengthUs) {
  // The index stays -1 when no window is free, and pickMoments ends its rounds on that.
  int bestClip = -1;
  qint64 bestStart = 0;
  qint64 bestEnd = 0;
  double bestScore = -1e30;
  for (size_t m = 0; m < signals.size(); ++m) {
    const std::vector<double>& c = curves[m];
    const qint64 w = qint64(c.size());
    const qint64 st = signals[m].stepUs;
    if (w == 0 || st <= 0) continue;
    // The length is rounded down to whole steps: 15 s at 0.1 s a step is 150 steps, or 80 if the
    // curve has only 80.
    const qint64 span = std::max<qint64>(1, std::min(w, std::max<qint64>(1, lengthUs / st)));
    double sum = 0.0;
    for (qint64 j = 0; j < span; ++j) sum += c[size_t(j)];
    for (qint64 j = 0; j + span <= w; ++j) {
      // The running sum gains the step that enters the window and loses the one that leaves it.
      // This has to happen before the overlap test, because a skipped window must still move the
      // sum along.
      if (j > 0) sum += c[size_t(j + span - 1)] - c[size_t(j - 1)];
      const qint64 from = signals[m].startUs + j * st;
      const qint64 to = signals[m].startUs + (j + span) * st;
      const bool overlaps = std::any_of(chosen.begin(), chosen.end(), [&](const Moment& o) {
        // Both spans are half-open, so a window may begin exactly where a chosen moment ends.
        return o.clipIndex == int(m) && o.startUs < to && from < o.endUs;
      });
      if (overlaps) continue;
      const double average = sum / double(span);
      // On equal averages the earlier clip, and within it the earlier window, wins.
      if (average > bestScore) {
        bestScore = average;
        bestClip = int(m);
        bestStart = from;
        bestEnd = to;
      }
    }
  }
  return {bestClip, bestStart, bestEnd, bestScore};
}

// The window g..u moved to sentence bounds within 3 s: the start just before the sentence that holds
// it (else the next one), the end just after the sentence that holds it (else the one before).
void snapToSentences(const std::vector<TranscriptWord>& words, qint64 g, qint64 u, qint64* newStart,
                     qint64* newEnd) {
  // The caller presets both results to g and u; an end with no suitable sentence bound within 3 s
  // keeps that value. The 0.1 s of lead-in and 0.15 s of tail can reach outside the measured
  // range, so the caller clamps afterwards.
  const std::vector<Sentence> sentences = sentencesOf(words);
  bool found = false;
  // Going backwards, the first hit is the last sentence that starts at or before g. With g at 10
  // s, a sentence starting at 8.5 s moves the start to 8.4 s. One starting at 6 s is too far away,
  // and the search ends there, since the sentences before it start no later.
  for (auto it = sentences.rbegin(); it != sentences.rend(); ++it) {
    if (it->startUs <= g) {
      if (g - it->startUs <= 3'000'000) {
        *newStart = it->startUs - 100'000;
        found = true;
      }
      break;
    }
  }
  // Starting late, at the next sentence, is the second choice: with g at 10 s and a sentence at 12
  // s the window starts at 11.9 s.
  if (!found) {
    for (const Sentence& sentence : sentences) {
      if (sentence.startUs > g) {
        if (sentence.startUs - g <= 3'000'000) *newStart = sentence.startUs - 100'000;
        break;
      }
    }
  }
  found = false;
  for (const Sentence& sentence : sentences) {
    if (sentence.endUs >= u) {
      if (sentence.endUs - u <= 3'000'000) {
        *newEnd = sentence.endUs + 150'000;
        found = true;
      }
      break;
    }
  }
  // No sentence bound lies close enough after u, so the window may end early, after the last
  // sentence that finished before it.
  if (!found) {
    for (auto it = sentences.rbegin(); it != sentences.rend(); ++it) {
      if (it->endUs < u) {
        if (u - it->endUs <= 3'000'000) *newEnd = it->endUs + 150'000;
        break;
      }
    }
  }
}

// The moment cut back where it overlaps a chosen one of the same clip.
void trimAgainstChosen(const std::vector<Moment>& chosen, int clip, qint64* start, qint64* end) {
  // Each pass works on the bounds left by the one before. Against a chosen 4..8 s, the moment
  // 6..12 becomes 8..12, and 2..12 becomes 2..4, losing what follows the chosen one. A moment
  // lying wholly inside a chosen one ends up with its start at or past its end, which the caller
  // has to handle.
  for (const Moment& other : chosen) {
    if (other.clipIndex != clip || !(other.startUs < *end && *start < other.endUs)) continue;
    if (other.startUs > *start) {
      *end = other.startUs;
    } else {
      *start = other.endUs;
    }
  }
}

// Each clip's local maxima of its score curve (a plateau's last step).
std::vector<ScorePeak> curvePeaks(const std::vector<std::vector<double>>& curves) {
  std::vector<ScorePeak> peaks;
  for (size_t i = 0; i < curves.size(); ++i) {
    const std::vector<double>& c = curves[i];
    for (size_t j = 0; j < c.size(); ++j) {
      // Allowing equality on the left but not on the right gives a flat top a single peak: in 1,
      // 3, 3, 2 only the second 3 passes. The first and last steps of a curve can be peaks too, as
      // their missing neighbour counts as lower.
      const bool rising = j == 0 || c[j] >= c[j - 1];
      const bool falling = j + 1 == c.size() || c[j] > c[j + 1];
      if (rising && falling) peaks.push_back({int(i), qint64(j), c[j]});
    }
  }
  return peaks;
}

// The moments cut to the beats one after another: each ends on the beat nearest where it would end
// (one is skipped when less than half the shortest length is left), centred on its own middle.
std::vector<Moment> fitMomentsToBeats(const std::vector<HighlightSignals>& signals, const std::vector<Moment>& moments,
                                      const std::vector<qint64>& beats, qint64 shortest) {
  // The beats must be ascending and not empty; findBestMoments calls this only with two or more.
  // They are times in the assembled result, counted from 0, whereas the moments are times in their
  // clips.
  const qint64 lastBeat = beats.back();
  if (lastBeat <= 0 || moments.empty()) return {};
  std::vector<Moment> fitted;
  qint64 position = 0;
  for (const Moment& m : moments) {
    // The position is where the pieces placed so far end, so this is where the moment would end at
    // its full length.
    const qint64 wouldEnd = position + (m.endUs - m.startUs);
    const auto next = std::lower_bound(beats.begin(), beats.end(), wouldEnd);
    qint64 cut = next == beats.end() ? lastBeat : *next;
    if (next != beats.end() && next != beats.begin()) {
      const qint64 before = *(next - 1);
      // The earlier beat wins only when strictly nearer, and only if it lies after the position,
      // since the piece would otherwise have no length. From position 0 with beats at 2 s and 4 s,
      // a moment of 2.7 s is cut at 2 s.
      if (wouldEnd - before < cut - wouldEnd && before > position) cut = before;
    }
    const qint64 d = cut - position;
    // The position stays put on a skip, so the next moment is tried from the same place.
    if (d < shortest / 2) continue;
    const HighlightSignals& s = signals[size_t(m.clipIndex)];
    const qint64 measuredEnd = s.startUs + s.stepUs * qint64(s.levelDb.size());
    qint64 start = (m.startUs + m.endUs) / 2 - d / 2;
    // The piece is moved rather than shortened at the edges of the measured range: its length has
    // to stay exactly d for the cut to fall on the beat.
    start = std::clamp(start, s.startUs, std::max(s.startUs, measuredEnd - d));
    fitted.push_back({m.clipIndex, start, start + d, m.score});
    position = cut;
    if (position >= lastBeat) break;
  }
  return fitted;
}

}  // namespace

// Takes its own copy because the partial sort reorders it. For an even count the upper middle
// value is returned, not a mean: {1, 2, 3, 4} gives 3. Empty input gives 0.
double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  const size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + qsizetype(middle), values.end());
  return values[middle];
}

// Measures each value's distance from the median in units of the median absolute deviation, so a
// few extremes hardly affect the scale; 1.4826 makes that unit match the standard deviation for
// normally distributed data. In {1, 2, 3, 4, 10} the median is 3 and the median deviation 1, so
// the 1 scores about -1.35 and the 10, at 4.72, is capped at 4.
std::vector<double> robustZScores(const std::vector<double>& values) {
  const double med = median(values);
  std::vector<double> deviations;
  deviations.reserve(values.size());
  for (const double v : values) deviations.push_back(std::fabs(v - med));
  // The floor avoids dividing by zero when more than half the values are equal.
  const double s = std::max(0.001, 1.4826 * median(deviations));
  std::vector<double> z;
  z.reserve(values.size());
  for (const double v : values) z.push_back(std::clamp((v - med) / s, -2.0, 4.0));
  return z;
}

// Adds up how unusual each step is for its own clip in loudness, sudden rise in loudness, picture
// change and sound brightness, then smooths the sum. Scores are relative to the clip's own
// medians, so a quiet clip can score as high as a loud one. The curve is as long as the shorter of
// the level and picture series.
std::vector<double> highlightScoreCurve(const HighlightSignals& signals) {
  const size_t n = std::min(signals.levelDb.size(), signals.pictureChange.size());
  if (n == 0) return {};
  // The number of steps in one second, at least 1; steps of 100,000 µs give 10.
  qint64 a = signals.stepUs > 0 ? std::llround(1'000'000.0 / double(signals.stepUs)) : 1;
  if (a <= 0) a = 1;
  const std::vector<double> level(signals.levelDb.begin(), signals.levelDb.begin() + qsizetype(n));
  std::vector<double> rise(n, 0.0);
  for (size_t i = 1; i < n; ++i) {
    const size_t from = size_t(std::max<qint64>(0, qint64(i) - a));
    double sum = 0.0;
    for (size_t j = from; j < i; ++j) sum += level[j];
    // Compares the level with the mean of up to one second before it. Falls count as 0, and so
    // does the first step, which has nothing before it.
    rise[i] = std::max(0.0, level[i] - sum / double(i - from));
  }
  const std::vector<double>& source =
      signals.residualChange.size() >= n ? signals.residualChange : signals.pictureChange;
  std::vector<double> picture(source.begin(), source.begin() + qsizetype(n));
  const double pictureMedian = median(picture);
  // A cut changes the whole picture at once and would look like strong motion. Setting it to the
  // median makes the step score 0 for picture change.
  for (size_t i = 0; i < n && i < signals.sceneCut.size(); ++i) {
    if (signals.sceneCut[i]) picture[i] = pictureMedian;
  }
  std::vector<double> brightness(n, 0.0);
  // Without a full brightness series the zeros stay, and brightness adds nothing to the score.
  if (signals.soundBrightness.size() >= n)
    brightness = robustZScores(std::vector<double>(signals.soundBrightness.begin(),
                                                   signals.soundBrightness.begin() + qsizetype(n)));
  const std::vector<double> zl = robustZScores(level);
  const std::vector<double> zr = robustZScores(rise);
  const std::vector<double> zp = robustZScores(picture);
  std::vector<double> score(n);
  for (size_t i = 0; i < n; ++i) score[i] = 0.3 * (zl[i] + zr[i] + zp[i] + brightness[i]);

  // Half the width of a 0.75 s smoothing window, in steps: 100,000 µs steps give 3.75, rounded to
  // 4, so a step is averaged with up to four on either side. Near the ends fewer steps exist,
  // hence the division by the number actually added.
  qint64 r = signals.stepUs > 0 ? std::llround(750000.0 / double(signals.stepUs) * 0.5) : 1;
  if (r <= 0) r = 1;
  std::vector<double> curve(n);
  for (qint64 i = 0; i < qint64(n); ++i) {
    double sum = 0.0;
    int count = 0;
    for (qint64 j = std::max<qint64>(0, i - r); j <= std::min<qint64>(qint64(n) - 1, i + r); ++j) {
      sum += score[size_t(j)];
      ++count;
    }
    curve[size_t(i)] = sum / count;
  }
  return curve;
}

// Each round takes the best free window, moves its ends to sentence bounds or quiet spots, and
// trims it against earlier picks. The result is in order of choice, not of time, and can hold
// fewer than count moments.
std::vector<Moment> pickMoments(const std::vector<HighlightSignals>& signals,
                                const std::vector<std::vector<TranscriptWord>>& transcripts, int count,
                                qint64 lengthUs) {
  std::vector<std::vector<double>> curves;
  for (const HighlightSignals& s : signals) curves.push_back(highlightScoreCurve(s));
  std::vector<Moment> chosen;
  if (count < 1) return chosen;
  for (int round = 0; round < count; ++round) {
    const Moment best = bestFreeWindow(signals, curves, chosen, lengthUs);
    const int bestClip = best.clipIndex;
    if (bestClip < 0) break;

    const HighlightSignals& s = signals[size_t(bestClip)];
    const qint64 g = best.startUs;
    const qint64 u = best.endUs;
    qint64 newStart = g;
    qint64 newEnd = u;
    // Must outlive the reference below, which binds to it for clips that have no transcript entry.
    const std::vector<TranscriptWord> none;
    const std::vector<TranscriptWord>& words = size_t(bestClip) < transcripts.size() ? transcripts[size_t(bestClip)] : none;
    if (!words.empty()) {
      snapToSentences(words, g, u, &newStart, &newEnd);
    } else {
      newStart = quietestNear(s, g);
      newEnd = quietestNear(s, u);
    }
    const qint64 clampedStart = std::max(newStart, s.startUs);
    const qint64 clampedEnd = std::min(newEnd, s.startUs + s.stepUs * qint64(s.levelDb.size()));
    qint64 start = g;
    qint64 end = u;
    // The moved bounds are accepted only if at least half the window is left: a 4 s window shrunk
    // to 1.5 s goes back to its original 4 s.
    if (clampedEnd - clampedStart >= (u - g) / 2) {
      start = clampedStart;
      end = clampedEnd;
    }
    // The window itself was free, but moving its ends may have pushed it into an earlier pick, so
    // trimming comes after the snapping.
    trimAgainstChosen(chosen, bestClip, &start, &end);
    // A moment trimmed away entirely keeps a token length of 1 µs and uses up its round; the erase
    // after the loop removes it.
    if (end <= start) start = end - 1;
    chosen.push_back({bestClip, start, end, best.score});
  }
  chosen.erase(std::remove_if(chosen.begin(), chosen.end(), [](const Moment& m) { return m.endUs - m.startUs <= 1; }),
               chosen.end());
  return chosen;
}

// Up to 20 s the total is a single moment. Above that it is split into pieces of roughly 15 s: 50
// s gives three of about 16.7 s.
std::vector<Moment> pickMomentsForTotal(const std::vector<HighlightSignals>& signals,
                                        const std::vector<std::vector<TranscriptWord>>& transcripts, qint64 totalUs) {
  qint64 count = 1;
  qint64 length = totalUs;
  if (totalUs > 20'000'000) {
    count = std::max<qint64>(1, std::llround(double(totalUs) / 15'000'000.0));
    length = totalUs / count;
  }
  std::vector<Moment> moments = pickMoments(signals, transcripts, int(count), length);
  std::stable_sort(moments.begin(), moments.end(), byClipAndStart);
  return moments;
}

// The filter runs after the picking, so a dropped moment isn't replaced and fewer than count may
// come back.
std::vector<Moment> pickPositiveMoments(const std::vector<HighlightSignals>& signals,
                                        const std::vector<std::vector<TranscriptWord>>& transcripts, int count,
                                        qint64 lengthUs) {
  std::vector<Moment> moments = pickMoments(signals, transcripts, count, lengthUs);
  moments.erase(std::remove_if(moments.begin(), moments.end(), [](const Moment& m) { return m.score <= 0.0; }),
                moments.end());
  return moments;
}

std::vector<ScorePeak> strongPeaks(std::vector<ScorePeak> peaks) {
  std::stable_sort(peaks.begin(), peaks.end(), [](const ScorePeak& a, const ScorePeak& b) { return a.score > b.score; });
  // Relies on the sort above, which puts the highest score in front. A best score of 3.0 sets the
  // bar at 1.2, one of 1.0 leaves it at 0.5, and if the best is below 0.5 nothing remains.
  const double threshold = peaks.empty() ? 0.5 : std::max(0.5, 0.4 * peaks.front().score);
  peaks.erase(std::remove_if(peaks.begin(), peaks.end(), [&](const ScorePeak& p) { return p.score < threshold; }),
              peaks.end());
  return peaks;
}

// Goes through the peaks from strongest to weakest, growing each into a moment, until the total is
// filled. Only then are the moments sorted by clip and time and, given beats, cut to them.
std::vector<Moment> findBestMoments(const std::vector<HighlightSignals>& signals, const MomentOptions& options) {
  std::vector<std::vector<double>> curves;
  for (const HighlightSignals& s : signals) curves.push_back(highlightScoreCurve(s));
  const std::vector<ScorePeak> peaks = strongPeaks(curvePeaks(curves));

  const qint64 shortest = options.shortestUs;
  const qint64 longest = options.longestUs;
  const qint64 total = options.totalUs;
  std::vector<Moment> moments;
  qint64 filled = 0;
  for (const ScorePeak& peak : peaks) {
    if (filled >= total) break;
    const HighlightSignals& s = signals[size_t(peak.clipIndex)];
    const std::vector<double>& c = curves[size_t(peak.clipIndex)];
    const qint64 w = qint64(c.size());
    const qint64 st = s.stepUs;
    // The moment spreads to both sides while the curve stays above 45% of the peak, so a peak of
    // 2.0 reaches as far as the scores exceed 0.9.
    const double width = 0.45 * peak.score;
    qint64 left = peak.step;
    while (left > 0 && c[size_t(left - 1)] > width) --left;
    qint64 right = peak.step;
    while (right + 1 < w && c[size_t(right + 1)] > width) ++right;
    const qint64 natural = (right - left + 1) * st;
    qint64 length = natural < shortest ? shortest : std::min(longest, natural);
    // The last moment may overrun the total by up to half the shortest length: with 28 of 30 s
    // filled and a shortest of 4 s, up to 4 s are allowed.
    length = std::min(length, total - filled + shortest / 2);
    if (length < shortest / 2) break;

    const qint64 centre = s.startUs + peak.step * st + st / 2;
    // Puts 35% of the length before the peak and the rest after it: 10 s around a peak at 20 s
    // runs from 16.5 s to 26.5 s.
    qint64 planned = centre - qint64(0.35 * double(length));
    for (qint64 k = 0; k < qint64(s.sceneCut.size()) && k < w; ++k) {
      if (!s.sceneCut[size_t(k)]) continue;
      const qint64 at = s.startUs + k * st;
      // The first cut within 0.8 s of the planned start becomes the start, unless that would leave
      // less than a quarter of the shortest length before the peak.
      if (std::llabs(at - planned) <= 800'000 && at <= centre - shortest / 4) {
        planned = at;
        break;
      }
    }
    const qint64 rangeEnd = s.startUs + st * w;
    // Near the clip's edges the moment is shifted inwards at full length; it is shortened only
    // when the measured range itself is shorter.
    const qint64 start = std::clamp(planned, s.startUs, std::max(s.startUs, rangeEnd - length));
    const qint64 end = std::min(start + length, rangeEnd);
    if (end - start < shortest / 2) continue;
    const bool tooClose = std::any_of(moments.begin(), moments.end(), [&](const Moment& m) {
      // Moments of the same clip need at least gapUs between them; a gap of exactly that size is
      // accepted.
      return m.clipIndex == peak.clipIndex && m.endUs + options.gapUs > start && m.startUs - options.gapUs < end;
    });
    if (tooClose) continue;
    moments.push_back({peak.clipIndex, start, end, peak.score});
    filled += end - start;
  }
  // The beat fitting lays the moments down in the order given, so they have to be in their final
  // order first.
  std::stable_sort(moments.begin(), moments.end(), byClipAndStart);
  const std::vector<qint64>& beats = options.beatTimesUs;
  if (beats.size() < 2) return moments;

  return fitMomentsToBeats(signals, moments, beats, shortest);
}

}  // namespace kd
