// The media step: which items it records and how undo and redo put them back.

#include <gtest/gtest.h>

#include "model/document/media_edit_command.h"
#include "tests/model/document/document_fixture.h"

namespace kd {
namespace {

MediaItem item(const char* id, const char* name = "") {
  MediaItem m;
  m.id = QString::fromLatin1(id);
  m.name = QString::fromLatin1(name);
  m.info.frameRate = FrameRate{30, 1};
  return m;
}

QStringList ids(const std::vector<MediaItem>& media) {
  QStringList out;
  for (const MediaItem& m : media) out.append(m.id);
  return out;
}

TEST(MediaEditCommand, RecordsAddedRemovedAndAlteredItemsOnly) {
  const std::vector<MediaItem> before{item("a"), item("b"), item("c")};
  std::vector<MediaItem> after{item("a"), item("c", "renamed"), item("d")};
  // 60/2 and 30/1 compare equal as rates, so item a yields no change although its fields differ.
  after[0].info.frameRate = FrameRate{60, 2};  // the same rate written differently: not a change
  const MediaEditCommand step(QStringLiteral("Edit"), before, after);
  ASSERT_EQ(step.changes().size(), 3u);
  EXPECT_EQ(step.changes()[0].mediaId, QStringLiteral("b"));
  EXPECT_FALSE(step.changes()[0].after.has_value());
  // Removed and altered items carry their index in the old list, in that list's order: b was at 1
  // and c at 2. Added items follow with their index in the new list, so d also has 2.
  EXPECT_EQ(step.changes()[0].position, 1);
  EXPECT_EQ(step.changes()[1].mediaId, QStringLiteral("c"));
  EXPECT_EQ(step.changes()[1].position, 2);
  EXPECT_EQ(step.changes()[2].mediaId, QStringLiteral("d"));
  EXPECT_FALSE(step.changes()[2].before.has_value());
  EXPECT_EQ(step.changes()[2].position, 2);

  std::vector<MediaItem> live = after;
  step.apply(live, false);
  // From [a, c, d] the undo takes d out, gives c its old value and puts b back at 1, which
  // restores [a, b, c].
  EXPECT_EQ(ids(live), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
  EXPECT_EQ(live[2].name, QString());
  step.apply(live, true);
  EXPECT_EQ(ids(live), ids(after));
  EXPECT_EQ(live[1].name, QStringLiteral("renamed"));
}

TEST(MediaEditCommand, ReorderingAloneRecordsNothingAndMergingNever) {
  const std::vector<MediaItem> before{item("a"), item("b")};
  const std::vector<MediaItem> after{item("b"), item("a")};
  MediaEditCommand step(QStringLiteral("Sort"), before, after);
  // Items are matched by id and compared by content, so a list that differs in order alone gives
  // an empty step, and applying it would not restore the order.
  EXPECT_TRUE(step.changes().empty());
  EXPECT_TRUE(step.mergeKey().isEmpty());
  EXPECT_FALSE(step.mergeWith(MediaEditCommand(QStringLiteral("Sort"), after, before)));
}

TEST(MediaEditCommand, PutsARemovedItemBackAtItsIndexCappedAtTheListSize) {
  const std::vector<MediaItem> before{item("a"), item("b"), item("c"), item("d")};
  const std::vector<MediaItem> after{item("a"), item("b"), item("c")};
  const MediaEditCommand removeD(QStringLiteral("Remove from Project"), before, after);
  std::vector<MediaItem> live{item("a")};  // the list got shorter since
  removeD.apply(live, false);
  // The recorded index of d is 3, but the live list holds one item, so d goes in at 1, the end,
  // instead of past it.
  EXPECT_EQ(ids(live), (QStringList{QStringLiteral("a"), QStringLiteral("d")}));

  // Undoing an addition removes the item wherever it stands now.
  const MediaEditCommand addX(QStringLiteral("Import"), after, {item("x"), item("a"), item("b"), item("c")});
  // The step recorded x at 0 and it now stands at 2. The removal goes by id, so the recorded index
  // plays no part and no neighbour is lost.
  std::vector<MediaItem> moved{item("a"), item("b"), item("x"), item("c")};
  addX.apply(moved, false);
  EXPECT_EQ(ids(moved), ids(after));
}

}  // namespace
}  // namespace kd
