// Adding, timing, deleting and finding subtitle items; the first track; the items of an export range.

#include <gtest/gtest.h>

#include "model/ops/subtitle_ops.h"
#include "tests/model/ops/captions_fixture.h"

namespace kd {
namespace {

using test::span;

SubtitleItem item(const char* id, qint64 start, qint64 end, std::vector<qint64> words = {}) {
  SubtitleItem i;
  i.id = QString::fromLatin1(id);
  i.start = start;
  i.end = end;
  i.text = QStringLiteral("text of %1").arg(i.id);
  i.words = std::move(words);
  return i;
}

std::string spans(const SubtitleTrack& t) {
  std::string out;
  for (const SubtitleItem& i : t.items) out += (out.empty() ? "" : " ") + span(i);
  return out;
}

TEST(SubtitleOps, AddingCutsWhatTheNewItemCovers) {
  struct Case {
    qint64 start, end;
    const char* spans;  // after adding over [10, 100) "old"
  };
  const Case cases[] = {
      {-5, -3, "0-1 10-100"},          // never before 0, at least one frame
      {40, 50, "10-40 40-50 50-100"},  // splits the old item
      {40, 110, "10-40 40-110"},       // cuts its end
      {0, 50, "0-50 50-100"},          // cuts its start
      {0, 200, "0-200"},               // covers it: gone
      {100, 120, "10-100 100-120"},    // touching at its end: untouched
      {0, 10, "0-10 10-100"},          // touching at its start: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    SubtitleTrack track;
    track.items.push_back(item("old", 10, 100, {0, 50}));
    const QString id = ops::addSubtitleItem(track, c.start, c.end, QStringLiteral("new"));
    EXPECT_EQ(spans(track), c.spans);
    const auto added =
        std::find_if(track.items.begin(), track.items.end(), [&](const auto& i) { return i.id == id; });
    ASSERT_NE(added, track.items.end());
    EXPECT_EQ(added->text, QStringLiteral("new"));
    EXPECT_FALSE(added->hasOwnStyle);
  }

  // The piece before keeps the id and its offsets; the piece after gets a new id, and its offsets,
  // counted from its own start, keep the words on their frames (floored at its start).
  SubtitleTrack track;
  track.items.push_back(item("old", 10, 100, {0, 50}));
  ops::addSubtitleItem(track, 40, 50, QStringLiteral("new"));
  ASSERT_EQ(track.items.size(), 3u);
  EXPECT_EQ(track.items[0].id, QStringLiteral("old"));
  EXPECT_EQ(track.items[0].words, (std::vector<qint64>{0, 50}));
  EXPECT_NE(track.items[2].id, QStringLiteral("old"));
  EXPECT_EQ(track.items[2].words, (std::vector<qint64>{0, 10}));
  EXPECT_EQ(track.items[2].text, track.items[0].text);
  // Without a piece before, the piece after keeps the id.
  SubtitleTrack other;
  other.items.push_back(item("old", 50, 100));
  ops::addSubtitleItem(other, 40, 60, QStringLiteral("new"));
  EXPECT_EQ(other.items[1].id, QStringLiteral("old"));
  EXPECT_EQ(span(other.items[1]), "60-100");
}

TEST(SubtitleOps, TimingNeverPassesANeighbour) {
  struct Case {
    qint64 start, end;
    bool stored;
    const char* span;
    std::vector<qint64> words;
  };
  // Item [100, 130) with words at 0 and 20, between [60, 95) and [150, 200).
  const Case cases[] = {
      {90, 120, true, "95-125", {0, 20}},     // pushed to the previous end, a plain move
      {140, 170, true, "140-150", {0, 0}},    // cut at the next start: words stay where they were
      {200, 230, false, "100-130", {0, 20}},  // would jump over the next item
      {110, 130, true, "110-130", {0, 10}},   // resize: words stay on their frames
      {120, 150, true, "120-150", {0, 20}},   // a move
      {130, 130, false, "100-130", {0, 20}},  // empty
      {130, 100, false, "100-130", {0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    Sequence s = test::captionSequence();
    s.subtitleTracks[0].items = {item("prev", 60, 95), item("it", 100, 130, {0, 20}), item("next", 150, 200)};
    EXPECT_EQ(ops::setSubtitleTiming(s, QStringLiteral("it"), c.start, c.end), c.stored);
    const SubtitleItem* it = findSubtitleItem(s, QStringLiteral("it"));
    EXPECT_EQ(span(*it), c.span);
    EXPECT_EQ(it->words, c.words);
  }

  Sequence s = test::captionSequence();
  s.subtitleTracks[0].items = {item("it", 100, 130)};
  EXPECT_TRUE(ops::setSubtitleTiming(s, QStringLiteral("it"), -40, -10));
  EXPECT_EQ(span(s.subtitleTracks[0].items[0]), "0-30");
  EXPECT_FALSE(ops::setSubtitleTiming(s, QStringLiteral("ghost"), 0, 10));
  EXPECT_TRUE(ops::setSubtitleTiming(s, QStringLiteral("it"), std::numeric_limits<qint64>::min(),
                                     std::numeric_limits<qint64>::max()));
  EXPECT_GT(s.subtitleTracks[0].items[0].end, 0);
  s.subtitleTracks[0].locked = true;
  EXPECT_FALSE(ops::setSubtitleTiming(s, QStringLiteral("it"), 0, 10));
}

TEST(SubtitleOps, FindingDeletingAndTheFirstTrack) {
  Sequence s = test::captionSequence();
  SubtitleTrack second = SubtitleTrack::makeNew();
  second.items = {item("x", 0, 10), item("y", 10, 20)};
  s.subtitleTracks[0].items = {item("x", 50, 60)};
  s.subtitleTracks.push_back(second);

  const SubtitleTrack* holder = nullptr;
  EXPECT_EQ(findSubtitleItemAndTrack(std::as_const(s), QStringLiteral("y"), &holder)->start, 10);
  EXPECT_EQ(holder, &s.subtitleTracks[1]);
  EXPECT_EQ(findSubtitleItemAndTrack(std::as_const(s), QStringLiteral("none"), &holder), nullptr);
  EXPECT_EQ(holder, &s.subtitleTracks[1]);  // left as it was
  EXPECT_EQ(findSubtitleItem(s, QStringLiteral("x"))->start, 50);

  // Only the first track that holds the id loses it.
  EXPECT_TRUE(ops::deleteSubtitleItem(s, QStringLiteral("x")));
  EXPECT_TRUE(s.subtitleTracks[0].items.empty());
  EXPECT_EQ(s.subtitleTracks[1].items.size(), 2u);
  EXPECT_FALSE(ops::deleteSubtitleItem(s, QStringLiteral("none")));

  s.subtitleTracks[0].hidden = true;
  s.subtitleTracks[0].locked = true;
  EXPECT_EQ(&ensureSubtitleTrack(s), &s.subtitleTracks[0]);
  EXPECT_EQ(s.subtitleTracks.size(), 2u);
  Sequence empty;
  SubtitleTrack& made = ensureSubtitleTrack(empty);
  EXPECT_EQ(empty.subtitleTracks.size(), 1u);
  EXPECT_EQ(made.name, QStringLiteral("Subtitles"));
  EXPECT_EQ(made.language, QStringLiteral("und"));
  EXPECT_FALSE(made.id.isEmpty());
}

TEST(SubtitleOps, ItemsOfAnExportRangeComeFromTheFirstShownTrackOnly) {
  Sequence s = test::captionSequence();
  s.subtitleTracks[0].hidden = true;
  s.subtitleTracks[0].items = {item("hidden", 0, 500)};
  SubtitleTrack shown = SubtitleTrack::makeNew();
  shown.items = {item("a", 10, 40), item("b", 90, 120), item("c", 200, 210)};
  SubtitleTrack later = SubtitleTrack::makeNew();
  later.items = {item("z", 300, 400)};
  s.subtitleTracks.push_back(shown);
  s.subtitleTracks.push_back(later);

  const std::vector<SubtitleItem> range = subtitleItemsInRange(s, 30, 100);
  ASSERT_EQ(range.size(), 2u);
  EXPECT_EQ(span(range[0]), "0-10");
  EXPECT_EQ(span(range[1]), "60-70");
  EXPECT_TRUE(subtitleItemsInRange(s, 300, 400).empty());  // the later track is not looked at
  s.subtitleTracks[1].hidden = s.subtitleTracks[2].hidden = true;
  EXPECT_TRUE(subtitleItemsInRange(s, 0, 1000).empty());
}

}  // namespace
}  // namespace kd
