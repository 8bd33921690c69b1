/*
 * Exercises clips on a track and the sequence that holds the tracks: lookup by frame or id,
 * validity, transitions, sorting, clearing a range, and finding or adding free tracks. Positions
 * are whole frames and ends are exclusive, so touching clips do not overlap. Clearing a range can
 * split a clip in two, which needs a new clip id and a new link id for the right piece. A map of
 * split link ids passed from one call to the next keeps linked clips on different tracks together.
 */
#include <gtest/gtest.h>

#include "model/invariants.h"
#include "model/sequence.h"
#include "model/time_base.h"
#include "model_test_util.h"

namespace kd {
namespace {

using test::makeClip;
using test::trackWith;

constexpr FrameRate k30{30, 1};

// Reduces a clip to its id and place, so that comparisons ignore the other clip fields.
struct Span {
  QString id;
  qint64 start;
  qint64 duration;
  bool operator==(const Span&) const = default;
};

std::vector<Span> spans(const Track& t) {
  std::vector<Span> s;
  for (const Clip& c : t.clips) s.push_back({c.id, c.start, c.duration});
  return s;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Span; a
// failed comparison then prints spans like "a@0+10".
void PrintTo(const Span& s, std::ostream* os) {
  *os << s.id.toStdString() << "@" << s.start << "+" << s.duration;
}

TEST(Track, ConstructionAndNames) {
  // The index counts from 0 and the name from 1, hence "A5" for index 4.
  const Track a(TrackKind::Audio, 4);
  EXPECT_EQ(a.name, "A5");
  EXPECT_EQ(a.kind, TrackKind::Audio);
  const Track v(0, 0);
  EXPECT_EQ(v.name, "V1");
  EXPECT_EQ(Track(7, 1).name, "A2");  // any kind but 0 is audio
  EXPECT_EQ(v.volume, 1.0);
  EXPECT_FALSE(v.locked || v.muted || v.hidden || v.solo);
  EXPECT_NE(a.id, v.id);
  EXPECT_EQ(v.id.size(), 36);
}

TEST(Track, ClipAtAndValidity) {
  Track t = trackWith({makeClip("a", 0, 10), makeClip("b", 10, 5), makeClip("c", 20, 5)});
  EXPECT_EQ(t.clipAt(10)->id, "b");  // touching: the end frame belongs to the next clip
  EXPECT_EQ(t.clipAt(15), nullptr);
  EXPECT_EQ(t.clipAt(-1), nullptr);
  EXPECT_EQ(t.clipAt(24)->id, "c");
  EXPECT_EQ(t.clipAt(25), nullptr);
  EXPECT_TRUE(t.clipsAreValid());
  EXPECT_TRUE(checkTrackInvariants(t).isEmpty());
  EXPECT_TRUE(Track().clipsAreValid());

  // Each list breaks one rule. trackWith has to leave the clips as given, since sorting them would
  // repair the "not sorted" case.
  struct Bad {
    std::vector<Clip> clips;
    const char* fragment;
  } bad[] = {
      {{makeClip("x", -1, 5)}, "starts at -1"},
      {{makeClip("x", 0, 0)}, "duration 0"},
      {{makeClip("x", 0, 10), makeClip("y", 5, 10)}, "overlaps"},
      {{makeClip("x", 10, 5), makeClip("y", 0, 5)}, "not sorted"},
  };
  for (const Bad& b : bad) {
    const Track broken = trackWith(b.clips);
    EXPECT_FALSE(broken.clipsAreValid()) << b.fragment;
    EXPECT_TRUE(checkTrackInvariants(broken).contains(QLatin1String(b.fragment)))
        << checkTrackInvariants(broken).toStdString();
  }
}

TEST(Track, TransitionAtFollowsAlign) {
  Track t = trackWith({makeClip("a", 0, 100), makeClip("b", 100, 100)});
  Transition tr;
  tr.from = "a";
  tr.to = "b";
  // The cut is at 100. Without align the transition is centred, with half the length rounded down:
  // 100 - 31 / 2 = 85. Align 1 makes it end at the cut (100 - 31 = 69), and 2 makes it start
  // there. Fractions are dropped: 1.9 acts as 1, giving 100 - 30 = 70.
  struct Case {
    qint64 duration;
    std::optional<double> align;
    qint64 expectedStart;
  } cases[] = {
      {31, std::nullopt, 85}, {31, 1.0, 69}, {31, 2.0, 100}, {30, 2.0, 100}, {30, 0.5, 85}, {30, 1.9, 70},
  };
  for (const Case& c : cases) {
    tr.duration = c.duration;
    tr.params.clear();
    if (c.align) tr.params["align"] = *c.align;
    t.transitions = {tr};
    // The preset -1 would show up below if transitionAt found the transition without writing its
    // start.
    qint64 start = -1;
    ASSERT_NE(t.transitionAt(c.expectedStart, &start), nullptr);
    EXPECT_EQ(start, c.expectedStart);
    EXPECT_EQ(t.transitionAt(c.expectedStart - 1), nullptr);
    EXPECT_NE(t.transitionAt(c.expectedStart + c.duration - 1), nullptr);
    EXPECT_EQ(t.transitionAt(c.expectedStart + c.duration), nullptr);
  }
  t.transitions[0].from = "gone";
  EXPECT_EQ(t.transitionAt(100), nullptr);
}

TEST(Track, SortClipsIsStable) {
  // "first" and "second" share a start, so only a stable sort is sure to keep their given order.
  Track t = trackWith({makeClip("late", 50, 5), makeClip("first", 0, 5), makeClip("second", 0, 5)});
  t.sortClips();
  EXPECT_EQ(spans(t), (std::vector<Span>{{"first", 0, 5}, {"second", 0, 5}, {"late", 50, 5}}));
}

TEST(ClearRange, SplitsCutsTrimsAndRemoves) {
  Track split = trackWith({makeClip("a", 0, 30, "L")});
  split.clips[0].sourceInUs = 1000000;
  split.clips[0].speed = 2.0;
  // The middle third goes: the left piece keeps id, link and source position. The right piece
  // starts 20 frames into the clip, and at double speed that is 2 x 666667 µs further on in the
  // source.
  split.clearRange(10, 20, k30, {});
  ASSERT_EQ(split.clips.size(), 2u);
  EXPECT_EQ(spans(split)[0], (Span{"a", 0, 10}));
  EXPECT_EQ(split.clips[0].linkId, "L");
  EXPECT_EQ(split.clips[0].sourceInUs, 1000000);
  const Clip& right = split.clips[1];
  EXPECT_NE(right.id, "a");
  EXPECT_EQ(right.id.size(), 36);
  EXPECT_EQ(right.start, 20);
  EXPECT_EQ(right.duration, 10);
  EXPECT_EQ(right.sourceInUs, 1000000 + 2 * framesToMicroseconds(k30, 20));
  // The right piece gets a link id of its own, as sharing "L" would leave it grouped with the left
  // piece.
  EXPECT_FALSE(right.linkId.isEmpty());
  EXPECT_NE(right.linkId, "L");
  EXPECT_TRUE(checkTrackInvariants(split).isEmpty());

  Track touching = trackWith({makeClip("a", 0, 10), makeClip("b", 20, 10)});
  const Track before = touching;
  // The range fills exactly the gap between the clips, so neither may change, not even in its ids.
  touching.clearRange(10, 20, k30, {});
  EXPECT_EQ(touching, before);

  Track wide = trackWith({makeClip("a", 0, 20), makeClip("b", 30, 10), makeClip("c", 90, 60)});
  // a and b lie inside the range and go. c loses its first 10 frames: it starts at 100, lasts 50,
  // and its source position moves on by 333333 µs.
  wide.clearRange(0, 100, k30, {});
  EXPECT_EQ(spans(wide), (std::vector<Span>{{"c", 100, 50}}));
  EXPECT_EQ(wide.clips[0].sourceInUs, framesToMicroseconds(k30, 10));

  Track left = trackWith({makeClip("a", 0, 50)});
  left.clips[0].speedRamp = {{0, 1}, {20, 2}, {40, 3}, {49, 1}};
  // The new length is 25, so the points at 0 and 20 stay, 40 is kept as the first one past the
  // end, and 49 goes.
  left.clearRange(25, 80, k30, {});
  EXPECT_EQ(spans(left), (std::vector<Span>{{"a", 0, 25}}));
  EXPECT_EQ(left.clips[0].speedRamp.size(), 3u);  // one point at or after the new end stays

  Track kept = trackWith({makeClip("a", 0, 30)});
  const Track keptBefore = kept;
  // Clips whose ids are passed here are left alone, even where the range cuts through them.
  kept.clearRange(10, 20, k30, {"a"});
  EXPECT_EQ(kept, keptBefore);
  // An empty range and one that ends before it starts change nothing.
  kept.clearRange(20, 20, k30, {});
  kept.clearRange(25, 5, k30, {});
  EXPECT_EQ(kept, keptBefore);
}

TEST(ClearRange, ReversedAndAnimatedRightPiece) {
  Track t = trackWith({makeClip("a", 100, 60)});
  // This reference points into t.clips and is not used after clearRange, which may change the
  // vector.
  Clip& c = t.clips[0];
  c.reverse = true;
  c.sourceInUs = 5000000;
  c.keyframes["p"].setKey(30, 1.0);
  // The first 30 frames, one second, are removed. A reversed clip plays its source backwards, so
  // the source position falls from 5000000 to 4000000 instead of rising. Keyframes count from the
  // clip start, so frame 30 becomes 0. Only one piece remains, and it keeps the id.
  t.clearRange(100, 130, k30, {});
  ASSERT_EQ(t.clips.size(), 1u);
  EXPECT_EQ(t.clips[0].id, "a");
  EXPECT_EQ(t.clips[0].sourceInUs, 4000000);
  EXPECT_EQ(t.clips[0].keyframes["p"].keys[0].frame, 0);  // still on the same content frame
}

TEST(ClearRange, SharedMapKeepsSplitPartnersLinked) {
  auto linkedPair = [] {
    Sequence s;
    s.videoTracks.push_back(trackWith({makeClip("v", 0, 100, "L")}));
    s.audioTracks.push_back(trackWith({makeClip("a", 0, 100, "L")}, TrackKind::Audio));
    return s;
  };
  Sequence shared = linkedPair();
  // The first split stores its new link id under the old id and the right piece's start, ("L",
  // 50); the second split finds that entry and reuses it.
  ops::SplitLinkIds map;
  shared.videoTracks[0].clearRange(40, 50, k30, {}, &map);
  shared.audioTracks[0].clearRange(40, 50, k30, {}, &map);
  EXPECT_EQ(shared.videoTracks[0].clips[1].linkId, shared.audioTracks[0].clips[1].linkId);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.begin()->first, std::make_pair(QString("L"), qint64(50)));

  // Without a common map each call makes up its own link id, and the two right pieces lose their
  // partner.
  Sequence apart = linkedPair();
  apart.videoTracks[0].clearRange(40, 50, k30, {});
  apart.audioTracks[0].clearRange(40, 50, k30, {});
  EXPECT_NE(apart.videoTracks[0].clips[1].linkId, apart.audioTracks[0].clips[1].linkId);

  ops::SplitLinkIds keyed;
  Sequence byKey = linkedPair();
  // The last two arguments replace the position in the key: the entry is stored under 7 instead of
  // 50.
  byKey.videoTracks[0].clearRange(40, 50, k30, {}, &keyed, 7, true);
  EXPECT_EQ(keyed.begin()->first.second, 7);
  // An unlinked clip stays unlinked after a split, and a known key gives back the stored id.
  EXPECT_EQ(ops::linkIdForSplit(keyed, "", 7), "");
  EXPECT_EQ(ops::linkIdForSplit(keyed, "L", 7), byKey.videoTracks[0].clips[1].linkId);
}

TEST(Sequence, AddTrackAndFreeTracks) {
  Sequence s;
  s.addTrack(0);
  s.addTrack(0);
  s.addTrack(0);
  s.videoTracks.erase(s.videoTracks.begin() + 1);  // V1, V3 remain
  s.addTrack(0);
  EXPECT_EQ(s.videoTracks.back().name, "V4");  // its place's "V3" is taken: no two tracks share a name
  s.addTrack(1);
  EXPECT_EQ(s.audioTracks.back().name, "A1");

  Sequence f;
  f.addTrack(0);
  f.addTrack(0);
  f.videoTracks[1].locked = true;
  // Two neighbouring free tracks are wanted from index 0 on. The locked second track breaks the
  // run, so two new ones are added and the run starts at 2.
  EXPECT_EQ(f.freeTracksFor(0, 0, 2, 0, 10), 2);
  EXPECT_EQ(f.videoTracks.size(), 4u);

  Sequence beyond;
  beyond.addTrack(0);
  // Starting past the end fills up the tracks in between: indexes 1 to 3 are added.
  EXPECT_EQ(beyond.freeTracksFor(0, 3, 1, 0, 10), 3);
  EXPECT_EQ(beyond.videoTracks.size(), 4u);
  EXPECT_EQ(beyond.freeTracksFor(0, -4, 0, 0, 10), 0);
  EXPECT_EQ(beyond.videoTracks.size(), 4u);

  Sequence busy;
  busy.videoTracks.push_back(trackWith({makeClip("a", 10, 10)}));
  EXPECT_EQ(busy.freeTracksFor(0, 0, 1, 0, 10), 0);   // ends where the clip starts
  EXPECT_EQ(busy.freeTracksFor(0, 0, 1, 20, 30), 0);  // starts where it ends
  // Frames 10 to 14 collide with the clip, so a new track is added at index 1.
  EXPECT_EQ(busy.freeTracksFor(0, 0, 1, 5, 15), 1);
  // Frame 19 is the clip's last one, so a start there is refused.
  EXPECT_FALSE(isTrackFree(busy.videoTracks, 0, 19, 5));
  Track lockedEmpty;
  lockedEmpty.locked = true;
  EXPECT_FALSE(isTrackFree({lockedEmpty}, 0, 0, 5));
  EXPECT_FALSE(isTrackFree({lockedEmpty}, 3, 0, 5));

  Sequence video;
  video.videoTracks.push_back(trackWith({makeClip("a", 0, 10)}));
  video.addTrack(0);
  video.videoTracks[1].locked = true;
  EXPECT_EQ(video.freeVideoTrackFor(0, 10, 20), 0);
  EXPECT_EQ(video.freeVideoTrackFor(0, 5, 20), 2);  // locked V2 skipped, V3 added
  EXPECT_EQ(video.videoTracks.size(), 3u);
  // An index past the end leads to one track appended at 3; the gap up to 9 is not filled.
  EXPECT_EQ(video.freeVideoTrackFor(9, 5, 20), 3);
}

TEST(Sequence, LookUps) {
  Sequence s;
  // "dup" is also an id on the audio track below, which makes the search order visible.
  s.videoTracks.push_back(trackWith({makeClip("a", 0, 10), makeClip("b", 10, 10), makeClip("dup", 30, 5)}));
  s.audioTracks.push_back(trackWith({makeClip("dup", 0, 5), makeClip("m", 5, 5)}, TrackKind::Audio));
  s.audioTracks[0].clips[1].mediaId = "media";
  Sequence nested;
  nested.id = "n1";
  nested.videoTracks.push_back(trackWith({makeClip("inner", 0, 400)}));
  nested.videoTracks[0].clips[0].mediaId = "media";
  s.compounds.push_back(nested);

  // A marker address that is never dereferenced; it shows whether a failed search writes to the
  // pointer. findClip does not, findClipAndTrack sets it to null.
  Track* track = reinterpret_cast<Track*>(0x1);
  EXPECT_EQ(s.findClip("none", &track), nullptr);
  EXPECT_EQ(track, reinterpret_cast<Track*>(0x1));  // left as it was
  EXPECT_EQ(s.findClipAndTrack("none", &track), nullptr);
  EXPECT_EQ(track, nullptr);
  ASSERT_NE(s.findClip("dup", &track), nullptr);
  EXPECT_EQ(track, &s.videoTracks[0]);  // video tracks first
  EXPECT_EQ(s.findTrack(s.audioTracks[0].id), &s.audioTracks[0]);
  EXPECT_EQ(s.findTrackConst("x"), nullptr);
  int kind = -1;
  EXPECT_EQ(s.trackIndexOf(s.audioTracks[0].id, &kind), 0);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(s.trackIndexOf("x", &kind), -1);
  EXPECT_EQ(s.findCompound("n1"), &s.compounds[0]);
  EXPECT_EQ(s.findCompound("inner"), nullptr);
  EXPECT_EQ(s.adjacentClip("a", true)->id, "b");
  EXPECT_EQ(s.adjacentClip("b", false)->id, "a");
  // b ends at 20 and the next clip starts at 30; a gap means there is no adjacent clip.
  EXPECT_EQ(s.adjacentClip("b", true), nullptr);
  EXPECT_EQ(s.clipCount(), 5);
  EXPECT_EQ(s.duration(), 35);  // nested sequences do not count
  // One use is the clip "m", the other sits inside the nested sequence, which clipCount and
  // duration leave out.
  EXPECT_EQ(s.mediaUseCount("media"), 2);

  Sequence subtitlesOnly;
  SubtitleTrack st;
  SubtitleItem item;
  item.start = 10;
  item.end = 90;
  st.items.push_back(item);
  subtitlesOnly.subtitleTracks.push_back(st);
  EXPECT_EQ(subtitlesOnly.duration(), 90);
  EXPECT_EQ(Sequence().duration(), 0);
}

TEST(Sequence, RemapLinkIdsAndSourceInFrame) {
  Sequence s;
  s.videoTracks.push_back(
      trackWith({makeClip("a", 0, 10, "L"), makeClip("b", 50, 10, "L"), makeClip("c", 90, 10, "L")}));
  s.audioTracks.push_back(trackWith({makeClip("d", 60, 10, "L")}, TrackKind::Audio));
  s.audioTracks[0].locked = true;
  // The keys hold the old link id and a split position. A clip takes the entry with the greatest
  // position not after its start: b at 50 gets "L40", c at 90 gets "L80", and a at 0 has none and
  // keeps "L".
  ops::SplitLinkIds map;
  map[{"L", 40}] = "L40";
  map[{"L", 80}] = "L80";
  s.remapLinkIds(map);
  EXPECT_EQ(s.videoTracks[0].clips[0].linkId, "L");
  EXPECT_EQ(s.videoTracks[0].clips[1].linkId, "L40");
  EXPECT_EQ(s.videoTracks[0].clips[2].linkId, "L80");
  EXPECT_EQ(s.audioTracks[0].clips[0].linkId, "L");  // locked track left alone

  Clip c;
  // At 30 fps, 16666 µs are just under half a frame and 16667 just over, so they give 0 and 1.
  // Negative source positions end at frame 0.
  struct Case {
    qint64 sourceInUs;
    qint64 frame;
  } cases[] = {{-5000000, 0}, {33333, 1}, {16666, 0}, {16667, 1}, {50000, 2}, {1000000, 30}};
  for (const Case& k : cases) {
    c.sourceInUs = k.sourceInUs;
    EXPECT_EQ(s.frameAtSourceIn(c), k.frame) << k.sourceInUs;
  }
}

}  // namespace
}  // namespace kd
