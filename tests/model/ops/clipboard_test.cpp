/*
 * Builds small timelines, copies, pastes or duplicates clips on them and checks what comes out.
 * Copying turns a selection into a record whose clip starts count from the earliest copied clip,
 * together with source tracks, transitions and media entries. Pasting takes that record, a frame
 * and a project in which the media is looked up, edits the sequence passed to it and returns the
 * new clip ids. Those ids come back in the record's order, which the checks rely on when they
 * index the returned list. Some cases run the edit through test::undoableEdit, which hands back
 * the edited sequence.
 */
#include <gtest/gtest.h>

#include "document_round_trip.h"
#include "model/ops/clipboard.h"
#include "model/ops/paste_clips.h"
#include "timeline_sketch.h"

namespace kd {
namespace {

using test::clipAt;
using test::clipNamed;
using test::idsOf;
using test::linkedClip;
using test::sequenceOf;
using test::spansOf;
using test::transitionOf;

using Spans = std::vector<std::pair<qint64, qint64>>;

// Path and fingerprint are parameters because pasting into another project compares them when the
// id alone finds nothing.
MediaItem mediaItem(const QString& id, const QString& path, const QString& fingerprint = QString()) {
  MediaItem m;
  m.id = id;
  m.name = id + QStringLiteral(".mp4");
  m.path = path;
  m.fingerprint = fingerprint;
  return m;
}

// A title names no media item, so copying it adds no media entry and pasting it needs no lookup.
Clip titleAt(const QString& id, qint64 start, qint64 duration) {
  Clip c = clipAt(id, start, duration, QString());
  c.kind = ClipKind::Text;
  return c;
}

// --- Copying ---

TEST(Clipboard, CopiesTheSelectionWithPartnersTracksAndRelativeStarts) {
  // The partner s starts 100 frames after a, so the test also shows that linked clips keep their
  // offset. x is not selected and must stay out although it shares a's track.
  Sequence seq =
      sequenceOf({{linkedClip("a", 100, 50, "L"), clipAt("x", 160, 10)}, {}, {clipAt("c", 300, 20)}},
                 {{linkedClip("s", 200, 60, "L")}});
  seq.videoTracks[2].locked = true;  // copying ignores locks
  Project project = test::projectOf(seq, {mediaItem("m", "/media/m.mp4")});
  const Sequence before = seq;

  const ClipboardClips record = copyClipsToClipboard(seq, project, {"a", "c"});
  EXPECT_EQ(seq, before);
  ASSERT_EQ(record.clips.size(), 3u) << "the sound partner of a comes along";
  struct Want {
    const char* id;
    TrackRef track;
    qint64 start;
  };
  // The record is ordered by track, video before audio, and not by time: c at 200 comes before s
  // at 100. The starts are measured from a, so c is 300 - 100 = 200 and s is 200 - 100 = 100.
  const Want want[] = {{"a", {0, 0}, 0}, {"c", {0, 2}, 200}, {"s", {1, 0}, 100}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(record.clips[i].clip.id, want[i].id);
    EXPECT_EQ(record.clips[i].track, want[i].track) << want[i].id;
    EXPECT_EQ(record.clips[i].clip.start, want[i].start) << want[i].id;
  }
  // The length runs from the earliest start to the latest end: c ends at 320, and 320 - 100 = 220.
  EXPECT_EQ(record.length, 220);
  // Only the start differs from the clip on the timeline.
  Clip a = record.clips[0].clip;
  a.start = 100;
  EXPECT_EQ(a, clipNamed(seq, "a"));
  ASSERT_EQ(record.media.size(), 1u) << "three clips of one media item";
  EXPECT_EQ(record.media[0].id, "m");
}

TEST(Clipboard, TransitionsOnlyBetweenCopiedClipsAndMediaOnlyForMediaClips) {
  Sequence seq = sequenceOf({{clipAt("a", 0, 50), clipAt("b", 50, 50), clipAt("c", 100, 50)},
                             {titleAt("t", 0, 30), clipAt("g", 40, 10, "gone")}});
  // The transition bc has only one end in the selection. A record that kept it would refer to a
  // clip it doesn't hold.
  seq.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 10), transitionOf("bc", "b", "c", 10)};
  const Project project = test::projectOf(seq, {mediaItem("m", "/media/m.mp4")});

