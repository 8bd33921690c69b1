/*
 * Turns a sequence's markers into a chapter list, prints it and checks it. chapterList comes first
 * and delivers the ascending order that chapterText and chapterProblems rely on. Times stay in
 * frames until they are printed or checked; both then go through the same rounding and the same
 * choice of format, so a problem text quotes the time seen in the list.
 */
#include "publish/chapter_list.h"

#include <algorithm>

#include "app/core/translation.h"
#include "model/sequence.h"
#include "model/time_base.h"

namespace kd {
namespace {

constexpr qint64 kHourUs = 3'600'000'000;
constexpr qint64 kMinimumChapterSeconds = 10;

// Integer division drops the fraction: a chapter starting at 12.9 seconds is listed at 0:12.
qint64 wholeSeconds(const FrameRate& rate, qint64 frames) { return framesToMicroseconds(rate, frames) / 1'000'000; }

// Looks at the last chapter only, which is enough because the list is in ascending order.
bool listWithHours(const std::vector<Chapter>& chapters, const FrameRate& rate) {
  return !chapters.empty() && framesToMicroseconds(rate, chapters.back().time) >= kHourUs;
}

}  // namespace

std::vector<Chapter> chapterList(const Sequence& sequence, qint64 from, qint64 to, const QString& introName) {
  std::vector<Chapter> chapters;
  for (const Marker& marker : sequence.markers)
    if (marker.frame >= from && marker.frame < to) chapters.push_back({marker.frame - from, marker.name});
  // A stable sort keeps markers on the same frame in their stored order.
  std::stable_sort(chapters.begin(), chapters.end(),
                   [](const Chapter& a, const Chapter& b) { return a.time < b.time; });
  // With from 100, to 400 and markers at 40 and 250, the first is dropped, the second lands at
  // 150, and the intro is put in front at 0.
  if (chapters.empty() || chapters.front().time > 0) chapters.insert(chapters.begin(), Chapter{0, introName});
  return chapters;
}

// 3725 seconds give "1:02:05" with hours and "62:05" without.
QString formatChapterTime(qint64 seconds, bool withHours) {
  const qint64 secondsOfMinute = seconds % 60;
  if (!withHours)
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(secondsOfMinute, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
      .arg(secondsOfMinute, 2, 10, QLatin1Char('0'));
}

QString chapterText(const std::vector<Chapter>& chapters, const FrameRate& rate) {
  const bool withHours = listWithHours(chapters, rate);
  QStringList lines;
  for (const Chapter& chapter : chapters)
    lines.append(formatChapterTime(wholeSeconds(rate, chapter.time), withHours) + QLatin1Char(' ') + chapter.name);
  return lines.join(QLatin1Char('\n'));
}

QStringList chapterProblems(const std::vector<Chapter>& chapters, qint64 rangeLength, const FrameRate& rate) {
  QStringList problems;
  const qint64 count = qint64(chapters.size());
  if (count < 3)
    problems.append(count == 1 ? kd::tr("YouTube shows chapters from three on: this list has 1.")
                               : kd::tr("YouTube shows chapters from three on: this list has %1.").arg(count));
  const bool withHours = listWithHours(chapters, rate);
  for (size_t i = 0; i < chapters.size(); ++i) {
    const Chapter& chapter = chapters[i];
    // A chapter ends where the next begins, the last one at the end of the range.
    const qint64 end = i + 1 < chapters.size() ? chapters[i + 1].time : rangeLength;
    const QString when = formatChapterTime(wholeSeconds(rate, chapter.time), withHours);
    // A name of blanks only counts as missing; the length message below then quotes the time
    // instead.
    const bool unnamed = chapter.name.trimmed().isEmpty();
    if (unnamed) problems.append(kd::tr("The chapter at %1 has no name: give its marker one.").arg(when));
    // Compares the rounded times: starts at 12.9 and 22.1 seconds count as 10 and pass, 12.0 and
    // 21.9 count as 9 and do not.
    if (wholeSeconds(rate, end) - wholeSeconds(rate, chapter.time) < kMinimumChapterSeconds)
      problems.append(kd::tr("\"%1\" is shorter than 10 seconds: YouTube asks for at least 10.")
                          .arg(unnamed ? when : chapter.name));
  }
  return problems;
}

}  // namespace kd
