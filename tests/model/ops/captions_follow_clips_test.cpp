// Subtitle items following the clips under them through moves, trims, cuts, speed changes and splits.

#include <gtest/gtest.h>

#include "model/ops/captions_follow_clips.h"
#include "tests/model/ops/captions_fixture.h"

namespace kd {
namespace {

using test::caption;
using test::captionSequence;
using test::put;
using test::span;
using test::us;

// The first track must still have an item; on an empty list front() is undefined, so tests of
// removal look at the list itself.
const SubtitleItem& only(const Sequence& s) {
  return s.subtitleTracks.front().items.front();
}

// The edit works on a copy, because the follow needs both states: it finds out what moved by
// comparing them, and changes only the later one.
Sequence follow(const Sequence& before, const std::function<void(Sequence&)>& edit) {
  Sequence after = before;
  edit(after);
  captionsFollowClips(before, after);
  return after;
}

TEST(CaptionsFollowClips, ItemsGoWhereTheirMaterialWent) {
  // Setup builds the state before the edit, and edit then runs on a copy of it. Both are plain
  // function pointers, so the lambdas below cannot capture anything.
  struct Case {
    const char* name;
    void (*setup)(Sequence&);
    void (*edit)(Sequence&);
    const char* span;
  };
  const Case cases[] = {
      {"linked pair moved",
       [](Sequence& s) {
         put(s.videoTracks, "p", 0, 300, 0, "rec", "L");
         put(s.audioTracks, "a", 0, 300, 0, "rec", "L");
         caption(s, "i", 100, 160);
       },
       [](Sequence& s) {
         // Both halves move by 50 frames, so 100-160 becomes 150-210.
         s.videoTracks[0].clips[0].start = 50;
         s.audioTracks[0].clips[0].start = 50;
       },
       "150-210"},
      {"only the picture half moved: the item follows the sound",
       [](Sequence& s) {
         put(s.videoTracks, "p", 0, 300, 0, "rec", "L");
         put(s.audioTracks, "a", 0, 300, 0, "rec", "L");
         caption(s, "i", 100, 160);
       },
       [](Sequence& s) { s.videoTracks[0].clips[0].start = 50; }, "100-160"},
      {"split under the item",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 300);
         caption(s, "i", 100, 200);
       },
       [](Sequence& s) {
         // The two pieces together still show source frames 0 to 300 at their old places, so the
         // item across the join at 150 has no reason to move.
         s.audioTracks[0].clips[0].duration = 150;
         put(s.audioTracks, "a2", 150, 150, 150);
       },
       "100-200"},
      {"double speed halves the item",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 300);
         caption(s, "i", 100, 160);
       },
       [](Sequence& s) {
         // At double speed source frame 100 plays at 50 and frame 160 at 80.
         s.audioTracks[0].clips[0].speed = 2;
         s.audioTracks[0].clips[0].duration = 150;
       },
       "50-80"},
      {"lead-in over a gap is kept",
       [](Sequence& s) {
         put(s.audioTracks, "a", 100, 300);
         // The item begins 5 frames before its clip, where there is no material to follow. The
         // clip moves by 50 and the lead-in goes with it, from 95 to 145.
         caption(s, "i", 95, 160);
       },
       [](Sequence& s) { s.audioTracks[0].clips[0].start = 150; }, "145-210"},
      {"first frames trimmed away: starts at the first remaining frame",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 300);
         caption(s, "i", 100, 160);
       },
       [](Sequence& s) {
         Clip& c = s.audioTracks[0].clips[0];
         c.start = 120;
         c.duration = 180;
         // The source start moves on by as much as the clip start, so the frames that are left
         // keep their places. Only the item's frames 100 to 120 have lost their material.
         c.sourceInUs = us(120);
       },
       "120-160"},
      {"tail past the last clip is kept",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 300);
         // The last 20 frames of the item have no clip under them; they shift by the same 10
         // frames as the rest.
         caption(s, "i", 250, 320);
       },
       [](Sequence& s) { s.audioTracks[0].clips[0].start = 10; }, "260-330"},
      {"a title moves its item by the same frames",
       [](Sequence& s) {
         // The title has no media, so there is no recording to match, and the item follows the
         // clip itself: 40 frames on from 10-30.
         Clip& t = put(s.videoTracks, "t", 0, 100, 0, "");
         t.kind = ClipKind::Text;
         caption(s, "i", 10, 30);
       },
       [](Sequence& s) { s.videoTracks[0].clips[0].start = 40; }, "50-70"},
      {"swapped clips under one item: left alone",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 100, 0, "r1");
         put(s.audioTracks, "b", 100, 100, 0, "r2");
         caption(s, "i", 80, 120);
       },
       [](Sequence& s) {
         // After the swap the item's first half would lie at 180 to 200 and its second at 0 to 20.
         // No single range in the old order covers both.
         s.audioTracks[0].clips[0].start = 100;
         s.audioTracks[0].clips[1].start = 0;
         s.audioTracks[0].sortClips();
       },
       "80-120"},
      {"reversed clip: the material runs backwards under the item, left alone",
       [](Sequence& s) {
         put(s.audioTracks, "a", 0, 300);
         caption(s, "i", 0, 30);
       },
       [](Sequence& s) {
         Clip& c = s.audioTracks[0].clips[0];
         c.reverse = true;
         // A reversed clip starts from its last source frame, so the material that was at frame 0
         // now plays at 299.
         c.sourceInUs = us(299);
       },
       "0-30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sequence before = captionSequence();
    c.setup(before);
    const Sequence after = follow(before, c.edit);
    EXPECT_EQ(span(only(after)), c.span);
  }
}