  const ClipboardClips record = copyClipsToClipboard(seq, project, {"a", "b", "t", "g"});
  ASSERT_EQ(record.transitions.size(), 1u);
  EXPECT_EQ(record.transitions[0], seq.videoTracks[0].transitions[0]);
  EXPECT_EQ(record.clips.size(), 4u) << "a clip whose media is missing is copied all the same";
  ASSERT_EQ(record.media.size(), 1u) << "no entry for the title or the missing media";
  EXPECT_EQ(record.media[0].id, "m");
  // The copied clips reach from 0 to the end of b at 100. The title and g end earlier, at 30 and
  // 50, and so don't count.
  EXPECT_EQ(record.length, 100);
}

TEST(Clipboard, IdsThatNameNoClipGiveAnEmptyRecord) {
  const Sequence seq = sequenceOf({{clipAt("a", 0, 50)}});
  EXPECT_EQ(copyClipsToClipboard(seq, Project{}, {"nope"}), ClipboardClips{});
  EXPECT_EQ(copyClipsToClipboard(seq, Project{}, {}), ClipboardClips{});
}

// --- Pasting ---

ClipboardClips recordOf(std::vector<ClipboardClip> clips, qint64 length) {
  // The length is taken as given and not worked out from the clips, so a caller has to pass one
  // that covers them. One media entry, m, is put in every record built here.
  ClipboardClips record;
  record.clips = std::move(clips);
  record.length = length;
  record.media = {mediaItem("m", "/media/m.mp4")};
  return record;
}

