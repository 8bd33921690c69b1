/*
 * Checks that a subtitle track turns an unsorted list of items into sorted, non-empty,
 * non-overlapping ones, and how lookup by time treats item ends and gaps. It also covers the
 * choice between an item's own style and the track's, and pins the default title and caption
 * styles. Items are compared as start and end pairs.
 */
#include <gtest/gtest.h>

#include "model/subtitle_track.h"
#include "model/text_style.h"

namespace kd {
namespace {

SubtitleItem item(const char* id, qint64 start, qint64 end) {
  SubtitleItem i;
  i.id = id;
  i.start = start;
  i.end = end;
  return i;
}

std::vector<std::pair<qint64, qint64>> timings(const SubtitleTrack& t) {
  std::vector<std::pair<qint64, qint64>> out;
  for (const SubtitleItem& i : t.items) out.emplace_back(i.start, i.end);
  return out;
}

TEST(SubtitleTrack, SetItemsRestoresInvariants) {
  SubtitleTrack t;
  t.setItems({item("b", 60, 80), item("a", 0, 100), item("e", 50, 50)});
  // The empty item still shortens the one before it before it is dropped.
  EXPECT_EQ(timings(t), (std::vector<std::pair<qint64, qint64>>{{0, 50}, {60, 80}}));

  // With equal starts the later list entry wins: first is cut to 10-10 by second's start and drops
  // out as empty.
  t.setItems({item("first", 10, 40), item("second", 10, 30)});
  ASSERT_EQ(t.items.size(), 1u);
  EXPECT_EQ(t.items[0].id, "second");

  // early is cut from 70 back to 50, where late starts; zero lies past late's end, so it shortens
  // nothing.
  t.setItems({item("late", 50, 90), item("early", 0, 70), item("zero", 95, 95)});
  EXPECT_EQ(timings(t), (std::vector<std::pair<qint64, qint64>>{{0, 50}, {50, 90}}));
  t.setItems({});
  EXPECT_TRUE(t.items.empty());
}

TEST(SubtitleTrack, ItemAtAndStyles) {
  SubtitleTrack t = SubtitleTrack::makeNew();
  EXPECT_EQ(t.id.size(), 36);
  EXPECT_EQ(t.name, "Subtitles");
  EXPECT_EQ(t.language, "und");
  t.setItems({item("a", 10, 20), item("b", 20, 30), item("c", 40, 50)});
  // Ends are exclusive: 20 belongs to b, 35 falls in the gap and 50 is past c.
  EXPECT_EQ(t.itemAt(10)->id, "a");
  EXPECT_EQ(t.itemAt(20)->id, "b");
  EXPECT_EQ(t.itemAt(35), nullptr);
  EXPECT_EQ(t.itemAt(50), nullptr);
  EXPECT_EQ(t.itemAt(9), nullptr);

  SubtitleItem own = item("o", 0, 5);
  own.style.color = "#ff0000";
  // Addresses are compared: until hasOwnStyle is set, the item's colour is ignored and the track's
  // style itself comes back.
  EXPECT_EQ(&own.effectiveStyle(t.style), &t.style);
  own.hasOwnStyle = true;
  EXPECT_EQ(own.effectiveStyle(t.style).color, "#ff0000");
}

TEST(Styles, Defaults) {
  const TextStyle title;
  EXPECT_EQ(title.text, "Title");
  EXPECT_EQ(title.color, "#ffffff");
  EXPECT_EQ(title.fontSize, 96);
  EXPECT_EQ(title.weight, 700);
  EXPECT_EQ(title.alignment, TextAlignment::Center);
  EXPECT_EQ(title.outlineWidth, 0);
  EXPECT_FALSE(title.gradient || title.shadow || title.background);
  EXPECT_EQ(title.depth, 0);
  EXPECT_TRUE(title.letterAnim.isEmpty());

  const CaptionStyle caption;
  EXPECT_EQ(caption.color, "#ffffff");
  EXPECT_FALSE(caption.background);
  EXPECT_EQ(caption.outlineWidth, 3);
  EXPECT_EQ(caption.outlineColor, "#000000");
  EXPECT_EQ(caption.fontSize, 54);
  EXPECT_EQ(caption.position, CaptionPosition::Bottom);
  EXPECT_EQ(caption.marginV, 0.08);
  EXPECT_EQ(caption.highlightColor, "#ffd400");
  EXPECT_EQ(caption.keyColor, "#ffd400");
}

}  // namespace
}  // namespace kd