TEST(CaptionsFollowClips, CutSpeechLeavesTheTextAndKeepsLineBreaks) {
  // The frames [120, 140) of the recording are cut out and the later material closes the gap.
  Sequence before = captionSequence();
  put(before.audioTracks, "a", 0, 300);
  SubtitleItem& item =
      caption(before, "i", 100, 160, QStringLiteral("one two three\nfour five"), {0, 25, 35, 45, 50});
  // The marks are word numbers counted from 0: "two" and "four". With "two" and "three" cut,
  // "four" becomes word 1, so only that mark is left, under its new number.
  item.unsure = {1, 3};
  item.key = {QStringLiteral("four")};
  const Sequence after = follow(before, [](Sequence& s) {
    // The words start at frames 100, 125, 135, 145 and 150, so the cut takes "two" and "three".
    // What follows moves up by 20: "four" goes from offset 45 to 25, "five" from 50 to 30, and the
    // item's end from 160 to 140.
    s.audioTracks[0].clips[0].duration = 120;
    put(s.audioTracks, "a2", 120, 160, 140);
  });
  const SubtitleItem& moved = only(after);
  EXPECT_EQ(span(moved), "100-140");
  EXPECT_EQ(moved.text, QStringLiteral("one\nfour five"));
  EXPECT_EQ(moved.words, (std::vector<qint64>{0, 25, 30}));
  EXPECT_EQ(moved.unsure, std::vector<int>{1});
  EXPECT_EQ(moved.key, QStringList{QStringLiteral("four")});
  EXPECT_EQ(moved.id, QStringLiteral("i"));
}

TEST(CaptionsFollowClips, RemovesOnlyItemsWhoseSpeechWasCutFromARecordingStillInUse) {
  // The flag decides only whether the item has word times; the text and the span are the same.
  auto setup = [](bool words) {
    Sequence s = captionSequence();
    put(s.audioTracks, "a", 0, 300);
    if (words)
      caption(s, "i", 120, 160, QStringLiteral("gone words"), {0, 10});
    else
      caption(s, "i", 120, 160, QStringLiteral("gone words"));
    return s;
  };
  // The clips now show source frames 0 to 100 and 200 to 300. The item's 120 to 160 are in
  // neither, though the recording is still in use.
  auto cutUnderItem = [](Sequence& s) {
    s.audioTracks[0].clips[0].duration = 100;
    put(s.audioTracks, "b", 100, 100, 200);
  };
  // The same cut removes the item with word times and leaves the one without them where it was.
  EXPECT_TRUE(follow(setup(true), cutUnderItem).subtitleTracks[0].items.empty());
  EXPECT_EQ(span(only(follow(setup(false), cutUnderItem))), "120-160");
  // Every clip of the recording deleted: the item stays.
  EXPECT_EQ(span(only(follow(setup(true), [](Sequence& s) { s.audioTracks[0].clips.clear(); }))), "120-160");
  // The clip went into a compound clip: the item stays.
  EXPECT_EQ(span(only(follow(setup(true),
                             [](Sequence& s) {
                               // The copy is taken before the outer clip changes, so the compound
                               // still holds the frames under the item. The outer tracks show only
                               // other parts of the same recording, which by themselves would look
                               // like the cut above.
                               Sequence nested = s;
                               nested.id = QStringLiteral("n");
                               nested.subtitleTracks.clear();
                               s.compounds.push_back(nested);
                               s.audioTracks[0].clips[0].sourceInUs = us(1000);
                               put(s.audioTracks, "other", 400, 10);
                             }))),
            "120-160");
}

TEST(CaptionsFollowClips, LeavesItemsAloneThatItMustNotMove) {
  Sequence before = captionSequence();
  put(before.audioTracks, "a", 0, 300);
  caption(before, "i", 100, 160, QStringLiteral("hi"));
  // This track has the same item at the same place, so only the lock can explain a different
  // result.
  SubtitleTrack locked = before.subtitleTracks[0];
  locked.id = QStringLiteral("locked");
  locked.locked = true;
  before.subtitleTracks.push_back(locked);
  auto move = [](Sequence& s) { s.audioTracks[0].clips[0].start = 50; };

  // An item the edit changed itself stays as the edit left it; a locked track is never changed.
  Sequence after = follow(before, [&](Sequence& s) {
    move(s);
    // Changing the text alone is enough: the item then keeps its old span although its clip moved.
    s.subtitleTracks[0].items[0].text = QStringLiteral("edited");
  });
  EXPECT_EQ(span(after.subtitleTracks[0].items[0]), "100-160");
  EXPECT_EQ(span(after.subtitleTracks[1].items[0]), "100-160");

  // A track the edit added is never changed.
  after = follow(before, [&](Sequence& s) {
    move(s);
    // Tracks are matched by id, so a new id makes this one count as added by the edit.
    s.subtitleTracks[0].id = QStringLiteral("new");
  });
  EXPECT_EQ(span(after.subtitleTracks[0].items[0]), "100-160");

  // An edit that touches no clip under any item leaves every track as it was.
  Sequence later = before;
  // This clip lies far behind the item at 100-160, and the tracks are compared whole, texts and
  // marks included.
  put(later.videoTracks, "v", 500, 10);
  after = follow(later, [](Sequence& s) { s.videoTracks[0].clips[0].start = 600; });
  EXPECT_TRUE(after.subtitleTracks == later.subtitleTracks);
  // And the unlocked item does follow the move.
  EXPECT_EQ(span(follow(before, move).subtitleTracks[0].items[0]), "150-210");
}

}  // namespace
}  // namespace kd