// The pasted clip is 30 frames long and lands at 100, so each case asks which track is free over
// 100 to 130.
TEST(PasteClips, LandsOnTheFirstFreeUnlockedTrackFromTheSourceIndexUp) {
  const ClipboardClips record = recordOf({{clipAt("x", 0, 30), {0, 0}}}, 30);
  struct Case {
    const char* what;
    std::vector<std::vector<Clip>> video;
    std::vector<bool> locked;
    int expectedTrack;
    std::size_t expectedTracks;
  };
  // Ranges are half open. A clip p at 129 to 134 shares just frame 129 with the paste and still
  // blocks V2, while o ending at 100 and q starting at 130 leave V1 free. If no existing unlocked
  // track fits, a new one is added on top, as in the case that goes from two tracks to three.
  const Case cases[] = {
      {"source track free", {{clipAt("o", 0, 100)}, {}}, {false, false}, 0, 2},
      {"in the way on V1", {{clipAt("o", 120, 10)}, {}}, {false, false}, 1, 2},
      {"V1 and V2 busy", {{clipAt("o", 90, 20)}, {clipAt("p", 129, 5)}, {}}, {false, false, false}, 2, 3},
      {"every track busy", {{clipAt("o", 90, 20)}, {clipAt("p", 100, 30)}}, {false, false}, 2, 3},
      {"a free locked V1 is passed over", {{}, {}}, {true, false}, 1, 2},
      {"touching is not in the way", {{clipAt("o", 70, 30), clipAt("q", 130, 5)}}, {false}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sequence seq = sequenceOf(c.video);
    for (std::size_t i = 0; i < c.locked.size(); ++i) seq.videoTracks[i].locked = c.locked[i];
    const Project project = test::projectOf(seq, {mediaItem("m", "/media/m.mp4")});
    const QStringList pasted = pasteClipboardClips(seq, project, record, 100);
    ASSERT_EQ(pasted.size(), 1);
    EXPECT_TRUE(test::invariantsHold(seq));
    ASSERT_EQ(seq.videoTracks.size(), c.expectedTracks);
    Track* track = nullptr;
    const Clip* clip = seq.findClip(pasted[0], &track);
    ASSERT_TRUE(clip);
    // Comparing addresses shows which track holds the clip. It has to be done after pasting,
    // because an appended track may move the others in memory.
    EXPECT_EQ(track, &seq.videoTracks[static_cast<std::size_t>(c.expectedTrack)]);
    EXPECT_EQ(clip->start, 100);
  }
}

TEST(PasteClips, TheClipsOfOneSourceTrackStayTogetherAndNewTracksAreAppended) {
  // Copied from V1 and V3; the target has V1 only, free at the paste frame.
  const ClipboardClips spread = recordOf(
      {{clipAt("x", 0, 10), {0, 0}}, {clipAt("y", 20, 10), {0, 0}}, {clipAt("z", 5, 10), {0, 2}}}, 30);
  Sequence one = sequenceOf({{}});
  const Project project = test::projectOf(one, {mediaItem("m", "/media/m.mp4")});
  // V1 takes x and y at 100 and 120. z would cover 105 to 115 and hit x, so it needs a track of
  // its own, and the single appended one is enough.
  ASSERT_EQ(pasteClipboardClips(one, project, spread, 100).size(), 3);
  ASSERT_EQ(one.videoTracks.size(), 2u) << "one new track, not one up to V3";
  EXPECT_EQ(spansOf(one.videoTracks[0]), (Spans{{100, 110}, {120, 130}}));
  EXPECT_EQ(spansOf(one.videoTracks[1]), (Spans{{105, 115}}));

  // y alone would not fit on V1, x would: both go to V2.
  Sequence blocked = sequenceOf({{clipAt("o", 125, 3)}, {}});
  // o covers 125 to 128 and so collides only with y at 120 to 130. The group is tested as a whole,
  // which keeps clips from one source track from being split over two.
  ASSERT_EQ(
      pasteClipboardClips(blocked, project, recordOf({spread.clips[0], spread.clips[1]}, 30), 100).size(), 2);
  EXPECT_EQ(idsOf(blocked.videoTracks[0]), QStringList{"o"});
  EXPECT_EQ(spansOf(blocked.videoTracks[1]), (Spans{{100, 110}, {120, 130}}));
}

TEST(PasteClips, NewIdsNewLinkIdsAndTransitionsBetweenPastedClips) {
  Sequence source =
      sequenceOf({{linkedClip("a", 0, 50, "L"), clipAt("b", 50, 40)}}, {{linkedClip("s", 0, 50, "L")}});
  source.videoTracks[0].transitions = {transitionOf("ab", "a", "b", 10)};
  const Project project = test::projectOf(source, {mediaItem("m", "/media/m.mp4")});
  const ClipboardClips record = copyClipsToClipboard(source, project, {"a", "b"});
  ASSERT_EQ(record.clips.size(), 3u);

  // The same record is pasted twice to show that each paste draws fresh ids. Reused link ids would
  // tie the clips of the first paste to those of the second.
  Sequence target = sequenceOf({{}}, {{}});
  const QStringList first = pasteClipboardClips(target, project, record, -20);
  const QStringList second = pasteClipboardClips(target, project, record, 200);
  ASSERT_EQ(first.size(), 3);
  ASSERT_EQ(second.size(), 3);
  EXPECT_TRUE(test::invariantsHold(target));
  EXPECT_EQ(spansOf(target.videoTracks[0]), (Spans{{0, 50}, {50, 90}, {200, 250}, {250, 290}}))
      << "-20 pastes at 0";

  const Clip& a1 = clipNamed(target, first[0]);
  const Clip& s1 = clipNamed(target, first[2]);
  const Clip& a2 = clipNamed(target, second[0]);
  const Clip& s2 = clipNamed(target, second[2]);
  EXPECT_EQ(a1.linkId, s1.linkId);
  EXPECT_EQ(a2.linkId, s2.linkId);
  EXPECT_NE(a1.linkId, a2.linkId);
  EXPECT_NE(a1.linkId, "L");
  EXPECT_NE(a1.id, "a");

  ASSERT_EQ(target.videoTracks[0].transitions.size(), 2u);
  const Transition& t = target.videoTracks[0].transitions[0];
  EXPECT_NE(t.id, "ab");
  // Both ends must be rewritten to the new clip ids, since the copied transition still names a and
  // b.
  EXPECT_EQ(t.from, first[0]);
  EXPECT_EQ(t.to, first[1]);
  EXPECT_EQ(t.duration, 10);

  // Through the document the repaired transition stays: its clips still touch.
  Sequence edited;
  ASSERT_TRUE(test::undoableEdit(
      test::projectOf(sequenceOf({{}}, {{}}), project.media),
      [&](Sequence& seq, const Project& p) { return !pasteClipboardClips(seq, p, record, 30).isEmpty(); },
      &edited));
  ASSERT_EQ(edited.videoTracks[0].transitions.size(), 1u);
  EXPECT_EQ(edited.videoTracks[0].transitions[0].from, edited.videoTracks[0].clips[0].id);
}

TEST(PasteClips, MediaIsFoundInAnotherProjectByIdFingerprintOrCleanedPath) {
  // Every clip stands for one way of finding media: "same" by id, m1 by fingerprint although its
  // path differs, and m2 by path once /x/sub/../b.mp4 is reduced to /x/b.mp4. m3 finds nothing,
  // because /X/C.mp4 differs in case from /x/c.mp4.
  ClipboardClips record = recordOf({{clipAt("by-id", 0, 10, "same"), {0, 0}},
                                    {clipAt("by-fp", 10, 10, "m1"), {0, 0}},
                                    {clipAt("by-path", 20, 10, "m2"), {0, 0}},
                                    {clipAt("lacking", 30, 10, "m3"), {0, 0}},
                                    {titleAt("title", 0, 40), {0, 1}}},
                                   40);
  record.media = {mediaItem("m1", "/old/place.mp4", "fp1:abc"), mediaItem("m2", "/x/b.mp4"),
                  mediaItem("m3", "/x/c.mp4", "fp1:ccc")};
  const Project other =
      test::projectOf(sequenceOf({{}, {}}),
                      {mediaItem("same", "/y/s.mp4"), mediaItem("q1", "/new/place.mp4", "fp1:abc"),
                       mediaItem("q2", "/x/sub/../b.mp4", "fp1:different"), mediaItem("q3", "/X/C.mp4")});

  struct Case {
    const char* mediaId;
    const char* expected;
  };
  for (const Case& c :
       {Case{"same", "same"}, Case{"m1", "q1"}, Case{"m2", "q2"}, Case{"m3", ""}, Case{"zz", ""}}) {
    EXPECT_EQ(resolveClipboardMedia(other, record, c.mediaId), c.expected) << c.mediaId;
  }
  // "same" isn't reported because the other project has it, and neither are m1 and m2, which
  // resolve to q1 and q2.
  const std::vector<MediaItem> missing = missingClipboardMedia(record, other);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].id, "m3");

  Sequence seq = other.sequence;
  const QStringList pasted = pasteClipboardClips(seq, other, record, 0);
  ASSERT_EQ(pasted.size(), 4) << "the clip without media is left out, the others come";
  QStringList media;
  for (const Clip& c : seq.videoTracks[0].clips) media << c.mediaId;
  EXPECT_EQ(media, (QStringList{"same", "q1", "q2"}));
  EXPECT_EQ(seq.videoTracks[1].clips.size(), 1u);
}

