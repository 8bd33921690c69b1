/*
 * Checks how a sequence's markers turn into a chapter list, its text and the complaints about it.
 * Each test builds a sequence from frame and name pairs, passes it with a frame range to
 * chapterList, and gives the result to chapterText and chapterProblems. All times rest on the
 * sequence's default rate of 30 frames a second.
 */
#include <gtest/gtest.h>

#include "model/sequence.h"
#include "publish/chapter_list.h"

namespace kd {
namespace {

struct Case {
  const char* name;
  std::vector<std::pair<qint64, QString>> markers;  // frame at 30/1, name
  QString text;
  QStringList problems;
};

// Markers are added in the order given, not sorted, so a case can list them out of order and leave
// the sorting to chapterList.
Sequence withMarkers(const std::vector<std::pair<qint64, QString>>& markers) {
  Sequence sequence;
  for (const auto& [frame, name] : markers) {
    Marker marker;
    marker.frame = frame;
    marker.name = name;
    sequence.markers.push_back(marker);
  }
  return sequence;
}

TEST(ChapterList, MarkersBecomeAListThatIsCheckedAgainstTheRules) {
  // The range is 0 to 3000, so it ends at 100 s. Frame 2730 is 91 s and leaves 9 s, too short.
  // Frame 2715 is 90.5 s, shown as 1:30, and counts as 10 s because whole seconds are compared. A
  // marker at frame 3000 is already outside.
  const Case cases[] = {
      {"two named markers", {{2250, "B"}, {900, "A"}}, "0:00 Intro\n0:30 A\n1:15 B", {}},
      {"a last chapter of 9 whole seconds",
       {{900, "A"}, {2250, "B"}, {2730, "C"}},
       "0:00 Intro\n0:30 A\n1:15 B\n1:31 C",
       {"\"C\" is shorter than 10 seconds: YouTube asks for at least 10."}},
      {"90.5 s to 100 s counts as 10", {{900, "A"}, {2250, "B"}, {2715, "C"}}, "0:00 Intro\n0:30 A\n1:15 B\n1:30 C", {}},
      {"a lone marker at the start", {{0, "Start"}}, "0:00 Start", {"YouTube shows chapters from three on: this list has 1."}},
      {"an unnamed marker",
       {{900, "A"}, {1350, " "}},
       "0:00 Intro\n0:30 A\n0:45  ",
       {"The chapter at 0:45 has no name: give its marker one."}},
      {"markers outside the range are left out", {{-5, "before"}, {3000, "at the end"}, {900, "A"}},
       "0:00 Intro\n0:30 A",
       {"YouTube shows chapters from three on: this list has 2."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sequence sequence = withMarkers(c.markers);
    const std::vector<Chapter> chapters = chapterList(sequence, 0, 3000, QStringLiteral("Intro"));
    EXPECT_EQ(chapterText(chapters, sequence.frameRate), c.text);
    EXPECT_EQ(chapterProblems(chapters, 3000, sequence.frameRate), c.problems);
  }
}

TEST(ChapterList, AnUnnamedShortChapterIsQuotedByItsTime) {
  // Frame 2850 is 95 s, so this chapter is both nameless and only 5 s long, and gets both
  // complaints.
  const Sequence sequence = withMarkers({{900, "A"}, {2250, "B"}, {2850, ""}});
  const std::vector<Chapter> chapters = chapterList(sequence, 0, 3000, QStringLiteral("Intro"));
  EXPECT_EQ(chapterProblems(chapters, 3000, sequence.frameRate),
            QStringList({"The chapter at 1:35 has no name: give its marker one.",
                         "\"1:35\" is shorter than 10 seconds: YouTube asks for at least 10."}));
}

TEST(ChapterList, RangeStartsCountFromInAndHoursGoOnEveryLine) {
  const Sequence sequence = withMarkers({{300, "In"}, {750, "Later"}, {30 * 3600, "Hour"}});
  // Frame 300 becomes 0:00, and its marker makes "Intro" unnecessary. Frame 750 is 450 frames
  // later, so 0:15.
  const std::vector<Chapter> fromIn = chapterList(sequence, 300, 3000, QStringLiteral("Intro"));
  EXPECT_EQ(chapterText(fromIn, sequence.frameRate), QStringLiteral("0:00 In\n0:15 Later"));
  // One chapter at an hour or later puts hours on every line.
  const std::vector<Chapter> all = chapterList(sequence, 0, 30 * 4000, QStringLiteral("Intro"));
  EXPECT_EQ(chapterText(all, sequence.frameRate),
            QStringLiteral("0:00:00 Intro\n0:00:10 In\n0:00:25 Later\n1:00:00 Hour"));
  // 3723 is 3600 + 2 * 60 + 3; the flag asks for hours.
  EXPECT_EQ(formatChapterTime(3723, true), QStringLiteral("1:02:03"));
  EXPECT_EQ(formatChapterTime(750, false), QStringLiteral("12:30"));
  EXPECT_TRUE(chapterText({}, sequence.frameRate).isEmpty());
}

}  // namespace
}  // namespace kd