TEST(PasteClips, NothingPastedLeavesTheSequenceAlone) {
  Clip compound = clipAt("k", 0, 20, QString());
  compound.kind = ClipKind::Compound;
  compound.compound = QStringLiteral("nested");
  // Neither clip can be placed: the compound clip's nested sequence is unknown to the target, and
  // "elsewhere" is in neither the record nor the empty project.
  const ClipboardClips leftOut =
      recordOf({{compound, {0, 0}}, {clipAt("lacking", 0, 20, "elsewhere"), {1, 0}}}, 20);
  Sequence seq = sequenceOf({{}}, {{}});
  const Sequence before = seq;
  EXPECT_TRUE(pasteClipboardClips(seq, Project{}, leftOut, 0).isEmpty());
  EXPECT_TRUE(pasteClipboardClips(seq, Project{}, ClipboardClips{}, 0).isEmpty());
  EXPECT_EQ(seq, before);

  // With its nested sequence in this sequence's compounds the compound clip is pasted.
  Sequence nested;
  nested.id = QStringLiteral("nested");
  seq.compounds.push_back(nested);
  // Only the compound clip arrives. The sound clip still lacks its media, so the result is one id
  // and not two.
  EXPECT_EQ(pasteClipboardClips(seq, Project{}, leftOut, 0).size(), 1);
}

TEST(DuplicateClips, CopiesLandWhereTheCopiedBlockEnds) {
  // The block runs from 100 to 260, so the copies shift by 160: a goes from 100 to 260 and b from
  // 200 to 360. The gap of 50 frames between them is kept.
  Sequence seq = sequenceOf({{clipAt("a", 100, 50), clipAt("b", 200, 60)}, {}});
  const Project project = test::projectOf(seq, {mediaItem("m", "/media/m.mp4")});
  Sequence edited;
  ASSERT_TRUE(test::undoableEdit(
      project,
      [](Sequence& s, const Project& p) {
        return !duplicateClips(s, p, {"a", "b"}).isEmpty();
      },
      &edited));
  EXPECT_EQ(spansOf(edited.videoTracks[0]), (Spans{{100, 150}, {200, 260}, {260, 310}, {360, 420}}));

  // A clip in the way moves the copies up a track; the originals stay where they are.
  Sequence busy = sequenceOf({{clipAt("a", 100, 50), clipAt("b", 200, 60), clipAt("c", 300, 10)}, {}});
  const QStringList copies = duplicateClips(busy, project, {"a", "b"});
  ASSERT_EQ(copies.size(), 2);
  EXPECT_EQ(spansOf(busy.videoTracks[1]), (Spans{{260, 310}, {360, 420}}));
  EXPECT_TRUE(duplicateClips(busy, project, {"nope"}).isEmpty());
}

}  // namespace
}  // namespace kd
